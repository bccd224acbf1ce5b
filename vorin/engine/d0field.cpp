#include "d0field.h"

namespace {

typedef BYTE(WINAPI* PFN_D0_RECEIVER)(DWORD dwValue, void** ppData, DWORD* pdwLength);

// The entry is looked up once and kept, together with the module it belongs to, so a later
// call for another module never runs the first module's entry.
HMODULE ghReceiverModule = nullptr;
PFN_D0_RECEIVER gpfnReceiver = nullptr;

}  // namespace

BYTE DeliverD0Field(HMODULE hModule, DWORD dwValue, void* pData, DWORD dwLength) {
  if (hModule == nullptr) return D0_NO_RECEIVER;
  if (gpfnReceiver == nullptr || ghReceiverModule != hModule) {
    gpfnReceiver = plat::ProcAs<PFN_D0_RECEIVER>(GetProcAddress(hModule, "d0_recvr_c"));
    ghReceiverModule = gpfnReceiver ? hModule : nullptr;
  }
  if (gpfnReceiver == nullptr) return D0_NO_RECEIVER;
  return gpfnReceiver(dwValue, &pData, &dwLength);
}
