/*
 * Drives the host side of a Telnet 5250 negotiation with raw bytes and checks its replies, its
 * state and the reason it gives when it stops. One test pairs it with the real client, passing
 * each side's output to the other; the rest feed hand-written bytes to a fresh host. Bytes read as
 * in Telnet: 255 is IAC, 251 to 254 are WILL, WONT, DO and DONT, and 250 with 240 brackets a
 * subnegotiation.
 */
#include "telnet_server.h"

#include <gtest/gtest.h>

#include "telnet_protocol.h"

using namespace h5250;
using Bytes = std::vector<uint8_t>;

namespace {

const Bytes kClientOptions = {telnet::OPT_BINARY, telnet::OPT_EOR, telnet::OPT_TERMINAL_TYPE};

// Passes bytes between the two sides until neither has anything to say.
void Converse(SERVER_TELNET& host, telnet::CLIENT& client, Bytes toClient) {
  // The cap of 20 rounds keeps two sides that answer each other forever from hanging the test;
  // callers must check Negotiated() afterwards, since reaching it reports nothing.
  for (int round = 0; round < 20 && !toClient.empty(); ++round) {
    Bytes toHost;
    ASSERT_TRUE(client.Feed(toClient.data(), toClient.size(), toHost));
    toClient.clear();
    if (!toHost.empty()) {
      ASSERT_TRUE(host.Feed(toHost.data(), toHost.size(), toClient)) << host.Why();
    }
  }
}

Bytes Feed(SERVER_TELNET& host, const Bytes& in, bool ok = true) {
  Bytes out;
  EXPECT_EQ(host.Feed(in.data(), in.size(), out), ok) << host.Why();
  return out;
}

}  // namespace

TEST(ServerTelnet, LeadsTheNegotiationAsAnAs400Does) {
  SERVER_TELNET host;
  Bytes out;
  host.Start(out);
  EXPECT_EQ(out, (Bytes{255, 253, 39, 255, 253, 24}));
  EXPECT_EQ(Feed(host, {255, 251, 24}), (Bytes{255, 250, 24, 1, 255, 240}));
  Bytes is = {255, 250, 24, 0, 'I', 'B', 'M', '-', '3', '1', '7', '9', '-', '2', 255, 240};
  // Once the type is known the host asks for END-OF-RECORD (25) and BINARY (0) in both directions,
  // DO and WILL for each.
  EXPECT_EQ(Feed(host, is), (Bytes{255, 253, 25, 255, 251, 25, 255, 253, 0, 255, 251, 0}));
  EXPECT_EQ(host.TerminalType(), "IBM-3179-2");
  EXPECT_FALSE(host.Negotiated());
  // Three of the four answers are in; DO BINARY is still due, so the session isn't negotiated yet.
  EXPECT_TRUE(Feed(host, {255, 251, 25, 255, 253, 25, 255, 251, 0}).empty());
  EXPECT_FALSE(host.Negotiated());
  Feed(host, {255, 253, 0});
  EXPECT_TRUE(host.Negotiated());
}

TEST(ServerTelnet, NegotiatesWithTheTransportsClientSide) {
  SERVER_TELNET host;
  telnet::CLIENT client(kClientOptions, "IBM-3477-FC", 16384);
  Bytes opening;
  host.Start(opening);
  Converse(host, client, opening);
  EXPECT_TRUE(host.Negotiated());
  EXPECT_TRUE(client.Negotiated());
  EXPECT_EQ(host.TerminalType(), "IBM-3477-FC");
  // NEW-ENVIRON isn't in kClientOptions, so negotiation completes with an empty device name.
  EXPECT_EQ(host.DeviceName(), "");

  // Records with 0xFF in them, both ways.
  const Bytes record = {0x00, 0x0D, 0x12, 0xA0, 0xFF, 0xFF, 0x04, 0x00, 0x00, 0x03, 0xFF, 0x40, 0xFF};
  Bytes wire;
  SERVER_TELNET::Frame(record, wire);
  Bytes replies;
  ASSERT_TRUE(client.Feed(wire.data(), wire.size(), replies));
  ASSERT_EQ(client.RecordsWaiting(), 1u);
  EXPECT_EQ(client.TakeRecord(), record);
  wire.clear();
  telnet::FrameRecord(record.data(), record.size(), wire);
  Feed(host, wire);
  ASSERT_TRUE(host.HasRecord());
  EXPECT_EQ(host.TakeRecord(), record);
  EXPECT_FALSE(host.HasRecord());
}

TEST(ServerTelnet, TakesTheDeviceNameFromNewEnviron) {
  SERVER_TELNET host;
  EXPECT_EQ(Feed(host, {255, 251, 39}),
            (Bytes{255, 250, 39, 1, 3, 'D', 'E', 'V', 'N', 'A', 'M', 'E', 255, 240}));
  // IS, a VAR without value, then USERVAR DEVNAME VALUE "DSP01" with an escaped byte.
  Feed(host, {255, 250, 39, 0, 0, 'U', 'S', 'E', 'R', 3, 'D', 'E', 'V', 'N', 'A', 'M', 'E', 1, 'D', 'S', 'P', 2, 1,
              '1', 255, 240});
  // Byte 2 escapes the next one, so the 1 after "DSP" is data, not a VALUE marker. The literal is
  // split because "\x011" would be read as one hex escape.
  EXPECT_EQ(host.DeviceName(), std::string("DSP\x01") + "1");
}

TEST(ServerTelnet, EndsTheSessionOnRefusalsAndBrokenBytes) {
  const struct {
    Bytes in;
    const char* why;
  } cases[] = {
      {{255, 252, 24}, "the client refused TERMINAL-TYPE"},
      {{255, 252, 0}, "the client refused BINARY"},
      {{255, 254, 25}, "the client refused END-OF-RECORD"},
      {{255, 0x30}, "IAC followed by 48"},
      {{255, 250, 24, 0, 255, 'x'}, "a broken subnegotiation"},
      {{255, 250, 24, 0, 255, 240}, "a terminal type of 0 characters"},
  };
  for (const auto& c : cases) {
    SERVER_TELNET host;
    Feed(host, c.in, false);
    EXPECT_EQ(host.Why(), c.why);
    // 255, 239 would end a one-byte record on a working host; after a failure, Feed keeps
    // returning false.
    Feed(host, {1, 255, 239}, false);  // nothing more is taken
    EXPECT_FALSE(host.HasRecord());
  }
  SERVER_TELNET small(8);
  // No end-of-record mark follows, so the ninth byte alone must break the limit of 8.
  Feed(small, Bytes(9, 0x40), false);
  EXPECT_EQ(small.Why(), "an inbound record over the limit");
  SERVER_TELNET longSub;
  Bytes sub = {255, 250, 24};
  sub.resize(3 + 513, 'x');
  Feed(longSub, sub, false);
  EXPECT_EQ(longSub.Why(), "a subnegotiation over 512 bytes");
}

TEST(ServerTelnet, RefusesOtherOptions) {
  SERVER_TELNET host;
  // WILL 1 is answered with DONT 1 and DO 3 with WONT 3, and the session goes on.
  EXPECT_EQ(Feed(host, {255, 251, 1, 255, 253, 3}), (Bytes{255, 254, 1, 255, 252, 3}));
}
