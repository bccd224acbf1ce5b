// The operator's keyboard: typing with the field rules and the input-inhibit states the OIA
// shows, the AID keys and what they send, and the keys of the SSCP-LU session.
#include <cstring>
#include <ostream>
#include <vector>

#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;


class KeyboardTest : public Ds3270Test {
 protected:
  void SetUp() override {
    Ds3270Test::SetUp();
    OpenDisplay(2, scr::kOptionNumericCheck);
  }
  // A screen whose write hands the direction to the terminal and unlocks its keyboard.
  void Screen(const std::vector<BYTE>& orders) {
    Write(Cat({{CMD_ERASE_WRITE, WCC_RESTORE}, orders}), RH2_CD);
    SentRUs();
  }
  DWORD Type(const std::string& s) {
    DWORD r = 0;
    for (char c : s) r = m_keyboard.CharKey(static_cast<BYTE>(c));
    return r;
  }
  DWORD Key(BYTE ucCode) { return m_keyboard.FunctionKey(ucCode); }
  DWORD Oia() const { return m_oia.Status().dwInputInhibit; }

  static constexpr BYTE WCC_RESTORE = 0x02;
};

// The screen every typing case starts from: an unprotected field at 0 (cells 1-9), a
// protected one at 10, a numeric one at 20 (cells 21-24) and an auto-skip one at 25, then an
// unprotected one at 30.
std::vector<BYTE> FieldKinds() {
  return Cat({{ORDER_SF, 0x40}, Sba(10), {ORDER_SF, 0x60}, Text("PROT"), Sba(20), {ORDER_SF, 0x50}, Sba(25),
              {ORDER_SF, 0xF0}, Sba(30), {ORDER_SF, 0x40}, Sba(40), {ORDER_SF, 0x60}});
}

struct TYPING_CASE {
  const char* pszName;
  DWORD dwCursor;
  const char* pszKeys;
  DWORD dwStatus;  // the keyboard's and the OIA's
  DWORD dwFirst;   // the cells shown
  const char* pszCells;
  DWORD dwCursorAfter;
};
void PrintTo(const TYPING_CASE& c, std::ostream* os) { *os << c.pszName; }

class KeyboardTypingTest : public KeyboardTest, public ::testing::WithParamInterface<TYPING_CASE> {};

TEST_P(KeyboardTypingTest, FieldRulesAndTheInhibitStatus) {
  const TYPING_CASE& c = GetParam();
  Screen(FieldKinds());
  m_screen.SetCursor(c.dwCursor);
  EXPECT_EQ(Type(c.pszKeys), c.dwStatus);
  EXPECT_EQ(m_keyboard.GetStatus(), c.dwStatus);
  EXPECT_EQ(Oia(), c.dwStatus);
  EXPECT_EQ(Cells(c.dwFirst, 10), c.pszCells);
  EXPECT_EQ(m_screen.GetCursor(), c.dwCursorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KeyboardTypingTest,
    ::testing::Values(
        TYPING_CASE{"Unprotected", 1, "AB", kbd::kInputAllowed, 0, "|AB.......", 3},
        // The first refused character inhibits input; the ones after it are ignored.
        TYPING_CASE{"Protected", 11, "XY", kbd::kProtected, 10, "|PROT.....", 11},
        TYPING_CASE{"OnAnAttribute", 10, "X", kbd::kProtected, 10, "|PROT.....", 10},
        TYPING_CASE{"NumericTakesDigits", 21, "12", kbd::kInputAllowed, 20, "|12..|....", 23},
        TYPING_CASE{"NumericRefusesLetters", 21, "1A2", kbd::kProtected, 20, "|1...|....", 22},
        // Filling the numeric field skips the auto-skip field to the next input field.
        TYPING_CASE{"AutoSkip", 21, "1234", kbd::kInputAllowed, 20, "|1234|....", 31}),
    [](const ::testing::TestParamInfo<TYPING_CASE>& info) { return std::string(info.param.pszName); });

TEST_F(KeyboardTest, ResetEndsATypingErrorAndInsertMode) {
  Screen(FieldKinds());
  Key(kbd::KEY_INSERT);
  EXPECT_EQ(m_oia.Status().dwInsert, oia::kInsertOn);
  m_screen.SetCursor(11);
  EXPECT_EQ(Type("X"), kbd::kProtected);
  // Only SysReq, Attn, Reset and the shift keys pass while input is inhibited.
  EXPECT_EQ(Key(kbd::KEY_TAB), kbd::kProtected);
  EXPECT_EQ(m_screen.GetCursor(), 11u);
  EXPECT_EQ(Key(kbd::KEY_SHIFT_ON), kbd::kProtected);
  EXPECT_EQ(m_oia.Status().dwShift, oia::kShiftOn);
  EXPECT_EQ(Key(kbd::KEY_RESET), kbd::kInputAllowed);
  EXPECT_EQ(Oia(), kbd::kInputAllowed);
  EXPECT_FALSE(m_keyboard.IsInsertMode());
  EXPECT_EQ(m_oia.Status().dwInsert, oia::kInsertOff);
  EXPECT_EQ(Key(kbd::KEY_TAB), kbd::kInputAllowed);
  EXPECT_EQ(m_screen.GetCursor(), 21u);
}

TEST_F(KeyboardTest, InsertIntoAFullFieldIsRefused) {
  Screen(FieldKinds());
  m_screen.SetCursor(21);
  EXPECT_EQ(Type("1234"), kbd::kInputAllowed);
  m_screen.SetCursor(21);
  Key(kbd::KEY_INSERT);
  EXPECT_EQ(Type("9"), kbd::kNotNumeric);
  EXPECT_EQ(Oia(), kbd::kNotNumeric);
  EXPECT_EQ(Cells(20, 6), "|1234|");
}

TEST_F(KeyboardTest, EnterSendsTheModifiedFieldsAndWaitsForTheHost) {
  Screen(FieldKinds());
  m_screen.SetCursor(1);
  Type("HI");
  Key(kbd::KEY_INSERT);
  EXPECT_EQ(Key(kbd::KEY_ENTER), kbd::kInputWait);
  EXPECT_EQ(Oia(), kbd::kInputWait);
  EXPECT_FALSE(m_keyboard.IsInsertMode());
  const std::vector<std::string> sent = SentPius();
  ASSERT_EQ(sent.size(), 1u);
  // RH: only chain, exception response, change direction; the AID, the cursor, the field.
  EXPECT_EQ(sent[0].substr(18, 9), "03 90 20 ");
  EXPECT_EQ(sent[0].substr(27), hs_test::ToHex(Cat({{AID_ENTER}, Address(3), Sba(1), Text("HI")})));
  // While the keyboard waits, characters and AID keys are ignored and nothing is sent.
  EXPECT_EQ(Type("Z"), kbd::kInputWait);
  EXPECT_EQ(Key(kbd::KEY_PF1 + 2), kbd::kInputWait);
  EXPECT_EQ(Cells(0, 4), "|HI.");
  EXPECT_TRUE(SentPius().empty());
  // The host's next write unlocks it.
  Screen({ORDER_SF, 0x40});
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputAllowed);
}

TEST_F(KeyboardTest, AnAidKeyWhileTheTerminalMayNotSendIsRefused) {
  Screen(FieldKinds());
  Key(kbd::KEY_ENTER);
  SentPius();
  // Reset unlocks the keyboard, but the direction is still the host's.
  Key(kbd::KEY_RESET);
  EXPECT_EQ(Key(kbd::KEY_PF1 + 2), kbd::kFunctionRefused);
  EXPECT_EQ(Oia(), kbd::kFunctionRefused);
  EXPECT_EQ(Key(kbd::KEY_CLEAR), kbd::kFunctionRefused);
  EXPECT_TRUE(SentPius().empty());
  // A refused Clear leaves the operator's screen as it was.
  EXPECT_EQ(Cells(10, 5), "|PROT");
}

struct SHORT_READ_CASE {
  const char* pszName;
  BYTE ucKey;
  BYTE ucAid;
  bool bClears;
};
void PrintTo(const SHORT_READ_CASE& c, std::ostream* os) { *os << c.pszName; }

class KeyboardShortReadTest : public KeyboardTest, public ::testing::WithParamInterface<SHORT_READ_CASE> {};

TEST_P(KeyboardShortReadTest, SendsTheAidAlone) {
  const SHORT_READ_CASE& c = GetParam();
  Screen(FieldKinds());
  m_screen.SetCursor(1);
  Type("HI");
  EXPECT_EQ(Key(c.ucKey), kbd::kInputWait);
  const std::vector<std::string> sent = SentPius();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(18), hs_test::ToHex({0x03, 0x90, 0x20, c.ucAid}));
  EXPECT_EQ(Cells(0, 3), c.bClears ? "..." : "|HI");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardShortReadTest,
                         ::testing::Values(SHORT_READ_CASE{"Clear", kbd::KEY_CLEAR, AID_CLEAR, true},
                                           SHORT_READ_CASE{"PA1", kbd::KEY_PA1, AID_PA1, false},
                                           SHORT_READ_CASE{"PA2", kbd::KEY_PA2, AID_PA2, false},
                                           SHORT_READ_CASE{"PA3", kbd::KEY_PA3, AID_PA3, false}),
                         [](const ::testing::TestParamInfo<SHORT_READ_CASE>& info) {
                           return std::string(info.param.pszName);
                         });

TEST_F(KeyboardTest, ClearInSscpModeClearsAndSendsNothing) {
  Screen(FieldKinds());
  m_session.dwState = 0;
  EXPECT_EQ(Key(kbd::KEY_CLEAR), kbd::kInputAllowed);
  EXPECT_EQ(Cells(0, 3), "...");
  EXPECT_TRUE(SentPius().empty());
  // AID keys of the LU-LU session are refused there.
  EXPECT_EQ(Key(kbd::KEY_PA1), kbd::kFunctionRefused);
  EXPECT_TRUE(SentPius().empty());
}

TEST_F(KeyboardTest, SysReqGoesToTheSscpAndBackWithLustat) {
  Screen(FieldKinds());
  m_screen.SetCursor(1);
  Type("HI");
  EXPECT_EQ(Key(kbd::KEY_SYSREQ), kbd::kInputAllowed);
  EXPECT_EQ(m_session.dwState, 0u);
  EXPECT_EQ(m_oia.Status().dwOwner, oia::kOwnerSscp);
  EXPECT_EQ(Cells(0, 3), "...");
  EXPECT_TRUE(SentPius().empty());
  EXPECT_EQ(Key(kbd::KEY_SYSREQ), kbd::kInputAllowed);
  EXPECT_EQ(m_session.dwState, 1u);
  EXPECT_EQ(m_oia.Status().dwOwner, oia::kOwnerLuLu);
  const std::vector<std::string> sent = SentRUs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "04 08 2B 00 00");
}

TEST_F(KeyboardTest, SysReqFromAnUnboundSessionReturnsToIt) {
  m_session.dwState = 2;
  EXPECT_EQ(Key(kbd::KEY_ENTER), kbd::kInputAllowed);
  EXPECT_TRUE(SentPius().empty());
  Key(kbd::KEY_SYSREQ);
  EXPECT_EQ(m_session.dwState, 0u);
  Key(kbd::KEY_SYSREQ);
  EXPECT_EQ(m_session.dwState, 2u);
  EXPECT_EQ(m_oia.Status().dwOwner, oia::kOwnerNone);
  EXPECT_TRUE(SentPius().empty());
}

TEST_F(KeyboardTest, AttnSendsSignalOnceUntilTheHalfSessionAllowsItAgain) {
  Screen(FieldKinds());
  Key(kbd::KEY_ATTN);
  Key(kbd::KEY_ATTN);
  const std::vector<std::string> sent = SentRUs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "C9 00 01 00 00");
}

TEST_F(KeyboardTest, BackspaceMovesLeftLikeCursorLeft) {
  Screen(FieldKinds());
  m_screen.SetCursor(5);
  Key(kbd::KEY_BACKSPACE);
  EXPECT_EQ(m_screen.GetCursor(), 4u);
  Key(kbd::KEY_CURSOR_LEFT);
  EXPECT_EQ(m_screen.GetCursor(), 3u);
  EXPECT_EQ(Cells(0, 5), "|....");
}

TEST_F(KeyboardTest, AnHllapiClientHoldingTheKeyboardShutsOutTheFrontEnd) {
  Screen(FieldKinds());
  m_screen.SetCursor(1);
  m_keyboard.SetHllapiOwner(1);
  Type("A");
  EXPECT_EQ(Cells(0, 2), "|.");
  EXPECT_EQ(m_keyboard.HllapiCharKey('B'), kbd::kHllapiDone);
  EXPECT_EQ(Cells(0, 2), "|B");
  m_screen.SetCursor(11);
  EXPECT_EQ(m_keyboard.HllapiCharKey('C'), kbd::kHllapiInhibited);
  EXPECT_EQ(m_keyboard.HllapiFunctionKey(kbd::KEY_TAB), kbd::kHllapiInhibited);
  EXPECT_EQ(m_keyboard.HllapiFunctionKey(kbd::KEY_RESET), kbd::kHllapiDone);
}


// The keys queued since the last call, oldest first.
std::vector<DWORD> Drain(KEYBOARD& k) {
  std::vector<DWORD> keys;
  DWORD dwKey = 0;
  while (k.KeyIntercept(kbd::kInterceptGet, 0, &dwKey) == kbd::kInterceptDone) keys.push_back(dwKey);
  return keys;
}

struct INTERCEPT_CASE {
  WORD wMode;
  const char* pszCells;  // after typing "A", Cursor Right, "B" from cell 1
  std::vector<DWORD> queued;
};
void PrintTo(const INTERCEPT_CASE& c, std::ostream* os) { *os << "mode " << c.wMode; }

class KeyboardInterceptTest : public KeyboardTest, public ::testing::WithParamInterface<INTERCEPT_CASE> {};

TEST_P(KeyboardInterceptTest, QueuesFunctionKeysOrAllKeysInsteadOfActingOnThem) {
  const INTERCEPT_CASE& c = GetParam();
  Screen(FieldKinds());
  m_screen.SetCursor(1);
  if (c.wMode != kbd::kInterceptOff) {
    ASSERT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStart, c.wMode), 0);
  }
  Type("A");
  EXPECT_EQ(Key(kbd::KEY_CURSOR_RIGHT), kbd::kInputAllowed);
  EXPECT_EQ(Type("B"), kbd::kInputAllowed);
  EXPECT_EQ(Cells(0, static_cast<DWORD>(strlen(c.pszCells))), c.pszCells);
  if (c.wMode == kbd::kInterceptOff) {
    EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptGet), kbd::kInterceptNotStarted);
    return;
  }
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptQuery), 0);
  EXPECT_EQ(Drain(m_keyboard), c.queued);
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptQuery), kbd::kInterceptNoKey);
}

constexpr DWORD kQueuedRight = KEYQUEUE::kFunctionBit | kbd::KEY_CURSOR_RIGHT;
INSTANTIATE_TEST_SUITE_P(Modes, KeyboardInterceptTest,
                         ::testing::Values(INTERCEPT_CASE{kbd::kInterceptOff, "|A.B", {}},
                                           INTERCEPT_CASE{kbd::kInterceptFunctionKeys, "|AB", {kQueuedRight}},
                                           INTERCEPT_CASE{kbd::kInterceptAllKeys, "|..", {'A', kQueuedRight, 'B'}}));

TEST_F(KeyboardTest, InterceptStartStopAndAFullQueue) {
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStop), kbd::kInterceptNotStarted);
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptQuery), kbd::kInterceptNotStarted);
  ASSERT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStart, kbd::kInterceptAllKeys), 0);
  // A second start, in either mode, is refused and keeps the first.
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStart, kbd::kInterceptFunctionKeys), kbd::kInterceptNotStarted);
  EXPECT_EQ(m_keyboard.GetInterceptMode(), kbd::kInterceptAllKeys);
  // The ring holds 255 keys: the 256th is dropped, the first 255 come back in order.
  for (DWORD i = 0; i < 256; ++i) m_keyboard.CharKey(static_cast<BYTE>(i));
  const std::vector<DWORD> keys = Drain(m_keyboard);
  ASSERT_EQ(keys.size(), 255u);
  for (DWORD i = 0; i < 255; ++i) EXPECT_EQ(keys[i], i);
  // Stop keeps what is queued; a new start gives it back.
  Type("xy");
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStop), 0);
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptGet), kbd::kInterceptNotStarted);
  EXPECT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStop), kbd::kInterceptNotStarted);
  ASSERT_EQ(m_keyboard.KeyIntercept(kbd::kInterceptStart, kbd::kInterceptFunctionKeys), 0);
  EXPECT_EQ(Drain(m_keyboard), (std::vector<DWORD>{'x', 'y'}));
}

}  // namespace
}  // namespace dstest
