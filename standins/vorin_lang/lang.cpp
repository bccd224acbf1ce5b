// A language library holds message texts only.
#include "plat/win32.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
