// Window classes and windows: creation, destruction, window longs, texts and rectangles.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "plat/machine.h"
#include "uiback_internal.h"
#include "user_internal.h"

namespace plat::user {
namespace {

// No Window object stands behind the desktop. GetWindowRect answers for its handle from these two
// values, giving {0, 0, 1024, 768}.
constexpr LONG kDesktopWidth = 1024;
constexpr LONG kDesktopHeight = 768;
// A fixed handle that CreateWindowExA never enters in the window table, so functions that accept
// the desktop compare against it before they look anything up.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x00010010));

// Shared by all threads of the process. Every member is read and written with Lock() held.
struct State {
  // Keyed by the handle's integer value. The shared pointers let a caller go on using a Window it
  // has already found after another path takes it out of the table.
  std::unordered_map<ULONG_PTR, std::shared_ptr<Window>> windows;
  // Kept in order of registration. Searches take the first match, so the order matters when two
  // modules register the same name.
  std::vector<std::shared_ptr<WindowClass>> classes;
  // Stays true across a machine reset, because ResetUser keeps the system classes in the list.
  bool systemClasses = false;
  // Raised before each use, so the first stamp is 1 and a stamp is greater than the zero
  // GetLastActivePopup starts from.
  uint64_t activations = 0;
};

// Built on first use and never deleted.
State& S() {
  static State* state = new State;  // outlives static destructors of other modules
  return *state;
}

bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// The caller holds Lock(). A class given atom 0 can be found by name only, since ClassMatches
// compares atoms only when the wanted one is nonzero.
void AddSystemClass(const char* name, WNDPROC proc, int wndExtra, ATOM atom) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = atom;
  cls->proc = proc;
  cls->wndExtra = wndExtra;
  cls->system = true;
  cls->style = CS_DBLCLKS | CS_GLOBALCLASS;
  S().classes.push_back(cls);
}

// The caller holds Lock(). Both LookupClassLocked and RegisterClassA come through here, so the
// system classes exist before the list is first searched, and the flag makes later calls do
// nothing.
void EnsureSystemClassesLocked() {
  if (S().systemClasses) return;
  S().systemClasses = true;
  AddSystemClass("#32770", DefDlgProcA, DLGWINDOWEXTRA, 0x8002);
  AddSystemClass("BUTTON", ButtonProc, 0, 0);
  AddSystemClass("STATIC", DefWindowProcA, 0, 0);
  AddSystemClass("EDIT", DefWindowProcA, 0, 0);
  AddSystemClass(PROGRESS_CLASSA, ProgressProc, 0, 0);
}

// The name a class argument stands for: a string, or an atom of the machine's table.
bool ClassArgName(LPCSTR arg, std::string* name, ATOM* atom) {
  *atom = 0;
  if (arg == nullptr) return false;
  // A pointer value that fits in 16 bits is an atom and not an address, so it must not be read as
  // a string. An argument of 0x8002 gives atom 0x8002 and leaves the name untouched.
  if (IS_INTRESOURCE(arg)) {
    *atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(arg));
    if (*atom == 0) return false;
    return true;
  }
  *name = arg;
  // On success exactly one of the two outputs is meaningful: a nonzero atom, or a nonempty name
  // with atom 0. An empty string is refused.
  return !name->empty();
}

// A nonzero atom decides alone and the name is then ignored, because ClassArgName leaves it empty
// in that case.
bool ClassMatches(const WindowClass& cls, const std::string& name, ATOM atom) {
  if (atom != 0) return cls.atom == atom;
  return SameName(cls.name, name);
}

// The class CreateWindowEx uses: this module's, a global one, a system one, and then, as
// module handles are not always what the program expects, any class of that name.
std::shared_ptr<WindowClass> LookupClassLocked(const std::string& name, ATOM atom, HINSTANCE instance) {
  // The caller holds Lock(). Each pass runs over the whole list before the next begins, so a
  // better kind of match wins even if it was registered later.
  EnsureSystemClassesLocked();
  auto& classes = S().classes;
  for (auto& c : classes)
    if (!c->system && c->instance == instance && ClassMatches(*c, name, atom)) return c;
  for (auto& c : classes)
    if (!c->system && (c->style & CS_GLOBALCLASS) && ClassMatches(*c, name, atom)) return c;
  // System classes come after the program's own, so a module that registers its own "BUTTON" gets
  // that one. They carry CS_GLOBALCLASS too, which is why the pass above tests the system flag.
  for (auto& c : classes)
    if (c->system && ClassMatches(*c, name, atom)) return c;
  for (auto& c : classes)
    if (!c->system && ClassMatches(*c, name, atom)) return c;
  return nullptr;
}

// Decided by the style bit and not by the parent field, so a change of GWL_STYLE changes the
// answer.
bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD); }

// The caller holds Lock(). Undoes what CreateWindowExA set up: the table entry, the place in the
// parent's child list and the class's window count. It must run once per window, as each call
// lowers the count.
void RemoveLocked(const std::shared_ptr<Window>& w) {
  S().windows.erase(reinterpret_cast<ULONG_PTR>(w->handle));
  if (w->parent) {
    // The parent may have left the table first, for example when a thread's windows are dropped in
    // no particular order.
    if (auto p = FindLocked(w->parent)) {
      auto& kids = p->children;
      kids.erase(std::remove(kids.begin(), kids.end(), w->handle), kids.end());
    }
  }
  if (w->cls) --w->cls->windows;
}

// Removes a window without a message (thread end, machine reset).
void DropSilently(const std::shared_ptr<Window>& w, bool unpublish) {
  {
    std::lock_guard<std::mutex> guard(Lock());
    RemoveLocked(w);
  }
  // Done after Lock() is released, as is the unpublishing in DestroyTree.
  if (unpublish) UnpublishWindow(w->handle);
}

// Must not be called with Lock() held: window procedures call back into functions that take it,
// and the mutex is not recursive.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageA(hwnd, msg, wParam, lParam); }

// The caller has already set the destroying flag. For a parent P with a child C the order is
// WM_DESTROY to P, WM_DESTROY to C, WM_NCDESTROY to C, WM_NCDESTROY to P, so a parent still exists
// while its children go.
void DestroyTree(const std::shared_ptr<Window>& w) {
  Send(w->handle, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // Copied only after WM_DESTROY, whose handler may have added or destroyed children. A copy is
    // needed because each child's RemoveLocked edits the parent's list during the loop.
    kids = w->children;
  }
  for (HWND kid : kids) {
    std::shared_ptr<Window> k = Find(kid);
    // A message to an earlier sibling may have destroyed this one already.
    if (!k) continue;
    {
      std::lock_guard<std::mutex> guard(Lock());
      // Tested and set under one lock, so a child whose own DestroyWindow is already under way is
      // not taken down twice.
      if (k->destroying) continue;
      k->destroying = true;
    }
    DestroyTree(k);
  }
  // Sent while the window is still in the table, so its procedure can still be found and can use
  // the handle one last time.
  Send(w->handle, WM_NCDESTROY, 0, 0);
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> guard(Lock());
    RemoveLocked(w);
    q = w->queue;
  }
  UnpublishWindow(w->handle);
  if (q) {
    // Comes after the removal and clears what the queue still holds for the handle. The local copy
    // of the queue pointer keeps the queue alive for this.
    PurgeWindowMessages(q, w->handle);
    std::lock_guard<std::mutex> guard(q->lock);
    // The focus is simply cleared. No WM_KILLFOCUS is sent, as the window can no longer receive
    // one.
    if (q->focus == w->handle) q->focus = nullptr;
  }
}

// Clears the user state without sending messages. Windows leave the table in one step, so their
// procedures see neither WM_DESTROY nor WM_NCDESTROY.
void ResetUser() {
  std::vector<std::shared_ptr<Window>> all;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // These copies keep the windows alive until Lock() is released, so the last references held
    // here are dropped outside the lock.
    for (auto& [h, w] : S().windows) all.push_back(w);
    S().windows.clear();
    auto& classes = S().classes;
    classes.erase(std::remove_if(classes.begin(), classes.end(), [](auto& c) { return !c->system; }),
                  classes.end());
    // RemoveLocked did not run for these windows, so the counts of the remaining system classes
    // are set back by hand.
    for (auto& c : classes) c->windows = 0;
  }
  // The old machine's records go with its root folder.
  all.clear();
  ResetQueues();
  ResetMachineState();
  ui::ResetUi();
}

// The global object's constructor runs during static initialization and hooks ResetUser into the
// machine reset without an explicit call.
struct ResetRegistration {
  ResetRegistration() { AddMachineResetHook(ResetUser); }
} gResetRegistration;

}  // namespace

// Guards the window table, the class list and the fields of each Window. It is never deleted, so
// it stays usable during static destruction. Functions ending in Locked expect it to be held. A
// queue has its own lock, and the code here releases one before taking the other.
std::mutex& Lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

DWORD CurrentTid() {
  // The kernel's thread id, fetched once per thread and then reused, which spares a system call on
  // each ownership check.
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

DWORD CurrentPid() { return static_cast<DWORD>(getpid()); }

// Milliseconds of the monotonic clock: 5 s and 250000000 ns give 5250. The sum is made in 64 bits
// and then cut to 32, so it wraps after about 49.7 days. Compare two ticks by unsigned
// subtraction.
DWORD TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The caller holds Lock(). Null means the handle is not in this process's table; a window of
// another process gives null as well.
std::shared_ptr<Window> FindLocked(HWND hwnd) {
  auto it = S().windows.find(reinterpret_cast<ULONG_PTR>(hwnd));
  return it == S().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> RequireLocked(HWND hwnd) {
  std::shared_ptr<Window> w = FindLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The returned pointer keeps the object alive but not the window: once the lock is released
// another call may destroy it. Code that changes fields takes Lock() again.
std::shared_ptr<Window> Find(HWND hwnd) {
  std::lock_guard<std::mutex> guard(Lock());
  return FindLocked(hwnd);
}

std::shared_ptr<Window> Require(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Climbs the parent links and ignores owners. A window is not its own descendant. A null ancestor
// would match any top-level window, so callers must rule it out. The depth limit ends the walk
// should the links form a loop.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    std::shared_ptr<Window> w = FindLocked(hwnd);
    if (!w) return false;
    if (w->parent == ancestor) return true;
    hwnd = w->parent;
  }
  return false;
}

std::string ClassNameOf(const Window& w) { return w.cls ? w.cls->name : std::string(); }

// Thread id 0 selects the windows of all threads. The result is a snapshot in no particular order,
// and a handle in it may be dead by the time it is used.
std::vector<HWND> WindowsOfThread(DWORD tid) {
  std::lock_guard<std::mutex> guard(Lock());
  std::vector<HWND> out;
  for (auto& [h, w] : S().windows)
    if (tid == 0 || w->tid == tid) out.push_back(w->handle);
  return out;
}

void DropWindowsOfThread(DWORD tid) {
  // Handles are collected first because DropSilently takes Lock() and erases from the table being
  // listed.
  for (HWND h : WindowsOfThread(tid))
    if (auto w = Find(h)) DropSilently(w, true);
}

// Calls the procedure directly, without SendMessageA. The pointer is copied under the lock and
// called outside it, so the procedure may use the window functions freely. An unknown handle or a
// null procedure gives 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hwnd);
    if (w) proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

}  // namespace plat::user

using namespace plat::user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  std::string name;
  ATOM atom = 0;
  // Extra byte counts from 0 to 4096 are accepted. Checking here matters because CreateWindowExA
  // later allocates wndExtra bytes without a further test.
  if (wc == nullptr || !ClassArgName(wc->lpszClassName, &name, &atom) || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > 4096 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A class given by atom is turned into its name, so the duplicate checks below compare names
  // only.
  if (atom != 0) {
    name = AtomName(atom);
    if (name.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  if (name.size() > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(Lock());
    EnsureSystemClassesLocked();
    // A first check, made before the atom is added so that an ordinary duplicate leaves the atom
    // table alone. System classes do not count as duplicates, so a program may register its own
    // "EDIT".
    for (auto& c : S().classes)
      if (!c->system && c->instance == wc->hInstance && SameName(c->name, name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
      }
  }
  atom = AddAtom(name);
  if (atom == 0) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = atom;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->clsExtra = wc->cbClsExtra;
  cls->wndExtra = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
  std::lock_guard<std::mutex> guard(Lock());
  // Checked again because the lock was released around AddAtom, and another thread may have
  // registered the same name for the same module meanwhile.
  for (auto& c : S().classes)
    if (!c->system && c->instance == wc->hInstance && SameName(c->name, name)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  S().classes.push_back(cls);
  return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  std::string name;
  ATOM atom = 0;
  if (!ClassArgName(lpClassName, &name, &atom)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(Lock());
  auto& classes = S().classes;
  // Only an exact module match counts here. The wider search of LookupClassLocked could remove
  // another module's class.
  auto it = std::find_if(classes.begin(), classes.end(), [&](auto& c) {
    return !c->system && c->instance == hInstance && ClassMatches(*c, name, atom);
  });
  if (it == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count covers windows still being created as well, since CreateWindowExA raises it as soon
  // as it has found the class.
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  classes.erase(it);
  return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA wc) {
  std::string name;
  ATOM atom = 0;
  if (wc == nullptr || !ClassArgName(lpClassName, &name, &atom)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(Lock());
  // Uses the same search as CreateWindowExA, so the caller sees the class that a window created
  // with these arguments would get.
  std::shared_ptr<WindowClass> c = LookupClassLocked(name, atom, hInstance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // Points into the class record, so the string lasts only as long as the class stays registered.
  wc->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
  // The caller's own argument is handed back, so an atom comes back as an atom.
  wc->lpszClassName = lpClassName;
  return TRUE;
}

namespace {
// Copies at most size - 1 characters, always ends them with a zero, and returns the count without
// it. "Progress" into 5 bytes stores "Prog" and returns 4; a size of 1 stores only the zero.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
}  // namespace

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  std::string name;
  if (hWnd == kDesktop) {
    name = "#32769";
  } else if (auto w = Find(hWnd)) {
    name = ClassNameOf(*w);
  } else if (auto rec = ReadWindowRecord(hWnd)) {
    name = rec->className;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyOut(name, lpClassName, nMaxCount);
}

// Works in stages: settle class and parent, fill in the Window, publish a record to obtain the
// handle, enter it in the table, then send WM_NCCREATE and WM_CREATE. Each failure must undo the
// stages before it.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  std::string className;
  ATOM atom = 0;
  if (!ClassArgName(lpClassName, &className, &atom)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool messageOnly = hWndParent == HWND_MESSAGE;
  // HWND_MESSAGE is a marker and not a window, so it is replaced before the parent lookup, which
  // would fail on it.
  if (messageOnly) hWndParent = nullptr;
  if ((dwStyle & WS_CHILD) && hWndParent == nullptr && !messageOnly) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // A message-only window has no parent, so without the child bit it takes the owner branch below,
  // with a null owner.
  if (messageOnly) dwStyle &= ~static_cast<DWORD>(WS_CHILD);
  std::shared_ptr<Queue> queue = CurrentQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> guard(Lock());
    w->cls = LookupClassLocked(className, atom, hInstance);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (hWndParent) {
      std::shared_ptr<Window> p = FindLocked(hWndParent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (!(dwStyle & WS_CHILD)) {
        // The owner of a top-level window is the top-level window of the given one.
        while (p->parent) {
          std::shared_ptr<Window> up = FindLocked(p->parent);
          if (!up) break;
          p = up;
        }
        hWndParent = p->handle;
      }
    }
    // Raised under the same lock as the lookup, so UnregisterClassA cannot remove the class while
    // the window is being built. Later failures must give the count back, directly or through
    // RemoveLocked.
    ++w->cls->windows;
  }
  // A default X settles both coordinates: whatever was passed as Y is dropped. Width and height
  // are paired in the same way below.
  if (X == CW_USEDEFAULT) X = Y = 0;
  if (nWidth == CW_USEDEFAULT) {
    nWidth = 640;
    nHeight = 480;
  }
  // Copied from the class, so replacing the procedure through SetWindowLongA affects this window
  // only.
  w->proc = w->cls->proc;
  w->style = dwStyle;
  w->exStyle = dwExStyle;
  if (dwStyle & WS_CHILD) {
    w->parent = hWndParent;
    // For a child window the menu argument carries the control's id.
    w->id = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(hMenu));
  } else {
    w->owner = hWndParent;
  }
  w->messageOnly = messageOnly;
  w->instance = hInstance;
  w->tid = CurrentTid();
  w->queue = queue;
  w->extra.assign(static_cast<size_t>(w->cls->wndExtra), 0);
  // Relative to the parent for a child. Negative sizes become 0: X 10, Y 20, width 100, height -5
  // give {10, 20, 110, 20}.
  w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
  if (w->cls->name == "#32770") w->dialog = std::make_unique<DialogState>();

  WindowRecord rec;
  rec.pid = CurrentPid();
  rec.start = ProcessStart(rec.pid);
  rec.tid = w->tid;
  rec.parent = w->parent;
  rec.messageOnly = messageOnly;
  rec.atom = w->cls->atom;
  rec.className = w->cls->name;
  if (lpWindowName && !IS_INTRESOURCE(lpWindowName)) rec.title = lpWindowName;
  // The handle comes from publishing the record, so this must precede the table entry and the
  // first message.
  HWND hwnd = PublishWindow(rec);
  if (hwnd == nullptr) {
    std::lock_guard<std::mutex> guard(Lock());
    // The window never reached the table, so RemoveLocked cannot be used and only the class count
    // is restored.
    --w->cls->windows;
    return nullptr;
  }
  w->handle = hwnd;
  {
    std::lock_guard<std::mutex> guard(Lock());
    w->activated = ++S().activations;
    // Must happen before WM_NCCREATE, because CallProc finds the procedure through this table.
    S().windows.emplace(reinterpret_cast<ULONG_PTR>(hwnd), w);
    if (w->parent) {
      if (auto p = FindLocked(w->parent)) p->children.push_back(hwnd);
    }
  }

  // The structure lists height before width and y before x. It lives on this stack frame, so a
  // procedure may use it only while handling the two creation messages.
  CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                   static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // A zero answer cancels the creation. The window then gets WM_NCDESTROY but no WM_DESTROY, as
  // WM_CREATE was never sent.
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    DropSilently(w, true);
    return nullptr;
  }
  // From here on a refusal takes the full destruction path, with WM_DESTROY and the children's
  // turn included.
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler may have destroyed the window during WM_CREATE, and a dead handle must not be
  // returned as success.
  return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::shared_ptr<Window> w = Require(hWnd);
  if (!w) return FALSE;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // Only the thread that created a window may destroy it.
    if (w->tid != CurrentTid()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A procedure that calls DestroyWindow again from its own WM_DESTROY ends up here and gets
    // TRUE, which stops endless recursion.
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // Collected before any is destroyed, since each DestroyWindow takes Lock() and changes the
    // table. The recursion also covers windows owned by the owned ones.
    for (auto& [h, o] : S().windows)
      if (o->owner == hWnd) owned.push_back(o->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  bool wasVisible;
  {
    std::lock_guard<std::mutex> guard(Lock());
    wasVisible = (w->style & WS_VISIBLE) != 0;
    // The bit is cleared before the destroy messages go out, so a handler that asks finds the
    // window hidden already. No WM_SHOWWINDOW is sent.
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  }
  if (wasVisible) NoteVisibility(hWnd, false);
  DestroyTree(w);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  if (hWnd == nullptr) return FALSE;
  if (hWnd == kDesktop || Find(hWnd)) return TRUE;
  return ReadWindowRecord(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  if (hWnd == kDesktop) return TRUE;
  std::lock_guard<std::mutex> guard(Lock());
  // A window counts as visible only if it and each parent above it have WS_VISIBLE, so a shown
  // button in a hidden dialog gives FALSE. Owners play no part.
  for (int depth = 0; hWnd && depth < 1000; ++depth) {
    std::shared_ptr<Window> w = FindLocked(hWnd);
    if (!w || !(w->style & WS_VISIBLE)) return FALSE;
    hWnd = w->parent;
  }
  return TRUE;
}

namespace {
// A style bit of a window of this process; false for any other handle.
bool HasStyle(HWND hWnd, DWORD bit) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = FindLocked(hWnd);
  return w && (w->style & bit);
}
}  // namespace

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  if (hWnd == kDesktop) return TRUE;
  // For a window outside this process no style is at hand, so it counts as enabled whenever it
  // exists.
  if (!Find(hWnd)) return IsWindow(hWnd);
  return HasStyle(hWnd, WS_DISABLED) ? FALSE : TRUE;
}

BOOL WINAPI IsIconic(HWND hWnd) { return HasStyle(hWnd, WS_MINIMIZE) ? TRUE : FALSE; }

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard<std::mutex> guard(Lock());
  // The null test is needed because IsDescendantLocked would take a null ancestor as the parent of
  // each top-level window.
  return hWndParent && IsDescendantLocked(hWndParent, hWnd) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  std::shared_ptr<Window> w = Require(hWnd);
  if (!w) return FALSE;
  bool wasDisabled;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> guard(Lock());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
    q = w->queue;
  }
  // Nothing changed, so no message goes out. Enabling an enabled window compares false with false
  // and returns FALSE. The negation also reduces any nonzero bEnable to one value.
  if (wasDisabled == !bEnable) return wasDisabled;
  if (!bEnable && q) {
    std::lock_guard<std::mutex> guard(q->lock);
    // A disabled window must not keep the keyboard focus. It is taken away without WM_KILLFOCUS.
    if (q->focus == hWnd) q->focus = nullptr;
  }
  Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWL_WNDPROC: return static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->proc));
    case GWL_HINSTANCE: return static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->instance));
    case GWL_HWNDPARENT:
      // One index serves both links: the parent if there is one, otherwise the owner.
      return static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner));
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: break;
  }
  // Indexes of zero and up are byte offsets into the extra bytes, and all 4 bytes must fit. With 8
  // extra bytes offset 4 is the last valid one; 5 fails because 5 + 4 is 9.
  if (nIndex < 0 || static_cast<size_t>(nIndex) + 4 > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG value;
  // Copied bytewise because the offset need not be aligned for a LONG.
  memcpy(&value, w->extra.data() + nIndex, 4);
  return value;
}

// Swaps one value and returns the old one, sending no message. A return of 0 may be an old value
// of 0 as well as a failure.
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hWnd);
  if (!w) return 0;
  LONG old;
  switch (nIndex) {
    case GWL_WNDPROC:
      old = static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->proc));
      // Takes effect with the next message, since CallProc reads the procedure anew each time. The
      // old value returned lets the new procedure pass messages on through CallWindowProcA.
      w->proc = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(dwNewLong));
      return old;
    case GWL_HINSTANCE:
      old = static_cast<LONG>(reinterpret_cast<LONG_PTR>(w->instance));
      w->instance = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(dwNewLong));
      return old;
    case GWL_HWNDPARENT: {
      HWND& slot = w->parent ? w->parent : w->owner;
      old = static_cast<LONG>(reinterpret_cast<LONG_PTR>(slot));
      // Only an owner can be replaced this way. For a window with a parent the call just reports
      // it, which keeps the parent's child list in step.
      if (!w->parent) slot = reinterpret_cast<HWND>(static_cast<LONG_PTR>(dwNewLong));
      return old;
    }
    case GWL_ID:
      old = w->id;
      w->id = dwNewLong;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(dwNewLong);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(dwNewLong);
      return old;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = dwNewLong;
      return old;
    default: break;
  }
  if (nIndex < 0 || static_cast<size_t>(nIndex) + 4 > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  memcpy(&old, w->extra.data() + nIndex, 4);
  memcpy(w->extra.data() + nIndex, &dwNewLong, 4);
  return old;
}

namespace {
// Null and integer resource values count as an empty title.
void StoreTitle(HWND hwnd, LPCSTR text) {
  std::string title = text && !IS_INTRESOURCE(text) ? text : "";
  bool topLevel;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hwnd);
    if (!w) return;
    // Setting the same text again stops here, so neither the record nor the listeners are
    // bothered.
    if (w->title == title) return;
    w->title = title;
    topLevel = IsTopLevel(*w);
  }
  // Only top-level windows pass a new title on to their published record.
  if (topLevel) UpdateWindowTitle(hwnd, title);
  NoteTextChanged(hwnd);
}

std::string TitleOf(HWND hwnd) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = FindLocked(hwnd);
  return w ? w->title : std::string();
}
}  // namespace

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    // Must answer TRUE, or CreateWindowExA gives up. The title is stored here, so a procedure that
    // handles this message without passing it on leaves the window's own title empty.
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) StoreTitle(hWnd, cs->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      StoreTitle(hWnd, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return CopyOut(TitleOf(hWnd), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TitleOf(hWnd).size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before the comparison: 0xF063 becomes
      // 0xF060, which is SC_CLOSE. Going through WM_CLOSE lets the program's procedure decide.
      if ((wParam & 0xFFF0) == SC_CLOSE) Send(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE: return TRUE;
    // Zero also lets WM_CREATE succeed, since creation stops only on -1.
    default: return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

namespace {
// A null name is a wildcard. Titles are compared with the same case folding as class names.
bool NameMatches(const std::string& have, LPCSTR want) { return want == nullptr || SameName(have, want); }
}  // namespace

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  ATOM atom = 0;
  if (lpClassName && IS_INTRESOURCE(lpClassName)) atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(lpClassName));
  HWND best = nullptr;
  uint64_t bestSerial = 0;
  // Searches the published records and not the local table, so windows of other processes are
  // found too.
  for (auto& [hwnd, rec] : ListWindowRecords()) {
    if (rec.parent != nullptr || rec.messageOnly) continue;
    // With an atom only atoms are compared; otherwise the class name is, and a null one accepts
    // any class.
    if (atom != 0 ? rec.atom != atom : !NameMatches(rec.className, lpClassName)) continue;
    if (!NameMatches(rec.title, lpWindowName)) continue;
    // Among several matches the one with the highest serial wins, so the result does not depend on
    // the order of the list.
    if (best == nullptr || rec.serial > bestSerial) {
      best = hwnd;
      bestSerial = rec.serial;
    }
  }
  return best;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  DWORD tid = 0, pid = 0;
  if (auto w = Find(hWnd)) {
    tid = w->tid;
    pid = CurrentPid();
  } else if (auto rec = ReadWindowRecord(hWnd)) {
    tid = rec->tid;
    pid = rec->pid;
  } else if (hWnd != kDesktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwProcessId) *lpdwProcessId = pid;
  return tid;
}

HWND WINAPI GetParent(HWND hWnd) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hWnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // An owner is reported only for popups. An owned window without WS_POPUP gives null here, while
  // GWL_HWNDPARENT still returns its owner.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hWnd);
  if (!w) return nullptr;
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->parent ? nullptr : w->owner;
  // GW_CHILD and GW_OWNER were answered above, so what remains up to GW_HWNDPREV are the four
  // sibling requests.
  if (uCmd > GW_HWNDPREV) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Window> p = w->parent ? FindLocked(w->parent) : nullptr;
  // Top-level windows have no sibling list here: each is its own first and last, with nothing next
  // or previous.
  if (!p) return uCmd == GW_HWNDFIRST || uCmd == GW_HWNDLAST ? hWnd : nullptr;
  // Children stand in the order they were created, as CreateWindowExA appends them.
  const auto& sib = p->children;
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it == sib.end() || it + 1 == sib.end() ? nullptr : *(it + 1);
    default: return it == sib.begin() || it == sib.end() ? nullptr : *(it - 1);
  }
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (lpEnumFunc == nullptr) return FALSE;
  std::vector<HWND> all;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<HWND> stack;
    std::shared_ptr<Window> root = RequireLocked(hWndParent);
    if (!root) return FALSE;
    // Pushed in reverse so that the first child is popped first. With children A and B, and A1
    // inside A, the order is A, A1, B.
    stack.assign(root->children.rbegin(), root->children.rend());
    while (!stack.empty()) {
      HWND h = stack.back();
      stack.pop_back();
      all.push_back(h);
      if (auto k = FindLocked(h)) stack.insert(stack.end(), k->children.rbegin(), k->children.rend());
    }
  }
  // The callback runs without the lock and may destroy windows, so each handle is checked again
  // just before its turn.
  for (HWND h : all)
    if (Find(h) && !lpEnumFunc(h, lParam)) break;
  return TRUE;
}

HWND WINAPI GetDesktopWindow(void) { return kDesktop; }

HWND WINAPI GetLastActivePopup(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(Lock());
  HWND best = hWnd;
  uint64_t when = 0;
  // Picks the visible, enabled window directly owned by hWnd with the latest activation stamp: of
  // popups stamped 4 and 7 it takes 7. With none, hWnd itself is returned.
  for (auto& [h, w] : S().windows)
    if (w->owner == hWnd && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && w->activated > when) {
      best = w->handle;
      when = w->activated;
    }
  return best;
}

HWND WINAPI GetFocus(void) {
  std::shared_ptr<Queue> q = CurrentQueue();
  HWND focus;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    focus = q->focus;
  }
  // The queue may still name a window that is gone, so the handle is checked before it is
  // returned.
  return focus && Find(focus) ? focus : nullptr;
}

HWND WINAPI SetFocus(HWND hWnd) {
  std::shared_ptr<Queue> q = CurrentQueue();
  if (hWnd) {
    std::shared_ptr<Window> w = Require(hWnd);
    if (!w) return nullptr;
    // The focus belongs to the calling thread's queue, so a window of another thread is refused. A
    // null handle skips these checks and just clears the focus.
    if (w->tid != CurrentTid()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  HWND old;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    old = q->focus;
    // Set before the messages go out, so a handler that calls GetFocus already sees the new
    // window.
    q->focus = hWnd;
  }
  if (old == hWnd) return old;
  if (old && Find(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  // Checked once more, because a focus handler may have destroyed the previous window.
  return old && Find(old) ? old : nullptr;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  std::shared_ptr<Window> w = Find(hWnd);
  if (!w) {
    // A window of another process is left as it is, and FALSE is returned without an error.
    if (!IsWindow(hWnd)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool was, now;
  {
    std::lock_guard<std::mutex> guard(Lock());
    was = (w->style & WS_VISIBLE) != 0;
    switch (nCmdShow) {
      case SW_HIDE: w->style &= ~static_cast<DWORD>(WS_VISIBLE); break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        // A minimized window keeps WS_VISIBLE, and the minimized and maximized bits exclude each
        // other.
        w->style = (w->style & ~static_cast<DWORD>(WS_MAXIMIZE)) | WS_MINIMIZE | WS_VISIBLE;
        break;
      case SW_SHOWMAXIMIZED:
        w->style = (w->style & ~static_cast<DWORD>(WS_MINIMIZE)) | WS_MAXIMIZE | WS_VISIBLE;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        w->style = (w->style & ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE)) | WS_VISIBLE;
        break;
      default: w->style |= WS_VISIBLE; break;
    }
    now = (w->style & WS_VISIBLE) != 0;
    // The two no-activate commands show the window without making it the most recently used one.
    if (now && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE) w->activated = ++S().activations;
  }
  // Only a real change is announced. Minimizing a visible window, for example, sends no
  // WM_SHOWWINDOW.
  if (was != now) {
    Send(hWnd, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
    NoteVisibility(hWnd, now);
  }
  return was ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  if (IsWindow(hWnd)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) { return BringWindowToTop(hWnd); }

BOOL WINAPI BringWindowToTop(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(Lock());
  // Bringing to top means taking the newest activation stamp. A window of another process passes
  // the check above but gets no stamp.
  if (auto w = FindLocked(hWnd)) w->activated = ++S().activations;
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (lpRect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hWnd == kDesktop) {
    *lpRect = RECT{0, 0, kDesktopWidth, kDesktopHeight};
    return TRUE;
  }
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hWnd);
  if (!w) return FALSE;
  RECT r = w->rect;
  // Each parent's left and top are added to both edges, which moves the rectangle and keeps its
  // size. A child at {10, 10, 60, 30} in a parent at 100, 50 gives {110, 60, 160, 80}.
  for (int depth = 0; w->parent && depth < 1000; ++depth) {
    w = FindLocked(w->parent);
    if (!w) break;
    r.left += w->rect.left;
    r.right += w->rect.left;
    r.top += w->rect.top;
    r.bottom += w->rect.top;
  }
  *lpRect = r;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  RECT r;
  // There is no frame in this model, so the client area is the whole window moved to the origin.
  if (!GetWindowRect(hWnd, &r)) return FALSE;
  *lpRect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
  std::shared_ptr<Window> w = Require(hWnd);
  if (!w) return FALSE;
  {
    std::lock_guard<std::mutex> guard(Lock());
    RECT& r = w->rect;
    // The old size is taken before the corner moves. With SWP_NOSIZE, {10, 10, 60, 30} moved to
    // 100, 50 becomes {100, 50, 150, 70}.
    LONG width = r.right - r.left, height = r.bottom - r.top;
    if (!(uFlags & SWP_NOSIZE)) {
      width = std::max(cx, 0);
      height = std::max(cy, 0);
    }
    if (!(uFlags & SWP_NOMOVE)) {
      r.left = X;
      r.top = Y;
    }
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  // Called after the lock is released, because ShowWindow takes it. SW_SHOWNA leaves the
  // activation stamp alone. If both flags are given, hiding comes last and wins.
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!Find(hWnd)) {
    // A window that exists outside this process cannot have its text set from here, which is
    // reported differently from a dead handle.
    SetLastError(IsWindow(hWnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (lpString == nullptr || nMaxCount <= 0) return 0;
  // Asks the window's own procedure, so a control that keeps its text elsewhere can answer. For
  // other processes the published title is used below.
  if (Find(hWnd)) return static_cast<int>(Send(hWnd, WM_GETTEXT, nMaxCount, reinterpret_cast<LPARAM>(lpString)));
  // Emptied first, so the caller holds a valid empty string even when the handle turns out to be
  // unknown.
  lpString[0] = 0;
  if (auto rec = ReadWindowRecord(hWnd)) return CopyOut(rec->title, lpString, nMaxCount);
  if (hWnd != kDesktop) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

// The length leaves out the closing zero, so a buffer for GetWindowTextA needs one byte more.
int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (Find(hWnd)) return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
  if (auto rec = ReadWindowRecord(hWnd)) return static_cast<int>(rec->title.size());
  if (hWnd != kDesktop) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}
