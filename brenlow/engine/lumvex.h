// The double-byte conversion library the engine imports.
#pragma once

#include "plat/wintypes.h"

// Loads the conversion tables from a folder (ending in a backslash); 0 when they are loaded.
EXTERN_C int WINAPI bLoadDBCSTables(const char* folder);
// A host double-byte code to the PC double-byte code; 0 when there is none.
EXTERN_C WORD WINAPI wNHCToDBCS(WORD hostCode);
// A PC double-byte code to the host double-byte code; 0 when there is none.
EXTERN_C WORD WINAPI wDBCSToNHC(WORD pcCode);
