// Hands collected file-transfer bytes to the front end's file-transfer module.
#pragma once

#include "plat/win32.h"

// Calls the module's "d0_recvr_c" (stdcall) with the value, the address of the data pointer
// and the address of the count, and returns its 8-bit result; D0_NO_RECEIVER when the module
// has no such entry.
constexpr BYTE D0_NO_RECEIVER = 255;
BYTE DeliverD0Field(HMODULE hModule, DWORD dwValue, void* pData, DWORD dwLength);
