// A language library of the 5250 engine: message texts and "CODEPAGE" tables only.
#include "plat/win32.h"

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
