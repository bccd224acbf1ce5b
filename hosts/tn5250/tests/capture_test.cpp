// A capture of a session with the host, written as a pcap file from the bytes the client saw
// each way, decoded by tshark's TN5250 dissector: every record the host sends must decode
// without a malformed packet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "codes5250.h"
#include "ebcdic.h"
#include "host.h"
#include "telnet_protocol.h"

using namespace h5250;
using Bytes = std::vector<uint8_t>;

namespace {

// A pcap file of raw IPv4 packets: one TCP segment per chunk, port 23 on the host's side.
class PCAP {
 public:
  // Writes the pcap global header: magic, version 2.4, zone and accuracy 0, the longest packet
  // kept, and the link type. Numbers go out in the machine's own byte order; readers tell that
  // order from the magic.
  explicit PCAP(const std::string& path) : m_file(path, std::ios::binary) {
    Put32(0xA1B2C3D4);
    Put16(2);
    Put16(4);
    Put32(0);
    Put32(0);
    Put32(65535);
    Put32(101);  // LINKTYPE_RAW
  }

  // Builds one packet by hand, a 20-byte IPv4 header and a 20-byte TCP header in front of the
  // payload. A payload of 100 bytes gives a total of 140, so p[2] is 0 and p[3] is 0x8C. The TCP
  // checksum stays zero, which is why tshark is later told not to check it.
  void Segment(bool fromHost, const Bytes& payload) {
    Bytes p(40, 0);
    size_t total = p.size() + payload.size();
    p[0] = 0x45;
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    p[8] = 64;
    p[9] = 6;  // TCP
    const uint8_t client[4] = {127, 0, 0, 2}, host[4] = {127, 0, 0, 1};
    memcpy(&p[12], fromHost ? host : client, 4);
    memcpy(&p[16], fromHost ? client : host, 4);
    // The IP checksum is the complement of the one's-complement sum of the header's ten 16-bit
    // words. Its own two bytes must still be zero here, and carries are folded back until the sum
    // fits 16 bits.
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += (p[static_cast<size_t>(i)] << 8) | p[static_cast<size_t>(i) + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    p[10] = static_cast<uint8_t>(~sum >> 8);
    p[11] = static_cast<uint8_t>(~sum);
    uint16_t sport = fromHost ? 23 : 40000, dport = fromHost ? 40000 : 23;
    // A reference, so that adding the payload size below moves this side's counter on. The header
    // has to take the old value first, or tshark would see a gap at the start of the stream.
    uint32_t& seq = fromHost ? m_hostSeq : m_clientSeq;
    uint32_t ack = fromHost ? m_clientSeq : m_hostSeq;
    Be16(&p[20], sport);
    Be16(&p[22], dport);
    Be32(&p[24], seq);
    Be32(&p[28], ack);
    p[32] = 0x50;
    p[33] = 0x18;  // PSH ACK
    Be16(&p[34], 65535);
    seq += static_cast<uint32_t>(payload.size());
    p.insert(p.end(), payload.begin(), payload.end());
    // Packets are stamped one second apart in the order they were added, whatever the real timing
    // was.
    Put32(++m_time);
    Put32(0);
    Put32(static_cast<uint32_t>(p.size()));
    Put32(static_cast<uint32_t>(p.size()));
    m_file.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
  }

  void Close() { m_file.close(); }

 private:
  static void Be16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
  }
  static void Be32(uint8_t* at, uint32_t v) {
    Be16(at, static_cast<uint16_t>(v >> 16));
    Be16(at + 2, static_cast<uint16_t>(v));
  }
  void Put16(uint16_t v) { m_file.write(reinterpret_cast<const char*>(&v), 2); }
  void Put32(uint32_t v) { m_file.write(reinterpret_cast<const char*>(&v), 4); }

  std::ofstream m_file;
  uint32_t m_hostSeq = 1000, m_clientSeq = 5000, m_time = 1700000000;
};

// Returns the command's standard output; the exit status is dropped, and a shell that cannot be
// started gives an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(Capture, TsharkDecodesTheHostsRecords) {
  // The probe runs before any thread or socket exists, so a machine without tshark skips the test
  // with nothing to tidy up.
  if (system("tshark --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  SCRIPT script;
  std::string error;
  ASSERT_TRUE(LoadScript(TN5250_DEFAULT_SCRIPT, script, error)) << error;
  HOST host(std::move(script));
  host.SetLog([](const std::string&) {});
  int port = host.Listen(0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { host.Serve(true); });

  const std::string path = ::testing::TempDir() + "tn5250_capture.pcap";
  PCAP pcap(path);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  telnet::CLIENT client({0, 25, 24}, "IBM-3179-2", 16384);
  // Every byte sent goes into the capture as well. A failed ASSERT in here leaves only the lambda,
  // not the test.
  auto send = [&](const Bytes& wire) {
    pcap.Segment(false, wire);
    ASSERT_EQ(::send(fd, wire.data(), wire.size(), 0), static_cast<ssize_t>(wire.size()));
  };
  // Reads until a whole record is waiting, capturing each chunk and answering the telnet
  // negotiation on the way. An empty result means 5 seconds of silence, a closed connection or an
  // error.
  auto next = [&] {
    while (client.RecordsWaiting() == 0) {
      pollfd p = {fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return Bytes();
      uint8_t chunk[8192];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return Bytes();
      pcap.Segment(true, Bytes(chunk, chunk + n));
      Bytes replies;
      EXPECT_TRUE(client.Feed(chunk, static_cast<size_t>(n), replies));
      if (!replies.empty()) send(replies);
    }
    return client.TakeRecord();
  };
  // Fills in the length last, from the finished record: the 71-byte query reply gets 0x00 0x47.
  // The record is taken by value, so the caller's copy keeps its zeros.
  auto reply = [&](Bytes record) {
    record[0] = static_cast<uint8_t>(record.size() >> 8);
    record[1] = static_cast<uint8_t>(record.size());
    Bytes wire;
    telnet::FrameRecord(record.data(), record.size(), wire);
    send(wire);
  };
  int records = 0;
  records += !next().empty();  // the query
  // A display's query reply: cursor 0,0, AID 88, the 58-byte reply structured field.
  Bytes query = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 0, 0, 0, AID_QUERY_REPLY, 0x00, 0x3A, 0xD9, 0x70, 0x80,
                 0x06, 0x00, 0x02, 0x01, 0x00};
  query.resize(query.size() + 16, 0x00);
  for (uint8_t b : {0x01, 0xF3, 0xF1, 0xF9, 0xF6, 0x40, 0xC1, 0xF1, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                    0x00, 0x00, 0x00, 0x00, 0x62, 0x10, 0x50, 0x42, 0x0F, 0x34})
    query.push_back(b);
  query.resize(query.size() + 6, 0x00);
  // 13 bytes up to and including the AID, then the structured field of 0x3A, that is 58.
  ASSERT_EQ(query.size(), 71u);
  reply(query);
  records += !next().empty();  // sign-on
  // The cursor stands at 6,60, just behind the seven characters of the name that starts at 6,53.
  Bytes user = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 3, 6, 60, AID_ENTER, 0x11, 6, 53};
  Bytes name = ToEbcdic("QSECOFR");
  user.insert(user.end(), name.begin(), name.end());
  reply(user);
  records += !next().empty();  // menu
  // Types "3" (0xF3 in EBCDIC) at 21,7 of the menu.
  reply({0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 3, 21, 8, AID_ENTER, 0x11, 21, 7, 0xF3});
  records += !next().empty();  // the 27 x 132 list
  ::close(fd);
  pcap.Close();
  host.Stop();
  serving.join();
  // The count is asserted after the join, because leaving the test with a joinable std::thread
  // calls std::terminate.
  ASSERT_EQ(records, 4);

  const std::string read = "tshark -r " + path + " -o tcp.check_checksum:FALSE ";
  std::string decoded = Shell(read + "-Y tn5250 -T fields -e frame.number 2>/dev/null");
  // tshark prints one line per matching frame.
  EXPECT_GE(Lines(decoded), 4) << decoded;
  std::string malformed = Shell(read + "-Y _ws.malformed -T fields -e frame.number 2>/dev/null");
  // An empty answer alone could also come from a failed run; the count above shows that tshark did
  // read the file. On failure the full decode is printed.
  EXPECT_EQ(malformed, "") << Shell(read + "-V 2>&1");
  std::remove(path.c_str());
}
