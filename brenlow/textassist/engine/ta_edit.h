// The editing engine: the key actions and the services they share. Cells are 0-based
// offsets, rows 1-based, as in ta_state.h.
#pragma once

#include "plat/wintypes.h"

// Lines and planes (ta_lines.cpp).
DWORD TaLineStart(int row);
DWORD TaLineEnd(int row);
DWORD TaTextStart(int row);  // line start plus the row's indents
bool TaInLeftArea(DWORD cell);
bool TaInLine(DWORD cell);   // a text row's cell between its line start and line end
bool TaInCommandLine();      // the cursor works in the command line
// The first tab stop of the row right of `after` and not past `end`.
bool TaNextTabStop(int row, DWORD after, DWORD end, DWORD& stop);
void TaCopyToDisplayBuffer(DWORD first, DWORD count);
void TaCopyToHostBuffer(DWORD first, DWORD count);
void TaMarkAttributeBytes(DWORD first);
void TaClearLine(int row);

// Key actions and typing (ta_keys.cpp and the files beside it).
// A local function key 50 to 120; answers 1 when the key was taken.
WORD TaKeyAction(BYTE code);
void TaTypeChar(BYTE display, BYTE host);
// Tab segments of a row realigned to their stops, and its colour and attribute runs closed.
void TaRealignTabs(int row);
void TaCloseRuns(int row);

// Search, operator errors, status and scale lines (ta_search.cpp, ta_errors.cpp,
// ta_status.cpp).
// Kinds: 0 host bytes, 1 own colours, 2 own attribute bytes. On a match `cell` is updated.
bool TaSearchForward(BYTE value, DWORD& cell, int kind, int errorFlag, int orFlag);
void TaOperatorError(int code);
// Reset's half of an operator error: the saved row put back, the keyboard unlocked.
void TaClearOperatorError();
void TaUpdateStatusLine();
void TaDrawScaleLine(int row);
// The status mode chosen from the cell, and the cursor shown.
void TaAdjustCursor(DWORD cell);

// Command keys, pending operations and Enter (ta_command.cpp, ta_pending.cpp, ta_enter.cpp).
void TaFunctionKey(int key, BYTE aid);
// 1 when a command ran or an operator error was shown, 0 when none is defined.
int TaCommandSearch(BYTE key, BYTE aid);
void TaEnterKey();
// Reset's half of a pending operation: the anchor's saved values back, its row redisplayed,
// the operation flags cleared.
void TaCancelPendingOperation();
// A pending search ended: the command line repainted, the flag cleared, the status updated.
void TaEndPendingSearch();
// The command line given back its saved host bytes and redisplayed.
void TaRestoreCommandLine();
void TaTextKey98();
