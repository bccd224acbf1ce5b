// Global memory: fixed and moveable blocks with lock counts. Every live block is in a table,
// so a stale or made-up handle is answered with ERROR_INVALID_HANDLE rather than a crash.
#pragma once

#include "plat/winerror.h"
#include "plat/wintypes.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

EXTERN_C DLLEXPORT HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
EXTERN_C DLLEXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
EXTERN_C DLLEXPORT LPVOID WINAPI GlobalLock(HGLOBAL hMem);
EXTERN_C DLLEXPORT BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
EXTERN_C DLLEXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
EXTERN_C DLLEXPORT SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
