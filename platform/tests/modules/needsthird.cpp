// NeedsThird.dll: calls into Third.dll, so it cannot load without it.
#include "plat/win32.h"

EXTERN_C const char* ThirdOrigin();
EXTERN_C DLLEXPORT const char* NeedsThirdOrigin() { return ThirdOrigin(); }
