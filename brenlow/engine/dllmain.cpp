// Brenlow.dll: the 5250 session engine.
#include "feapi.h"
#include "plat/win32.h"

// Forwards process attach and detach to the engine; thread notifications are accepted without any
// work.
EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) FeProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) FeProcessDetach();
  return TRUE;
}
