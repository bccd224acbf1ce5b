// The display conversation's own records: the start-up record, the response codes, the
// termination record and the checked header of a received record.
#include <cstring>
#include <memory>

#include "code_pages.h"
#include "codes.h"
#include "dspappc_test_support.h"
#include "engine_fixture.h"
#include "transport/dspappc_records.h"

namespace brtest {
namespace {

using namespace dsp;

// Each test gets a fresh display configuration and loaded code pages from SetUp. Within one test
// the same buffer serves all cases, so Configure rewrites the fields its cases vary instead of
// relying on what the previous case left.
class DspRecordsTest : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    m_Config = MakeConfig(6000, kKindDisplay);
    ASSERT_EQ(m_Pages.Load(0, m_Config.data(), m_hUs), 0);
  }

  // The configuration for a case.
  void Configure(const STARTUP_CASE& c) {
    SESSION_CONFIG* cfg = ConfigOf(m_Config.data());
    cfg->ucSessionNumber = static_cast<BYTE>(c.session);
    // The whole field is cleared first, so a short name such as "W" keeps no tail of the
    // "QPADEV0001" before it. A name of ten characters fills the field and leaves no terminating
    // zero.
    memset(cfg->szDevice, 0, 10);
    memcpy(cfg->szDevice, c.device, strnlen(c.device, 10));
    cfg->ucColour = c.colour;
    cfg->ucModel = c.model;
    memcpy(cfg->szKeyboardId, "JKB", 3);
    memcpy(cfg->szCharSet, "697", 3);
    // The first entry alone decides automatic sign-on. When it is set, the other three must not be
    // null, because the loop below takes their length; an absent value is given as "".
    cfg->ucAutoSignOn = c.signOn[0] != nullptr;
    for (int i = 0; i < 4; ++i) {
      memset(cfg->szSignOn[i], 0, 10);
      // At most ten characters are copied, so "USERNAME10X" is stored as "USERNAME10".
      if (c.signOn[0] != nullptr) memcpy(cfg->szSignOn[i], c.signOn[i], strnlen(c.signOn[i], 10));
    }
  }

  std::vector<BYTE> m_Config;
  CODE_PAGES m_Pages;
};

// Together the cases cover the four pairs of colour and model, both record lengths and all four
// identifier letters. The sign-on cases differ in which optional values are empty, which changes
// the flag byte.
const STARTUP_CASE kStartupCases[] = {
    {1, "DSP01", true, 6, {nullptr}, "APPN.S1LU"},
    {9, "QPADEV0001", false, 6, {nullptr}, ""},
    {10, "W", true, 7, {nullptr}, "NETWORKID.LUNAME17"},  // the LU name is cut at 17
    {36, "ABCDEFGHIJ", false, 7, {"QUSER", "", "PASS", ""}, "N.L"},
    {19, "DSP", true, 6, {"USERNAME10X", "A", "B", "C"}, "N.L"},
};

TEST_F(DspRecordsTest, StartupRecordByField) {
  for (const STARTUP_CASE& c : kStartupCases) {
    SCOPED_TRACE(c.session);
    Configure(c);
    // Eight spare bytes follow the largest record. With the 0xEE fill they show a write past the
    // end, even for a record of full length.
    BYTE out[kStartupRecordMax + 8];
    memset(out, 0xEE, sizeof out);
    size_t length = 0;
    STARTUP_INPUT in{m_Config.data(), &m_Pages, c.luName};
    ASSERT_EQ(BuildStartupRecordBytes(in, out, &length), 0);
    std::string expected = ExpectedStartupRecord(c);
    // The length is asserted before the bytes are compared, because the string below is built from
    // that many bytes of the buffer.
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), length)), Hex(expected));
    // The check starts at the reported length, not at the end of the buffer, so a 241-byte record
    // must also leave untouched the room that only the sign-on block uses.
    for (size_t i = length; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xEE) << "written past the record at " << i;
  }
}

// The session number becomes a letter and a digit, nine sessions to a letter: 27 gives 26 / 9 = 2
// and 26 % 9 = 8, so 0xE4 and 0xF9. The cases sit at the edges of these groups and just outside
// the range 1 to 36.
TEST_F(DspRecordsTest, DisplayIdentifierAndRefusedSessionNumbers) {
  struct {
    int session;
    WORD result;
    BYTE letter, digit;
  } cases[] = {{1, 0, 0xE2, 0xF1}, {9, 0, 0xE2, 0xF9}, {10, 0, 0xE3, 0xF1}, {27, 0, 0xE4, 0xF9},
               {28, 0, 0xE5, 0xF1}, {36, 0, 0xE5, 0xF9}, {0, 101, 0xEE, 0xEE}, {37, 101, 0xEE, 0xEE}};
  for (const auto& c : cases) {
    ConfigOf(m_Config.data())->ucSessionNumber = static_cast<BYTE>(c.session);
    BYTE out[kStartupRecordMax];
    memset(out, 0xEE, sizeof out);
    size_t length = 0;
    // A null LU name is accepted here: the sessions in range still give result 0.
    STARTUP_INPUT in{m_Config.data(), &m_Pages, nullptr};
    EXPECT_EQ(BuildStartupRecordBytes(in, out, &length), c.result) << c.session;
    // The identifier follows 87 bytes of lengths, fixed header, device, type and keyboard fields.
    // For a refused number both places must still hold the 0xEE fill.
    EXPECT_EQ(out[87], c.letter) << c.session;
    EXPECT_EQ(out[88], c.digit) << c.session;
    if (c.result != 0) {
      EXPECT_EQ(length, 0u) << c.session;
    }
  }
}

// Acceptance and status type are separate answers: I905 and 0000 are reported as errors and yet
// accepted, so neither value can be derived from the other.
TEST_F(DspRecordsTest, StartupResponseClasses) {
  struct {
    const char* code;
    UINT message;
    int status;
    bool accepted;
  } cases[] = {
      {"I901", 1045, kStatusInfo, true},   {"I906", 1048, kStatusInfo, true},   {"2702", 1019, kStatusError, false},
      {"2777", 1021, kStatusError, false}, {"8901", 1022, kStatusError, false}, {"8906", 1025, kStatusError, false},
      {"8923", 1035, kStatusError, false}, {"8940", 1043, kStatusError, false}, {"I904", 1044, kStatusError, false},
      {"I905", 1049, kStatusError, true},  {"0000", 1049, kStatusError, true},
  };
  for (const auto& c : cases) {
    // The lookup takes only a pointer, so the four translated bytes must stay alive in this string
    // during the call.
    std::string code = Ebcdic(c.code);
    STARTUP_ANSWER a = LookUpStartupResponse(reinterpret_cast<const BYTE*>(code.data()));
    EXPECT_EQ(a.uMessage, c.message) << c.code;
    EXPECT_EQ(a.nStatusType, c.status) << c.code;
    EXPECT_EQ(a.bAccepted, c.accepted) << c.code;
  }
  // An ASCII code is not an EBCDIC one.
  EXPECT_EQ(LookUpStartupResponse(reinterpret_cast<const BYTE*>("I902")).uMessage, 1049u);
}

// The record must pass the same parser as received records. Its length field 000A is 10 and the
// data offset is also 10, so no data follows the header.
TEST(DspRecords, TerminationRecordIsTheBareHeader) {
  RECEIVED_RECORD r{};
  ASSERT_EQ(ParseReceivedRecord(kTerminationRecord, sizeof kTerminationRecord, &r), kStsRecordOk);
  EXPECT_EQ(r.uLength, 10u);
  EXPECT_EQ(r.uDataOffset, 10u);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(kTerminationRecord), 10)), "000A12A0400004000000");
}

// Each header is read from a buffer of exactly the bytes given, so a read past them is caught.
TEST(DspRecords, ReceivedHeaderChecks) {
  // Offsets count from the length field. In the prefix case flag 0x80 in byte 8 announces a block
  // after the 10-byte header; its first byte, 4, counts itself, so data starts at 14. A prefix of
  // 0x20 would end at 42, past a record of 12. Bytes beyond the stated length are no fault: 11 is
  // accepted with 12 received.
  struct {
    const char* what;
    std::string bytes;
    WORD result;
    size_t length, offset;
  } cases[] = {
      {"whole", std::string("\x00\x0C\x12\xA0\x00\x00\x04\x00\x00\x03\xAA\xBB", 12), kStsRecordOk, 12, 10},
      {"prefix block", std::string("\x00\x10\x12\xA0\x00\x00\x04\x00\x80\x03\x04\x01\x02\x03\xCC\xDD", 16),
       kStsRecordOk, 16, 14},
      {"less received than the header", std::string("\x00\x0C\x12\xA0", 4), kStsRecordShortHeader, 0, 0},
      {"one byte", std::string("\x00", 1), kStsRecordShortHeader, 0, 0},
      {"nothing", std::string(), kStsRecordShortHeader, 0, 0},
      {"length zero", std::string("\x00\x00\x12\xA0\x00\x00\x04\x00\x00\x03", 10), kStsRecordZeroLength, 0, 0},
      {"length shorter than the header", std::string("\x00\x06\x12\xA0\x00\x00\x04\x00\x00\x03", 10),
       kStsRecordShortHeader, 0, 0},
      {"length longer than the data", std::string("\x00\x40\x12\xA0\x00\x00\x04\x00\x00\x03\x01", 11),
       kStsRecordPastData, 0, 0},
      {"prefix past the record", std::string("\x00\x0C\x12\xA0\x00\x00\x04\x00\x80\x03\x20\x00", 12),
       kStsRecordBadPrefix, 0, 0},
      {"prefix flag with no prefix byte", std::string("\x00\x0A\x12\xA0\x00\x00\x04\x00\x80\x03", 10),
       kStsRecordBadPrefix, 0, 0},
      {"data after the record", std::string("\x00\x0B\x12\xA0\x00\x00\x04\x00\x00\x01\x11\x22", 12), kStsRecordOk,
       11, 10},
  };
  for (const auto& c : cases) {
    // The empty case still gets one byte of storage, but the size passed to the parser stays 0.
    std::unique_ptr<BYTE[]> exact(new BYTE[c.bytes.size() ? c.bytes.size() : 1]);
    memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    // No accepted case expects 99, so a result left unset cannot pass as a parsed one, and a
    // refused header can be seen to leave the length alone.
    RECEIVED_RECORD r{99, 99, 0};
    EXPECT_EQ(ParseReceivedRecord(exact.get(), c.bytes.size(), &r), c.result) << c.what;
    if (c.result == kStsRecordOk) {
      EXPECT_EQ(r.uLength, c.length) << c.what;
      EXPECT_EQ(r.uDataOffset, c.offset) << c.what;
    } else {
      EXPECT_EQ(r.uLength, 99u) << c.what << ": a refused header changes nothing";
    }
  }
}

}  // namespace
}  // namespace brtest
