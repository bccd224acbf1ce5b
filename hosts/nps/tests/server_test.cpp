// The print server's script and its checks of requests.
#include <gtest/gtest.h>

#include "nps_server.h"

namespace nps {
namespace {

// EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void. Bad hex
// fails the test but does not stop it.
Bytes H(const std::string& hex) {
  Bytes b;
  EXPECT_TRUE(ParseHex(hex, b)) << hex;
  return b;
}

// The list request of device PRT01, as the datastream fixes it.
const char kList[] =
    "00000097 0000 E003 00000000 00000000 000C 0001 0016 00000000 0000 00000000"
    " 00000061 0006 0005 000C"
    " 003E 0005 00000005 00000046 0049 0005 00000006 0000004B 004A 0005 00000006 00000051"
    " 0030 0005 00000005 00000057 0074 0005 00000005 0000005C"
    " 5CC1D3D300 5CD3C9C2D300 D7D9E3F0F100 5CC1D3D300 5CC1D3D300"
    " 00000016 0007 0006 0002 003B 003C 003E 0068 0069 006A";

TEST(NpsScript, StatementsAndTheirErrors) {
  SCRIPT s;
  std::string error;
  ASSERT_TRUE(ParseScript("device PRT01\n# a comment\nlist-per-message 2\neof rc19\n"
                          "file A status=*HELD date=1261219 text=\"AB C\"\nfault read stall nth=2\n",
                          s, error))
      << error;
  EXPECT_EQ(s.strDevice, "PRT01");
  EXPECT_EQ(s.uListPerMessage, 2u);
  EXPECT_TRUE(s.bEofByCode);
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files[0].strStatus, "*HELD");
  EXPECT_EQ(s.files[0].data, ToEbcdic("AB C"));
  ASSERT_EQ(s.faults.size(), 1u);
  EXPECT_EQ(s.faults[0].uNth, 2u);
  for (const char* bad : {"frobnicate\n", "fault eat stall\n", "fault read melt\n", "file A cpi=ten\n",
                          "file A hex=ABC\n", "read-size 0\n"}) {
    EXPECT_FALSE(ParseScript(bad, s, error)) << bad;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << bad;
  }
}

TEST(NpsServer, RequestsAreCheckedFieldByField) {
  SCRIPT script;
  std::string error;
  ASSERT_TRUE(ParseScript("device PRT01\nfile A\n", script, error));
  // Offsets add up from the layout of kList: 32 bytes of header and template, then a code point
  // whose values start at 70. The device comes after values of 5 and 6 bytes, so 32 + 70 + 5 + 6
  // hits its first letter. 32 + 10 + 11 is the last byte of the first entry's value offset, 0x46.
  struct {
    const char* name;
    size_t at;  // byte changed, or the length cut to
    // With -2 the request is left as it is.
    int value;  // the new byte; -1 cuts the request
    bool good;
  } cases[] = {
      {"as fixed", 0, -2, true},
      {"total length", 3, 0x96, false},
      {"server id", 7, 0x04, false},
      {"request id", 19, 0x02, false},
      {"template flags", 25, 0x01, false},
      {"another device", 32 + 70 + 5 + 6, 0xC1, false},
      {"code point length", 32 + 3, 0x62, false},
      {"value offset", 32 + 10 + 11, 0x47, false},
      {"attribute ids", 151 - 1, 0x6B, false},
      {"cut", 140, -1, false},
  };
  for (const auto& c : cases) {
    // A new server for each case, because the count of bad requests is never reset.
    SERVER server(script);
    Bytes request = H(kList);
    if (c.value == -1) request.resize(c.at);
    else if (c.value >= 0) request[c.at] = static_cast<uint8_t>(c.value);
    ANSWER answer = server.Handle(request);
    EXPECT_EQ(server.BadRequests() == 0, c.good) << c.name;
    ASSERT_EQ(answer.groups.size(), 1u) << c.name;
    const Bytes& reply = answer.groups[0];
    ASSERT_GE(reply.size(), kPrefix) << c.name;
    // The return code follows the 20-byte header, the action (2) and the flags (4), so it starts
    // at byte 26.
    uint16_t rc = static_cast<uint16_t>((reply[26] << 8) | reply[27]);
    EXPECT_EQ(rc == 0, c.good) << c.name;
    if (c.good) {
      EXPECT_EQ(reply.size(), kListReply) << c.name;  // the one file
    }
  }
}

}  // namespace
}  // namespace nps
