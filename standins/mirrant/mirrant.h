// The sockets library mirrant.dll: TCP streams by small integer handles, C calling
// convention, every call non-blocking. Results below 0 are errors; MR_LastError tells which.
#pragma once

#include "plat/wintypes.h"

// Error values of MR_LastError.
enum MR_ERROR {
  MR_OK = 0,
  MR_WOULD_BLOCK = 1,     // nothing to read, no room to write, or the connection still being made
  MR_REFUSED = 2,
  MR_NET_UNREACHABLE = 3,
  MR_HOST_UNREACHABLE = 4,
  MR_TIMED_OUT = 5,
  MR_RESET = 6,           // the peer aborted the connection
  MR_NO_HOST = 7,         // the name does not resolve
  MR_NO_SOCKET = 8,       // no handle could be created
  MR_BAD_HANDLE = 9,
  MR_FAILED = 10,         // any other failure
};

// Readiness bits of MR_Wait.
enum { MR_READABLE = 1, MR_WRITABLE = 2, MR_BROKEN = 4 };

typedef int(CDECL* MR_STARTUP)(void);                                  // 0 ready
typedef int(CDECL* MR_CLEANUP)(void);                                  // closes every handle
typedef int(CDECL* MR_CONNECT)(const char* host, WORD port);           // handle, or -1
typedef int(CDECL* MR_CONNECTED)(int handle);                          // 1 connected, 0 still connecting, -1
typedef int(CDECL* MR_SEND)(int handle, const void* data, int length);  // bytes taken, or -1
typedef int(CDECL* MR_RECV)(int handle, void* buffer, int size);        // bytes, 0 at the peer's end, or -1
typedef int(CDECL* MR_WAIT)(int handle, int bits, int milliseconds);   // ready bits, 0 on time-out, or -1
typedef int(CDECL* MR_CLOSE)(int handle);
typedef int(CDECL* MR_LASTERROR)(void);                                // of this thread's last failing call

// Export names, in the order of the table that binds them.
#define MR_ENTRY_NAMES \
  "MR_Startup", "MR_Cleanup", "MR_Connect", "MR_Connected", "MR_Send", "MR_Recv", "MR_Wait", "MR_Close", "MR_LastError"
constexpr int MR_ENTRY_COUNT = 9;
