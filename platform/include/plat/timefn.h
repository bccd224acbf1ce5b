// Sleeping and the clocks.
#pragma once

#include "plat/wintypes.h"

// Sleep(0) yields the rest of the time slice; Sleep(INFINITE) never returns.
EXTERN_C DLLEXPORT void WINAPI Sleep(DWORD dwMilliseconds);
// Milliseconds since the host booted; wraps after about 49.7 days.
EXTERN_C DLLEXPORT DWORD WINAPI GetTickCount(void);
EXTERN_C DLLEXPORT void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
EXTERN_C DLLEXPORT void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
// 100-nanosecond intervals since 1 January 1601 (UTC).
EXTERN_C DLLEXPORT void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
