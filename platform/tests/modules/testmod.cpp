// TestMod.dll: counts its attaches, reports its detach, exports by name and by ordinal.
#include "plat/win32.h"

namespace {

int gAttaches = 0;
// Null until TestModWatchDetach is called. The caller owns the integer and must keep it alive
// until the module detaches, as DllMain writes through this pointer.
int* gDetachCounter = nullptr;
HINSTANCE gInstance = nullptr;

// Not exported as a symbol: the ordinal table at the end is what makes it reachable, by the number
// 7 or the name "Multiply".
int WINAPI Multiply(int a, int b) { return a * b; }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    ++gAttaches;
    gInstance = hinstDLL;
  } else if (fdwReason == DLL_PROCESS_DETACH && gDetachCounter) {
    ++*gDetachCounter;
  }
  return TRUE;
}

EXTERN_C DLLEXPORT int TestModAttachCount() { return gAttaches; }
EXTERN_C DLLEXPORT HINSTANCE TestModInstance() { return gInstance; }
EXTERN_C DLLEXPORT HMODULE TestModSelf() { return plat::ThisModule(); }
EXTERN_C DLLEXPORT void TestModWatchDetach(int* counter) { gDetachCounter = counter; }
EXTERN_C DLLEXPORT int WINAPI TestModSubtract(int a, int b) { return a - b; }
EXTERN_C DLLEXPORT int TestModOwnString(UINT id, LPSTR buffer, int size) {
  return LoadStringA(plat::ThisModule(), id, buffer, size);
}

// Ordinals 2 and 4 to 6 are left unused, and module_test.cpp relies on 2 being missing.
PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(1, TestModAttachCount), PLAT_ORDINAL(3, TestModSubtract),
                     {7, "Multiply", reinterpret_cast<const void*>(&Multiply)});
