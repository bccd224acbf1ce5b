// config.dll
#include "plat/win32.h"
