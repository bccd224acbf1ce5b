// The keyboard: its bounded queues, the routing of function and AID keys, operator errors
// and Reset, system-request mode, the keystroke intercept and the HLLAPI services.
#include <thread>

#include "../key_queue.h"
#include "plat/user.h"
#include "screen_fixture.h"

namespace brtest {
namespace {

TEST(KeyQueueTest, HoldsAtMostOneKeyLessThanItsSlots) {
  KEY_QUEUE q;
  EXPECT_EQ(q.Peek(), 0u);
  EXPECT_EQ(q.Pop(), 0u);
  for (DWORD i = 1; i <= 1023; ++i) ASSERT_EQ(q.Push(i), 1) << i;
  EXPECT_EQ(q.Push(0xABCD), 0);  // the 1024th: nothing stored
  EXPECT_EQ(q.Count(), 1023);
  for (DWORD i = 1; i <= 1023; ++i) ASSERT_EQ(q.Pop(), i);
  EXPECT_EQ(q.IsEmpty(), 1);
  EXPECT_EQ(q.Pop(), 0u);
}

TEST(KeyQueueTest, CountAcrossTheWrap) {
  KEY_QUEUE q;
  for (int i = 0; i < 1020; ++i) {
    q.Push(1);
    q.Pop();
  }
  // The read index is at 1020; seven keys take the write index round to 3.
  for (DWORD i = 0; i < 7; ++i) q.Push(100 + i);
  EXPECT_EQ(q.Count(), 7);
  EXPECT_EQ(q.Peek(), 100u);
  EXPECT_EQ(q.Count(), 7);
  for (DWORD i = 0; i < 7; ++i) EXPECT_EQ(q.Pop(), 100 + i);
  q.Push(5);
  q.Clear();
  EXPECT_EQ(q.IsEmpty(), 1);
}

TEST(KeyQueueTest, ThreadsPushAndPopWithoutLosingKeys) {
  KEY_QUEUE q;
  constexpr DWORD kKeys = 20000;
  std::thread producer([&] {
    for (DWORD i = 1; i <= kKeys; ++i)
      while (!q.Push(i)) std::this_thread::yield();
  });
  DWORD expected = 1;
  while (expected <= kKeys) {
    DWORD k = q.Pop();
    if (k == 0) continue;
    ASSERT_EQ(k, expected);
    ++expected;
  }
  producer.join();
  EXPECT_EQ(q.IsEmpty(), 1);
}

class KeyboardTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
    m_Objs.pReplyBuf = m_Reply;
    ASSERT_EQ(Field(2, 1, InputField(0x4000, {}, 0x20, 5)), scr::kFieldOk);
    m_Screen.SetCursor(81, 1);
    m_Keyboard.SetLocked(0);
  }
  WORD Key(BYTE key) { return m_Keyboard.PutFunctionKey(kbd::Function(key)); }
  std::string ErrorRow() const { return Shown(25).substr(0, 5); }
  BYTE m_Reply[kReplyBufferSize] = {};
};

TEST_F(KeyboardTest, AidKeysSetTheAidAndLockTheKeyboard) {
  struct {
    BYTE key;
    BYTE aid;  // the pending AID afterwards
    int locked;
    WORD error;
  } cases[] = {
      {0, 0, 1, 0},        {11, 11, 1, 0},     {34, 34, 1, 0},  {35, 35, 1, 0},  {44, 44, 1, 0},
      {2, 2, 0, 0},        {4, 4, 0, 0},       {1, 1, 0, 0},    {49, 49, 0, 0},
      {5, 0, 1, 0x0002},   {45, 0, 1, 0x0002}, {82, 0, 1, 0x0002}, {110, 0, 1, 0x0002}, {121, 0, 1, 0x0002},
      {255, 0, 1, 0x0002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    m_Keyboard.ResetKey();
    m_Keyboard.SetLocked(0);
    m_Coh.ResetAid();
    EXPECT_EQ(Key(c.key), 0);
    EXPECT_EQ(m_Coh.GetAid(), c.aid);
    EXPECT_EQ(m_Keyboard.IsLocked(), c.locked);
    EXPECT_EQ(m_Oia.IsInputInhibited(), c.locked);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), c.error);
  }
}

TEST_F(KeyboardTest, OperatorErrorShowsTheCodeAndBuildsTheErrorRecord) {
  std::string before = Shown(25);
  Key(82);
  EXPECT_EQ(ErrorRow(), " 0002");
  EXPECT_EQ(m_Screen.GetOperatorErrorCode(), 0x0002);
  EXPECT_EQ(m_Screen.GetCursorState() & scr::kCursorBlinkBit, scr::kCursorBlinkBit);
  EXPECT_EQ(m_Objs.dwReplyLen, 12u);
  EXPECT_EQ(std::vector<BYTE>(m_Reply, m_Reply + 12),
            (std::vector<BYTE>{0x00, 0x0C, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x02}));
  // Data keys are dropped while the keyboard is locked.
  m_Keyboard.PutDataKey('a');
  EXPECT_EQ(Shown(2).substr(1, 1), " ");
  // Reset unlocks and gives the row back.
  Key(kbd::kReset);
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  EXPECT_EQ(Shown(25), before);
  m_Keyboard.PutDataKey('a');
  EXPECT_EQ(Shown(2).substr(1, 1), "A");
}

TEST_F(KeyboardTest, ResetKeepsTheLockOfAnErrorThatCameWhileLocked) {
  Key(11);  // PF1 locks the keyboard, waiting for the host
  ASSERT_EQ(m_Keyboard.IsLocked(), 1);
  m_Keyboard.ErrorKey(0x0002);
  EXPECT_EQ(m_Keyboard.GetLockReason(), kbd::kLockedBefore);
  Key(kbd::kReset);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
}

TEST_F(KeyboardTest, WhileLockedOnlySomeKeysGoOn) {
  Key(11);
  m_Coh.ResetAid();
  // PF13 and a local key are ignored; Attention goes on.
  Key(23);
  Key(kbd::kInsert);
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 0);
  Key(kbd::kAttention);
  EXPECT_EQ(m_Coh.GetAid(), kbd::kAttention);
  // Reset without an error does nothing to the lock; Help with an error is passed on.
  Key(kbd::kReset);
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  m_Keyboard.SetErrorCode(0x0012);
  Key(kbd::kHelp);
  EXPECT_EQ(m_Coh.GetAid(), kbd::kHelp);
}

TEST_F(KeyboardTest, InsertToggleAndOptions) {
  Key(kbd::kInsert);
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 1);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaInsertMode], 1);
  Key(kbd::kInsert);
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 0);
  Key(kbd::kOptionAOn);
  Key(kbd::kOptionBOn);
  EXPECT_EQ(m_Screen.OptionA(), 1);
  EXPECT_EQ(m_Screen.OptionB(), 1);
  Key(kbd::kOptionAOff);
  EXPECT_EQ(m_Screen.OptionA(), 0);
}

TEST_F(KeyboardTest, SystemRequest) {
  Key(kbd::kSysReq);
  ASSERT_EQ(m_Keyboard.IsSysReq(), 1);
  EXPECT_EQ(m_Screen.GetCursor(), At(25, 1));
  // PF3 is not allowed on the request line; the error gives the line up.
  Key(14);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), kbd::kErrSysReqKey);
  EXPECT_EQ(m_Keyboard.IsSysReq(), 0);
  Key(kbd::kReset);
  // Enter sends the line: the AID is Enter and the keyboard stays unlocked.
  Key(kbd::kSysReq);
  m_Keyboard.PutDataKey('x');
  Key(kbd::kEnter);
  EXPECT_EQ(m_Coh.GetAid(), kbd::kEnter);
  EXPECT_EQ(m_Keyboard.IsSysReqAidPending(), 1);
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
  // Dup and Field Minus are refused in system-request mode.
  Key(61);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), kbd::kErrSysReqKey);
}

TEST_F(KeyboardTest, InterceptControl) {
  DWORD key = 0;
  EXPECT_EQ(m_Keyboard.InterceptControl(2, 0, &key, nullptr, 0, 0), kbd::kHllNotStarted);
  EXPECT_EQ(m_Keyboard.InterceptControl(4, 0, &key, nullptr, 0, 0), kbd::kHllNotStarted);
  EXPECT_EQ(m_Keyboard.InterceptControl(3, 0, &key, nullptr, 0, 0), kbd::kHllNotStarted);
  EXPECT_EQ(m_Keyboard.InterceptControl(1, 1, &key, nullptr, 0, 0), kbd::kHllOk);
  EXPECT_EQ(m_Keyboard.InterceptControl(1, 1, &key, nullptr, 0, 0), kbd::kHllNotStarted);
  EXPECT_EQ(m_Keyboard.InterceptControl(2, 0, &key, nullptr, 0, 0), kbd::kHllEmpty);
  // Mode 1 takes AID and function keys, and data keys are typed.
  m_Keyboard.RouteFunctionKey(kbd::Function(11));
  m_Keyboard.RouteDataKey('a');
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
  EXPECT_EQ(Shown(2).substr(1, 1), "A");
  EXPECT_EQ(m_Keyboard.InterceptControl(4, 0, &key, nullptr, 0, 0), kbd::kHllOk);
  EXPECT_EQ(m_Keyboard.InterceptControl(2, 0, &key, nullptr, 0, 0), kbd::kHllOk);
  EXPECT_EQ(key, kbd::Function(11));
  EXPECT_EQ(m_Keyboard.InterceptControl(3, 0, &key, nullptr, 0, 0), kbd::kHllOk);
  // Mode 2 takes data keys too, and the queue keeps them after the stop.
  EXPECT_EQ(m_Keyboard.InterceptControl(1, 2, &key, nullptr, 0, 0), kbd::kHllOk);
  m_Keyboard.RouteDataKey('b');
  EXPECT_EQ(Shown(2).substr(2, 1), " ");
  EXPECT_EQ(m_Keyboard.InterceptControl(3, 0, &key, nullptr, 0, 0), kbd::kHllOk);
  EXPECT_EQ(m_Keyboard.IsInterceptEmpty(), 0);
  EXPECT_EQ(m_Keyboard.PopIntercept(), DWORD('b'));
  EXPECT_EQ(m_Keyboard.InterceptControl(9, 0, &key, nullptr, 0, 0), kbd::kHllOk);
}

TEST_F(KeyboardTest, InterceptedKeysCarryShiftAndControl) {
  DWORD key = 0;
  ASSERT_EQ(m_Keyboard.InterceptControl(1, 2, &key, nullptr, 0, 0), kbd::kHllOk);
  struct {
    bool shift, control;
    DWORD bits;
  } cases[] = {{false, false, 0}, {true, false, 0x20000000}, {false, true, 0x10000000}, {true, true, 0x30000000}};
  for (const auto& c : cases) {
    plat::SetKeyDown(VK_SHIFT, c.shift);
    plat::SetKeyDown(VK_CONTROL, c.control);
    m_Keyboard.RouteFunctionKey(kbd::Function(11));
    ASSERT_EQ(m_Keyboard.InterceptControl(2, 0, &key, nullptr, 0, 0), kbd::kHllOk);
    EXPECT_EQ(key, kbd::Function(11) | c.bits);
  }
  plat::ReleaseAllKeys();
}

TEST_F(KeyboardTest, HllapiServices) {
  EXPECT_EQ(m_Keyboard.GetWaitStatus(), kbd::kHllOk);
  EXPECT_EQ(m_Keyboard.HllapiTypeChar('a'), kbd::kHllOk);
  EXPECT_EQ(Shown(2).substr(1, 1), "A");
  // A refused character: the type-ahead queue is emptied and input inhibited shown.
  m_Keyboard.PushTypeAhead('z');
  m_Screen.SetCursor(At(10, 10), 1);
  EXPECT_EQ(m_Keyboard.HllapiTypeChar('a'), kbd::kHllLocked);
  EXPECT_EQ(m_Keyboard.IsTypeAheadEmpty(), 1);
  EXPECT_EQ(m_Keyboard.GetWaitStatus(), kbd::kHllLocked);
  // While locked only System Request, Attention and Reset are taken.
  EXPECT_EQ(m_Keyboard.HllapiFunctionKey(kbd::Function(11)), kbd::kHllLocked);
  EXPECT_EQ(m_Keyboard.HllapiFunctionKey(kbd::Function(kbd::kReset)), kbd::kHllOk);
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
  Key(11);
  EXPECT_EQ(m_Keyboard.GetWaitStatus(), kbd::kHllWaiting);
  // A reserved keyboard queues data keys and drops function keys.
  m_Keyboard.SetLocked(0);
  m_Keyboard.SetReserved(1);
  m_Coh.ResetAid();
  m_Keyboard.RouteDataKey('q');
  m_Keyboard.RouteFunctionKey(kbd::Function(12));
  EXPECT_EQ(m_Keyboard.PopTypeAhead(), DWORD('q'));
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
}

}  // namespace
}  // namespace brtest
