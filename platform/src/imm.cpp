// Input contexts of the process: each a record of open status, modes and composition, found
// by a handle value that is never reused while the process runs.
#include "plat/imm.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "plat/handles.h"
#include "plat/machine.h"
#include "plat/strings.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "plat/winerror.h"

namespace {

struct CONTEXT_RECORD {
  BOOL bOpen = FALSE;
  DWORD dwConversion = IME_CMODE_ALPHANUMERIC;
  DWORD dwSentence = 0;
  std::string composition;
  std::string result;
};

// One lock guards the whole state, the records included, so a record pointer is good only while
// the lock is held.
struct IME_STATE {
  std::mutex lock;
  // Starts at 1 because 0 stands for no context, both in the window map and as a null handle.
  uintptr_t next = 1;
  std::map<uintptr_t, CONTEXT_RECORD> contexts;
  std::map<HWND, uintptr_t> windows;  // 0: associated with none
  // The conversion modes set on a context while the window was associated with it, in call order.
  std::map<HWND, std::vector<DWORD>> conversions;
};

// Made at first use and not destroyed, so it is there for callers whatever the order of static
// construction and destruction.
IME_STATE& State() {
  static IME_STATE* state = new IME_STATE;
  return *state;
}

uintptr_t Key(HIMC h) { return reinterpret_cast<uintptr_t>(h); }
HIMC Handle(uintptr_t key) { return reinterpret_cast<HIMC>(key); }

// The record of a context, or null (with the last error) when it is not one. Lock held.
CONTEXT_RECORD* Find(IME_STATE& s, HIMC h) {
  auto it = s.contexts.find(Key(h));
  if (it == s.contexts.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

uintptr_t NewContext(IME_STATE& s) {
  uintptr_t key = s.next++;
  s.contexts[key] = CONTEXT_RECORD{};
  return key;
}

// The window's context, its default one made at the first call. Lock held.
CONTEXT_RECORD* WindowContext(IME_STATE& s, HWND w, uintptr_t* key) {
  auto it = s.windows.find(w);
  // A window seen before keeps its entry even when that is 0, so one whose context was taken away
  // does not get a new default one.
  if (it == s.windows.end()) it = s.windows.emplace(w, NewContext(s)).first;
  *key = it->second;
  return it->second != 0 ? &s.contexts[it->second] : nullptr;
}

// The counter for new keys is left alone, so a handle from before the reset cannot match a context
// made after it.
void Forget() {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.contexts.clear();
  s.windows.clear();
  s.conversions.clear();
}

// The constructor registers Forget during static initialisation, so a machine reset drops the
// contexts too.
struct RESET_HOOK {
  RESET_HOOK() { plat::AddMachineResetHook(Forget); }
} gResetHook;

}  // namespace

HIMC WINAPI ImmGetContext(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t key;
  return WindowContext(s, hWnd, &key) != nullptr ? Handle(key) : nullptr;
}

// ImmGetContext keeps no use count, so there is nothing to undo here beyond checking the
// arguments.
BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC) { return hWnd != nullptr && hIMC != nullptr; }

HIMC WINAPI ImmCreateContext(void) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return Handle(NewContext(s));
}

BOOL WINAPI ImmDestroyContext(HIMC hIMC) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Find(s, hIMC) == nullptr) return FALSE;
  // Windows that used the context now have none. If they kept the old key, WindowContext would
  // create an empty record under it again.
  for (auto& [window, key] : s.windows)
    if (key == Key(hIMC)) key = 0;
  s.contexts.erase(Key(hIMC));
  return TRUE;
}

HIMC WINAPI ImmAssociateContext(HWND hWnd, HIMC hIMC) {
  if (hWnd == nullptr) return nullptr;
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // A null hIMC is allowed and leaves the window without a context; other values must name a live
  // one.
  if (hIMC != nullptr && Find(s, hIMC) == nullptr) return nullptr;
  uintptr_t before;
  // Called for its key: a window not seen yet first gets its default context, so the caller
  // receives a handle it can associate again later.
  WindowContext(s, hWnd, &before);
  s.windows[hWnd] = Key(hIMC);
  return Handle(before);
}

BOOL WINAPI ImmGetOpenStatus(HIMC hIMC) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  CONTEXT_RECORD* c = Find(s, hIMC);
  return c != nullptr && c->bOpen;
}

BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  CONTEXT_RECORD* c = Find(s, hIMC);
  if (c == nullptr) return FALSE;
  c->bOpen = fOpen ? TRUE : FALSE;
  // Closing discards the unfinished composition but leaves the last result readable.
  if (!c->bOpen) c->composition.clear();
  return TRUE;
}

BOOL WINAPI ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  CONTEXT_RECORD* c = Find(s, hIMC);
  if (c == nullptr) return FALSE;
  if (lpfdwConversion != nullptr) *lpfdwConversion = c->dwConversion;
  if (lpfdwSentence != nullptr) *lpfdwSentence = c->dwSentence;
  return TRUE;
}

BOOL WINAPI ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  CONTEXT_RECORD* c = Find(s, hIMC);
  if (c == nullptr) return FALSE;
  c->dwConversion = fdwConversion;
  c->dwSentence = fdwSentence;
  // Several windows may share one context, so the mode goes into the history of each window that
  // has it now.
  for (const auto& [window, key] : s.windows)
    if (key == Key(hIMC)) s.conversions[window].push_back(fdwConversion);
  return TRUE;
}

LONG WINAPI ImmGetCompositionStringA(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  CONTEXT_RECORD* c = Find(s, hIMC);
  if (c == nullptr) return IMM_ERROR_GENERAL;
  const std::string* part = dwIndex == GCS_COMPSTR ? &c->composition : dwIndex == GCS_RESULTSTR ? &c->result : nullptr;
  if (part == nullptr) return IMM_ERROR_NODATA;
  // A zero length asks for the size. Otherwise the text is copied without a terminating NUL and
  // cut to the buffer: 5 bytes into a buffer of 3 copies 3 and returns 3.
  if (dwBufLen == 0) return static_cast<LONG>(part->size());
  if (lpBuf == nullptr) return IMM_ERROR_GENERAL;
  DWORD n = part->size() < dwBufLen ? static_cast<DWORD>(part->size()) : dwBufLen;
  memcpy(lpBuf, part->data(), n);
  return static_cast<LONG>(n);
}

namespace plat {

void ImeOpen(HWND window, bool open) {
  // Both calls take the state lock themselves, so a caller must not hold it.
  HIMC h = ImmGetContext(window);
  if (h != nullptr) ImmSetOpenStatus(h, open ? TRUE : FALSE);
}

bool ImeCompose(HWND window, const std::string& composition) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t key;
  CONTEXT_RECORD* c = window != nullptr ? WindowContext(s, window, &key) : nullptr;
  if (c == nullptr || !c->bOpen) return false;
  c->composition = composition;
  return true;
}

bool ImeCommit(HWND window) {
  if (!IsWindow(window)) return false;
  std::string text;
  {
    IME_STATE& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    uintptr_t key;
    CONTEXT_RECORD* c = WindowContext(s, window, &key);
    if (c == nullptr || !c->bOpen || c->composition.empty()) return false;
    // The swap empties the composition under the lock, so a second commit finds nothing and
    // returns false.
    text.swap(c->composition);
    c->result = text;
  }
  // The lock has been released by now, so posting messages does not hold up other users of the
  // state.
  for (size_t i = 0; i < text.size(); ++i) {
    WPARAM ch = static_cast<BYTE>(text[i]);
    // A lead byte and the byte after it go out as one character: where 0x82 is a lead byte, 0x82
    // 0xA0 becomes 0x82A0. A lead byte at the very end is sent alone.
    if (IsDBCSLeadByte(static_cast<BYTE>(ch)) && i + 1 < text.size()) ch = (ch << 8) | static_cast<BYTE>(text[++i]);
    PostMessageA(window, WM_IME_CHAR, ch, 1);
  }
  return true;
}

std::vector<DWORD> ImeConversions(HWND window) {
  IME_STATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.conversions.find(window);
  return it != s.conversions.end() ? it->second : std::vector<DWORD>{};
}

}  // namespace plat
