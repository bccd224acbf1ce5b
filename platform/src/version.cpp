/*
 * The system version is a fixed constant, whatever machine runs the program.
 */
#include "plat/version.h"

DWORD WINAPI GetVersion(void) { return 0xC0000004u; }
