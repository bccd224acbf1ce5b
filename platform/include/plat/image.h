// The program image a file holds: where it ends, so that data appended after it can be
// found again.
#pragma once

#include "plat/wintypes.h"

namespace plat {

// Where the executable image in the file ends: the furthest end of its header, its program
// and section header tables and every segment and section with contents in the file. False
// when the file is no image of this machine (32-bit, little-endian) or its tables lie
// outside it.
DLLEXPORT bool ImageEnd(HANDLE hFile, DWORD dwFileSize, DWORD* pdwEnd);

}  // namespace plat
