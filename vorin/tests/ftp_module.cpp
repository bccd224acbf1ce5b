// A front end's file-transfer module for tests: records what it receives.
#include <cstring>

#include "plat/win32.h"

namespace {
DWORD gValue = 0;
BYTE gData[64];
DWORD gLength = 0;
DWORD gDeliveries = 0;
DWORD gTotal = 0;
}  // namespace

EXTERN_C DLLEXPORT BYTE WINAPI d0_recvr_c(DWORD dwValue, void** ppData, DWORD* pdwLength) {
  gValue = dwValue;
  ++gDeliveries;
  gTotal += *pdwLength;
  gLength = *pdwLength < sizeof gData ? *pdwLength : sizeof gData;
  memcpy(gData, *ppData, gLength);
  return 7;
}

EXTERN_C DLLEXPORT DWORD WINAPI LastReceived(BYTE* pOut, DWORD* pdwValue) {
  memcpy(pOut, gData, gLength);
  *pdwValue = gValue;
  return gLength;
}

// How many deliveries came, and their bytes in all; then starts counting again.
EXTERN_C DLLEXPORT DWORD WINAPI TakeDeliveries(DWORD* pdwTotal) {
  DWORD n = gDeliveries;
  *pdwTotal = gTotal;
  gDeliveries = gTotal = 0;
  return n;
}
