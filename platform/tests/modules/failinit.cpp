// FailInit.dll: refuses to be attached.
#include "plat/win32.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) { return fdwReason != DLL_PROCESS_ATTACH; }
