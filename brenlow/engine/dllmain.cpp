// Brenlow.dll: the 5250 session engine.
#include "plat/win32.h"
