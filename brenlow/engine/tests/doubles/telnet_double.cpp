// Test double of the telnet transport library: exports the entry points the engine binds
// (C convention) and records which were called. It opens no link; each call answers 0, or
// the result a test set for it.
#include <map>

#include "call_record.h"

namespace {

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

}  // namespace

DOUBLE_COMMON_EXPORTS

EXTERN_C DLLEXPORT void CDECL Double_SetResult(const char* name, int result) {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  Results()[name] = result;
}

EXTERN_C DLLEXPORT void CDECL Double_ClearResults() {
  std::lock_guard<std::mutex> guard(doubles::Lock());
  Results().clear();
}

EXTERN_C DLLEXPORT int CDECL TL_InitStack(const char*) { return Record("TL_InitStack"); }
EXTERN_C DLLEXPORT int CDECL TL_InitSession(const char*, WORD, BYTE*, BYTE*, int, int, int, int, HMODULE) {
  return Record("TL_InitSession");
}
EXTERN_C DLLEXPORT int CDECL TL_GetDeviceTypeName(int, BYTE*) { return Record("TL_GetDeviceTypeName"); }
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

