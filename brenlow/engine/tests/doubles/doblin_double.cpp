// Test double of the router-sockets library: exports its eleven entry points (stdcall),
// records which were called and answers each with a result a test sets (0 unless set).
#include <map>

#include "call_record.h"

using doubles::Record;

namespace {
std::map<std::string, int> g_results;

int Answer(const char* name) {
  Record(name);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  auto found = g_results.find(name);
  return found == g_results.end() ? 0 : found->second;
}
}  // namespace

DOUBLE_COMMON_EXPORTS
EXTERN_C DLLEXPORT void CDECL Double_SetResult(const char* name, int result) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  g_results[name] = result;
}
EXTERN_C DLLEXPORT void CDECL Double_SetCleanupResult(int result) { Double_SetResult("Cleanup", result); }

EXTERN_C DLLEXPORT int WINAPI Startup() { return Answer("Startup"); }
EXTERN_C DLLEXPORT int WINAPI GetDefaultSystemEx(char* name, LONG* result) {
  if (name) name[0] = 0;
  return *result = Answer("GetDefaultSystemEx");
}
EXTERN_C DLLEXPORT int WINAPI ConnectSystemEx(const char*, DWORD* kind, LONG* result) {
  *kind = 0;
  return *result = Answer("ConnectSystemEx");
}
EXTERN_C DLLEXPORT int WINAPI SignonToServer(const char*, HANDLE, BYTE, DWORD* connection, LONG* result) {
  *connection = 1;
  return *result = Answer("SignonToServer");
}
EXTERN_C DLLEXPORT int WINAPI Send(DWORD, const BYTE*, DWORD) { return Answer("Send"); }
EXTERN_C DLLEXPORT int WINAPI Receive(DWORD, BYTE*, DWORD, DWORD* received) {
  *received = 0;
  return Answer("Receive");
}
EXTERN_C DLLEXPORT int WINAPI GetStatus(DWORD, BYTE*) { return Answer("GetStatus"); }
EXTERN_C DLLEXPORT int WINAPI Disconnect(DWORD) { return Answer("Disconnect"); }
EXTERN_C DLLEXPORT int WINAPI Cleanup() { return Answer("Cleanup"); }
EXTERN_C DLLEXPORT int WINAPI GetXlateTable() { return Answer("GetXlateTable"); }
EXTERN_C DLLEXPORT int WINAPI Xlate(int, const BYTE*, BYTE*, DWORD) { return Answer("Xlate"); }
