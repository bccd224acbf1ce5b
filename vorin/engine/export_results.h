// The results of the engine's exports, by name.
#pragma once

#include "plat/wintypes.h"

enum : DWORD {
  VR_OK = 0,

  // SetLanguage
  VR_LANGUAGE_REFUSED = 1,  // already initialised, or not two letters

  // Initialize
  VR_INIT_BAD_FRONT_END = 1,    // version text bad or too old
  VR_INIT_ALREADY_OR_NO_LANGUAGE = 2,

  // SetConfig
  VR_CONFIG_REFUSED = 1,        // not initialised, sessions open, records missing
  VR_CONFIG_NO_MEMORY = 2,
  VR_CONFIG_LOAD_FAILED = 3,    // config.dll failed to load or refused the configuration

  // Inquire, SetParameters, Terminate, SendKey, PrintDone, OpenPrintReady, FtpCallback
  VR_NOT_CONFIGURED = 1,
  VR_SESSIONS_OPEN = 1,
  VR_NO_SESSION = 1,

  // OpenSession
  VR_OPEN_NO_PARAMETERS = 1,
  VR_OPEN_LINK_1 = 2,           // the node's open answered 1
  VR_OPEN_LINK_2 = 3,           // ... 2
  VR_OPEN_LINK_3 = 4,           // ... 3, or the configuration reload failed
  VR_OPEN_NO_SUCH_LU = 9,
  VR_OPEN_LINK_FAILED = 10,     // any other failure to open the link
  VR_OPEN_SESSION_FAILED = 12,

  // PrintDone
  VR_PRINT_REFUSED = 2,

  // QueryCloseAll
  VR_CLOSEALL_SIGNAL = 1,       // the request that signals the blocking sessions' clients
  VR_CLOSEALL_BLOCKED = 1,
  VR_CLOSEALL_NO_SESSIONS = 2,  // not initialised, no node, or no session open

  // CloseSession
  VR_CLOSE_NO_NODE = 4,
  VR_CLOSE_NO_SUCH_SESSION = 8,
  VR_CLOSE_INTERCEPTED = 9,

  // Diagnostic: start, stop, query
  VR_DIAG_ALREADY_STARTED = 1,
  VR_DIAG_FAILED = 3,
  VR_DIAG_STARTED = 1,
  VR_DIAG_NOT_STARTED = 2,
};

// Diagnostic kinds and actions.
enum : DWORD { VR_DIAG_LINK_TRACE = 0, VR_DIAG_HLLAPI_TRACE = 1, VR_DIAG_DUMP = 2 };
enum : DWORD { VR_DIAG_START = 0, VR_DIAG_STOP = 1, VR_DIAG_QUERY = 2 };

// HllapiEntry return codes the export sets itself.
enum : WORD {
  VR_HLLAPI_NO_NODE = 10,
  VR_HLLAPI_BUSY = 500,
  VR_HLLAPI_PROBE_ALL_INACTIVE = 255,  // probe values from here on ask about every session
};

// LinkDriverCallback
enum : WORD { VR_LINK_EVENT_STOP = 2, VR_LINK_NO_NODE = 0xFFFF };
