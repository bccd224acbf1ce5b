// The HLLAPI shared-memory server: the directory of served letters, the session's request
// block and its two events, and the thread that hands each request to the processor.
#pragma once

#include "plat/wintypes.h"

// What the server hands each request to: the processor's entry, and its abort switch (on while
// the server stops, so that a call in progress ends).
struct HLLAPI_SERVER_LINK {
  void (*Call)(LONG reserved, WORD* function, BYTE* data, WORD* length, WORD* position, LONG* extra,
               DWORD capacity);
  void (*Abort)(bool on);
};

// 0 when the server runs, 1 otherwise. A letter of 0 or 0xFF: the server chooses one and
// writes it through the pointer. While this process's server runs, a start for its letter
// (or for 0 or 0xFF) keeps it and answers 0; a start for another letter fails.
WORD HllapiServerStart(char* letter, const HLLAPI_SERVER_LINK& link);
// 1 when the mutex cannot be opened, else 0. A request in progress ends before the block goes.
WORD HllapiServerStop();
// This process's server runs (its thread is there until the stop).
bool HllapiServerRuns();
// The directory's count, 0 without a directory.
LONG HllapiServerCount();
