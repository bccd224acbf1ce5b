// Test double of the router-sockets library: exports its eleven entry points (stdcall),
// records which were called; Cleanup answers with a settable result.
#include "call_record.h"

using doubles::Record;

namespace {
int g_cleanupResult = 0;
}  // namespace

DOUBLE_COMMON_EXPORTS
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

