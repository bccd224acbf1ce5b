// Byte tables between the PC code page and the host's EBCDIC code page, built with iconv.
#pragma once

#include "plat/wintypes.h"

namespace doblin {

// Builds the tables for the host code page (an iconv name) and the process's ANSI code page;
// false when iconv knows neither pair (the tables are then identity).
bool BuildTables(const char* hostCodePage);
// Direction 1: PC to host; 2: host to PC. False for another direction.
bool Translate(int direction, const BYTE* source, BYTE* target, DWORD length);

}  // namespace doblin
