// Opening and closing the one session of the process.
#pragma once

#include "engine_state.h"

// Results of OpenSession besides the session's own start status.
constexpr int kOpenAlreadyOpen = 2;      // also: a printer session's library failed to load
constexpr int kOpenNoMemory = 3;
constexpr int kOpenRefused = 4;          // null argument, no configuration, kind, automation link
constexpr int kOpenLoadFailed = 14;
constexpr int kOpenCpicFailed = 16;      // also: per-system key missing, shutdown entry missing
constexpr int kOpenNoNameMemory = 21;
constexpr int kOpenRouterFailed = 32;
constexpr int kOpenCpicEntryMissing = 35;
constexpr int kOpenTelnetEntryMissing = 36;
constexpr int kOpenPrinterRouteFailed = 38;
constexpr int kOpenNoConnection = 39;
constexpr int kOpenNoDevice = 40;
constexpr int kOpenDeviceTaken = 41;
constexpr int kOpenNoSystem = 101;       // also: no session number left to reserve

// Results of CloseSession.
constexpr int kCloseOk = 0;
constexpr int kCloseNotOpen = 1;
constexpr int kCloseIntercepted = 2;
constexpr int kCloseShutdownFailed = 16;

EXTERN_C DLLEXPORT int CDECL OpenSession(FE_CALLBACK callback, FE_VIEW* view);
EXTERN_C DLLEXPORT int CDECL CloseSession(void);

// Copies the configured device and system names into the indicator block the front end
// reads; an empty field leaves the name the transport set (a TN5250 session's device name).
void FeShowConfiguredNames(OIA_INDICATORS* oia, const SESSION_CONFIG* config);

// Terminate's part: stops and frees a session still open (no HLLAPI intercept holds it) and
// shuts its transport library down, so no worker runs into a library Terminate unloads.
void FeCloseForTerminate();
