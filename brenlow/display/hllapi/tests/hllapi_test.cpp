// The HLLAPI processor and its functions on a served station: the session parameters, the
// dispatch, hostile requests, copies, searches, the field finder, conversions and queries.
#include <cstring>

#include "../../../engine/engine_state.h"
#include "../../oia.h"
#include "../../screen.h"
#include "hllapi_fixture.h"

namespace hlltest {
namespace {

TEST_F(HllapiTest, SessionParameterStrings) {
  // Each string from the defaults: its answer, its length, and one parameter it leaves set.
  struct {
    const char* text;
    WORD rc, length;
    size_t param;
    BYTE value;
  } cases[] = {
      {"ESC=#,TWAIT", 0, 11, offsetof(HLLAPI_SESSION_PARAMS, ucEscChar), '#'},
      {"esc=#", 0, 5, offsetof(HLLAPI_SESSION_PARAMS, ucEscChar), '#'},
      {"ATTRB XYZ EAB", 2, 1, offsetof(HLLAPI_SESSION_PARAMS, ucAttrb), 1},
      {"ATTRB XYZ EAB", 2, 1, offsetof(HLLAPI_SESSION_PARAMS, ucEab), 0},
      {"QUIET", 2, 0, offsetof(HLLAPI_SESSION_PARAMS, ucQuiet), 0},
      {"EABX", 0, 4, offsetof(HLLAPI_SESSION_PARAMS, ucEab), 1},
      {"SRCHFRWD", 0, 8, offsetof(HLLAPI_SESSION_PARAMS, ucSrchFrom), 0},
      {"lwait,,srchbkwd", 0, 15, offsetof(HLLAPI_SESSION_PARAMS, ucSrchBkwd), 1},
      {"NORESET ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, 1, offsetof(HLLAPI_SESSION_PARAMS, ucNoReset), 1},
      {"", 2, 0, offsetof(HLLAPI_SESSION_PARAMS, ucEscChar), '@'},
  };
  for (const auto& c : cases) {
    Call(21);
    REPLY r = Call(9, c.text, static_cast<WORD>(strlen(c.text)));
    EXPECT_EQ(r.rc, c.rc) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&HLLAPI::Params())[c.param], c.value) << c.text;
  }
  // Reset System restores the defaults but keeps the write access.
  ASSERT_EQ(Call(9, "ESC=# NODISPLAY READ_WRITE", 26).rc, 0);
  Call(21);
  EXPECT_EQ(HLLAPI::Params().ucEscChar, '@');
  EXPECT_EQ(HLLAPI::Params().ucDisplay, 1);
  EXPECT_EQ(HLLAPI::Params().ucWriteAccess, 5);
}

TEST_F(HllapiTest, DispatchNeedsAnOpenSessionAndKnownNumbers) {
  FeState().bSessionOpen = 0;
  EXPECT_EQ(Call(0, std::string("\0\1", 2)).rc, 0);
  EXPECT_EQ(Call(1, "a").rc, hll::kNoSession);
  FeState().bSessionOpen = 1;
  for (WORD fn : {16, 17, 19, 26, 29, 35, 41, 54, 98, 100, 106, 500, 505, 506, 513, 65535})
    EXPECT_EQ(Call(fn).rc, hll::kUnsupported) << fn;
  EXPECT_EQ(Call(1, "a").rc, 0);
  EXPECT_EQ(Call(1, "a").rc, hll::kInUse);
  EXPECT_EQ(Call(2).rc, 0);
  EXPECT_EQ(Call(2).rc, hll::kNotConnected);
}

// Lengths past the data area, positions past the screen, bad options: each answered with
// its function's code and nothing read or written outside the block.
TEST_F(HllapiTest, HostileRequests) {
  ASSERT_EQ(Connect(), 0);
  struct {
    WORD fn, length, position;
    const char* params;
    const char* data;
    WORD rc;
  } cases[] = {
      {5, 22581, 0, "", "", hll::kParameterError},       {5, 11291, 0, "EAB", "", hll::kParameterError},
      {5, 65535, 0, "", "", hll::kParameterError},       {8, 0, 1, "", "", hll::kParameterError},
      {8, 10, 0, "", "", hll::kBadPosition},             {8, 2, 1920, "", "", hll::kBadPosition},
      {8, 1920, 1, "", "", hll::kOk},                    {8, 65535, 65535, "", "", hll::kParameterError},
      {6, 0, 0, "", "", hll::kParameterError},           {6, 30000, 0, "", "", hll::kParameterError},
      {6, 3, 1921, "SRCHFROM", "ABC", hll::kBadPosition}, {6, 3, 0, "SRCHFROM", "ABC", hll::kBadPosition},
      {14, 0, 0, "", "", hll::kBadPosition},             {14, 0, 1921, "", "", hll::kBadPosition},
      {15, 0, 5, "", "", hll::kParameterError},          {15, 3, 1921, "", "abc", hll::kBadPosition},
      {15, 1921, 1, "", "abc", hll::kBadPosition},       {15, 30000, 1, "", "abc", hll::kParameterError},
      {9, 30000, 0, "", "EAB", hll::kParameterError},    {3, 256, 0, "", "", hll::kParameterError},
      {3, 0, 0, "", "", hll::kParameterError},           {34, 5, 2001, "", "", hll::kBadPosition},
      {34, 0, 5, "", "", hll::kParameterError},          {31, 0, 5, "", "XX", hll::kParameterError},
      {32, 0, 5, "", "TP", hll::kParameterError},        {31, 0, 0, "", "  ", hll::kBadPosition},
      {40, 0, 0, "", "", hll::kBadPosition},             {40, 0, 1921, "", "", hll::kBadPosition},
      {13, 102, 0, "", "", hll::kParameterError},        {30, 0, 5, "", "", hll::kParameterError},
      {30, 2, 1921, "", "ab", hll::kBadPosition},        {33, 3, 0, "", "abc", hll::kBadPosition},
      {33, 1921, 5, "", "abc", hll::kParameterError},    {99, 0, 5, "", "bP", hll::kConvertWrongName},
      {99, 0, 5, "", "aX", hll::kConvertWrongOption},    {22, 17, 0, "", "a", hll::kParameterError},
      {10, 11, 0, "", "", hll::kParameterError},         {0, 0, 0, "", "\x00\x09", hll::kUnsupported},
      {999, 0, 0, "", "", hll::kUnsupported},
  };
  for (const auto& c : cases) {
    Call(21);
    ASSERT_EQ(Connect(c.params), 0);
    REPLY r = Call(c.fn, std::string(c.data, strlen(c.data) + (c.fn == 0 ? 2 : 0)), c.length, c.position);
    EXPECT_EQ(r.rc, c.rc) << "function " << c.fn << " length " << c.length << " position " << c.position;
  }
}

TEST_F(HllapiTest, StreotWithoutAnEndInTheDataAreaIsRefused) {
  ASSERT_EQ(Connect("STREOT EOT=$"), 0);
  std::string full(hllshm::kDataSize, 'x');
  EXPECT_EQ(Call(6, full, 5).rc, hll::kParameterError);
  EXPECT_EQ(Call(3, full, 5).rc, hll::kParameterError);
  m_Station.Text(3, 1, "FIND ME");
  REPLY r = Call(6, "FIND ME$", 999);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 161);
}

TEST_F(HllapiTest, ScratchAreaServesRequestsWithoutData) {
  ASSERT_EQ(Connect(), 0);
  WORD fn = 20, length = 0, position = 0;
  LONG extra = 0;
  HLLAPI::Call(0, &fn, nullptr, &length, &position, &extra);
  EXPECT_EQ(position, 0);
  // A small data area gets what fits of the result and nothing past it.
  std::vector<BYTE> small(12, 0xEE);
  fn = 20;
  HLLAPI::Call(0, &fn, small.data(), &length, &position, &extra, 10);
  EXPECT_EQ(memcmp(small.data(), "110020195 ", 10), 0);
  EXPECT_EQ(small[10], 0xEE);
}

TEST_F(HllapiTest, SearchesFindTheFirstCellAndStayOnTheScreen) {
  m_Station.Text(1, 1, "HELLO");
  m_Station.Text(24, 78, "XYZ");
  ASSERT_EQ(Connect(), 0);
  REPLY r = Call(6, "HELLO", 5);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 1);
  r = Call(30, "HELLO", 5, 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 1);
  // Forward from two cells before the end: a four-character text cannot fit.
  ASSERT_EQ(Call(9, "SRCHFROM", 8).rc, 0);
  r = Call(6, "XYZ ", 4, 1918);
  EXPECT_EQ(r.rc, hll::kNotFound);
  EXPECT_EQ(r.length, 0);
  r = Call(6, "XYZ", 3, 1918);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 1918);
  // Backward from the end finds the text that ends before the start.
  ASSERT_EQ(Call(9, "SRCHALL SRCHBKWD", 16).rc, 0);
  r = Call(6, "HELLO", 5);
  EXPECT_EQ(r.length, 1);
  r = Call(6, "nowhere", 7);
  EXPECT_EQ(r.rc, hll::kNotFound);
}

TEST_F(HllapiTest, CopiesWithTheirOptions) {
  m_Station.Text(1, 1, "AB");
  ASSERT_EQ(Connect(), 0);
  REPLY r = Call(5, "", 2);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.Text(3), std::string("AB\0", 3));
  ASSERT_EQ(Call(9, "EAB", 3).rc, 0);
  r = Call(5, "", 2);
  EXPECT_EQ(r.data[0], 'A');
  EXPECT_EQ(r.data[2], 'B');
  EXPECT_EQ(r.data[4], 0);  // four bytes: character, extended byte, character, extended byte
  r = Call(8, "", 2, 1);
  EXPECT_EQ(r.data[0], 'A');
  EXPECT_EQ(r.data[2], 'B');
  // The presentation space grows to the last row once it holds anything.
  Call(21);
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Call(8, "", 2, 1920).rc, hll::kBadPosition);
  m_Station.Text(25, 1, "E");
  EXPECT_EQ(Call(8, "", 2, 1920).rc, 0);
  REPLY c = Call(99, "aP", 0, 2000);
  EXPECT_EQ(c.length, 25);
  EXPECT_EQ(c.rc, 80);
}

TEST_F(HllapiTest, FieldsFoundCopiedAndDescribed) {
  // An output field at row 1 column 5 (10 cells); input fields at row 2 column 10 (5 cells)
  // and row 3 column 20 (8 cells). Each field's end is marked by an attribute after it.
  m_Station.Field(1, 5, 0, 10);
  m_Station.Text(1, 6, "TITLE");
  m_Station.Field(2, 10, 0x4000, 5);
  m_Station.Field(3, 20, 0x4000, 8);
  m_Station.Text(3, 21, "DATA");
  ASSERT_EQ(Connect(), 0);
  UINT second = 80 + 10 + 1, third = 160 + 20 + 1;  // the 1-based positions of their first cells
  REPLY r = Call(31, "NU", 0, 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, second);
  r = Call(32, "NU", 0, 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 5);
  r = Call(31, "T ", 0, third + 2);
  EXPECT_EQ(r.length, third);
  r = Call(32, "T ", 0, third + 2);
  EXPECT_EQ(r.length, 8);
  // Next field, any protection, from after the last attribute wraps to the first field.
  r = Call(31, "N ", 0, 1900);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 6);
  r = Call(32, "N ", 0, 1900);
  EXPECT_EQ(r.length, 10);
  // Previous field from the third: the cells after the second field's end attribute.
  r = Call(31, "P ", 0, third + 2);
  EXPECT_EQ(r.length, second + 5 + 1);
  // Copy Field to String: the field, and twice the cells with EAB.
  r = Call(34, "", 20, third + 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(r.Text(8), "DATA    ");
  r = Call(34, "", 3, third + 1);
  EXPECT_EQ(r.rc, hll::kTruncated);
  EXPECT_EQ(r.Text(3), "DAT");
  ASSERT_EQ(Call(9, "EAB", 3).rc, 0);
  r = Call(34, "", 20, third + 1);
  EXPECT_EQ(r.length, 16);
  // The field attribute byte: the attribute position, an input field's data cell.
  EXPECT_EQ(Call(14, "", 0, third - 1).length & 0x80, 0x80);
  EXPECT_EQ(Call(14, "", 0, third).length & 0xA0, 0x00);
  EXPECT_EQ(Call(14, "", 0, 7).length & 0x20, 0x20);  // output only: no input field holds it
}

TEST_F(HllapiTest, ConvertAndQueries) {
  ASSERT_EQ(Connect(), 0);
  struct {
    const char* data;
    WORD length, position, outLength, outPosition;
  } cases[] = {
      {"aR", 2, 5, 2, 85}, {"aR", 25, 1, 0, 0}, {"aR", 1, 81, 0, 0}, {"aP", 0, 85, 2, 5}, {"aP", 0, 80, 1, 80},
      {"aP", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    REPLY r = Call(99, c.data, c.length, c.position);
    EXPECT_EQ(r.length, c.outLength) << c.data << c.length << "," << c.position;
    EXPECT_EQ(r.rc, c.outPosition) << c.data << c.length << "," << c.position;
  }
  m_Station.Screen().HllapiSetCursor(85);
  REPLY r = Call(7);
  EXPECT_EQ(r.length, 86);
  EXPECT_EQ(Call(40, "", 0, 200).rc, 0);
  EXPECT_EQ(m_Station.Screen().GetCursor(), 199u);
  r = Call(22, "a", 18);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.data[9], 'F');
  EXPECT_EQ(r.data[11] | r.data[12] << 8, 24);
  EXPECT_EQ(r.data[13] | r.data[14] << 8, 80);
  EXPECT_EQ(r.data[15] | r.data[16] << 8, 37);
  r = Call(20);
  EXPECT_EQ(r.Text(28), std::string("110020195   UE1.10 00000000\0", 28));
  EXPECT_EQ(r.data[30], ' ');
  r = Call(13, "", 103);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.data[0], '9');
  m_Station.Keys().SetLocked(1);
  EXPECT_EQ(Call(13, "", 103).rc, hll::kBusy);
  EXPECT_EQ(Call(40, "", 0, 200).rc, hll::kBusy);
}

TEST_F(HllapiTest, HostNotificationCountsChanges) {
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Call(24, "a").rc, hll::kNoPriorStart);
  EXPECT_EQ(Call(23, "aX").rc, hll::kParameterError);
  ASSERT_EQ(Call(23, "aB").rc, 0);
  EXPECT_EQ(Call(24, "a").rc, 0);
  m_Station.Text(5, 5, "NEW");
  EXPECT_EQ(Call(24, " ").rc, hll::kPsChanged);
  EXPECT_EQ(Call(24, " ").rc, 0);
  m_Station.Oia().SetInsertMode(1);
  m_Station.Text(5, 5, "NEW");
  EXPECT_EQ(Call(24, "a").rc, hll::kBothChanged);
  EXPECT_EQ(Call(25, "a").rc, 0);
  EXPECT_EQ(Call(25, "a").rc, hll::kNoPriorStart);
  Call(2);
  EXPECT_EQ(Call(24, " ").rc, hll::kNotConnected);
}

TEST_F(HllapiTest, WaitsAndPause) {
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Call(4).rc, 0);
  ASSERT_EQ(Call(9, "NWAIT", 5).rc, 0);
  m_Station.Keys().SetLocked(1);
  EXPECT_EQ(Call(4).rc, hll::kBusy);
  m_Station.Keys().SetErrorCode(0x0002);
  EXPECT_EQ(Call(4).rc, hll::kInhibited);
  HLLAPI::SetWaitLimit(200);
  ASSERT_EQ(Call(9, "LWAIT", 5).rc, 0);
  m_Station.Keys().SetErrorCode(0);
  DWORD start = GetTickCount();
  EXPECT_EQ(Call(4).rc, hll::kBusy);
  EXPECT_GE(GetTickCount() - start, 200u);
  ASSERT_EQ(Call(9, "TWAIT", 5).rc, 0);
  EXPECT_EQ(Call(4).rc, hll::kBusy);
  HLLAPI::SetWaitLimit(hll::kWaitLimitMs);
  // A pause of one half-second; with IPAUSE a host change ends it early.
  start = GetTickCount();
  EXPECT_EQ(Call(18, "", 1).rc, 0);
  EXPECT_GE(GetTickCount() - start, 500u);
  ASSERT_EQ(Call(9, "IPAUSE", 6).rc, 0);
  ASSERT_EQ(Call(23, "aP").rc, 0);
  m_Station.Text(5, 5, "HOST");
  start = GetTickCount();
  EXPECT_EQ(Call(18, "", 20).rc, hll::kHostEvent);
  EXPECT_LT(GetTickCount() - start, 5000u);
}

}  // namespace
}  // namespace hlltest
