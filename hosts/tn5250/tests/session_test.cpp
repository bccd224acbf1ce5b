// The host serving a client over a loopback socket; the client side is the transport's own
// telnet protocol unit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "codes5250.h"
#include "ebcdic.h"
#include "host.h"
#include "telnet_protocol.h"

using namespace h5250;
using Bytes = std::vector<uint8_t>;

namespace {

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// One client connection that negotiates telnet as it reads. Next has to be called before anything
// is sent, because the negotiation is answered only in there.
class CLIENT_SIDE {
 public:
  explicit CLIENT_SIDE(int port) : m_telnet({0, 25, 24}, "IBM-3179-2", 65536) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is kept for Connected(), since googletest's ASSERT macros cannot be used in a
    // constructor.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~CLIENT_SIDE() { ::close(m_fd); }

  bool Connected() const { return m_connected; }

  // The next record; empty when the host ends the connection or nothing comes in 5 s.
  Bytes Next(int* segments = nullptr) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Records already taken apart are handed out before the socket is read again, as one read may
    // bring several.
    while (m_telnet.RecordsWaiting() == 0 && std::chrono::steady_clock::now() < until) {
      pollfd p = {m_fd, POLLIN, 0};
      // Waits in slices of 100 ms so that the 5-second limit is looked at between them.
      if (::poll(&p, 1, 100) <= 0) continue;
      uint8_t chunk[65536];
      ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        // 0 from recv is an orderly close and a negative result an error such as a reset. Running
        // out of time leaves m_ended at 0, so tests can tell silence from a close.
        m_ended = n == 0 ? 1 : -1;
        return {};
      }
      // Counts reads that brought data, those of the negotiation included.
      if (segments) ++*segments;
      Bytes replies;
      EXPECT_TRUE(m_telnet.Feed(chunk, static_cast<size_t>(n), replies));
      if (!replies.empty()) {
        EXPECT_EQ(::send(m_fd, replies.data(), replies.size(), 0), static_cast<ssize_t>(replies.size()));
      }
    }
    return m_telnet.TakeRecord();
  }

  void Send(const Bytes& record) {
    Bytes wire;
    telnet::FrameRecord(record.data(), record.size(), wire);
    // MSG_NOSIGNAL turns a send on a connection the host has closed into a failed check; SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(m_fd, wire.data(), wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wire.size()));
  }

  // An inbound record: cursor, AID and fields given by address.
  void Answer(uint8_t aid, std::vector<std::pair<std::pair<int, int>, std::string>> fields = {}) {
    // The cursor is always given as 1,1. The length is filled in once the fields are known: an
    // answer with none is 13 bytes long.
    Bytes r = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, OP_PUT_GET, 1, 1, aid};
    for (const auto& f : fields) {
      r.push_back(ORD_SET_BUFFER_ADDRESS);
      r.push_back(static_cast<uint8_t>(f.first.first));
      r.push_back(static_cast<uint8_t>(f.first.second));
      Bytes text = ToEbcdic(f.second);
      r.insert(r.end(), text.begin(), text.end());
    }
    r[0] = static_cast<uint8_t>(r.size() >> 8);
    r[1] = static_cast<uint8_t>(r.size());
    Send(r);
  }

  int Ended() const { return m_ended; }  // 1 in order, -1 by a reset
  const Bytes& Open() const { return m_telnet.OpenRecord(); }

 private:
  int m_fd;
  bool m_connected;
  int m_ended = 0;
  telnet::CLIENT m_telnet;
};

// Gives each test a host of its own, on a port the system picks and served by a second thread.
class HostSession : public ::testing::Test {
 protected:
  void Start(const std::string& text) {
    SCRIPT script;
    std::string error;
    ASSERT_TRUE(ParseScript(text, script, error)) << error;
    Serve(std::move(script));
  }
  void Serve(SCRIPT script) {
    m_host = std::make_unique<HOST>(std::move(script));
    m_host->SetLog([this](const std::string& line) { m_log += line + "\n"; });
    // Listening comes before the thread starts, so a client can connect as soon as the port is
    // known.
    m_port = m_host->Listen(0);
    ASSERT_GT(m_port, 0);
    m_thread = std::thread([this] { m_host->Serve(true); });
  }
  void TearDown() override {
    // Stop must come before join, or a test that failed before its client connected could wait for
    // the thread without end. Both checks allow for a Start that failed early.
    if (m_host) m_host->Stop();
    if (m_thread.joinable()) m_thread.join();
  }
  int m_port = 0;
  std::string m_log;
  std::unique_ptr<HOST> m_host;
  std::thread m_thread;
};

TEST_F(HostSession, SignOnMenuAndBackWithTheDefaultScript) {
  SCRIPT script;
  std::string error;
  ASSERT_TRUE(LoadScript(TN5250_DEFAULT_SCRIPT, script, error)) << error;
  Serve(std::move(script));

  CLIENT_SIDE c(m_port);
  ASSERT_TRUE(c.Connected());
  Bytes query = c.Next();
  // 10 bytes of header, then ESC and the command, then a structured field of 5.
  ASSERT_EQ(query.size(), 17u);
  EXPECT_EQ(query[11], CMD_WRITE_STRUCTURED_FIELD);
  // A query reply cut down to header, cursor and AID is enough for this host to go on to the
  // sign-on.
  c.Send({0x00, 0x0D, 0x12, 0xA0, 0, 0, 4, 0, 0, 0, 0, 0, AID_QUERY_REPLY});
  Bytes signOn = c.Next();
  EXPECT_TRUE(Contains(signOn, ToEbcdic("Sign On")));
  EXPECT_TRUE(Contains(signOn, ToEbcdic("QPADEV0001")));

  c.Answer(AID_ENTER);  // no user: the sign-on again
  EXPECT_TRUE(Contains(c.Next(), ToEbcdic("Sign On")));
  // The addresses must be those of the fields in the default script; the name then comes back in
  // the menu's text.
  c.Answer(AID_ENTER, {{{6, 53}, "QSECOFR"}, {{7, 53}, "SECRET"}});
  Bytes menu = c.Next();
  EXPECT_TRUE(Contains(menu, ToEbcdic("Main Menu")));
  EXPECT_TRUE(Contains(menu, ToEbcdic("Signed on as QSECOFR")));
  c.Answer(AID_ENTER, {{{21, 7}, "3"}});
  Bytes list = c.Next();
  // The list is 27 x 132, so the first command after the 10-byte header clears to the alternate
  // size.
  EXPECT_EQ(Bytes(list.begin() + 10, list.begin() + 13), (Bytes{ESC, CMD_CLEAR_UNIT_ALTERNATE, 0x00}));
  EXPECT_TRUE(Contains(list, ToEbcdic("Object number 21 of the list")));
  // PF1 + 2 is PF3, 0x33. It leads one step back each time: from the list to the menu, on to the
  // sign-on, and from there out of the session.
  c.Answer(AID_PF1 + 2);
  Bytes again = c.Next();
  EXPECT_TRUE(Contains(again, ToEbcdic("Main Menu")));
  // The option typed last time is not remembered: Enter with nothing typed stays.
  c.Answer(AID_ENTER);
  EXPECT_TRUE(Contains(c.Next(), ToEbcdic("Main Menu")));
  c.Answer(AID_PF1 + 2);
  EXPECT_TRUE(Contains(c.Next(), ToEbcdic("Sign On")));
  c.Answer(AID_PF1 + 2);
  EXPECT_TRUE(c.Next().empty());
  // The session ends with an orderly close, not a reset.
  EXPECT_EQ(c.Ended(), 1);
  EXPECT_NE(m_log.find("terminal IBM-3179-2"), std::string::npos) << m_log;
  EXPECT_NE(m_log.find("times the session out"), std::string::npos) << m_log;
}

TEST_F(HostSession, SendsARecordInPieces) {
  Start("screen s\n pieces 30\n lines 1 2 24 \"a line of the screen {n}\"\nend\n");
  CLIENT_SIDE c(m_port);
  int segments = 0;
  Bytes record = c.Next(&segments);
  // 24 lines of at least 22 characters make 528 bytes before any orders are counted.
  EXPECT_GT(record.size(), 500u);
  // TCP may join neighbouring pieces into one read, so the bound is a loose one and not an exact
  // count.
  EXPECT_GE(segments, 10);  // the negotiation aside, most pieces arrive on their own
}

TEST_F(HostSession, HangsUpOrEndsInOrderOnCommand) {
  Start("screen s\n text 1 2 \"x\"\n on enter hangup\n on pf1 timeout\nend\n");
  {
    CLIENT_SIDE c(m_port);
    ASSERT_FALSE(c.Next().empty());
    c.Answer(AID_ENTER);
    EXPECT_TRUE(c.Next().empty());
    // A hangup has to reach the client as an error on recv; an end of stream would look like a
    // normal close.
    EXPECT_EQ(c.Ended(), -1);
  }
}

TEST_F(HostSession, CutsARecordShort) {
  Start("screen s\n lines 1 2 10 \"some text for the record {n}\"\n after cut\nend\n");
  CLIENT_SIDE c(m_port);
  Bytes whole = c.Next();
  ASSERT_GT(whole.size(), 300u);
  // The second sending never completes a record, so Next has nothing to return when the connection
  // closes, and the bytes stay in Open().
  EXPECT_TRUE(c.Next().empty());
  EXPECT_EQ(c.Ended(), 1);
  // The first half of the same record came, without its end of record.
  EXPECT_EQ(c.Open(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  EXPECT_NE(m_log.find("cuts a record short"), std::string::npos);
}

TEST_F(HostSession, SendsAHugeRecordThenTheScreen) {
  Start("screen s\n text 1 2 \"after\"\n after huge 20000\nend\n");
  CLIENT_SIDE c(m_port);
  // The screen comes first and the huge record follows it.
  Bytes screen = c.Next();
  EXPECT_TRUE(Contains(screen, ToEbcdic("after")));
  Bytes huge = c.Next();
  ASSERT_EQ(huge.size(), 20000u);
  // 20000 is 0x4E20, which still fits the record's two length bytes.
  EXPECT_EQ((huge[0] << 8) | huge[1], 20000);
}

TEST_F(HostSession, RefusesAMalformedInboundRecord) {
  Start("screen s\n text 1 2 \"x\"\nend\n");
  CLIENT_SIDE c(m_port);
  ASSERT_FALSE(c.Next().empty());
  // Claims 32 bytes but brings 4. The check for a whole header comes before the one on the length
  // field, so the log names the header.
  c.Send({0x00, 0x20, 0x12, 0xA0});
  EXPECT_TRUE(c.Next().empty());
  EXPECT_NE(m_log.find("bad inbound record: record shorter than its header"), std::string::npos) << m_log;
}

TEST_F(HostSession, TimesAnIdleSessionOut) {
  Start("idle 300\nscreen s\n text 1 2 \"x\"\nend\n");
  CLIENT_SIDE c(m_port);
  ASSERT_FALSE(c.Next().empty());
  // The idle limit of 300 ms is far below the 5 seconds Next waits, and Ended() being 1 shows that
  // the host closed and Next did not just give up.
  EXPECT_TRUE(c.Next().empty());
  EXPECT_EQ(c.Ended(), 1);
  EXPECT_NE(m_log.find("idle: the session is timed out"), std::string::npos);
}

}  // namespace
