// The engine's reply in the session reply buffer: the record body behind the 10-byte header,
// at most 8,192 bytes in all, and the line descriptors and texts the replies carry.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

// Appends count bytes, or nothing when the record would pass its limit; returns count, or
// the length the record would have had.
DWORD OutBufAppend(const BYTE* data, DWORD count);
DWORD OutBufLength();
// Room left before the limit.
DWORD OutBufRoom();
void OutBufPutWord(DWORD offset, WORD value);
// Completes the kept header, hands the record to the session and starts the next one.
void OutBufSend(int error);

// The largest line a row can give: its descriptor and every cell with both escapes.
constexpr size_t kTaLineMax = 15 + 132 * 7;
// A row's descriptor and text, its length in the descriptor; returns the bytes written.
size_t TaBuildLine(int row, BYTE* out);
