// Blocking and asynchronous calls: Pause and a second blocking call from inside it, Cancel
// Blocking Call, the asynchronous Wait and its suspension, the close intercept, host
// notification and the keystroke intercept posted to a window, window services and the
// asynchronous file transfer.
#include <cstring>

#include "../../engine/dispatcher.h"
#include "../../engine/frontend.h"
#include "hll_fixture.h"
#include "plat/win32.h"

namespace hlltest {
namespace {

// What the client window's procedure does when a test posts it kInner.
constexpr UINT kInner = WM_USER + 1;
HLLAPI* gpServer = nullptr;
WORD gwInnerFunction = 0, gwInnerRc = 0;
DWORD gdwInnerExtra = 0;

LRESULT WINAPI ClientProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kInner && gpServer) {
    WORD f = gwInnerFunction, len = 1, rc = 0;
    DWORD extra = 0;
    BYTE data[16] = {};
    gpServer->Call(1, &f, data, &len, &rc, &extra);
    gwInnerRc = rc;
    gdwInnerExtra = extra;
    return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

class HllAsyncTest : public HllTest {
 protected:
  void SetUp() override {
    HllTest::SetUp();
    DispatcherInit(nullptr);
    m_pSession = &AddSession(2);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = ClientProc;
    cls.hInstance = plat::ThisModule();
    cls.lpszClassName = "HllClient";
    RegisterClassA(&cls);
    m_hWindow = CreateWindowExA(0, "HllClient", "client", 0, 0, 0, 10, 10, nullptr, nullptr, plat::ThisModule(), nullptr);
    ASSERT_NE(m_hWindow, nullptr);
    gpServer = &m_server;
    m_uAsync = RegisterWindowMessageA("WinHLLAPIAsync");
    m_uTransfer = RegisterWindowMessageA("WinHLLAPIAsyncFileTransfer");
  }
  void TearDown() override {
    gpServer = nullptr;
    DestroyWindow(m_hWindow);
    HllTest::TearDown();
    DispatcherTerm();
  }
  DWORD Window() const { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(m_hWindow)); }
  // The next message posted to the client window with this number, if any.
  bool Posted(UINT uMsg, MSG* pMsg) { return PeekMessageA(pMsg, m_hWindow, uMsg, uMsg, PM_REMOVE) != 0; }

  TEST_DSP_SESSION* m_pSession = nullptr;
  HWND m_hWindow = nullptr;
  UINT m_uAsync = 0, m_uTransfer = 0;
};

TEST_F(HllAsyncTest, PauseEndsAfterItsTimeAndASecondBlockingCallGetsEleven) {
  gwInnerFunction = 18;
  PostMessageA(m_hWindow, kInner, 0, 0);
  const DWORD dwStart = GetTickCount();
  EXPECT_EQ(Rc(18, {}, 1), 0);
  EXPECT_GE(GetTickCount() - dwStart, 500u);
  EXPECT_EQ(gwInnerRc, hll::RC_BLOCKED);
  EXPECT_EQ(Call(509).dwExtra, 0u);
  EXPECT_EQ(Call(510).dwExtra, hll::kNothingToCancel);
  // Cancel Blocking Call from inside the wait ends it long before its time.
  gwInnerFunction = 510;
  PostMessageA(m_hWindow, kInner, 0, 0);
  const DWORD dwAgain = GetTickCount();
  Call(18, {}, 20);
  EXPECT_LT(GetTickCount() - dwAgain, 5000u);
  EXPECT_EQ(gdwInnerExtra, 0u);
  EXPECT_EQ(Call(511).dwExtra, 0u);
  EXPECT_EQ(Call(512).dwExtra, 0u);
}

TEST_F(HllAsyncTest, AsynchronousWaitPostsOnlyWhileItsFunctionIsInTheSlot) {
  EXPECT_EQ(Call(501, {}, 0, 0, Window()).wRc, hll::RC_NOT_CONNECTED);
  Connect(2);
  CALL c = Call(501, {}, 0, 0, Window());
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.dwExtra, 0x0204u);
  EXPECT_EQ(Call(501, {}, 0, 0, Window()).wRc, hll::RC_BLOCKED);
  // Another function in the slot suspends it.
  Call(7);
  DispatcherIdle();
  MSG msg;
  EXPECT_FALSE(Posted(m_uAsync, &msg));
  ASSERT_EQ(Rc(9, "NWAIT", 5), 0);
  EXPECT_EQ(Rc(4), 0);
  DispatcherIdle();
  ASSERT_TRUE(Posted(m_uAsync, &msg));
  EXPECT_EQ(msg.wParam, 0x0204u);
  EXPECT_EQ(msg.lParam, 4);
  DispatcherIdle();
  EXPECT_FALSE(Posted(m_uAsync, &msg));
  // NWAIT: the keyboard status, extra 0, nothing registered.
  m_pSession->keyboard.SetStatus(kbd::kFunctionRefused, 0);
  c = Call(501, {}, 0, 0, Window());
  EXPECT_EQ(c.wRc, hll::RC_INHIBITED);
  EXPECT_EQ(c.dwExtra, 0u);
}

TEST_F(HllAsyncTest, AnInhibitedKeyboardEndsTheAsynchronousWaitWithFive) {
  Connect(2);
  m_pSession->keyboard.SetStatus(kbd::kInputWait, 0);
  ASSERT_EQ(Call(501, {}, 0, 0, Window()).wRc, 0);
  DispatcherIdle();
  MSG msg;
  EXPECT_FALSE(Posted(m_uAsync, &msg));
  m_pSession->keyboard.SetStatus(kbd::kProgramCheck, 0);
  DispatcherIdle();
  ASSERT_TRUE(Posted(m_uAsync, &msg));
  EXPECT_EQ(msg.lParam, 5 << 16 | 4);
  // Cancel with nothing pending on another id: F001.
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0904).dwExtra, hll::kNothingToCancel);
}

// A pending Wait whose session closed ends with nothing, even when a new session under the
// same id takes the closed one's address.
TEST_F(HllAsyncTest, AnAsynchronousWaitNeverReachesTheSessionThatFollowsItsOwn) {
  Connect(2);
  m_pSession->keyboard.SetStatus(kbd::kInputWait, 0);
  ASSERT_EQ(Call(501, {}, 0, 0, Window()).wRc, 0);
  const void* pClosed = m_pSession;
  m_sessions.slots.clear();
  m_pSession = &AddSession(2);
  ASSERT_EQ(m_pSession, pClosed);
  DispatcherIdle();
  MSG msg;
  EXPECT_FALSE(Posted(m_uAsync, &msg));
}

TEST_F(HllAsyncTest, CloseInterceptStartQueryStop) {
  EXPECT_EQ(Rc(41, "\x02", 0), hll::RC_PARAMETER);
  EXPECT_EQ(Rc(42, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(41, "\x02", 1), 0);
  EXPECT_EQ(Rc(41, "\x02", 1), hll::RC_NOT_STARTED);
  EXPECT_FALSE(m_pSession->CanClose());
  EXPECT_EQ(Rc(42, "\x02"), 0);
  m_pSession->SignalCloseRequest();
  EXPECT_EQ(Rc(42, "\x02"), hll::RC_HOST_UPDATE);
  EXPECT_EQ(Rc(42, "\x02"), 0);
  EXPECT_EQ(Rc(43, "\x02"), 0);
  EXPECT_EQ(Rc(43, "\x02"), hll::RC_NOT_STARTED);
  // The asynchronous form: the task id, then 11 while it runs; a cancel stops it.
  CALL c = Call(503, "\x02", 0, 0, Window());
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.dwExtra, 0x0229u);
  EXPECT_EQ(Call(503, "\x02", 0, 0, Window()).wRc, hll::RC_BLOCKED);
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0229).dwExtra, 0u);
  EXPECT_TRUE(m_pSession->CanClose());
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0929).dwExtra, hll::kNothingToCancel);
}

TEST_F(HllAsyncTest, AsynchronousKeystrokeInterceptPostsEachKey) {
  EXPECT_EQ(Call(504, "\x02X", 0, 0, Window()).wRc, hll::RC_PARAMETER);
  CALL c = Call(504, "\x02" "D", 0, 0, Window());
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.dwExtra, 0x0232u);
  c = Call(504, "\x02L", 0, 0, Window());
  EXPECT_EQ(c.wRc, hll::RC_BLOCKED);
  EXPECT_EQ(c.dwExtra, 0u);
  // "D": characters are typed, function keys queued and posted.
  m_pSession->keyboard.CharKey('a');
  MSG msg;
  EXPECT_FALSE(Posted(m_uAsync, &msg));
  m_pSession->keyboard.FunctionKey(kbd::KEY_PF1 + 2);
  ASSERT_TRUE(Posted(m_uAsync, &msg));
  EXPECT_EQ(msg.wParam, 0x0232u);
  EXPECT_EQ(msg.lParam, 50);
  ASSERT_EQ(Rc(9, "NWAIT", 5), 0);
  EXPECT_EQ(Rc(51, "\x02"), 0);
  EXPECT_EQ(Last(4), "\x02M@3");
  // Cancel stops it; a later start without a window posts nothing.
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0232).dwExtra, 0u);
  EXPECT_EQ(Rc(53, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0932).dwExtra, hll::kNothingToCancel);
  ASSERT_EQ(Rc(50, "\x02" "D"), 0);
  m_pSession->keyboard.FunctionKey(kbd::KEY_PF1 + 2);
  EXPECT_FALSE(Posted(m_uAsync, &msg));
  EXPECT_EQ(Rc(51, "\x02"), 0);
}

TEST_F(HllAsyncTest, AsynchronousHostNotificationPostsToTheWindow) {
  CALL c = Call(502, "\x02     P", 0, 0, Window());
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.dwExtra, 0x0217u);
  EXPECT_EQ(Call(502, "\x02     P", 0, 0, Window()).wRc, hll::RC_BLOCKED);
  EXPECT_EQ(Call(502, "\x07     P", 0, 0, Window()).wRc, hll::RC_NOT_CONNECTED);
  Connect(2);
  EXPECT_EQ(Rc(15, "x", 1, 5), 0);
  MSG msg;
  ASSERT_TRUE(Posted(m_uAsync, &msg));
  EXPECT_EQ(msg.wParam, 0x0217u);
  EXPECT_EQ(msg.lParam, 23);
  EXPECT_EQ(Call(508, {}, 0, 0, 0x0217).dwExtra, 0u);
  EXPECT_EQ(Rc(24, "\x02"), hll::RC_NOT_STARTED);
}

TEST_F(HllAsyncTest, WindowServicesAndConnectPhysicalTellTheFrontEnd) {
  EXPECT_EQ(Rc(103, " "), hll::RC_NOT_CONNECTED);
  EXPECT_EQ(Rc(101, "\x02"), 0);
  printtest::Messages().clear();
  EXPECT_EQ(Rc(103, " "), 0);
  ASSERT_EQ(printtest::Messages().size(), 1u);
  EXPECT_EQ(printtest::Messages()[0].dwMsg, static_cast<DWORD>(FE_WINDOW));
  EXPECT_EQ(printtest::Messages()[0].wParam, 2u);
  EXPECT_EQ(Rc(105, "\x02\x01NAME", 6), 0);
  EXPECT_EQ(Rc(105, "\x02\x02", 2), 0);
  EXPECT_EQ(Rc(104, "\x02\x01", 2), 0);
  EXPECT_EQ(Rc(102), 0);
  EXPECT_EQ(Rc(102), hll::RC_NOT_CONNECTED);
  ASSERT_EQ(Rc(9, "CONPHYS", 7), 0);
  printtest::Messages().clear();
  Connect(2);
  EXPECT_EQ(Rc(2), 0);
  ASSERT_EQ(printtest::Messages().size(), 2u);
  EXPECT_EQ(printtest::Messages()[0].wParam, 3u);
  EXPECT_EQ(printtest::Messages()[1].wParam, 3u);
}

TEST_F(HllAsyncTest, AsynchronousFileTransferReportsProgressAndCompletion) {
  CALL c = Call(505, "myfile \x02: x", 11, 0, Window());
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.dwExtra, 0x025Au);
  EXPECT_EQ(Call(506, "f \x02:", 4, 0, Window()).dwExtra, 0x025Bu);
  EXPECT_EQ(Call(505, "myfile \x07:", 9, 0, Window()).wRc, hll::RC_PARAMETER);
  EXPECT_EQ(Call(505, "myfile", 6, 0, Window()).wRc, hll::RC_PARAMETER);
  m_server.FileTransferEvent(2, 0, 500);
  m_server.FileTransferEvent(2, 1, 7);
  m_server.FileTransferEvent(2, 2, 0);
  m_server.FileTransferEvent(9, 2, 0);  // no such session: nothing
  MSG msg;
  ASSERT_TRUE(Posted(m_uTransfer, &msg));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.lParam, 500);
  ASSERT_TRUE(Posted(m_uTransfer, &msg));
  EXPECT_EQ(msg.wParam, 258u);
  EXPECT_EQ(msg.lParam, 7);
  EXPECT_FALSE(Posted(m_uTransfer, &msg));
}

}  // namespace
}  // namespace hlltest
