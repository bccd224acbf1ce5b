// The sockets library that TL_InitStack loads, and its entry points.
#pragma once

#include "mirrant.h"
#include "plat/win32.h"

struct SOCKETS {
  MR_STARTUP Startup;
  MR_CLEANUP Cleanup;
  MR_CONNECT Connect;
  MR_CONNECTED Connected;
  MR_SEND Send;
  MR_RECV Recv;
  MR_WAIT Wait;
  MR_CLOSE Close;
  MR_LASTERROR LastError;
};
static_assert(sizeof(SOCKETS) == MR_ENTRY_COUNT * sizeof(void*));

// Loads the library from its path and binds every entry point; false when either fails.
bool LoadSockets(const char* path, HMODULE& module, SOCKETS& table);
