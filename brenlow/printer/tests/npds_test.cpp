// The print server datastream: the request bytes, the checks of replies, attribute values
// and the reassembly of file data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../npds.h"
#include "printer_fixture.h"

namespace brtest {
namespace {

using Bytes = std::vector<BYTE>;

// Code page 037 for the characters the requests carry.
class TEST_XLATE : public npds::TEXT_XLATE {
 public:
  // Ebcdic supplies the letters and digits, and the asterisk is then set by hand. For example,
  // "*ALL" becomes 5C C1 D3 D3. The output gets exactly count bytes and no terminator beyond them.
  void ToHost(const char* text, BYTE* out, size_t count) override {
    Bytes e = Ebcdic(std::string(text, count));
    memcpy(out, e.data(), count);
    for (size_t i = 0; i < count; ++i)
      if (text[i] == '*') out[i] = 0x5C;
  }
  // The text read back is all question marks, so no test using this translator can check host text
  // turned into PC text.
  void ToPc(const BYTE*, char* out, size_t count) override { memset(out, '?', count); }
};

std::string HexString(const BYTE* data, size_t length) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < length; ++i) {
    snprintf(b, sizeof b, "%02X", data[i]);
    out += b;
  }
  return out;
}

// Blanks let the expected messages be grouped by field. They must go before comparing, and before
// the digits are halved into a byte count.
std::string Strip(const std::string& spaced) {
  std::string out;
  for (char c : spaced)
    if (c != ' ') out += c;
  return out;
}

// These are bytes 4 to 19 of a message. The total length goes in front, and the action, flags,
// return code and a last zero field follow, which makes 32 bytes before the first code point.
const char kHeader[] = "0000 E003 00000000 00000000 000C 0001";
// A code point starts with a four-byte length that counts itself, then a two-byte id. Here 4 + 2 +
// 4 bytes of data give 0000000A.
const char kFile[] = "0000000A 0011 C1C2C3C4";     // a spooled file's code point
const char kOpenFile[] = "0000000A 0012 00001001";  // an open file's code point

TEST(NpdsRequests, EveryRequestIsBuiltByteForByte) {
  TEST_XLATE x;
  Bytes file = Hex(Strip(kFile)), open = Hex(Strip(kOpenFile));
  BYTE out[npds::kMessageCapacity];
  // Value offsets count from the start of their own code point. In the list request, a 10-byte
  // head and five 12-byte entries put the first value at 70 (X'46'), and its five bytes put the
  // next at 75 (X'4B'). The whole message is 32 + 97 + 22 = 151 bytes (X'97'). Adding an attribute
  // therefore shifts every offset as well as both lengths.
  struct {
    const char* name;
    std::function<size_t()> build;
    std::string golden;
  } cases[] = {
      {"list", [&] { return npds::ListRequest(x, "PRT01", out, sizeof out); },
       std::string("00000097 ") + kHeader + " 0016 00000000 0000 00000000"
           " 00000061 0006 0005 000C"
           " 003E 0005 00000005 00000046  0049 0005 00000006 0000004B  004A 0005 00000006 00000051"
           " 0030 0005 00000005 00000057  0074 0005 00000005 0000005C"
           " 5CC1D3D300 5CD3C9C2D300 D7D9E3F0F100 5CC1D3D300 5CC1D3D300"
           " 00000016 0007 0006 0002 003B 003C 003E 0068 0069 006A"},
      {"attributes", [&] { return npds::AttribRequest(file.data(), file.size(), out, sizeof out); },
       std::string("00000050 ") + kHeader + " 000F 00000000 0000 00000000 " + kFile +
           " 00000026 0007 000E 0002 005A 0022 006E 0064 0017 0040 002E 004F 0072 0066 0024 0051 004E 0056"},
      {"open", [&] { return npds::OpenRequest(file.data(), file.size(), out, sizeof out); },
       std::string("0000002A ") + kHeader + " 0002 00000000 0000 00000000 " + kFile},
      {"seek", [&] { return npds::SeekRequest(open.data(), open.size(), out, sizeof out); },
       std::string("00000054 ") + kHeader + " 0017 00000000 0000 00000000"
           " 0000002A 0008 0002 000C 007F 0004 00000004 00000022 007E 0003 00000004 00000026"
           " 00000001 00000000 " + kOpenFile},
      {"read", [&] { return npds::ReadRequest(open.data(), open.size(), out, sizeof out); },
       std::string("00000044 ") + kHeader + " 0003 00000000 0000 00000000"
           " 0000001A 0008 0001 000C 007D 0003 00000004 00000016 00004000 " + kOpenFile},
      {"close", [&] { return npds::CloseRequest(open.data(), open.size(), out, sizeof out); },
       std::string("0000002A ") + kHeader + " 0005 00000000 0000 00000000 " + kOpenFile},
      {"hold", [&] { return npds::HoldRequest(x, file.data(), file.size(), out, sizeof out); },
       std::string("00000047 ") + kHeader + " 0006 00000000 0000 00000000"
           " 0000001D 0008 0001 000C 009E 0006 00000007 00000016 5CC9D4D4C5C400 " + kFile},
      {"delete", [&] { return npds::DeleteRequest(file.data(), file.size(), out, sizeof out); },
       std::string("0000002A ") + kHeader + " 000A 00000000 0000 00000000 " + kFile},
  };
  for (const auto& c : cases) {
    // All cases share one output buffer, so the request is built first and compared before the
    // next case overwrites it.
    size_t length = c.build();
    EXPECT_EQ(length, Strip(c.golden).size() / 2) << c.name;
    EXPECT_EQ(HexString(out, length), Strip(c.golden)) << c.name;
  }
}

// A request that does not fit gives length 0 instead of a shortened message. Each limit is tried
// on both sides where the exact size is known.
TEST(NpdsRequests, RequestsThatDoNotFitAreRefused) {
  TEST_XLATE x;
  BYTE out[npds::kMessageCapacity];
  // The list request with a five-character device is 151 bytes; one byte less does not hold it.
  EXPECT_EQ(npds::ListRequest(x, "PRT01", out, 150), 0u);
  EXPECT_EQ(npds::ListRequest(x, "PRT01", out, 151), 151u);
  // A device text longer than a code point's value storage.
  std::string longName(600, 'A');
  EXPECT_EQ(npds::ListRequest(x, longName.c_str(), out, sizeof out), 0u);
  // A kept code point that would take the message past its 2000 bytes.
  Bytes big(1990, 0);
  EXPECT_EQ(npds::OpenRequest(big.data(), big.size(), out, sizeof out), 0u);
  // The 32 bytes in front plus 1968 make exactly 2000, the largest message accepted; 1990 would
  // make 2022.
  EXPECT_EQ(npds::OpenRequest(big.data(), 1968, out, sizeof out), 2000u);
  // Twenty entries fit a code point, a twenty-first does not.
  npds::CODE_POINT ids(npds::kCpAttributeIds, 2);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(ids.AddId(static_cast<WORD>(i)));
  EXPECT_FALSE(ids.AddId(21));
  const npds::CODE_POINT* points[] = {&ids};
  // The buffer has ample room for twenty ids, so the refusal comes from the code point itself: an
  // addition that failed earlier spoils the whole request instead of sending an incomplete list.
  EXPECT_EQ(npds::BuildRequest(npds::kActList, points, 1, nullptr, 0, out, sizeof out), 0u);
}

// A reply: total, server and action, flags, return code and body.
Bytes Reply(DWORD total, WORD server, WORD action, DWORD flags, WORD rc, const Bytes& body = {}) {
  // The template has the length, server, action, flags and return code at zero, to be filled in
  // below. The total is taken as given and not worked out from the body, so that a case can state
  // a false one.
  Bytes m = Hex("00000000 0000 0000 00000000 00000000 000C 0001 0000 00000000 0000 00000000");
  // Numbers are stored high byte first, so the loop fills from the last byte backwards: action 22
  // in two bytes at 20 becomes 00 16.
  auto put = [&m](size_t at, DWORD v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) m[at + static_cast<size_t>(i)] = static_cast<BYTE>(v);
  };
  put(0, total, 4);
  put(6, server, 2);
  put(20, action, 2);
  put(22, flags, 4);
  put(26, rc, 2);
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// The count must not exceed the size of the message, since the end iterator is formed without a
// check.
Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// A nonzero return code wins over a wrong server: server E004 with code 5 gives 5, and with code 0
// gives kBadReply. The cut to 27 bytes removes the second byte of the return code, which sits at
// 26 and 27, so there is no code to return.
TEST(NpdsReplies, TheFirstBytesOfAReplyAreChecked) {
  struct {
    const char* name;
    Bytes reply;
    WORD expected;
  } cases[] = {
      {"good", Reply(32, 0xE003, 22, 0, 0), 0},
      {"return code first", Reply(32, 0xE004, 22, 0, 5), 5},
      {"end of file", Reply(32, 0xE003, 3, 0, 19), 19},
      {"another server", Reply(32, 0xE004, 22, 0, 0), npds::kBadReply},
      {"another action", Reply(32, 0xE003, 15, 0, 0), npds::kBadReply},
      {"total below the header", Reply(20, 0xE003, 22, 0, 0), npds::kBadReply},
      {"total zero", Reply(0, 0xE003, 22, 0, 0), npds::kBadReply},
      {"cut in the template", Cut(Reply(32, 0xE003, 22, 0, 0), 27), npds::kBadReply},
  };
  for (const auto& c : cases) {
    // The action asked for is normally read from the reply itself, so that it matches and the
    // other checks decide the result. Only the "another action" case is forced to differ, with 15
    // in the reply against 22 asked for.
    WORD action = c.reply.size() > 21 ? static_cast<WORD>((c.reply[20] << 8) | c.reply[21]) : 22;
    if (std::string(c.name) == "another action") action = 22;
    EXPECT_EQ(npds::CheckReply(c.reply.data(), c.reply.size(), action), c.expected) << c.name;
  }
  EXPECT_EQ(npds::CheckReply(nullptr, 0, 22), npds::kBadReply);
}

TEST(NpdsReplies, AttributeValuesAreReadOnlyInsideTheirCodePoint) {
  // A values code point with attribute 106 = "AB" (2 bytes at offset 22).
  Bytes cp = Hex("00000018 0008 0001 000C 006A 0005 00000002 00000016 C1C2");
  Bytes reply = Reply(static_cast<DWORD>(32 + cp.size()), 0xE003, 22, 0, 0, cp);
  const BYTE* value = nullptr;
  size_t length = 0;
  // The code point is 24 bytes long: a 10-byte head, one 12-byte entry and the two value bytes at
  // offset 22. It starts at byte 32 of the reply, and the changes below count from there.
  ASSERT_TRUE(npds::FirstCodePointValue(reply.data(), reply.size(), 8, 106, &value, &length));
  EXPECT_EQ(Bytes(value, value + length), Hex("C1C2"));
  EXPECT_FALSE(npds::FirstCodePointValue(reply.data(), reply.size(), 8, 90, &value, &length));
  EXPECT_FALSE(npds::FirstCodePointValue(reply.data(), reply.size(), 7, 106, &value, &length));

  // Each case breaks one field of the valid reply. Offset 23 plus length 2 ends at 25, past the 24
  // bytes, as does offset 22 plus length 3. With length FFFFFFFF a 32-bit sum with 22 would wrap
  // to 21 and look valid, so the check must not rely on such a sum. Two entries would need 10 + 24
  // bytes, and an entry size of 2 cannot hold the 12 bytes of an entry.
  struct {
    const char* name;
    size_t at;   // where the broken field starts in the reply
    Bytes with;  // its new bytes
  } broken[] = {
      {"code point length 0", 32, Hex("00000000")},
      {"code point longer than the reply", 32, Hex("00000019")},
      {"value offset past the code point", 32 + 18, Hex("00000017")},
      {"value length past the code point", 32 + 14, Hex("00000003")},
      {"offset and length overflow", 32 + 14, Hex("FFFFFFFF")},
      {"more entries than bytes", 32 + 6, Hex("0002")},
      {"entry size 2", 32 + 8, Hex("0002")},
  };
  for (const auto& b : broken) {
    // A new copy for each case keeps the breaks from adding up.
    Bytes r = reply;
    memcpy(r.data() + b.at, b.with.data(), b.with.size());
    EXPECT_FALSE(npds::FirstCodePointValue(r.data(), r.size(), 8, 106, &value, &length)) << b.name;
  }
  // A total length shorter than what arrived bounds the reading too.
  Bytes shortTotal = reply;
  // The reply has 56 bytes, so a total of 55 fits in the low byte alone and cuts off the last byte
  // of the value.
  shortTotal[3] = static_cast<BYTE>(reply.size() - 1);
  EXPECT_FALSE(npds::FirstCodePointValue(shortTotal.data(), npds::ReplyExtent(shortTotal.data(), shortTotal.size()),
                                         8, 106, &value, &length));
}

// A value is ten digits in five bytes. The short 00 00 01 is filled up on the right to 0000010000,
// which is 10000 and not 1, while a sixth byte is ignored. The largest value tried, 65535, just
// fits a WORD.
TEST(NpdsReplies, PackedDecimalValues) {
  struct {
    Bytes value;
    WORD expected;
  } cases[] = {{Hex("0000000100"), 100}, {Hex("0000000015"), 15}, {Hex("0000001000"), 1000},
               {Hex("000001"), 10000},  // missing bytes read as 0
                     {Hex("0000000132FF"), 132}, {Hex("0000065535"), 65535}};
  for (const auto& c : cases) EXPECT_EQ(npds::BcdToWord(c.value.data(), c.value.size()), c.expected);
  EXPECT_EQ(npds::BcdToWord(nullptr, 0), 0);
}

// A read reply of the data given, its data code point and the flags.
Bytes DataReply(const Bytes& data, DWORD flags) {
  Bytes cp = Hex("00000000 000E");
  // The length counts its own four bytes and the two of the id, so three bytes of data give 9, and
  // the whole reply is 32 + 9 = 41 bytes.
  DWORD len = static_cast<DWORD>(6 + data.size());
  for (int i = 3; i >= 0; --i, len >>= 8) cp[static_cast<size_t>(i)] = static_cast<BYTE>(len);
  cp.insert(cp.end(), data.begin(), data.end());
  return Reply(static_cast<DWORD>(32 + cp.size()), 0xE003, 3, flags, 0, cp);
}

TEST(NpdsReplies, ReadDataSplitOverReceivesIsReassembled) {
  Bytes data(19962);
  // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so a piece that starts a
  // few bytes off does not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  Bytes reply = DataReply(data, npds::kFlagLastData);
  ASSERT_EQ(reply.size(), 20000u);
  npds::READ_ASSEMBLER a;
  a.Start();
  const BYTE* piece = nullptr;
  size_t n = 0;
  ASSERT_EQ(a.Feed(reply.data(), 16384, &piece, &n), 0);
  // The first receive loses 32 bytes of header and 6 of code point head: 16384 - 38 = 16346. The
  // second is data from its first byte.
  EXPECT_EQ(n, 16346u);
  EXPECT_EQ(Bytes(piece, piece + n), Bytes(data.begin(), data.begin() + 16346));
  EXPECT_TRUE(a.Continues());
  // The last-data flag is already known from the header, but the file must not count as ended
  // while part of this reply is still to come.
  EXPECT_FALSE(a.FileEnded());
  ASSERT_EQ(a.Feed(reply.data() + 16384, 3616, &piece, &n), 0);
  EXPECT_EQ(n, 3616u);
  EXPECT_EQ(Bytes(piece, piece + n), Bytes(data.begin() + 16346, data.end()));
  EXPECT_FALSE(a.Continues());
  EXPECT_TRUE(a.FileEnded());

  // Without the last-data flag the file goes on with the next reply.
  Bytes more = DataReply(Hex("C1C2C3"), 0);
  // Start makes the same assembler ready for a new reply, whose first bytes are read as a header
  // again.
  a.Start();
  ASSERT_EQ(a.Feed(more.data(), more.size(), &piece, &n), 0);
  EXPECT_EQ(Bytes(piece, piece + n), Hex("C1C2C3"));
  EXPECT_FALSE(a.Continues());
  EXPECT_FALSE(a.FileEnded());

  // Bytes behind the data code point inside the reply are not data.
  Bytes padded = DataReply(Hex("C1C2"), npds::kFlagLastData);
  padded.push_back(0xEE);
  // The total is raised to 41 to take in the extra byte, while the code point still says 8. Its
  // length, not the end of the reply, decides where the data stops.
  padded[3] = static_cast<BYTE>(padded.size());
  a.Start();
  ASSERT_EQ(a.Feed(padded.data(), padded.size(), &piece, &n), 0);
  EXPECT_EQ(Bytes(piece, piece + n), Hex("C1C2"));
}

TEST(NpdsReplies, ReadRepliesThatCannotHoldTheirDataAreRefused) {
  Bytes good = DataReply(Hex("C1C2C3C4"), npds::kFlagLastData);
  struct {
    const char* name;
    Bytes reply;
    size_t received;
    WORD expected;
  } cases[] = {
      {"data code point longer than the reply", good, good.size(), npds::kBadReply},
      {"data code point length 0", good, good.size(), npds::kBadReply},
      {"data code point length 5", good, good.size(), npds::kBadReply},
      {"cut before the data begins", good, 37, npds::kBadReply},
      {"total below the header", good, good.size(), npds::kBadReply},
      {"end of file", Reply(32, 0xE003, 3, 0, 19), 32, 19},
      {"another action", Reply(32, 0xE003, 2, 0, 0), 32, npds::kBadReply},
  };
  // The cases are changed by position, so the order of the table must be kept. Byte 35 is the low
  // byte of the code point's length and byte 3 that of the total; X'10' there claims 16 bytes,
  // less than the 32 in front. Case 3 needs no change, as its received count of 37 stops one byte
  // before the data at 38.
  cases[0].reply[35] = 0x0B;  // 11 > 42 - 32
  cases[1].reply[35] = 0x00;
  cases[2].reply[35] = 0x05;
  cases[4].reply[3] = 0x10;
  for (auto& c : cases) {
    npds::READ_ASSEMBLER a;
    a.Start();
    // Both results start out nonzero, so the checks below prove that a refused Feed resets them
    // and leaves the caller no stale piece to write.
    const BYTE* piece = reinterpret_cast<const BYTE*>(1);
    size_t n = 1;
    EXPECT_EQ(a.Feed(c.reply.data(), c.received, &piece, &n), c.expected) << c.name;
    EXPECT_EQ(n, 0u) << c.name;
    EXPECT_EQ(piece, nullptr) << c.name;
  }
}

}  // namespace
}  // namespace brtest
