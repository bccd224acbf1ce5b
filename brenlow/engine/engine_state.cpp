#include "engine_state.h"

#include <cstdarg>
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
  g_pState = nullptr;
}

HMODULE FeMessageModule() {
  FE_STATE& s = FeState();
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
  const char* dot = strchr(FeState().szInstName, '.');
  if (dot == nullptr || dot[1] == 0) return 0;
  return strcmp(dot + 1, name) == 0 ? 1 : 0;
}
