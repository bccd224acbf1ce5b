// The input replies (modified fields in order, signed numbers, transparency, the resequence
// chain, the command-key mask, self-check fields), the field reply and the screen reads.
#include "../../engine/engine_state.h"
#include "../../protocol/reply_codes.h"
#include "reply_fixture.h"

namespace brtest {
namespace {

using Bytes = std::vector<BYTE>;
// FFW bits, combined with OR: a modified input field is 0x4000 | 0x0800 = 0x4800. The fields here
// all carry kInput, the output-only ones adding kBypass to it.
constexpr WORD kInput = 0x4000, kMdt = 0x0800, kBypass = 0x2000, kSigned = 0x0700;
constexpr BYTE kEnter = 0;

// The body is the cursor (5, 12), the AID 0xF1 and two zeros, then cursor and AID again, then 0x11
// with the field's address (5, 10) and its data. The eight nulls after "AB" are not sent, so the
// length is the 10-byte header plus 14.
TEST_F(ReplyTest, EnterSendsTheModifiedFieldAfterThePrefix) {
  OpenStation(6);
  StartReply();
  TypedField(5, 10, kInput | kMdt, 10, {0xC1, 0xC2});  // "AB", then nulls
  m_Screen.SetCursorRowCol(5, 12, 1);
  m_Coh.SetAid(kEnter);
  ASSERT_EQ(m_Screen.BuildReadReply(0, 10), scr::kReplyBuilt);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x05, 0x0C, 0xF1, 0x00, 0x00, 0x05, 0x0C, 0xF1, 0x11, 0x05, 0x0A, 0xC1, 0xC2}));
  EXPECT_EQ(ReplyLength(), 24);
  EXPECT_EQ(m_Objs.dwReplyLen, 24u);
}

// Same screen and body as the direct call above; what is added is the finished header. Its first
// two bytes are the record length, high byte first: 0x0018 = 24.
TEST_F(ReplyTest, TheAidReplyIsAPutGetRecord) {
  OpenStation(6);
  StartReply(0x10, 0x03);
  TypedField(5, 10, kInput | kMdt, 10, {0xC1, 0xC2});
  m_Screen.SetCursorRowCol(5, 12, 1);
  m_Coh.SetAid(kEnter);
  ASSERT_EQ(m_Screen.BuildAidReply(), 0);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x05, 0x0C, 0xF1, 0x00, 0x00, 0x05, 0x0C, 0xF1, 0x11, 0x05, 0x0A, 0xC1, 0xC2}));
  EXPECT_EQ((Bytes(m_Reply.begin(), m_Reply.begin() + 10)),
            (Bytes{0x00, 0x18, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x80, 0x03}));
}

// The field checks before an AID reply: the first failing input field stops it.
TEST_F(ReplyTest, TheAidReplyChecksTheInputFields) {
  // Mandatory enter is a bit of its own, while 7 and 6 are two values of the same low three bits,
  // so a field is either mandatory fill or right adjust.
  constexpr WORD kMandatoryEnter = 0x0008, kMandatoryFill = 0x0007, kBlankFill = 0x0006;
  struct {
    const char* name;
    BYTE key;
    WORD ffw;
    Bytes host;
    bool entryInside;
    BYTE cursorColumn;
    WORD error;
    BYTE errorColumn;  // the cursor after the error
    bool closed;       // an attribute in the cell after the field (the checks do not count it)
  } cases[] = {
      {"mandatory enter, empty", kEnter, kInput | kMandatoryEnter, {}, false, 5, 0x0007, 31, false},
      {"mandatory enter, empty, closed", kEnter, kInput | kMandatoryEnter, {}, false, 5, 0x0007, 31, true},
      {"mandatory enter, PF3", 13, kInput | kMandatoryEnter, {}, false, 5, 0, 5, false},
      {"mandatory enter, typed", kEnter, kInput | kMdt | kMandatoryEnter, {0xC1}, true, 5, 0, 5, false},
      {"mandatory fill, a position left", kEnter, kInput | kMdt | kMandatoryFill, {0xC1, 0xC2}, true, 5, 0x0017, 31,
       true},
      {"mandatory fill, full", kEnter, kInput | kMdt | kMandatoryFill, {0xC1, 0xC2, 0xC3, 0xC4}, true, 5, 0, 5, true},
      {"right adjust not exited", kEnter, kInput | kMdt | kBlankFill, {0xC1}, true, 33, 0x0020, 33, true},
      {"right adjust, entry elsewhere", kEnter, kInput | kMdt | kBlankFill, {0xC1}, false, 33, 0, 33, true},
  };
  // The row 3 field passes its checks in each case, so the result rests on the second field, cells
  // 31 to 34 of row 6. Column 35 is the cell after it, where a closed case puts the attribute.
  for (const auto& c : cases) {
    OpenStation(6);
    // The keyboard object outlives the case, so an error from the previous one would otherwise be
    // read as this one's.
    m_Keyboard.SetErrorCode(0);
    StartReply();
    TypedField(3, 11, kInput | kMdt, 3, {0xC5});
    TypedField(6, 31, c.ffw, 4, c.host);  // the last field of the table
    m_Screen.SetBufferAddress(6, 35);
    if (c.closed) m_Screen.WriteAttribute(0x20, 1);
    m_Screen.SetCursorRowCol(6, c.cursorColumn, 1);
    // The entry address tells whether the operator is still typing in the field. Address 0 is row
    // 1, column 1, outside it, and the right-adjust check then passes.
    m_Screen.SetFieldEntryAddress(c.entryInside ? At(6, 31) : 0);
    m_Coh.SetAid(c.key);
    EXPECT_EQ(m_Screen.BuildAidReply(), c.error ? 1 : 0) << c.name;
    EXPECT_EQ(m_Keyboard.GetErrorCode(), c.error) << c.name;
    // The mandatory checks move the cursor from column 5 to the field's start at 31; the
    // right-adjust error leaves it at 33, where the operator was typing.
    EXPECT_EQ(m_Screen.GetCursor(), At(6, c.errorColumn)) << c.name;
    // An operator error leaves the error record in the reply buffer instead of the input reply.
    if (c.error != 0) {
      // The 10-byte header and a two-byte error code, whose low byte is at index 11.
      EXPECT_EQ(ReplyLength(), 12) << c.name;
      EXPECT_EQ(m_Reply[7], 0x01) << c.name;
      EXPECT_EQ(m_Reply[11], c.error & 0xFF) << c.name;
    } else {
      EXPECT_EQ(m_Reply[9], 0x03) << c.name;
    }
  }
}

// The line goes out without cursor, AID or field address: 10 header bytes plus the 4 characters,
// the null between them sent as a blank (0x40). Sending it also ends the system request state, so
// the next Enter is an ordinary one.
TEST_F(ReplyTest, TheSystemRequestLineIsSentAsItsRecord) {
  OpenStation(6);
  StartReply();
  m_Keyboard.SetSysReq(1);
  m_Screen.SetBufferAddress(25, 1);
  m_Screen.WriteDataBytes(Bytes{0xC1, 0x00, 0xC2, 0xC3}.data(), 4);
  m_Coh.SetAid(kEnter);
  ASSERT_EQ(m_Screen.BuildAidReply(), 0);
  EXPECT_EQ(ReplyLength(), 14);
  EXPECT_EQ(m_Reply[7], 0x04);
  EXPECT_EQ(m_Reply[9], 0x00);
  EXPECT_EQ(Body(), (Bytes{0xC1, 0x40, 0xC2, 0xC3}));
  EXPECT_FALSE(m_Keyboard.IsSysReq());
}

// A form with fields in several states: only the modified ones go, each after its address.
struct FORM_CASE {
  const char* name;
  bool withSigned;
  // Passed to BuildReadReply: 0 sends a null inside the data as 0x40, 1 sends it as 0x00. Trailing
  // nulls are dropped either way.
  int mode;
  Bytes expected;  // after the prefix and the repeated cursor and AID
};

TEST_F(ReplyTest, EnterAfterTypingIntoAForm) {
  const FORM_CASE cases[] = {
      {"plain fields, nulls as blanks", false, 0,
       {0x11, 0x04, 0x15, 0xE2, 0xD4, 0xC9, 0xE3, 0xC8,  // SMITH, trailing nulls dropped
        0x11, 0x07, 0x15, 0xC1, 0x40, 0xC2}},             // A null B
      {"plain fields, nulls kept", false, 1,
       {0x11, 0x04, 0x15, 0xE2, 0xD4, 0xC9, 0xE3, 0xC8, 0x11, 0x07, 0x15, 0xC1, 0x00, 0xC2}},
      {"signed numbers", true, 0,
       {0x11, 0x04, 0x15, 0xE2, 0xD4, 0xC9, 0xE3, 0xC8,
        0x11, 0x05, 0x15, 0xF1, 0xF2, 0xD3,  // 123 negative: the last digit carries zone D
        0x11, 0x06, 0x15, 0xF4, 0xF5, 0xF6,  // 456 positive: the sign position stays home
        0x11, 0x07, 0x15, 0xC1, 0x40, 0xC2}},
  };
  for (const FORM_CASE& c : cases) {
    OpenStation(6);
    StartReply();
    // Holds data but has no modified bit, so a reply that chose fields by content would wrongly
    // include it.
    TypedField(3, 21, kInput, 10, {0xD1, 0xD6, 0xC8, 0xD5});                     // not modified
    TypedField(4, 21, kInput | kMdt, 8, {0xE2, 0xD4, 0xC9, 0xE3, 0xC8});          // SMITH
    if (c.withSigned) {
      // The last cell of a signed field holds the sign and is never sent as a character: 0x60
      // turns the final digit 0xF3 into 0xD3, and a blank leaves 0xF6 as it is. Four cells thus
      // give three bytes.
      TypedField(5, 21, kInput | kMdt | kSigned, 4, {0xF1, 0xF2, 0xF3, 0x60});    // 123-
      TypedField(6, 21, kInput | kMdt | kSigned, 4, {0xF4, 0xF5, 0xF6, 0x40});    // 456
    }
    TypedField(7, 21, kInput | kMdt, 5, {0xC1, 0x00, 0xC2});
    TypedField(8, 21, kInput | kBypass, 5, {0xC5});                                // output only
    m_Screen.SetCursorRowCol(4, 26, 1);
    m_Coh.SetAid(kEnter);
    ASSERT_EQ(m_Screen.BuildReadReply(c.mode, 10), scr::kReplyBuilt) << c.name;
    Bytes expected = {0x06, 0x04, 0x1A, 0xF1, 0x00, 0x00, 0x04, 0x1A, 0xF1};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Body(), expected) << c.name;
    EXPECT_EQ(ReplyLength(), 10 + expected.size()) << c.name;
  }
}

// With a write pending the reply is the six-byte prefix and then the field at its full length, its
// nulls as blanks: 0xC1 and three 0x40. Clearing the mark brings back the second cursor and AID,
// the address and the trimming, on the same screen.
TEST_F(ReplyTest, TheShortReplyFormCarriesNoAddressesAndKeepsTrailingNulls) {
  OpenStation(6);
  StartReply();
  TypedField(4, 21, kInput | kMdt, 4, {0xC1});
  m_Screen.SetCursorRowCol(4, 21, 1);
  m_Coh.SetAid(kEnter);
  m_Screen.MarkWritePending();
  m_Screen.BuildReadReply(0, 10);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x04, 0x15, 0xF1, 0x00, 0x00, 0xC1, 0x40, 0x40, 0x40}));
  m_Screen.ClearWritePending();
  m_Screen.BuildReadReply(0, 10);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x04, 0x15, 0xF1, 0x00, 0x00, 0x04, 0x15, 0xF1, 0x11, 0x04, 0x15, 0xC1}));
}

// Fields are numbered from 1 in the order they were defined, and an FCW 0x80nn names field nn as
// the next. The chain 1, 3, 2 puts row 4 ahead of row 3. The transparency field goes without 0x11
// and an address, so its bytes 0xC2, 0x00, 0x05 directly follow field 3's data.
TEST_F(ReplyTest, TransparencyFieldsGoRawAndTheResequenceChainSetsTheOrder) {
  OpenStation(6);
  StartReply();
  // Field 1 names field 3 next, field 3 names field 2; the chain starts at field 1.
  TypedField(2, 11, kInput | kMdt, 3, {0xC1}, {0x8003});
  TypedField(3, 11, kInput | kMdt, 3, {0xC2, 0x00, 0x05}, {0x8400});  // transparency: every byte
  TypedField(4, 11, kInput | kMdt, 3, {0xC3}, {0x8002});
  m_Screen.SetResequenceField(1);
  m_Screen.SetCursorRowCol(2, 11, 1);
  m_Coh.SetAid(kEnter);
  m_Screen.BuildReadReply(1, 10);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x02, 0x0B, 0xF1, 0x00, 0x00, 0x02, 0x0B, 0xF1, 0x11, 0x02, 0x0B, 0xC1, 0x11, 0x04,
                           0x0B, 0xC3, 0xC2, 0x00, 0x05}));
}

TEST_F(ReplyTest, AidBytesAndWhetherTheyCarryFieldData) {
  struct {
    BYTE key;
    // Bit (key - 11) belongs to keys 11 to 34, and a set bit holds back the field data. Key 22 is
    // bit 11, 0x000800; key 24 is bit 13, so 0x001000, the bit of key 23, leaves its data in. The
    // AID byte itself does not depend on the mask.
    DWORD mask;
    BYTE aid;
    bool data;
  } cases[] = {
      {0, 0, 0xF1, true},       {2, 0, 0xBD, false},      {11, 0, 0x31, true},      {11, 0x000001, 0x31, false},
      {22, 0x000800, 0x3C, false}, {23, 0, 0xB1, true},   {23, 0x001000, 0xB1, false}, {34, 0x800000, 0xBC, false},
      {24, 0x001000, 0xB2, true}, {35, 0, 0x6C, true},    {36, 0, 0x6E, true},      {37, 0, 0x6B, true},
      {40, 0, 0xF3, false},     {41, 0, 0xD9, true},      {42, 0, 0xDA, true},      {43, 0, 0xF5, true},
      {44, 0, 0xF4, true},      {58, 0, 0xF8, false},     {7, 0, 0xF1, true},       {kAidNone, 0, 0xF1, true},
  };
  for (const auto& c : cases) {
    OpenStation(6);
    StartReply();
    TypedField(4, 21, kInput | kMdt, 2, {0xC1, 0xC2});
    m_Screen.SetCursorRowCol(4, 21, 1);
    m_Keyboard.SetCommandKeyMask(c.mask);
    m_Coh.SetAid(c.key);
    ASSERT_EQ(m_Screen.BuildReadReply(0, 10), scr::kReplyBuilt);
    Bytes body = Body();
    ASSERT_GE(body.size(), 9u);
    EXPECT_EQ(body[3], c.aid) << int(c.key);
    EXPECT_EQ(body[8], c.aid) << int(c.key);
    // Nine bytes are the prefix with the repeated cursor and AID; a field adds three for its
    // address and two for its data, making 14.
    EXPECT_EQ(body.size(), c.data ? 14u : 9u) << int(c.key) << " mask " << c.mask;
  }
}

// The return value is the same as for a reply that was built, so only the length tells them apart:
// it stays at the 10 header bytes and the modified field is not added.
TEST_F(ReplyTest, NothingIsBuiltWhileAReplyIsPending) {
  OpenStation(6);
  StartReply();
  TypedField(4, 21, kInput | kMdt, 2, {0xC1});
  m_Coh.SetAid(kEnter);
  m_Coh.SetReplyPending();
  EXPECT_EQ(m_Screen.BuildReadReply(0, 10), scr::kReplyBuilt);
  EXPECT_EQ(ReplyLength(), 10);
  EXPECT_EQ(m_Reply[10], 0x00);
}

// Self-check digits: the digits before the check digit, weighted from the right.
TEST_F(ReplyTest, SelfCheckFields) {
  struct {
    WORD fcw;
    Bytes digits;
    WORD result;
  } cases[] = {
      {0xB1A0, {0xF1, 0xF8}, 0},              // modulus 10: 18
      {0xB1A0, {0xF1, 0xF3}, 1},              // 13
      {0xB1A0, {0xF7, 0xF9, 0xF9, 0xF2, 0xF7, 0xF3, 0xF9, 0xF8, 0xF7, 0xF1, 0xF3}, 0},  // 79927398713
      {0xB140, {0xF1, 0xF4, 0xF0}, 0},        // modulus 11: 140
      {0xB140, {0xF0, 0xF6, 0xF0}, 1},        // 060: remainder 1
      {0xB140, {0xF0, 0xF6, 0xF1}, 1},        // remainder 1, whatever the digit
      {0xB140, {0xF0, 0xF6, 0xF5}, 1},        // 065: 12 mod 11 = 1
      {0xB140, {0xF1, 0xF2, 0xF3, 0xF8}, 1},  // 1238: 3x2+2x3+1x4 = 16, r 5, wants 6
      {0xB140, {0xF1, 0xF2, 0xF3, 0xF6}, 0},
      {0xB1A0, {}, 0},                        // empty: nothing to check
      {0xB1A0, {0xF1, 0x1C, 0x40}, 0},        // a DUP before the check digit
  };
  for (const auto& c : cases) {
    OpenStation(6);
    TypedField(4, 21, kInput | kMdt, 12, c.digits, {c.fcw});
    EXPECT_EQ(m_Screen.CheckSelfCheckField(1), c.result) << std::hex << c.fcw << " " << c.digits.size();
  }
}

// The second field holds 13, where modulus 10 wants 18. Although the first field is good, none of
// its data goes out: the buffer ends up with the 12-byte error record, the cursor at the start of
// the failing field and the keyboard locked.
TEST_F(ReplyTest, AFailedSelfCheckBuildsNoReplyAndRaisesTheError) {
  OpenStation(6);
  StartReply();
  TypedField(4, 21, kInput | kMdt, 3, {0xC1});
  TypedField(6, 31, kInput | kMdt, 4, {0xF1, 0xF3}, {0xB1A0});
  m_Screen.SetCursorRowCol(4, 22, 1);
  m_Coh.SetAid(kEnter);
  m_Screen.BuildReadReply(0, 10);
  // Built a second time on purpose: the error already raised by the first call must not let the
  // field through.
  EXPECT_EQ(m_Screen.BuildReadReply(0, 10), scr::kSelfCheckFailed);
  EXPECT_EQ(ReplyLength(), 12);  // the error record
  EXPECT_EQ(m_Reply[11], 0x15);
  EXPECT_EQ(m_Screen.GetCursor(), At(6, 31));
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0015);
  EXPECT_TRUE(m_Keyboard.IsLocked());
}

// Fields go in table order, unmodified and output-only ones included, with no addresses and with
// trailing nulls as blanks, so the host can split them by length. The signed field still gives up
// its sign cell: 4 + 2 + 3 bytes after the six-byte prefix, whose AID is 0x00.
TEST_F(ReplyTest, ReadImmediateSendsEveryFieldAndLeavesTheScreenAlone) {
  OpenStation(6);
  StartReply(0x00, c5250::kOpReadImmediate);
  TypedField(3, 21, kInput, 4, {0xC1, 0x00, 0xC2});
  TypedField(4, 21, kInput | kBypass, 2, {0xC3});
  TypedField(5, 21, kInput | kMdt | kSigned, 4, {0xF1, 0xF2, 0xF3, 0x60});
  m_Screen.SetCursorRowCol(3, 21, 1);
  SNAPSHOT before = Snapshot();
  m_Screen.ReadImmediate();
  EXPECT_EQ(Body(), (Bytes{0x06, 0x03, 0x15, 0x00, 0x00, 0x00, 0xC1, 0x40, 0xC2, 0x40, 0xC3, 0x40, 0xF1, 0xF2, 0xD3}));
  EXPECT_EQ(m_Reply[8], 0x80);
  EXPECT_EQ(Snapshot(), before);
  // Without a modified field there is nothing to read.
  StartReply(0x00, c5250::kOpReadImmediate);
  // With no field modified the reply stays at its 10-byte header, without even the cursor prefix.
  m_Screen.ResetMdtAllFields();
  m_Screen.SetScreenSize(0);
  m_Screen.ReadImmediate();
  EXPECT_EQ(ReplyLength(), 10);
}

// The test prepares no reply itself, so the one checked here is set up by playing the record. The
// field is full at two cells, which leaves nothing to blank or trim.
TEST_F(ReplyTest, ReadImmediateThroughTheInterpreter) {
  OpenStation(6);
  TypedField(3, 21, kInput | kMdt, 2, {0xC1, 0xC2});
  m_Screen.SetCursorRowCol(3, 21, 1);
  EXPECT_EQ(Play({0x04, 0x72}), 0);
  EXPECT_EQ(Body(), (Bytes{0x06, 0x03, 0x15, 0x00, 0x00, 0x00, 0xC1, 0xC2}));
}

// The lengths are the header plus the rows above the error row: 10 + 24x80 = 1930 and 10 + 27x132
// = 3574. Rows() counts the error row, hence rows - 1 below.
TEST_F(ReplyTest, ReadScreenOnBothSizes) {
  struct {
    BYTE model;
    UINT length;
  } cases[] = {{6, 1930}, {2, 3574}};
  for (const auto& c : cases) {
    OpenStation(c.model);
    UINT columns = m_Screen.Columns(), rows = m_Screen.Rows();
    for (UINT row = 1; row <= rows; ++row) {
      // Neighbouring rows get different bytes, so a reply shifted by a row would not match. The
      // error row is filled as well, which makes its absence from the reply visible.
      Bytes text(columns, static_cast<BYTE>(0xC0 + row % 10));
      m_Screen.SetBufferAddress(static_cast<BYTE>(row), 1);
      m_Screen.WriteDataBytes(text.data(), columns);
    }
    EXPECT_EQ(Play({0x04, 0x62}), 0);
    ASSERT_EQ(ReplyLength(), c.length);
    Bytes body = Body();
    Bytes expected(m_Screen.HostPlane(), m_Screen.HostPlane() + (rows - 1) * columns);  // no error row
    EXPECT_EQ(body, expected);
  }
}

// In the trimmed form each row loses its trailing nulls and ends with 0xFF, while nulls before or
// between characters stay as 0x00.
TEST_F(ReplyTest, TrimmedAndFullScreenReads) {
  OpenStation(6);
  StartReply();
  m_Screen.BuildTrimmedScreenReply();
  EXPECT_EQ(ReplyLength(), 10 + 25);  // one end byte a row
  EXPECT_EQ(m_Reply[9], 0x0D);
  EXPECT_EQ(Body(), Bytes(25, 0xFF));
  m_Screen.SetBufferAddress(2, 3);
  m_Screen.WriteDataBytes(Bytes{0xC1, 0x00, 0xC2}.data(), 3);
  m_Screen.SetBufferAddress(25, 80);
  m_Screen.WriteDataBytes(Bytes{0xC3}.data(), 1);
  m_Screen.ReadScreenExtended();
  Bytes body = Body();
  EXPECT_EQ(m_Reply[9], 0x08);
  EXPECT_EQ((Bytes(m_Reply.begin() + 2, m_Reply.begin() + 9)), (Bytes{0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00}));
  Bytes expected = {0xFF, 0x00, 0x00, 0xC1, 0x00, 0xC2, 0xFF};
  // Rows 3 to 24 are empty and give one end byte each, 22 in all. Row 25 has its only character in
  // column 80, so 79 nulls go ahead of it. The error row is thus part of this read.
  expected.insert(expected.end(), 22, 0xFF);
  expected.insert(expected.end(), 79, 0x00);
  expected.insert(expected.end(), {0xC3, 0xFF});
  EXPECT_EQ(body, expected);
  m_Screen.BuildFullScreenReply();
  // The header plus all 2000 cells, error row included and no end bytes, unlike the 1930 of Read
  // Screen.
  EXPECT_EQ(ReplyLength(), 2010);
  EXPECT_EQ((Bytes(m_Reply.begin() + 2, m_Reply.begin() + 10)),
            (Bytes{0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x80, 0x0E}));
  EXPECT_EQ(Body(), Bytes(m_Screen.HostPlane(), m_Screen.HostPlane() + 2000));
}

// The position appears three times as plain binary row and column: in the prefix, in the repeat,
// and as an address after 0x11. The AID is 0x00 in both places, since no key was pressed, and the
// 12 bytes make a length of 22.
TEST_F(ReplyTest, CursorReply) {
  OpenStation(2);
  StartReply();
  m_Screen.SetCursorRowCol(27, 131, 1);
  m_Screen.BuildCursorReply();
  EXPECT_EQ(ReplyLength(), 22);
  EXPECT_EQ(m_Reply[9], 0x07);
  EXPECT_EQ(Body(), (Bytes{0x06, 27, 131, 0, 0, 0, 27, 131, 0x00, 0x11, 27, 131}));
}

TEST_F(ReplyTest, TheEndOfAWriteClearsTheOutsideMarksOfInputFields) {
  OpenStation(6);
  TypedField(3, 21, kInput, 4, {});
  TypedField(4, 21, kInput | kBypass, 4, {});
  // Every cell is marked first, so a mark missing afterwards can only have been cleared by the
  // call. The four cells of the input field lose 0x8000; those of the bypass field keep it
  // although its FFW has kInput too.
  for (UINT i = 0; i < m_Screen.Cells(); ++i) m_Screen.AttrData()[i] |= 0x8000;
  m_Screen.ClearInputMarks();
  for (UINT i = 0; i < 4; ++i) {
    EXPECT_EQ(m_Screen.AttrPlane()[At(3, 21) + i] & 0x8000, 0) << i;
    EXPECT_EQ(m_Screen.AttrPlane()[At(4, 21) + i] & 0x8000, 0x8000) << i;
  }
}

}  // namespace
}  // namespace brtest
