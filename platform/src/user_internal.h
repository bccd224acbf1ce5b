// Internals shared by the window, queue, machine-wide and dialog parts of the user layer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plat/dialogs.h"
#include "plat/user.h"
#include "plat/winerror.h"

namespace plat::user {

struct Queue;

struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  bool system = false;
  int windows = 0;
};

// What a dialog window carries beyond a plain window.
struct DialogState {
  std::string key;  // the template's id ("1000") or name, as events and steps name it
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  bool shown = false;  // shown to the back end
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  bool messageOnly = false;
  LONG id = 0;
  HINSTANCE instance = nullptr;
  DWORD tid = 0;
  std::shared_ptr<Queue> queue;
  std::vector<BYTE> extra;
  LONG userData = 0;
  RECT rect{};  // in the parent's client area; on the screen for top-level windows
  std::vector<HWND> children;
  bool destroying = false;
  uint64_t activated = 0;  // order of activation, for GetLastActivePopup
  std::unique_ptr<DialogState> dialog;
  // Control state.
  int check = 0;
  int pbMin = 0, pbMax = 100, pbPos = 0, pbStep = 10;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;                // guarded by the sender's queue lock
  std::shared_ptr<Queue> replyTo;   // a sender of this process
  uint32_t remotePid = 0;           // or a sender in another process
  uint32_t remoteSeq = 0;
};

struct Queue {
  DWORD tid = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  uint64_t changes = 0;    // bumped by every post, send and quit
  uint64_t arrivals = 0;   // posted messages and quits that arrived
  uint64_t seen = 0;       // arrivals when the thread last looked
  bool alive = true;
  HWND focus = nullptr;
  int modelessDialogs = 0;  // shown modeless dialogs of this thread
};

// The lock over windows, classes and the queue table. Never held while a procedure runs.
std::mutex& Lock();

DWORD CurrentTid();
DWORD CurrentPid();
DWORD TickCount();

// This thread's queue, created on first use.
std::shared_ptr<Queue> CurrentQueue();
// The queue of a thread of this process, if it has one.
std::shared_ptr<Queue> QueueOfThread(DWORD tid);

inline std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Lookups under Lock(); the Require forms set ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> FindLocked(HWND hwnd);
std::shared_ptr<Window> RequireLocked(HWND hwnd);
// Lookups that take Lock() themselves.
std::shared_ptr<Window> Find(HWND hwnd);
// A window of this process, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> Require(HWND hwnd);
bool IsDescendantLocked(HWND ancestor, HWND hwnd);
std::string ClassNameOf(const Window& w);
// The windows of a thread; all windows when tid is 0.
std::vector<HWND> WindowsOfThread(DWORD tid);

// Queue operations (user_queue.cpp).
bool PostToQueue(const std::shared_ptr<Queue>& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs a sent message on this thread and answers its sender.
void DeliverSent(const std::shared_ptr<SentMessage>& sm);
std::shared_ptr<SentMessage> MakeSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Answers a sent message whose window went away with 0.
void AnswerSent(const std::shared_ptr<SentMessage>& sm, LRESULT result);
// Messages whose parameters point into the sender's memory: they do not cross processes.
bool CarriesPointer(HWND hwnd, UINT msg);
void PurgeWindowMessages(const std::shared_ptr<Queue>& q, HWND hwnd);
// Drops every message of every queue of the process and answers waiting senders with 0.
void ResetQueues();

// The window procedure call, with the window's current procedure.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Machine-wide window records and registered atoms (user_machine.cpp).
struct WindowRecord {
  uint32_t pid = 0;
  uint64_t start = 0;
  uint32_t tid = 0;
  uint64_t serial = 0;
  HWND parent = nullptr;
  bool messageOnly = false;
  ATOM atom = 0;
  std::string className;
  std::string title;
};
// A new handle, unique on the machine, published with its record.
HWND PublishWindow(WindowRecord record);
void UpdateWindowTitle(HWND hwnd, const std::string& title);
void UnpublishWindow(HWND hwnd);
// The record of a window of a live process, or nothing (stale records are removed).
std::optional<WindowRecord> ReadWindowRecord(HWND hwnd);
std::vector<std::pair<HWND, WindowRecord>> ListWindowRecords();
bool ProcessAlive(uint32_t pid, uint64_t start);
uint64_t ProcessStart(uint32_t pid);
ATOM AddAtom(const std::string& name);
std::string AtomName(ATOM atom);

// Cross-process delivery (user_machine.cpp).
enum class PacketKind : uint32_t { PostWindow = 1, PostThread = 2, Send = 3, Reply = 4 };
void EnsureListener();
// Posts to a window or thread of another process; false with the Win32 error set.
bool SendPacket(uint32_t pid, PacketKind kind, uint32_t target, UINT msg, WPARAM wParam, LPARAM lParam,
                uint32_t seq = 0, LRESULT result = 0);
// Sends to a window of another process and waits for the answer, handling this thread's
// own sent messages meanwhile.
LRESULT SendRemote(const WindowRecord& rec, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Called by the listener with what another process delivered.
void DeliverRemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void DeliverRemoteThreadPost(DWORD tid, UINT msg, WPARAM wParam, LPARAM lParam);
void DeliverRemoteSend(uint32_t fromPid, uint32_t seq, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits on this thread's queue until pred() holds, running sent messages meanwhile; gives up
// when alive() turns false (checked every few hundred milliseconds).
void WaitHandlingSent(const std::shared_ptr<Queue>& q, const std::function<bool()>& pred,
                      const std::function<bool()>& alive);

void ResetMachineState();

// Control window procedures (static texts and edits use DefWindowProcA) and dialog hooks
// (dialogs*.cpp).
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
void DropWindowsOfThread(DWORD tid);
// A window's text changed, or a window became visible or hidden: tells the back end when it
// concerns a dialog.
void NoteTextChanged(HWND hwnd);
void NoteVisibility(HWND hwnd, bool visible);
void NoteProgress(HWND hwnd);
// Offers the script's steps to the shown modeless dialogs of this thread; true when one
// was taken (it posted what the person did).
bool OfferModelessSteps();

}  // namespace plat::user
