// Third.dll: says which copy it is.
#include "plat/win32.h"

EXTERN_C DLLEXPORT const char* ThirdOrigin() { return THIRD_ORIGIN; }
