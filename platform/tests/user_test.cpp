/*
 * Exercises the window side of the Win32 layer: classes, messages, atoms, window search, keys and
 * geometry, within a thread, between threads and between processes. The fixture registers
 * PlatTestWindow for each test with RecordingProc, which notes in gSeen the messages it gets.
 * Worker provides a second thread with a window and a message loop; the plat_user_helper child
 * provides a second process that reports in lines of text. Posted messages wait in the queue of
 * the window's thread, so a test must fetch its own with PeekMessageA, GetMessageA or PumpFor.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "child.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

using plat::testing::Child;

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Holds messages in order of arrival. It outlives a test, so SetUp empties it, and tests clear it
// again to look at one step alone.
std::vector<Seen> gSeen;
LPVOID gCreateParam;
bool gFailCreate;

// The answers show where and how a message was handled: WM_USER gives wParam + 1, so 41 gives 42,
// and WM_USER + 1 gives the id of the thread the procedure runs on.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back({hwnd, msg, wParam, lParam});
  if (msg == WM_CREATE) {
    gCreateParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    // An answer of -1 to WM_CREATE makes the creation fail.
    return gFailCreate ? -1 : 0;
  }
  if (msg == WM_USER) return static_cast<LRESULT>(wParam + 1);
  if (msg == WM_USER + 1) return static_cast<LRESULT>(syscall(SYS_gettid));
  // WM_NCCREATE also ends up here, and creation goes on only if its answer is not zero.
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

DWORD Tid() { return static_cast<DWORD>(syscall(SYS_gettid)); }

class UserTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    plat::SetUiBackend(plat::UiBackend::Scripted);
    gSeen.clear();
    // Left true by an earlier test, this would make each later creation fail.
    gFailCreate = false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    // Room for two window longs of four bytes, at offsets 0 and 4.
    wc.cbWndExtra = 8;
    wc.lpszClassName = "PlatTestWindow";
    m_atom = RegisterClassA(&wc);
    // A fatal failure in SetUp keeps the test body from running without its class.
    ASSERT_NE(m_atom, 0);
  }

  // For a child window the menu argument of CreateWindowExA carries the control id, so id is
  // passed there; the default 0 becomes a null menu.
  HWND Make(const char* title = "Test", HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW, int id = 0) {
    return CreateWindowExA(0, "PlatTestWindow", title, style, 0, 0, 100, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  }

  // Also finds messages sent during creation, before the caller had the handle.
  std::vector<UINT> MessagesOf(HWND hwnd) const {
    std::vector<UINT> out;
    for (const Seen& s : gSeen)
      if (s.hwnd == hwnd) out.push_back(s.msg);
    return out;
  }

  ATOM m_atom = 0;
};

TEST_F(UserTest, CreationAndDestructionSendTheirMessagesInOrder) {
  int param = 0;
  HWND top = CreateWindowExA(0, "PlatTestWindow", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, &param);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(gCreateParam, &param);
  HWND child = Make("Child", top, WS_CHILD | WS_VISIBLE, 7);
  ASSERT_NE(child, nullptr);
  // The comparison is exact and comes after the child was made, so it also shows that making a
  // child sends nothing to its parent's procedure.
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);

  gSeen.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  // Other messages may come in between; only the order of these two kinds is checked.
  for (const Seen& s : gSeen)
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  // WM_DESTROY goes from parent to child, while the children still exist, and WM_NCDESTROY from
  // child to parent, so the top window is the last to go.
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                       {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, CreationFailsWhenCreateAnswersMinusOneOrTheClassIsUnknown) {
  gFailCreate = true;
  EXPECT_EQ(Make(), nullptr);
  ASSERT_FALSE(gSeen.empty());
  // Make returned null, so the handle of the failed window can only be learned from the first
  // message it received.
  HWND failed = gSeen.front().hwnd;
  EXPECT_FALSE(IsWindow(failed));
  EXPECT_EQ(MessagesOf(failed).back(), static_cast<UINT>(WM_NCDESTROY));
  EXPECT_EQ(CreateWindowA("NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A window with WS_CHILD needs a parent, and this one has none.
  EXPECT_EQ(CreateWindowA("PlatTestWindow", "x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(UserTest, ClassesShareTheAtomTableAndRefuseDuplicatesAndLiveWindows) {
  // Class names and registered messages draw on one table that ignores case, so registering the
  // class name as a message gives back the class atom.
  EXPECT_EQ(RegisterWindowMessageA("platTESTwindow"), m_atom);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PLATTESTWINDOW";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND byAtom = CreateWindowA(MAKEINTATOM(m_atom), "a", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(byAtom, nullptr);
  char name[64];
  // The length leaves out the terminating null, and the name comes back as it was first
  // registered, whatever case was used since.
  EXPECT_EQ(GetClassNameA(byAtom, name, sizeof name), 14);
  EXPECT_STREQ(name, "PlatTestWindow");
  EXPECT_FALSE(UnregisterClassA("PlatTestWindow", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  // The class can be unregistered only after its last window is gone.
  DestroyWindow(byAtom);
  EXPECT_TRUE(UnregisterClassA("PlatTestWindow", nullptr));
  EXPECT_FALSE(UnregisterClassA("PlatTestWindow", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

// Takes the previous procedure from GWL_USERDATA, so the test must store it there before any
// message is sent. It passes ten times the wParam of WM_USER on: 4 becomes 40, and RecordingProc
// answers 41.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The procedure address is kept as a LONG and widened again here, so it must survive that round
  // trip.
  auto old = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(GetWindowLongA(hwnd, GWL_USERDATA)));
  if (msg == WM_USER) return CallWindowProcA(old, hwnd, msg, wParam * 10, lParam);
  return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

TEST_F(UserTest, WindowLongsHoldExtraBytesUserDataAndTheProcedure) {
  HWND hwnd = Make();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SetWindowLongA(hwnd, 0, 0x11223344), 0);
  EXPECT_EQ(SetWindowLongA(hwnd, 4, -5), 0);
  EXPECT_EQ(GetWindowLongA(hwnd, 0), 0x11223344);
  EXPECT_EQ(GetWindowLongA(hwnd, 4), -5);
  // With 8 extra bytes a long at offset 5 would end at byte 9, one at 8 would start past the end,
  // and -100 is none of the predefined indexes.
  for (int bad : {5, 8, -100}) {
    // Zero is also a valid stored value, so only the last error tells a failure apart; it is
    // cleared first to rule out an old one.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(hwnd, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
  }
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE), static_cast<LONG>(WS_OVERLAPPEDWINDOW));

  LONG old = SetWindowLongA(hwnd, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(old, static_cast<LONG>(reinterpret_cast<LONG_PTR>(RecordingProc)));
  // Must come before the send below, because Subclass looks up the old procedure here.
  SetWindowLongA(hwnd, GWL_USERDATA, old);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 4, 0), 41);
  EXPECT_EQ(GetWindowLongA(nullptr, GWL_STYLE), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, TextsAreKeptAndBoundedByTheCallersBuffer) {
  HWND hwnd = Make("Initial");
  char buf[8];
  // Seven characters and the terminating null fill the 8 bytes exactly.
  EXPECT_EQ(GetWindowTextA(hwnd, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Initial");
  ASSERT_TRUE(SetWindowTextA(hwnd, "A longer title"));
  EXPECT_EQ(GetWindowTextLengthA(hwnd), 14);
  // The text is cut to 7 characters so that the null still fits, and the result is the number
  // copied, not the full length of 14.
  EXPECT_EQ(GetWindowTextA(hwnd, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "A longe");
  EXPECT_EQ(GetWindowTextA(hwnd, buf, 0), 0);
}

TEST_F(UserTest, PeekAndGetHonourWindowAndRangeFilters) {
  HWND a = Make("a");
  HWND child = Make("c", a, WS_CHILD, 3);
  HWND b = Make("b");
  // The wParam numbers the five messages in posting order, so the checks can tell which one came
  // out.
  ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessageA(child, WM_USER + 3, 3, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 4, 4, 0));
  ASSERT_TRUE(PostThreadMessageA(Tid(), WM_APP, 5, 0));

  MSG m;
  // A range that admits only the second message; PM_NOREMOVE leaves it in place.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, b);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  // The only message in this range was removed by the call before, while the one with PM_NOREMOVE
  // had left it there.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  // A window filter admits the window and its children, in order.
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, child);
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  // -1 admits thread messages only.
  ASSERT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0), 1);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 4u);
  // Messages 1 to 4 have been taken out by now, so the WM_APP posted to the thread is the only one
  // left and this call does not block.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // An unknown window gives -1, which is not zero, so a message loop has to test for a result
  // above 0.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(0x1234), 0, 0, PM_REMOVE));
}

TEST_F(UserTest, QuitComesAfterPostedMessagesAndKeepsItsWindow) {
  HWND hwnd = Make();
  // The quit is requested first but must come out after the message posted below.
  PostQuitMessage(7);
  PostMessageA(hwnd, WM_USER, 0, 0);
  MSG m;
  // Neither the posted WM_USER nor the pending quit comes through this range.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 10, PM_NOREMOVE));
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // GetMessageA returns 0 for WM_QUIT, with the exit code in wParam and no window.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.hwnd, nullptr);
  // A quit posted to a window is an ordinary message that ends the loop all the same.
  PostMessageA(hwnd, WM_QUIT, 9, 10);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.hwnd, hwnd);
  EXPECT_EQ(m.lParam, 10);
}

TEST_F(UserTest, DispatchCallsTheProcedureAndDestroyDropsPostedMessages) {
  HWND hwnd = Make();
  PostMessageA(hwnd, WM_USER, 41, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // DispatchMessageA hands back the procedure's answer, here 41 + 1.
  EXPECT_EQ(DispatchMessageA(&m), 42);
  // Only key messages are translated, and WM_USER is not one.
  EXPECT_FALSE(TranslateMessage(&m));
  PostMessageA(hwnd, WM_USER, 1, 0);
  DestroyWindow(hwnd);
  // The message posted just before DestroyWindow has gone with its window.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 1, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A worker thread with a window and a message loop.
class Worker {
 public:
  Worker() {
    // The window is created inside the thread because window and queue belong to the thread that
    // makes them. The thread starts in the constructor's body, when the members it uses already
    // exist.
    m_thread = std::thread([this] {
      HWND hwnd = CreateWindowA("PlatTestWindow", "worker", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      m_ready.set_value(hwnd);
      MSG m;
      // Stops on WM_QUIT, which gives 0, and on an error, which gives -1.
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (m.hwnd == nullptr) m_threadMessages.push_back(m.message);
        DispatchMessageA(&m);
      }
    });
    // Waits until the thread has made its window, so hwnd() is set as soon as the constructor
    // returns.
    m_hwnd = m_ready.get_future().get();
  }
  ~Worker() { Stop(); }
  // Ends the loop with a quit posted after everything posted so far.
  void Stop() {
    // The destructor calls Stop again after a test has done so; the second call finds nothing to
    // join.
    if (!m_thread.joinable()) return;
    // The thread id is looked up through the window, which lasts until the thread ends.
    PostThreadMessageA(Tid(m_hwnd), WM_QUIT, 0, 0);
    m_thread.join();
  }
  static DWORD Tid(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr); }
  HWND hwnd() const { return m_hwnd; }
  // Written by the worker without a lock, so read it only after Stop has joined the thread.
  std::vector<UINT> m_threadMessages;

 private:
  std::promise<HWND> m_ready;
  HWND m_hwnd = nullptr;
  std::thread m_thread;
};

TEST_F(UserTest, SendMessageToAnotherThreadRunsThereAndWaitsForTheAnswer) {
  Worker worker;
  ASSERT_NE(worker.hwnd(), nullptr);
  DWORD workerTid = Worker::Tid(worker.hwnd());
  EXPECT_NE(workerTid, Tid());
  // The answer is the id of the thread that ran the procedure, which shows that the worker handled
  // the message and not the caller.
  EXPECT_EQ(SendMessageA(worker.hwnd(), WM_USER + 1, 0, 0), static_cast<LRESULT>(workerTid));
  EXPECT_EQ(SendMessageA(worker.hwnd(), WM_USER, 99, 0), 100);
  // Same thread: a direct call.
  HWND mine = Make();
  EXPECT_EQ(SendMessageA(mine, WM_USER + 1, 0, 0), static_cast<LRESULT>(Tid()));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(mine, &pid), Tid());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
}

// Set by the test's thread and read by the worker, hence atomic.
std::atomic<HWND> gBackTo{nullptr};
// Answers WM_USER + 7 by sending a message back to gBackTo. For wParam 5, RecordingProc gives 6
// and the result is 1006.
LRESULT CALLBACK SendsBack(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) return SendMessageA(gBackTo, WM_USER, wParam, 0) + 1000;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(UserTest, ASenderHandlesMessagesSentToItWhileItWaits) {
  Worker worker;
  HWND mine = Make();
  // Must be set before the send, because SendsBack reads it while the test is waiting.
  gBackTo = mine;
  SetWindowLongA(worker.hwnd(), GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(SendsBack)));
  // The worker answers by sending to our window while we wait: no deadlock.
  EXPECT_EQ(SendMessageA(worker.hwnd(), WM_USER + 7, 5, 0), 1006);
}

TEST_F(UserTest, ThreadMessagesReachAThreadWithAQueueOnly) {
  Worker worker;
  ASSERT_TRUE(PostThreadMessageA(Worker::Tid(worker.hwnd()), WM_APP + 3, 0, 0));
  // The quit is queued behind WM_APP + 3, so the worker has noted that message by the time Stop
  // returns.
  worker.Stop();
  EXPECT_EQ(worker.m_threadMessages, std::vector<UINT>{WM_APP + 3});
  // A thread that ends takes its windows with it.
  EXPECT_FALSE(IsWindow(worker.hwnd()));
  EXPECT_EQ(FindWindowA(nullptr, "worker"), nullptr);

  std::promise<DWORD> tid;
  std::promise<void> release;
  // This thread makes no window and no message call, so it has no queue. It is held until release
  // is set, so the refusal below concerns a living thread.
  std::thread bare([&] {
    tid.set_value(Tid());
    release.get_future().wait();
  });
  DWORD bareTid = tid.get_future().get();
  EXPECT_FALSE(PostThreadMessageA(bareTid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  release.set_value();
  bare.join();
  EXPECT_FALSE(PostThreadMessageA(0, WM_APP, 0, 0));
}

TEST_F(UserTest, WaitMessageReturnsWhenAnotherThreadPosts) {
  // Posting and removing one message first makes sure that this thread has a queue before the
  // poster needs it, and leaves that queue empty for WaitMessage.
  PostMessageA(nullptr, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DWORD me = Tid();
  std::thread poster([me] {
    // The delay gives this thread time to be waiting already when the message arrives.
    usleep(20000);
    PostThreadMessageA(me, WM_APP + 1, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  poster.join();
}

TEST_F(UserTest, FindWindowMatchesTopLevelWindowsByClassAndTitleWithoutCase) {
  HWND first = Make("Main Window");
  HWND second = Make("Other");
  // The title differs from the others so that a search for it can show that child windows are not
  // found.
  Make("Main child", first, WS_CHILD, 1);
  // Windows under HWND_MESSAGE exist, but a search of the top-level windows passes them by.
  HWND hidden = CreateWindowA("PlatTestWindow", "Invisible", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(FindWindowA("plattestwindow", "MAIN WINDOW"), first);
  EXPECT_EQ(FindWindowA(nullptr, "other"), second);
  EXPECT_EQ(FindWindowA("PlatTestWindow", nullptr), second);  // the newest
  EXPECT_EQ(FindWindowA(MAKEINTATOM(m_atom), "Main Window"), first);
  EXPECT_EQ(FindWindowA(nullptr, "Main child"), nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "Invisible"), nullptr);
  // The search must go by the current title: the new one is found at once and the old one no
  // longer.
  SetWindowTextA(second, "Renamed");
  EXPECT_EQ(FindWindowA(nullptr, "Renamed"), second);
  EXPECT_EQ(FindWindowA(nullptr, "Other"), nullptr);
  DestroyWindow(first);
  EXPECT_EQ(FindWindowA(nullptr, "Main Window"), nullptr);
}

TEST_F(UserTest, RegisteredMessagesAreStableCaseBlindAndBounded) {
  UINT a = RegisterWindowMessageA("WinHLLAPIAsync");
  UINT b = RegisterWindowMessageA("WinHLLAPIAsyncFileTransfer");
  // Registered messages lie in the range 0xC000 to 0xFFFF, apart from WM_USER and WM_APP numbers.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageA("WINHLLAPIASYNC"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'x').c_str()), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // 255 characters is the longest name accepted; 256 was refused above.
  EXPECT_NE(RegisterWindowMessageA(std::string(255, 'x').c_str()), 0u);
  // Another process's view: the table in the machine root, not this process's cache.
  Child child({"plat_user_helper", "register", "winhllapiasyncfiletransfer", "WinHLLAPIAsync", "Fresh"});
  std::string line;
  ASSERT_TRUE(child.ReadLine(&line));
  // The helper prints one hexadecimal number per name, in the order of its arguments, so b comes
  // before a.
  EXPECT_EQ(strtoul(line.c_str(), nullptr, 16), b);
  ASSERT_TRUE(child.ReadLine(&line));
  EXPECT_EQ(strtoul(line.c_str(), nullptr, 16), a);
  ASSERT_TRUE(child.ReadLine(&line));
  UINT fresh = static_cast<UINT>(strtoul(line.c_str(), nullptr, 16));
  EXPECT_EQ(child.Wait(), 0);
  // The child registered this name first, so this process must take over the child's number
  // instead of giving out one of its own.
  EXPECT_EQ(RegisterWindowMessageA("fresh"), fresh);
  EXPECT_NE(fresh, a);
}

TEST_F(UserTest, ACorruptAtomTableDoesNotBreakRegistration) {
  // Only the third line is well formed. It gives C001 to the hex byte 41, the letter A, which a
  // search without regard to case finds for "a"; the next new name then gets C002.
  plat::testing::WriteHostFile(Root() + "/user/atoms", "C000 zz\nnot a line\nC001 41\nFFFF\n");
  EXPECT_EQ(RegisterWindowMessageA("a"), 0xC001u);
  UINT next = RegisterWindowMessageA("B");
  EXPECT_EQ(next, 0xC002u);
}

// Expects the line to start with word, including its trailing space, and reads the hexadecimal
// number after it. Reading stops at the first character that is not a hex digit, so text such as a
// thread id may follow.
HWND HandleFrom(const std::string& line, const char* word) {
  EXPECT_EQ(line.compare(0, strlen(word), word), 0) << line;
  return reinterpret_cast<HWND>(strtoul(line.c_str() + strlen(word), nullptr, 16));
}

// Waits (pumping) for a message of this number.
bool PumpFor(UINT number, MSG* out, int ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PeekMessageA(out, nullptr, 0, 0, PM_REMOVE)) {
      // The message sought is returned without being dispatched, so the caller checks it in out.
      if (out->message == number) return true;
      // Other messages still go to their windows rather than being lost.
      DispatchMessageA(out);
    } else {
      // PeekMessageA does not block, so a short sleep keeps the loop from spinning.
      usleep(2000);
    }
  }
  return false;
}

TEST_F(UserTest, WindowsOfAnotherProcessAreFoundPostedSentAndForgotten) {
  HWND mine = Make("Client");
  // Both processes register the same two names and so agree on the numbers.
  UINT ping = RegisterWindowMessageA("PlatTestPing");
  UINT pong = RegisterWindowMessageA("PlatTestPong");
  Child child({"plat_user_helper", "listen", "PlatRemoteClass", "Remote Title"});
  std::string line;
  ASSERT_TRUE(child.ReadLine(&line));
  HWND remote = HandleFrom(line, "hwnd ");
  // The same line carries the thread id after "tid ", in decimal, while the handle is hexadecimal.
  DWORD remoteTid = static_cast<DWORD>(strtoul(line.substr(line.find("tid ") + 4).c_str(), nullptr, 10));

  EXPECT_EQ(FindWindowA("platremoteclass", nullptr), remote);
  EXPECT_EQ(FindWindowA(nullptr, "remote title"), remote);
  EXPECT_NE(remote, mine);
  EXPECT_TRUE(IsWindow(remote));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(remote, &pid), remoteTid);
  EXPECT_EQ(pid, static_cast<DWORD>(child.Pid()));
  char text[32];
  EXPECT_EQ(GetWindowTextA(remote, text, sizeof text), 12);
  EXPECT_STREQ(text, "Remote Title");
  EXPECT_EQ(GetClassNameA(remote, text, sizeof text), 15);

  // A registered message there and back.
  ASSERT_TRUE(PostMessageA(remote, ping, reinterpret_cast<WPARAM>(mine), 0x50004));
  ASSERT_TRUE(child.ReadLine(&line));
  // The helper prints in decimal: 0x50004 is 5 * 65536 + 4 = 327684.
  EXPECT_EQ(line, "ping " + std::to_string(reinterpret_cast<ULONG_PTR>(mine)) + " 327684");
  MSG m;
  // The reply is posted to this thread's window at an unknown moment, so the test has to pump for
  // it.
  ASSERT_TRUE(PumpFor(pong, &m));
  EXPECT_EQ(m.hwnd, mine);
  EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(remote));
  // The reply carries the helper's window and the lParam it received plus one.
  EXPECT_EQ(m.lParam, 0x50005);

  // A thread message, and a sent message with its answer.
  ASSERT_TRUE(PostThreadMessageA(remoteTid, ping, 3, 4));
  ASSERT_TRUE(child.ReadLine(&line));
  EXPECT_EQ(line, "thread 3 4");
  // The helper answers with twice the wParam.
  EXPECT_EQ(SendMessageA(remote, WM_USER + 5, 21, 0), 42);
  // Pointers do not cross.
  EXPECT_EQ(SendMessageA(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  // The lParam would be an address, which means nothing in another process, so such messages are
  // refused whether sent or posted.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  EXPECT_FALSE(PostMessageA(remote, WM_GETTEXT, 10, reinterpret_cast<LPARAM>(text)));
  EXPECT_FALSE(SetWindowTextA(remote, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_TRUE(PostMessageA(remote, WM_CLOSE, 0, 0));
  // Waiting for the helper to exit makes sure that its window is gone before the checks.
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(FindWindowA("PlatRemoteClass", nullptr), nullptr);
  EXPECT_FALSE(PostMessageA(remote, ping, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, ASecondInstanceFindsTheFirstByItsWindowClass) {
  Child first({"plat_user_helper", "single", "ODBCSETUP"});
  std::string line;
  ASSERT_TRUE(first.ReadLine(&line));
  HWND running = HandleFrom(line, "hwnd ");
  // Started with the same arguments while the first still runs, it reports the window it found and
  // exits with 3 instead of making its own.
  Child second({"plat_user_helper", "single", "ODBCSETUP"});
  ASSERT_TRUE(second.ReadLine(&line));
  EXPECT_EQ(HandleFrom(line, "running "), running);
  EXPECT_EQ(second.Wait(), 3);
  PostMessageA(running, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(UserTest, WindowsOfAKilledProcessAreGone) {
  Child child({"plat_user_helper", "listen", "PlatDoomed", "Doomed"});
  std::string line;
  ASSERT_TRUE(child.ReadLine(&line));
  HWND remote = HandleFrom(line, "hwnd ");
  ASSERT_TRUE(IsWindow(remote));
  // SIGKILL leaves the process no chance to destroy its window, so others must notice by
  // themselves that the owner is dead.
  kill(child.Pid(), SIGKILL);
  // Collects the child's exit, so the process has ended before the handle is tested.
  child.Wait();
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(FindWindowA("PlatDoomed", nullptr), nullptr);
  // A send to a window whose owner is dead must return 0 and not wait for an answer.
  EXPECT_EQ(SendMessageA(remote, WM_USER + 5, 1, 0), 0);
  // Its handle is never given to a new window.
  HWND fresh = Make();
  EXPECT_NE(fresh, remote);
}

TEST_F(UserTest, KeyStateFollowsWhatTheFrontEndSets) {
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  plat::SetKeyDown(VK_LSHIFT, true);
  // The top bit, 0x8000, means that the key is down. VK_SHIFT stands for either side, so the left
  // key alone sets it.
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  // The state is a signed 16-bit value, so a set top bit makes it negative.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  // The right key goes down before the left comes up, so VK_SHIFT must stay down throughout.
  plat::SetKeyDown(VK_RSHIFT, true);
  plat::SetKeyDown(VK_LSHIFT, false);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  plat::SetKeyDown(VK_RSHIFT, false);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  plat::SetKeyDown(VK_CONTROL, true);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  plat::SetKeyToggled(VK_CAPITAL, true);
  // The low bit holds the toggle; the key itself is up, so the top bit stays clear.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), 0);
  // Codes outside the 256 virtual keys read as up.
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(300), 0);
  plat::ReleaseAllKeys();
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(UserTest, BeepsAreCountedAndRecorded) {
  EXPECT_EQ(plat::BeepCount(), 0u);
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(MessageBeep(0));
  EXPECT_EQ(plat::BeepCount(), 2u);
  // The latest beep had type 0, while events keeps both in order, the first with
  // MB_ICONEXCLAMATION, which is 0x30.
  EXPECT_EQ(plat::LastBeepType(), 0u);
  auto events = plat::UiEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Line(), "beep\ttype=0x30");
}

TEST_F(UserTest, DesktopAndGeometry) {
  RECT desk;
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
  EXPECT_EQ(desk.right, 1024);
  EXPECT_EQ(desk.bottom, 768);
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
  HWND top = Make();
  HWND child = Make("c", top, WS_CHILD, 1);
  ASSERT_TRUE(MoveWindow(top, 100, 50, 200, 120, TRUE));
  // A child is placed relative to its parent, and SWP_NOSIZE makes the two zeros for the size
  // count for nothing.
  ASSERT_TRUE(SetWindowPos(child, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  RECT r;
  GetWindowRect(child, &r);
  // GetWindowRect answers in screen coordinates: 100 + 10 = 110 across and 50 + 20 = 70 down.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 170);
  GetClientRect(top, &r);
  // The client area is as wide as the whole window, so the frame takes up no room.
  EXPECT_EQ(r.right, 200);
  // ShowWindow returns whether the window was visible before: not at first, since Make's default
  // style lacks WS_VISIBLE, but yes in the next call.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(ShowWindow(top, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_TRUE(SetForegroundWindow(top));
  EXPECT_TRUE(BringWindowToTop(top));
  EXPECT_FALSE(BringWindowToTop(reinterpret_cast<HWND>(0x1234)));
  EXPECT_EQ(GetLastActivePopup(top), top);
  // EnableWindow returns whether the window was disabled before, hence false here and true when it
  // is enabled again.
  EXPECT_FALSE(EnableWindow(top, FALSE));
  EXPECT_FALSE(IsWindowEnabled(top));
  EXPECT_TRUE(EnableWindow(top, TRUE));
}

}  // namespace
