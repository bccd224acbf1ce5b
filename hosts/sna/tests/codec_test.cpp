/*
 * Checks the frame codec and the request builders against byte images written as hex. Recorded
 * frames pass through one parameterized test that decodes, describes and re-encodes them, so a
 * field lost in decoding shows up as a byte difference. The builder tests go the other way, from
 * arguments to wire bytes, and decode a few requests first to obtain input for the responses. The
 * BIND test compares masked bytes with lists of accepted values instead of one fixed image.
 */
#include <gtest/gtest.h>

#include "frames.h"
#include "sna_piu.h"
#include "sna_requests.h"

using namespace snahost;

namespace {

// One frame and what decoding it must yield. When result is not OK, only result and described are
// compared; when hasRh is false, the fields taken from the RH are skipped too.
struct RECORDED {
  const char* name;
  const char* hex;
  DECODE_RESULT result;
  uint8_t daf, oaf;
  uint16_t snf;
  bool hasRh, response, negative;
  uint8_t category;
  int code;        // RequestCode()
  uint32_t sense;
  size_t ruLength;
  const char* described;  // a part of the decoded line
};

// In a negative response the sense comes before the request code: the RU 10 03 00 00 0D gives
// sense 0x10030000 and then ACTLU. With fewer than four sense bytes, as in NegativeWithShortSense,
// the expected sense is 0. A middle or last segment has no RH, so its RU starts right after the
// six TH bytes: the nine bytes of MiddleSegment leave three.
const RECORDED kRecorded[] = {
    {"ActluPositive16", "2D 00 00 02 00 01 EB 80 00 0D 01 01 00 85 00 00 00 0C 06 03 00 01 00 00 00",
     DECODE_RESULT::OK, 0x00, 0x02, 0x0001, true, true, false, RH0_SC, RU_ACTLU, 0, 16, "+RSP SC FI BC EC DR1 | ACTLU"},
    {"ActluShortResponse", "2D 00 00 05 00 07 EB 80 00 0D 01 01", DECODE_RESULT::OK, 0x00, 0x05, 0x0007, true, true,
     false, RH0_SC, RU_ACTLU, 0, 3, "daf=00 oaf=05 snf=0007"},
    {"NotifyAfterActlu", "2C 00 00 02 00 00 0B 80 00 81 06 20 0C 06 03 00 01 00 00 00", DECODE_RESULT::OK, 0x00, 0x02,
     0, true, false, false, RH0_FMD, -1, 0, 11, "RQ FMD FI BC EC DR1 | NOTIFY status=03"},
    {"UnbindCleanup", "2D 00 01 02 00 01 6B 80 00 32 0F", DECODE_RESULT::OK, 0x01, 0x02, 0x0001, true, false, false,
     RH0_SC, RU_UNBIND, 0, 2, "UNBIND type=15"},
    {"ActluNegative1003", "2D 00 00 02 00 01 EF 90 00 10 03 00 00 0D", DECODE_RESULT::OK, 0x00, 0x02, 0x0001, true,
     true, true, RH0_SC, RU_ACTLU, 0x10030000, 5, "-RSP SC FI SD BC EC DR1 | sense=10030000 ACTLU"},
    {"BindNegative0835", "2D 00 01 02 00 09 EF 90 00 08 35 00 03 31", DECODE_RESULT::OK, 0x01, 0x02, 0x0009, true,
     true, true, RH0_SC, RU_BIND, 0x08350003, 5, "sense=08350003 BIND"},
    {"ActpuPositive", "2D 00 00 00 00 01 EB 80 00 11 01 00 00 00 00 00 00 00 00", DECODE_RESULT::OK, 0, 0, 1, true,
     true, false, RH0_SC, RU_ACTPU, 0, 10, "ACTPU"},
    {"DactpuPositive", "2C 00 00 00 00 02 EB 80 00 12 01", DECODE_RESULT::OK, 0, 0, 2, true, true, false, RH0_SC,
     RU_DACTPU, 0, 2, "TH whole daf=00"},
    {"IsolatedPacing", "2C 00 01 02 00 05 83 01 00", DECODE_RESULT::OK, 0x01, 0x02, 5, true, true, false, RH0_FMD, -1,
     0, 0, "+RSP FMD BC EC PI"},
    {"FmdDataChainEnd", "2C 00 02 01 00 03 01 80 C0 C1 C2", DECODE_RESULT::OK, 0x02, 0x01, 3, true, false, false,
     RH0_FMD, -1, 0, 2, "RQ FMD EC DR1 BB EB | data 2 bytes"},
    {"MiddleSegment", "20 00 01 02 00 03 AA BB CC", DECODE_RESULT::OK, 0x01, 0x02, 3, false, false, false, RH0_FMD, -1,
     0, 3, "TH middle daf=01 oaf=02 snf=0003 | segment 3 bytes"},
    {"LastSegmentEmpty", "24 00 01 02 00 03", DECODE_RESULT::OK, 0x01, 0x02, 3, false, false, false, RH0_FMD, -1, 0, 0,
     "TH last"},
    {"LustatNegative", "2C 00 01 02 00 04 C7 90 00 08 19 00 00 04", DECODE_RESULT::OK, 0x01, 0x02, 4, true,
     true, true, RH0_DFC, RU_LUSTAT, 0x08190000, 5, "LUSTAT"},
    {"NegativeWithShortSense", "2C 00 01 02 00 01 85 90 00 08 35", DECODE_RESULT::OK, 0x01, 0x02, 1, true, true,
     true, RH0_FMD, -1, 0, 2, "sense=00000000 data 0 bytes"},
    {"Empty", "", DECODE_RESULT::SHORT_TH, 0, 0, 0, true, false, false, 0, -1, 0, 0, "shorter than its TH"},
    {"FiveBytes", "2C 00 01 02 00", DECODE_RESULT::SHORT_TH, 0, 0, 0, true, false, false, 0, -1, 0, 0, "bad frame"},
    {"FirstSegmentWithoutWholeRh", "2C 00 01 02 00 01 6B 80", DECODE_RESULT::SHORT_RH, 0, 0, 0, true, false, false, 0,
     -1, 0, 0, "shorter than TH and RH"},
    {"NotFid2", "4C 00 01 02 00 01 6B 80 00", DECODE_RESULT::NOT_FID2, 0, 0, 0, true, false, false, 0, -1, 0, 0,
     "not a FID2"},
};

class RecordedFrames : public ::testing::TestWithParam<RECORDED> {};

TEST_P(RecordedFrames, DecodeWithinTheFrame) {
  const RECORDED& r = GetParam();
  std::vector<uint8_t> bytes = Hex(r.hex);
  // The frame lies alone in a buffer of its own size, so a read past it is seen by ASan.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  PIU p;
  // Fatal on a mismatch, because the checks below read p and make sense only when the result is
  // the expected one.
  ASSERT_EQ(DecodePiu(exact.get(), bytes.size(), p), r.result);
  // The description is checked for refused frames as well, since it has to cope with bytes that do
  // not decode.
  EXPECT_NE(DescribeFrame(exact.get(), bytes.size()).find(r.described), std::string::npos)
      << DescribeFrame(exact.get(), bytes.size());
  if (r.result != DECODE_RESULT::OK) return;
  EXPECT_EQ(p.daf, r.daf);
  EXPECT_EQ(p.oaf, r.oaf);
  EXPECT_EQ(p.snf, r.snf);
  EXPECT_EQ(p.HasRh(), r.hasRh);
  EXPECT_EQ(p.ru.size(), r.ruLength);
  if (r.hasRh) {
    EXPECT_EQ(p.IsResponse(), r.response);
    EXPECT_EQ(p.IsNegative(), r.negative);
    EXPECT_EQ(p.Category(), r.category);
    EXPECT_EQ(p.RequestCode(), r.code);
    EXPECT_EQ(p.Sense(), r.sense);
  }
  // The round trip covers TH and RH bits that have no column in the table, such as the expedited
  // flow or the segment position.
  EXPECT_EQ(EncodePiu(p), bytes);
}

// The record name becomes part of the test name, so it must be unique and made of letters and
// digits, without blanks.
INSTANTIATE_TEST_SUITE_P(Codec, RecordedFrames, ::testing::ValuesIn(kRecorded),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader is told of two bytes although the array holds three, so 0x56 would show up if it went
// past its limit. The failure must last: the later Bytes call returns false and leaves out
// unchanged.
TEST(ByteReader, ReadsPastTheEndYieldZeroAndFail) {
  const uint8_t data[3] = {0x12, 0x34, 0x56};
  BYTE_READER r(data, 2);
  EXPECT_EQ(r.Be16(), 0x1234);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Byte(), 0);
  EXPECT_TRUE(r.Failed());
  std::vector<uint8_t> out{9};
  EXPECT_FALSE(r.Bytes(1, out));
  EXPECT_EQ(out, std::vector<uint8_t>{9});
}

// The name here is only printed on failure, so unlike RECORDED it may contain blanks.
struct BUILT {
  const char* name;
  PIU piu;
  const char* hex;
};

// The three decoded requests feed MakePositiveResponse. Their responses swap the two addresses and
// keep the sequence number: 01 02 00 07 comes back as 02 01 00 07. The LUSTAT response repeats the
// request code 04, the NOTIFY response has no RU, and the third drops the exception bit, so 90
// becomes 80.
TEST(Requests, BuildersGiveTheWireImages) {
  PIU notify;
  ASSERT_EQ(DecodePiu(Hex("2C 00 00 02 00 00 0B 80 00 81 06 20 0C 06 03 00 01 00 00 00").data(), 20, notify),
            DECODE_RESULT::OK);
  PIU lustat;
  ASSERT_EQ(DecodePiu(Hex("2C 00 01 02 00 07 4B 80 00 04 08 19 00 00").data(), 14, lustat), DECODE_RESULT::OK);
  PIU exceptionOnly;
  ASSERT_EQ(DecodePiu(Hex("2C 00 01 02 00 08 03 90 00 C1").data(), 10, exceptionOnly), DECODE_RESULT::OK);
  const BUILT kBuilt[] = {
      {"ACTPU", MakeActpu(1, 1), "2D 00 00 00 00 01 6B 80 00 11 01 01 05 00 00 00 00 01"},
      {"ACTPU error recovery", MakeActpu(0x0102, 2), "2D 00 00 00 01 02 6B 80 00 11 02 01 05 00 00 00 00 01"},
      {"DACTPU", MakeDactpu(9), "2D 00 00 00 00 09 6B 80 00 12 01"},
      {"ACTLU", MakeActlu(2, 3, 1), "2D 00 02 00 00 03 6B 80 00 0D 01 01"},
      {"DACTLU", MakeDactlu(2, 4), "2D 00 02 00 00 04 6B 80 00 0E"},
      {"SDT", MakeScRequest(2, 1, 5, {RU_SDT}), "2D 00 02 01 00 05 6B 80 00 A0"},
      {"data", MakeData(2, 1, 1, RH0_BEGIN_CHAIN | RH0_END_CHAIN, RH1_DR1, RH2_BEGIN_BRACKET, {0xC1}),
       "2C 00 02 01 00 01 03 80 80 C1"},
      {"LUSTAT", MakeDfc(2, 1, 6, false, RH0_BEGIN_CHAIN | RH0_END_CHAIN, RH1_DR1, 0, RU_LUSTAT, {0x00, 0x01, 0x00, 0x00}),
       "2C 00 02 01 00 06 4B 80 00 04 00 01 00 00"},
      {"SHUTD", MakeDfc(2, 1, 7, true, RH0_BEGIN_CHAIN | RH0_END_CHAIN, RH1_DR1, 0, RU_SHUTD, {}),
       "2D 00 02 01 00 07 4B 80 00 C0"},
      {"BID first in chain", MakeDfc(2, 1, 8, false, RH0_BEGIN_CHAIN, RH1_DR1, 0, RU_BID, {}),
       "2C 00 02 01 00 08 4A 80 00 C8"},
      {"+RSP NOTIFY", MakePositiveResponse(notify), "2C 00 02 00 00 00 8B 80 00"},
      {"+RSP LUSTAT carries its code", MakePositiveResponse(lustat), "2C 00 02 01 00 07 CB 80 00 04"},
      {"+RSP keeps the request's flow", MakePositiveResponse(exceptionOnly), "2C 00 02 01 00 08 83 80 00"},
  };
  // Both sides are turned into text by HexLine, so a failure prints two comparable lines of hex.
  for (const BUILT& b : kBuilt) {
    EXPECT_EQ(HexLine(EncodePiu(b.piu).data(), EncodePiu(b.piu).size()), HexLine(Hex(b.hex).data(), Hex(b.hex).size()))
        << b.name;
  }
}

// Covers both letter cases, a blank, digits and a punctuation mark; empty text must give an empty
// vector.
TEST(Requests, EbcdicThroughIconv) {
  EXPECT_EQ(ToEbcdic("Az 09."), Hex("C1 A9 40 F0 F9 4B"));
  EXPECT_EQ(ToEbcdic(""), std::vector<uint8_t>{});
}

// The fields the LU's BIND check reads, per LU type: byte, mask, accepted values.
struct BIND_RULE {
  // Index into the BIND RU, where byte 0 is the request code.
  size_t byte;
  uint8_t mask;
  std::vector<uint8_t> accepted;
};

// A rule passes when the byte ANDed with its mask is in the accepted list. For LU type 1, byte 6
// has the mask 0xAF, so the bits 0x50 are ignored: 0x70 would pass as 0x20.
TEST(Requests, BindImagesPassTheLuChecks) {
  const std::vector<BIND_RULE> lu1 = {{1, 0xFF, {1}}, {2, 0xFF, {3, 4}}, {3, 0xFF, {3, 4}},
                                      {6, 0xAF, {0x20}}, {7, 0xFF, {0x80, 0x40, 0xA0, 0x60}}};
  const std::vector<BIND_RULE> lu3 = {{1, 0xFF, {1}},          {2, 0xFF, {3}},
                                      {3, 0xFF, {3}},          {4, 0x03, {1, 2, 3}},
                                      {5, 0x7E, {0x20, 0x10, 0x30}}, {6, 0xFE, {0x30}},
                                      {7, 0xFF, {0x80}}};
  for (uint8_t type : {1, 3}) {
    BIND_PARAMS params;
    params.ucLuType = type;
    std::vector<uint8_t> ru = MakeBindRu(params);
    // Fatal, because the checks below index up to byte 27.
    ASSERT_GE(ru.size(), 28u);
    EXPECT_EQ(ru[0], RU_BIND);
    EXPECT_EQ(ru[14], type);
    for (const BIND_RULE& rule : type == 1 ? lu1 : lu3) {
      uint8_t v = ru[rule.byte] & rule.mask;
      EXPECT_NE(std::find(rule.accepted.begin(), rule.accepted.end(), v), rule.accepted.end())
          << "LU type " << int(type) << " byte " << rule.byte;
    }
    // The values 0x80 to 0x82 are the ones refused here; the default of 0x85 lies above them.
    EXPECT_TRUE(ru[10] < 0x80 || ru[10] > 0x82);
    // The primary LU's name: length at byte 27 (no cryptography), then the name in EBCDIC.
    EXPECT_EQ(ru[26], 0);
    ASSERT_EQ(ru[27], 8);
    EXPECT_EQ(std::vector<uint8_t>(ru.begin() + 28, ru.begin() + 36), ToEbcdic("HOSTAPPL"));
    // The name starts at byte 28 and takes 8 bytes, so it ends before byte 36; three more bytes
    // follow it.
    EXPECT_EQ(ru.size(), 36u + 3);
  }
}

}  // namespace
