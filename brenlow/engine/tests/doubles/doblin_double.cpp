// Test double of the router-sockets library: exports its eleven entry points (stdcall),
// records which were called; Cleanup answers with a settable result.
#include <mutex>
#include <string>

#include "plat/win32.h"

namespace {
std::mutex g_lock;
std::string g_calls;
int g_cleanupResult = 0;
int Record(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls += name;
  g_calls += ';';
  return 0;
}
}  // namespace

EXTERN_C DLLEXPORT const char* CDECL Double_Calls() {
  static std::string copy;
  std::lock_guard<std::mutex> guard(g_lock);
  copy = g_calls;
  return copy.c_str();
}
EXTERN_C DLLEXPORT void CDECL Double_SetCleanupResult(int result) { g_cleanupResult = result; }

EXTERN_C DLLEXPORT int WINAPI Startup() { return Record("Startup"); }
EXTERN_C DLLEXPORT int WINAPI GetDefaultSystemEx(char*, LONG*) { return Record("GetDefaultSystemEx"); }
EXTERN_C DLLEXPORT int WINAPI ConnectSystemEx(const char*, DWORD*, LONG*) { return Record("ConnectSystemEx"); }
EXTERN_C DLLEXPORT int WINAPI SignonToServer(const char*, HANDLE, BYTE, DWORD*, LONG*) {
  return Record("SignonToServer");
}
EXTERN_C DLLEXPORT int WINAPI Send(DWORD, const BYTE*, DWORD) { return Record("Send"); }
EXTERN_C DLLEXPORT int WINAPI Receive(DWORD, BYTE*, DWORD, DWORD*) { return Record("Receive"); }
EXTERN_C DLLEXPORT int WINAPI GetStatus(DWORD, BYTE*) { return Record("GetStatus"); }
EXTERN_C DLLEXPORT int WINAPI Disconnect(DWORD) { return Record("Disconnect"); }
EXTERN_C DLLEXPORT int WINAPI Cleanup() {
  Record("Cleanup");
  return g_cleanupResult;
}
EXTERN_C DLLEXPORT int WINAPI GetXlateTable() { return Record("GetXlateTable"); }
EXTERN_C DLLEXPORT int WINAPI Xlate(int, const BYTE*, BYTE*, DWORD) { return Record("Xlate"); }

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
