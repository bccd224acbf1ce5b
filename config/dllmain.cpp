// config.dll: the print server's configuration library.
#include "config_exports.h"
#include "plat/win32.h"

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
