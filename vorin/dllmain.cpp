// VORIN.dll: the print server's SNA engine.
#include "engine/engine_state.h"
#include "engine/vorin_exports.h"
#include "lu/lu_session_factory.h"

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  // The session factory is registered once, at process attach; other reasons do nothing and still
  // return TRUE.
  if (dwReason == DLL_PROCESS_ATTACH) {
    EngineAttach(hInstance);
    SetLuSessionFactory(&MakeLuSession);
  }
  return TRUE;
}
