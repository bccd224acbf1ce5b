/*
 * Keeps the engine's process-wide state and the named semaphores by which processes reserve
 * session numbers and printing devices. FeState makes the state on first use; FeStateAttach adds
 * the locks that the claim and release functions need, and these do nothing useful before it or
 * after FeStateDetach. A claim lasts as long as its semaphore handle stays open, so releasing
 * means closing the handle. FeStateFree comes after FeStateDetach, as it deletes the state itself.
 */
#include "engine_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "traceformat.h"

namespace {
FE_STATE* g_pState = nullptr;
}  // namespace

FE_STATE& FeState() {
  if (g_pState == nullptr) g_pState = new FE_STATE;
  return *g_pState;
}

void FeStateAttach(HMODULE self) {
  FE_STATE& s = FeState();
  s.hOwnModule = self;
  if (!s.bProcessLocks) {
    InitializeCriticalSection(&s.csSessionNumber);
    InitializeCriticalSection(&s.csInstanceName);
    s.bProcessLocks = true;
  }
}

void FeStateDetach() {
  FE_STATE& s = FeState();
  // Both releases enter the locks and return early once bProcessLocks is false, so they must come
  // before the deletion below.
  FeReleaseSessionNumber();
  FeReleaseInstanceName();
  if (s.bProcessLocks) {
    DeleteCriticalSection(&s.csSessionNumber);
    DeleteCriticalSection(&s.csInstanceName);
    s.bProcessLocks = false;
  }
}

void FeStateFree() {
  FE_STATE& s = FeState();
  if (s.hLangDll) FreeLibrary(s.hLangDll);
  delete[] s.pConfig;
  delete g_pState;
  // Without this reset a later FeState would return the deleted object instead of making a new
  // one.
  g_pState = nullptr;
}

HMODULE FeMessageModule() {
  FE_STATE& s = FeState();
  // Without a language library, the engine's own module is searched.
  return s.hLangDll ? s.hLangDll : s.hOwnModule;
}

int FeFormatMessage(HMODULE module, UINT id, char* out, int size, ...) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = 0;
  char format[512];
  if (LoadStringA(module, id, format, sizeof format) <= 0) return 0;
  va_list args;
  va_start(args, size);
  int n = TraceFormatV(out, static_cast<size_t>(size), format, args);
  va_end(args);
  return n;
}

namespace {

// A semaphore that only exists: created with count 0 of 1. Null when it could not be made;
// *existed when another holder made it first (its handle is then closed at once).
HANDLE CreateClaim(const char* name, bool* existed) {
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, name);
  *existed = h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  // The handle must go at once: kept open, it would hold the name after its real owner had left.
  if (*existed) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

}  // namespace

int FeClaimSessionNumber() {
  FE_STATE& s = FeState();
  if (!s.bProcessLocks) return 0;
  EnterCriticalSection(&s.csSessionNumber);
  // Gives up this process's own number first, or the scan would find it taken. A process holding 1
  // that claims again can get 1 back.
  if (s.hSessionNumber != nullptr) CloseHandle(s.hSessionNumber);
  s.hSessionNumber = nullptr;
  s.nSessionNumber = 0;
  for (int n = 1; n <= kSessionNumberMax; ++n) {
    char name[32];
    snprintf(name, sizeof name, "5250SessionNum%d", n);
    bool existed = false;
    HANDLE h = CreateClaim(name, &existed);
    if (existed) continue;
    if (h != nullptr) {
      s.hSessionNumber = h;
      s.nSessionNumber = n;
    }
    // Reached after success or a failed creation; only a taken name moves on. With 1 and 2 taken,
    // n = 3 is claimed; if creating 3 fails, the result is 0.
    break;
  }
  int number = s.nSessionNumber;
  LeaveCriticalSection(&s.csSessionNumber);
  return number;
}

int FeClaimInstanceName(const char* system, const char* device) {
  FE_STATE& s = FeState();
  if (!s.bProcessLocks || system == nullptr || device == nullptr) return 1;
  EnterCriticalSection(&s.csInstanceName);
  if (s.hInstanceName != nullptr) CloseHandle(s.hInstanceName);
  s.hInstanceName = nullptr;
  char name[MAX_PATH];
  int length = snprintf(name, sizeof name, "%s%s", system, device);
  bool existed = false;
  // A name that is empty or does not fit is refused instead of being claimed in shortened form.
  HANDLE h = length > 0 && static_cast<size_t>(length) < sizeof name ? CreateClaim(name, &existed) : nullptr;
  s.hInstanceName = h;
  LeaveCriticalSection(&s.csInstanceName);
  return h != nullptr ? 0 : 1;
}

void FeReleaseSessionNumber() {
  FE_STATE& s = FeState();
  if (!s.bProcessLocks) return;
  EnterCriticalSection(&s.csSessionNumber);
  if (s.hSessionNumber != nullptr) {
    CloseHandle(s.hSessionNumber);
    s.hSessionNumber = nullptr;
  }
  s.nSessionNumber = 0;
  LeaveCriticalSection(&s.csSessionNumber);
}

void FeReleaseInstanceName() {
  FE_STATE& s = FeState();
  if (!s.bProcessLocks) return;
  EnterCriticalSection(&s.csInstanceName);
  if (s.hInstanceName != nullptr) {
    CloseHandle(s.hInstanceName);
    s.hInstanceName = nullptr;
  }
  LeaveCriticalSection(&s.csInstanceName);
}

int IsSessionOpen() { return FeState().bSessionOpen; }
void SetReconnectArmed(int value) { FeState().bReconnectArmed.store(value); }
int IsReconnectArmed() { return FeState().bReconnectArmed.load(); }

int FEAPI::IsInstanceName(const char* name) {
  if (name == nullptr) return 0;
  // The part after the first dot is compared, case-sensitively: "HOST.PRT1" matches "PRT1", and
  // "A.B.C" matches "B.C".
  const char* dot = strchr(FeState().szInstName, '.');
  if (dot == nullptr || dot[1] == 0) return 0;
  return strcmp(dot + 1, name) == 0 ? 1 : 0;
}
