// The key and screen input exports against a display station: the type-ahead discipline of
// SendKey, SendString's positions and bounds, SetCsrPos and GetFEhandle.
#include "callback.h"
#include "display/tests/screen_fixture.h"
#include "engine_state.h"
#include "input_exports.h"
#include "transport/critsec.h"

namespace brtest {
namespace {

class InputExportsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
    m_Objs.pSessLock = &m_Lock;
    *m_Session.Objs() = m_Objs;
    FeState().pSession = &m_Session;
    FeState().bTypeAhead = 0;
    ASSERT_EQ(Field(2, 1, InputField(0x4000, {}, 0x20, 40)), scr::kFieldOk);
    m_Screen.SetCursor(81, 1);
    m_Keyboard.SetLocked(0);
  }
  void TearDown() override {
    FeState().pSession = nullptr;
    FeState().bTypeAhead = 0;
    ScreenTest::TearDown();
  }
  int KeysWaiting() const { return m_Oia.Indicators()->ucIndicator[kOiaKeysWaiting]; }
  // The host holds the keyboard (input inhibited, no operator error).
  void HostLocks() { m_Keyboard.SetLocked(1); }
  void HostUnlocks() { m_Keyboard.SetLocked(0); }
  std::string Field1(UINT count) const { return Shown(2).substr(1, count); }

  CRITSEC m_Lock;
};

TEST_F(InputExportsTest, TypeAheadOffTakesOneKeyAtATime) {
  EXPECT_EQ(SendKey('a'), sk::kTaken);
  EXPECT_EQ(Field1(1), "A");
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  // Locked by the host: the key is dropped and refused.
  HostLocks();
  EXPECT_EQ(SendKey('b'), sk::kRefused);
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  // One key already waiting: the next is refused and the queue keeps one.
  m_Keyboard.PushTypeAhead('c');
  EXPECT_EQ(SendKey('d'), sk::kRefused);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 1);
  EXPECT_EQ(m_Keyboard.PeekTypeAhead(), DWORD('c'));
}

TEST_F(InputExportsTest, TypeAheadWhileLockedIsReplayedInOrderOnUnlock) {
  FeState().bTypeAhead = 1;
  HostLocks();
  for (char c : std::string("xyz")) EXPECT_EQ(SendKey(static_cast<BYTE>(c)), sk::kTaken);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 3);
  EXPECT_EQ(KeysWaiting(), 1);
  EXPECT_EQ(Field1(3), "   ");
  // The dummy key drains nothing while the keyboard stays locked.
  EXPECT_EQ(SendKey(kbd::kDummyKey), sk::kTaken);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 3);
  HostUnlocks();
  EXPECT_EQ(SendKey(kbd::kDummyKey), sk::kTaken);
  EXPECT_EQ(Field1(3), "XYZ");
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  EXPECT_EQ(KeysWaiting(), 0);
}

TEST_F(InputExportsTest, AnAidKeyInTheQueueLocksAndTheRestWaits) {
  FeState().bTypeAhead = 1;
  HostLocks();
  SendKey('a');
  SendKey(kbd::Function(kbd::kEnter));
  SendKey('b');
  HostUnlocks();
  EXPECT_EQ(SendKey(kbd::kDummyKey), sk::kTaken);
  // "a" typed, Enter locked the keyboard, "b" waits for the next unlock.
  EXPECT_EQ(Field1(2), "A ");
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_Coh.GetAid(), kbd::kEnter);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 1);
  EXPECT_EQ(KeysWaiting(), 1);
  HostUnlocks();
  SendKey(kbd::kDummyKey);
  EXPECT_EQ(Field1(2), "AB");
}

TEST_F(InputExportsTest, ResetDiscardsTheWaitingKeysOnly) {
  FeState().bTypeAhead = 1;
  m_Keyboard.SetInsertMode(1);
  HostLocks();
  SendKey('a');
  SendKey('b');
  ASSERT_EQ(KeysWaiting(), 1);
  EXPECT_EQ(SendKey(kbd::Function(kbd::kReset)), sk::kTaken);
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  EXPECT_EQ(KeysWaiting(), 0);
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 1);  // the reset itself did not reach the keyboard
  // Without keys waiting Reset goes to the keyboard.
  HostUnlocks();
  SendKey(kbd::Function(kbd::kReset));
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 0);
}

TEST_F(InputExportsTest, FullQueueRefusesTheKey) {
  FeState().bTypeAhead = 1;
  HostLocks();
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(SendKey('q'), sk::kTaken) << i;
  EXPECT_EQ(SendKey('r'), sk::kRefused);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 1023);
}

TEST_F(InputExportsTest, OptionKeysAndTheStopKey) {
  EXPECT_EQ(SendKey(kbd::Function(kbd::kOptionAOn)), sk::kTaken);
  EXPECT_EQ(SendKey(kbd::Function(kbd::kOptionBOn)), sk::kTaken);
  EXPECT_EQ(m_Screen.OptionA(), 1);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaOptionA], 1);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaOptionB], 1);
  SendKey(kbd::Function(kbd::kOptionAOff));
  EXPECT_EQ(m_Screen.OptionA(), 0);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaOptionA], 0);
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  // Function code 87 ends the drain; the keys after it stay queued.
  FeState().bTypeAhead = 1;
  HostLocks();
  SendKey('a');
  SendKey(kbd::Function(kbd::kStopDrain));
  SendKey('b');
  HostUnlocks();
  SendKey(kbd::kDummyKey);
  EXPECT_EQ(Field1(2), "A ");
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 1);
}

TEST_F(InputExportsTest, WithoutAKeyboardNothingHappens) {
  FeState().pSession = nullptr;
  EXPECT_EQ(SendKey('a'), sk::kTaken);
  EXPECT_EQ(SetCsrPos(0, 5), sk::kTaken);
  EXPECT_EQ(GetFEhandle(reinterpret_cast<HWND>(4)), sk::kTaken);
  EXPECT_EQ(SendString("a", 1, 0), sk::kNoScreen);
  // A printer session has neither keyboard nor screen.
  m_Session.Objs()->pKeyboard = nullptr;
  m_Session.Objs()->pScreen = nullptr;
  FeState().pSession = &m_Session;
  EXPECT_EQ(SendKey('a'), sk::kTaken);
  EXPECT_EQ(SetCsrPos(0, 5), sk::kNoScreen);
  EXPECT_EQ(GetFEhandle(reinterpret_cast<HWND>(4)), sk::kNoScreen);
  EXPECT_EQ(Field1(1), " ");
}

TEST_F(InputExportsTest, SendStringPlacesEachCharacter) {
  ASSERT_EQ(Field(3, 1, InputField(0x4000, {}, 0x20, 40)), scr::kFieldOk);
  HostUnlocks();
  Log().messages.clear();
  EXPECT_EQ(SendString("AB\rC", 4, 85), sk::kTaken);
  EXPECT_EQ(Shown(2).substr(5, 2), "AB");  // cells 85, 86
  EXPECT_EQ(Shown(3).substr(5, 1), "C");   // cell 165: row 3, column 6
  EXPECT_EQ(m_Screen.GetCursor(), 166u);
  auto& m = Log().messages;
  EXPECT_EQ(m.back(), (Message{WC_UPDATE, 85, 4}));
  // A tab goes to the start of the field holding the position (from the last field, to the
  // first input field); a line feed is skipped.
  ASSERT_EQ(Field(4, 1, InputField(0x4000, {}, 0x20, 40)), scr::kFieldOk);
  HostUnlocks();
  EXPECT_EQ(SendString("\tx\ny", 4, 170), sk::kTaken);
  EXPECT_EQ(Shown(3).substr(1, 2), "XY");
  EXPECT_EQ(SendString("\tq", 2, 250), sk::kTaken);
  EXPECT_EQ(Shown(2).substr(1, 1), "Q");
}

TEST_F(InputExportsTest, SendStringStopsAtTheLastCell) {
  FeState().bTypeAhead = 1;
  HostLocks();
  std::string text(20, 'k');
  EXPECT_EQ(SendString(text.data(), 20, 1990), sk::kTaken);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 10);
  m_Keyboard.ClearTypeAhead();
  // An over-long string is bounded by the screen and then by the queue; nothing overruns.
  std::string flood(5000, 'k');
  EXPECT_EQ(SendString(flood.data(), static_cast<WORD>(flood.size()), 0), sk::kTaken);
  EXPECT_EQ(m_Keyboard.TypeAheadCount(), 1023);
  m_Keyboard.ClearTypeAhead();
  EXPECT_EQ(SendString(flood.data(), 10, 2500), sk::kTaken);  // past the screen: nothing
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  EXPECT_EQ(SendString(nullptr, 3, 0), sk::kNoScreen);
}

TEST_F(InputExportsTest, CursorAndWindow) {
  EXPECT_EQ(SetCsrPos(1, 300), sk::kTaken);
  EXPECT_EQ(m_Screen.GetCursor(), 81u);
  EXPECT_EQ(SetCsrPos(0x10000, 300), sk::kTaken);  // only the low 16 bits count
  EXPECT_EQ(m_Screen.GetCursor(), 300u);
  EXPECT_EQ(SetCsrPos(0, 0x10000 + 400), sk::kTaken);
  EXPECT_EQ(m_Screen.GetCursor(), 400u);
  EXPECT_EQ(SetCsrPos(0, 9999), sk::kTaken);  // off the screen: the cursor stays
  EXPECT_EQ(m_Screen.GetCursor(), 400u);
  EXPECT_EQ(GetFEhandle(nullptr), sk::kNoScreen);
  EXPECT_EQ(GetFEhandle(reinterpret_cast<HWND>(0x1234)), sk::kTaken);
  EXPECT_EQ(m_Screen.ImeWindow(), reinterpret_cast<HWND>(0x1234));
}

}  // namespace
}  // namespace brtest
