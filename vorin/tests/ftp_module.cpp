// A front end's file-transfer module for tests: records what it receives.
#include <cstring>

#include "plat/win32.h"

namespace {
DWORD gValue = 0;
BYTE gData[64];
DWORD gLength = 0;
}  // namespace

EXTERN_C DLLEXPORT BYTE WINAPI d0_recvr_c(DWORD dwValue, void** ppData, DWORD* pdwLength) {
  gValue = dwValue;
  gLength = *pdwLength < sizeof gData ? *pdwLength : sizeof gData;
  memcpy(gData, *ppData, gLength);
  return 7;
}

EXTERN_C DLLEXPORT DWORD WINAPI LastReceived(BYTE* pOut, DWORD* pdwValue) {
  memcpy(pOut, gData, gLength);
  *pdwValue = gValue;
  return gLength;
}
