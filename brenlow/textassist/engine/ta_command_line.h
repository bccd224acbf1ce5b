// What the command keys, Enter and the status line share: the command line, the command data
// shown there, and the anchor of a pending operation.
#pragma once

#include "plat/wintypes.h"

// A row of the text screen format that lies on the screen (its size may have changed since
// the format came), or 0.
int TaScreenRow(int row);
// The row after the text area, where command data is shown, or 0 when it is off the screen.
int TaCommandLineRow();
// The command-data buffer shown in the command line, whose host bytes are kept first unless
// command data is already shown there.
void TaShowCommandData(bool keepSaved);
// The command line's host bytes replaced, turned into display characters and marks, shown.
void TaWriteCommandLine(const BYTE* bytes, DWORD count);
// The anchor of a pending operation: its cell from the pending words, marked in colour 3
// with its values saved in the pending bytes, and given them back.
bool TaAnchorCell(DWORD& cell);
void TaMarkAnchor(DWORD cell);
void TaRestoreAnchor();
// A kind-5 operation completed at the end point: deleted here when the range allows it, else
// sent to the host with the pending operation's AID.
void TaCompleteDelete(DWORD endPoint);
