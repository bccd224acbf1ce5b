// Per-thread message queues: posting, sending, getting, peeking and dispatching.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "user_internal.h"

namespace plat::user {
namespace {

// Applies to posted messages only: with 10000 waiting, the next post fails with
// ERROR_NOT_ENOUGH_QUOTA.
constexpr size_t kQueueLimit = 10000;

// Maps thread ids to the queues of this process. Callers must hold Lock().
std::unordered_map<DWORD, std::shared_ptr<Queue>>& Queues() {
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<Queue>>;
  return *queues;
}

// The queue first leaves the map, so new senders no longer find it. Then alive is cleared for
// those that still hold a pointer, and waiting senders are answered with 0.
void ThreadEnded(const std::shared_ptr<Queue>& q) {
  DropWindowsOfThread(q->tid);
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Queues().find(q->tid);
    // The thread id may already belong to a newer thread with its own queue, which must stay.
    if (it != Queues().end() && it->second == q) Queues().erase(it);
  }
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->alive = false;
    pending.swap(q->sent);
    q->posted.clear();
  }
  // Outside q->lock, because AnswerSent locks the sender's queue.
  for (auto& sm : pending) AnswerSent(sm, 0);
}

struct ThreadQueue {
  std::shared_ptr<Queue> queue;
  // Runs when the thread exits, through the thread_local below, and only if the thread ever used a
  // queue.
  ~ThreadQueue() {
    if (queue) ThreadEnded(queue);
  }
};

thread_local ThreadQueue tQueue;

// 0 and 0 admit every message. When min exceeds max the range wraps: 0x200 to 0x100 admits 0x200
// and above, and 0x100 and below.
bool InRange(UINT msg, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  if (min <= max) return msg >= min && msg <= max;
  return msg >= min || msg <= max;
}

// The windows a GetMessage or PeekMessage filter admits: the window and its descendants.
struct Filter {
  HWND hwnd = nullptr;
  // Filled once by MakeFilter; a child created during a long GetMessage wait is not included.
  std::vector<HWND> admitted;
  bool Admits(HWND h) const {
    // Null admits every message; -1 admits only those posted to the thread, whose hwnd is null.
    if (hwnd == nullptr) return true;
    if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return h == nullptr;
    return std::find(admitted.begin(), admitted.end(), h) != admitted.end();
  }
};

// Checks the filter window: one of this thread's windows, or null, or -1 (thread messages).
bool MakeFilter(HWND hwnd, Filter* f) {
  f->hwnd = hwnd;
  if (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return true;
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = FindLocked(hwnd);
  if (!w || w->tid != CurrentTid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Walks the window tree with an explicit stack, holding Lock() so the children lists cannot
  // change meanwhile.
  std::vector<HWND> stack{hwnd};
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    f->admitted.push_back(h);
    if (auto k = FindLocked(h)) stack.insert(stack.end(), k->children.begin(), k->children.end());
  }
  return true;
}

// Runs the first waiting sent message, if any, with lk released meanwhile.
bool RunOneSent(const std::shared_ptr<Queue>& q, std::unique_lock<std::mutex>& lk) {
  // The caller holds lk and must look at the queue afresh after a true result, since anything may
  // have changed while it was released.
  if (q->sent.empty()) return false;
  std::shared_ptr<SentMessage> sm = q->sent.front();
  // Taken off before it runs, so a message loop inside the window procedure does not run it again.
  q->sent.pop_front();
  // The window procedure may post to or read this very queue, which would deadlock with the lock
  // held.
  lk.unlock();
  DeliverSent(sm);
  lk.lock();
  return true;
}

// Runs every waiting sent message, then takes the first posted message (or the quit) that
// the filter admits. On false, *changes holds the queue's change count seen last.
bool Take(const std::shared_ptr<Queue>& q, MSG* out, const Filter& f, UINT min, UINT max, bool remove,
          uint64_t* changes) {
  std::unique_lock<std::mutex> lk(q->lock);
  while (RunOneSent(q, lk)) {
  }
  // Marks everything posted so far as looked at, so WaitMessage returns only for newer arrivals.
  q->seen = q->arrivals;
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!f.Admits(it->hwnd) || !InRange(it->message, min, max)) continue;
    *out = *it;
    if (remove) q->posted.erase(it);
    return true;
  }
  // Quit is a flag, reported only when no posted message fits. The window filter does not apply to
  // it, but the message range does.
  if (q->quit && InRange(WM_QUIT, min, max)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, TickCount(), {0, 0}};
    if (remove) q->quit = false;
    return true;
  }
  *changes = q->changes;
  return false;
}

// The caller holds q.lock. Waiters compare the count rather than trust the wake-up, so spurious
// wake-ups do no harm.
void Bump(Queue& q) {
  ++q.changes;
  q.wake.notify_all();
}

}  // namespace

// The first call on a thread creates and registers its queue.
std::shared_ptr<Queue> CurrentQueue() {
  if (tQueue.queue) return tQueue.queue;
  auto q = std::make_shared<Queue>();
  q->tid = CurrentTid();
  {
    std::lock_guard<std::mutex> guard(Lock());
    Queues()[q->tid] = q;
  }
  tQueue.queue = q;
  // Needed so that other processes can reach this queue; called after Lock() is released.
  EnsureListener();
  return q;
}

std::shared_ptr<Queue> QueueOfThread(DWORD tid) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Queues().find(tid);
  return it == Queues().end() ? nullptr : it->second;
}

bool PostToQueue(const std::shared_ptr<Queue>& q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(q->lock);
  // The caller may have found the queue just before its thread ended.
  if (!q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (q->posted.size() >= kQueueLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q->posted.push_back(MSG{hwnd, msg, wParam, lParam, TickCount(), {0, 0}});
  // Counts posted messages and quits only, for WaitMessage. The change count in Bump also moves
  // for sent messages and answers.
  ++q->arrivals;
  Bump(*q);
  return true;
}

// Runs on the receiving thread without its queue lock. If the window has been destroyed meanwhile
// the result is 0, so the sender still gets an answer.
void DeliverSent(const std::shared_ptr<SentMessage>& sm) {
  LRESULT result = Find(sm->hwnd) ? CallProc(sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0;
  AnswerSent(sm, result);
}

// The caller sets either replyTo for a sender in this process, or remotePid and remoteSeq for one
// in another.
std::shared_ptr<SentMessage> MakeSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->message = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  return sm;
}

// Must not be called with the sender's queue lock held, since it takes that lock.
void AnswerSent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  if (sm->replyTo) {
    std::lock_guard<std::mutex> guard(sm->replyTo->lock);
    // Written together under the lock that the waiting thread holds while it tests done, so it
    // never sees done without the result.
    sm->result = result;
    sm->done = true;
    Bump(*sm->replyTo);
  } else if (sm->remotePid != 0) {
    SendPacket(sm->remotePid, PacketKind::Reply, 0, 0, 0, 0, sm->remoteSeq, result);
  }
}

// Covers posted messages only; a sent one stays and DeliverSent answers it with 0.
void PurgeWindowMessages(const std::shared_ptr<Queue>& q, HWND hwnd) {
  std::lock_guard<std::mutex> guard(q->lock);
  auto& p = q->posted;
  p.erase(std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), p.end());
}

// Empties each queue but leaves it registered and alive, so its thread can go on using it.
void ResetQueues() {
  std::vector<std::shared_ptr<Queue>> all;
  {
    // The queues are copied out first, so Lock() is not held while each queue's own lock is taken.
    std::lock_guard<std::mutex> guard(Lock());
    for (auto& [tid, q] : Queues()) all.push_back(q);
  }
  for (auto& q : all) {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> guard(q->lock);
      pending.swap(q->sent);
      q->posted.clear();
      q->quit = false;
      q->focus = nullptr;
      q->modelessDialogs = 0;
      q->seen = q->arrivals;
      // Wakes threads blocked in a wait, so they look at the emptied queue again.
      Bump(*q);
    }
    for (auto& sm : pending) AnswerSent(sm, 0);
  }
}

// Waits until pred holds, running sent messages meanwhile. pred is called with q->lock held, alive
// without it. May return with pred still false when alive fails.
void WaitHandlingSent(const std::shared_ptr<Queue>& q, const std::function<bool()>& pred,
                      const std::function<bool()>& alive) {
  std::unique_lock<std::mutex> lk(q->lock);
  while (!pred()) {
    if (RunOneSent(q, lk)) continue;
    uint64_t seen = q->changes;
    // After 250 ms without a change the code below asks whether the other side still exists, so a
    // dead process is noticed soon.
    q->wake.wait_for(lk, std::chrono::milliseconds(250), [&] { return q->changes != seen; });
    if (q->changes == seen && !pred()) {
      // The check may read files under /proc, which should not hold up others that need this
      // queue.
      lk.unlock();
      bool stillThere = alive();
      lk.lock();
      if (!stillThere) return;
    }
  }
}

// These messages carry pointers, which mean nothing in another process. Senders refuse them for
// remote windows, and the receiving side checks again.
bool CarriesPointer(HWND hwnd, UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case WM_COMPAREITEM:
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x004A:  // WM_COPYDATA
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0083:  // WM_NCCALCSIZE
      return true;
    // This number lies in the range that window classes define for themselves, so it means a
    // pointer only for a progress bar.
    case PBM_GETRANGE: {
      std::shared_ptr<Window> w = Find(hwnd);
      return w && ClassNameOf(*w) == PROGRESS_CLASSA;
    }
    default: return false;
  }
}

// Called on the listener thread. A post that cannot be delivered is dropped, as the sender has
// already returned.
void DeliverRemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (w && w->queue && !CarriesPointer(hwnd, msg)) PostToQueue(w->queue, hwnd, msg, wParam, lParam);
}

void DeliverRemoteThreadPost(DWORD tid, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (std::shared_ptr<Queue> q = QueueOfThread(tid)) PostToQueue(q, nullptr, msg, wParam, lParam);
}

// Each path leads to an answer: the message is queued for the window's thread, or 0 goes back at
// once.
void DeliverRemoteSend(uint32_t fromPid, uint32_t seq, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<SentMessage> sm = MakeSent(hwnd, msg, wParam, lParam);
  sm->remotePid = fromPid;
  sm->remoteSeq = seq;
  std::shared_ptr<Window> w = Find(hwnd);
  if (w && w->queue && !CarriesPointer(hwnd, msg)) {
    std::lock_guard<std::mutex> guard(w->queue->lock);
    // Checked under the lock with which ThreadEnded collects the waiting messages; one added after
    // that would never be answered.
    if (w->queue->alive) {
      w->queue->sent.push_back(sm);
      Bump(*w->queue);
      return;
    }
  }
  AnswerSent(sm, 0);
}

namespace {
// The process a thread id belongs to, or 0 when there is no such thread.
uint32_t ProcessOfThread(DWORD tid) {
  // /proc accepts thread ids as well as process ids, and the Tgid line holds the id of the owning
  // process.
  std::ifstream in("/proc/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 5, "Tgid:") == 0) return static_cast<uint32_t>(strtoul(line.c_str() + 5, nullptr, 10));
  return 0;
}
}  // namespace

}  // namespace plat::user

using namespace plat::user;

// A null window means a message to the calling thread itself. Windows of this process are tried
// first, then the shared records.
BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == nullptr) return PostToQueue(CurrentQueue(), nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
  if (std::shared_ptr<Window> w = Find(hWnd)) return PostToQueue(w->queue, hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
  std::optional<WindowRecord> rec = ReadWindowRecord(hWnd);
  // A record naming this process means the window is not found locally, so sending a packet to
  // ourselves would not help.
  if (!rec || rec->pid == CurrentPid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Refused before sending, so the caller learns of it; the receiver would drop the message
  // silently.
  if (CarriesPointer(hWnd, Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  return SendPacket(rec->pid, PacketKind::PostWindow, static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(hWnd)), Msg,
                    wParam, lParam)
             ? TRUE
             : FALSE;
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (std::shared_ptr<Queue> q = QueueOfThread(idThread)) return PostToQueue(q, nullptr, Msg, wParam, lParam);
  uint32_t pid = idThread ? ProcessOfThread(idThread) : 0;
  // A thread of this process that has no queue cannot receive messages.
  if (pid == 0 || pid == CurrentPid()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return SendPacket(pid, PacketKind::PostThread, idThread, Msg, wParam, lParam) ? TRUE : FALSE;
}

// Takes one of three ways: a packet for another process, a direct call for a window of this
// thread, or the sent list of another thread's queue.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) {
    std::optional<WindowRecord> rec = ReadWindowRecord(hWnd);
    if (!rec || rec->pid == CurrentPid()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (CarriesPointer(hWnd, Msg)) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
    return SendRemote(*rec, hWnd, Msg, wParam, lParam);
  }
  // Called directly; queueing to ourselves would only add a wait.
  if (w->tid == CurrentTid()) return CallProc(hWnd, Msg, wParam, lParam);
  std::shared_ptr<Queue> mine = CurrentQueue();
  std::shared_ptr<SentMessage> sm = MakeSent(hWnd, Msg, wParam, lParam);
  sm->replyTo = mine;
  std::shared_ptr<Queue> target = w->queue;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    // The owner ended after the window was found, so no one would answer.
    if (!target->alive) return 0;
    target->sent.push_back(sm);
    Bump(*target);
  }
  // No check for life is needed between threads, because ThreadEnded answers the messages still
  // waiting.
  WaitHandlingSent(mine, [&] { return sm->done; }, [] { return true; });
  return sm->result;
}

// Returns -1 on an error, 0 for WM_QUIT and 1 for other messages, so a loop testing only for
// nonzero would run on after an error.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  Filter f;
  if (lpMsg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!MakeFilter(hWnd, &f)) return -1;
  std::shared_ptr<Queue> q = CurrentQueue();
  for (;;) {
    uint64_t changes = 0;
    if (Take(q, lpMsg, f, wMsgFilterMin, wMsgFilterMax, true, &changes)) return lpMsg->message == WM_QUIT ? 0 : 1;
    // When this returns true, the queue is searched again before sleeping.
    if (OfferModelessSteps()) continue;
    std::unique_lock<std::mutex> lk(q->lock);
    // Compares with the count Take read under the lock during its search, so a message that came
    // in between ends the wait at once.
    q->wake.wait(lk, [&] { return q->changes != changes; });
  }
}

// Does not wait for a message, but Take still runs the sent messages that are waiting.
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  Filter f;
  if (lpMsg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!MakeFilter(hWnd, &f)) return FALSE;
  std::shared_ptr<Queue> q = CurrentQueue();
  uint64_t changes = 0;
  bool remove = (wRemoveMsg & PM_REMOVE) != 0;
  if (Take(q, lpMsg, f, wMsgFilterMin, wMsgFilterMax, remove, &changes)) return TRUE;
  // A second look, in case the step above put a fitting message in the queue.
  if (OfferModelessSteps() && Take(q, lpMsg, f, wMsgFilterMin, wMsgFilterMax, remove, &changes)) return TRUE;
  return FALSE;
}

// No character messages are produced from key messages.
BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  // Thread messages have no window procedure to go to; this is not treated as an error.
  if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
  std::shared_ptr<Window> w = Find(lpMsg->hwnd);
  // A window procedure runs only on the thread that owns the window.
  if (!w || w->tid != CurrentTid()) {
    SetLastError(w ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Returns after running one sent message, or once something was posted since the last search by
// Take.
BOOL WINAPI WaitMessage(void) {
  std::shared_ptr<Queue> q = CurrentQueue();
  std::unique_lock<std::mutex> lk(q->lock);
  for (;;) {
    if (RunOneSent(q, lk)) return TRUE;
    // Messages that Take has already passed over do not count, even if they are still queued.
    if (q->arrivals != q->seen) return TRUE;
    uint64_t changes = q->changes;
    q->wake.wait(lk, [&] { return q->changes != changes; });
  }
}

// Sets a flag instead of queueing, so posted messages that fit come first and the queue limit does
// not apply. A second call before the quit is taken replaces the exit code.
void WINAPI PostQuitMessage(int nExitCode) {
  std::shared_ptr<Queue> q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q->lock);
  q->quit = true;
  q->quitCode = nExitCode;
  ++q->arrivals;
  Bump(*q);
}
