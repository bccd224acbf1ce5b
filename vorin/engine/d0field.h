// Hands collected file-transfer bytes to the front end's file-transfer module.
#pragma once

#include "plat/win32.h"

// Calls the module's "d0_recvr_c" (stdcall) with the value, the address of the data pointer
// and the address of the count, and returns its 8-bit result; 255 when the module has no
// such entry.
BYTE DeliverD0Field(HMODULE hModule, DWORD dwValue, void* pData, DWORD dwLength);
