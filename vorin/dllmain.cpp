// VORIN.dll
#include "plat/win32.h"
