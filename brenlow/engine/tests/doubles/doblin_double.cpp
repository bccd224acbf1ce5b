// Test double of the router-sockets library: exports its eleven entry points (stdcall),
// records which were called; Startup, ConnectSystemEx's kind, GetDefaultSystemEx's name and
// Cleanup answer as the test sets them, and the calls of direct printing with the result set
// for each by name (0 unless set).
#include <cstring>
#include <map>

#include "call_record.h"

using doubles::Record;

namespace {
int g_cleanupResult = 0;
int g_startupResult = 0;
DWORD g_kind = 0;
char g_defaultSystem[17] = {};
std::string g_connected;
std::map<std::string, int> g_results;

int Answer(const char* name) {
  Record(name);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  auto found = g_results.find(name);
  return found == g_results.end() ? 0 : found->second;
}
}  // namespace

DOUBLE_COMMON_EXPORTS
EXTERN_C DLLEXPORT void CDECL Double_SetCleanupResult(int result) { g_cleanupResult = result; }
EXTERN_C DLLEXPORT void CDECL Double_SetStartupResult(int result) { g_startupResult = result; }
// The connection kind ConnectSystemEx reports.
EXTERN_C DLLEXPORT void CDECL Double_SetConnectionKind(DWORD kind) { g_kind = kind; }
// The 16 bytes GetDefaultSystemEx fills (copied as given, terminator or not).
EXTERN_C DLLEXPORT void CDECL Double_SetDefaultSystem(const char* bytes, int length) {
  memset(g_defaultSystem, 0, sizeof g_defaultSystem);
  memcpy(g_defaultSystem, bytes, static_cast<size_t>(length < 16 ? length : 16));
}
// The system names ConnectSystemEx was given, one a line.
EXTERN_C DLLEXPORT const char* CDECL Double_Connected() { return g_connected.c_str(); }
EXTERN_C DLLEXPORT void CDECL Double_Reset() {
  g_cleanupResult = g_startupResult = 0;
  g_kind = 0;
  memset(g_defaultSystem, 0, sizeof g_defaultSystem);
  g_connected.clear();
  std::lock_guard<std::mutex> guard(doubles::Lock());
  doubles::Calls().clear();
  g_results.clear();
}
// The result of one of the calls of direct printing.
EXTERN_C DLLEXPORT void CDECL Double_SetResult(const char* name, int result) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  g_results[name] = result;
}

EXTERN_C DLLEXPORT int WINAPI Startup() {
  Record("Startup");
  return g_startupResult;
}
EXTERN_C DLLEXPORT int WINAPI GetDefaultSystemEx(char* name, LONG* result) {
  Record("GetDefaultSystemEx");
  memcpy(name, g_defaultSystem, 16);
  *result = 0;
  return 0;
}
EXTERN_C DLLEXPORT int WINAPI ConnectSystemEx(const char* system, DWORD* kind, LONG* result) {
  Record("ConnectSystemEx");
  g_connected += std::string(system) + '\n';
  *kind = g_kind;
  *result = 0;
  return 0;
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
EXTERN_C DLLEXPORT int WINAPI Cleanup() {
  Record("Cleanup");
  return g_cleanupResult;
}
EXTERN_C DLLEXPORT int WINAPI GetXlateTable() { return Record("GetXlateTable"); }
EXTERN_C DLLEXPORT int WINAPI Xlate(int, const BYTE*, BYTE*, DWORD) { return Answer("Xlate"); }

