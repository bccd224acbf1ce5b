// Test double of the telnet transport library: exports the entry points the engine binds
// (C convention), records which were called and the values TL_InitStack, TL_InitSession and
// TL_GetDeviceTypeName were given (Double_Journal), and answers TL_InitSession with a settable
// result. It opens no link; every other call answers 0, or the result a test set for it.
#include <cstdio>
#include <cstring>
#include <map>

#include "call_record.h"

namespace {
int g_initSessionResult = 0;
std::string g_journal;

std::map<std::string, int>& Results() {
  static std::map<std::string, int> results;
  return results;
}

int Record(const char* name) {
  doubles::Record(name);
  std::lock_guard<std::mutex> guard(doubles::Lock());
  auto found = Results().find(name);
  return found == Results().end() ? 0 : found->second;
}

void Note(const std::string& line) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  g_journal += line + '\n';
}
}  // namespace

DOUBLE_COMMON_EXPORTS
EXTERN_C DLLEXPORT void CDECL Double_SetInitSessionResult(int result) { g_initSessionResult = result; }
EXTERN_C DLLEXPORT const char* CDECL Double_Journal() {
  static std::string copy;
  std::lock_guard<std::mutex> guard(doubles::Lock());
  copy = g_journal;
  return copy.c_str();
}
EXTERN_C DLLEXPORT void CDECL Double_Reset() {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  g_journal.clear();
  doubles::Calls().clear();
  Results().clear();
  g_initSessionResult = 0;
}
EXTERN_C DLLEXPORT void CDECL Double_SetResult(const char* name, int result) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  Results()[name] = result;
}
EXTERN_C DLLEXPORT void CDECL Double_ClearResults() {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  Results().clear();
}

EXTERN_C DLLEXPORT int CDECL TL_InitStack(const char* sockets) {
  Note(std::string("TL_InitStack ") + (sockets ? sockets : "null"));
  return Record("TL_InitStack");
}
// The line: host, port, session block byte 0, the terminal record's first two bytes and type,
// the options, and the remaining numbers.
EXTERN_C DLLEXPORT int CDECL TL_InitSession(const char* host, WORD port, BYTE* block, BYTE* options, int count, int a,
                                            int b, int size, HMODULE engine) {
  char line[256];
  snprintf(line, sizeof line, "TL_InitSession %s %u %02X %02X%02X %.45s %u,%u,%u %d %d %d %d %s",
           host ? host : "null", port, block[0], block[1], block[2], reinterpret_cast<const char*>(block + 3),
           options[0], options[1], options[2], count, a, b, size, engine ? "module" : "null");
  Note(line);
  Record("TL_InitSession");
  return g_initSessionResult;
}
EXTERN_C DLLEXPORT int CDECL TL_GetDeviceTypeName(int session, BYTE* record) {
  char line[96];
  snprintf(line, sizeof line, "TL_GetDeviceTypeName %d %02X%02X %.45s", session, record[0], record[1],
           reinterpret_cast<const char*>(record + 2));
  Note(line);
  return Record("TL_GetDeviceTypeName");
}
EXTERN_C DLLEXPORT int CDECL TL_OpenLink(int) { return Record("TL_OpenLink"); }
EXTERN_C DLLEXPORT int CDECL TL_StatusCheck(int) { return Record("TL_StatusCheck"); }
EXTERN_C DLLEXPORT int CDECL TL_Receive(int, BYTE*, int, int*) { return Record("TL_Receive"); }
EXTERN_C DLLEXPORT int CDECL TL_Send(int, const BYTE*, int, int) { return Record("TL_Send"); }
EXTERN_C DLLEXPORT int CDECL TL_CloseLink(int) { return Record("TL_CloseLink"); }
EXTERN_C DLLEXPORT int CDECL TL_GetLastError(int) { return Record("TL_GetLastError"); }
EXTERN_C DLLEXPORT int CDECL TL_SendTelnetBreak(int) { return Record("TL_SendTelnetBreak"); }
EXTERN_C DLLEXPORT int CDECL TL_Shutdown() { return Record("TL_Shutdown"); }
EXTERN_C DLLEXPORT int CDECL TL_SendTelnetAbortOutput(int) { return Record("TL_SendTelnetAbortOutput"); }
EXTERN_C DLLEXPORT int CDECL TL_SendTelnetIP(int) { return Record("TL_SendTelnetIP"); }
EXTERN_C DLLEXPORT int CDECL TL_GetFunctionList(int) { return Record("TL_GetFunctionList"); }
EXTERN_C DLLEXPORT int CDECL TL_StatusDump(int) { return Record("TL_StatusDump"); }

