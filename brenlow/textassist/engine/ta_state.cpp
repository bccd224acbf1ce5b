/*
 * Owns the single state block that the rest of the engine reads and changes through TaState, with
 * the lookups that turn cells into rows, rows into line records and line records into format
 * lines. The planes are not held here: their pointers are fetched from the shared block on each
 * call, so TaPlanesReady has to be checked before they are used. TaResetState gives the block its
 * geometry and default format, and row arithmetic depends on that, since it divides by the column
 * count. The setters at the end change the state first and then tell the host side.
 */
#include "ta_state.h"

#include "ta_codes.h"

#include <cstring>
#include <initializer_list>

#include "../text_assist.h"

namespace {

TA_STATE g_State;
// Null until TaSetEditOps binds it. Only the pointer is kept, so the table must outlive its use.
const TA_EDIT_OPS* g_pEditOps = nullptr;

// The format lines before the host defines any: (length, flags, id, entries).
const BYTE kInitialFormatLines[] = {
    7,  0, 1, 2, 1, 70, 2,
    7,  0, 2, 2, 1, 50, 2,
    13, 0, 3, 2, 1, 12, 10, 20, 3, 40, 5, 65, 2,
    15, 0, 4, 2, 1, 16, 3, 20, 3, 25, 3, 30, 3, 59, 2,
    11, 0, 5, 7, 3, 12, 3, 16, 3, 20, 3,
    15, 0, 6, 10, 1, 7, 3, 12, 3, 16, 3, 20, 3, 70, 2,
};
// The extra 1 is the ruler start at byte 0. The strict comparison leaves at least one zero byte
// behind the records, which ends the walk.
static_assert(1 + sizeof kInitialFormatLines < ta::kFormatArea);

const TextScreenFormat kInitialFormat = {0, 0, 0, 1, 0, 0, 1, 0, 0, 6, 21, 1, 2, 3, 0, 3, 23, 24};

// The next record of the format-line area at offset, or 0 at its end: a zero length, a record
// shorter than its head or one that would pass the area ends the walk.
DWORD NextRecord(DWORD offset) {
  const BYTE* area = g_State.ucFormatLines;
  // A record may end exactly at the area's end, so the offset is tested before the length byte is
  // read.
  if (offset >= ta::kFormatArea) return 0;
  BYTE length = area[offset];
  // The minimum of 3 lets callers read the flags and id of a record without a further bounds
  // check.
  if (length < 3 || length > ta::kFormatArea - offset) return 0;
  return length;
}

}  // namespace

const BYTE kTaSymbolCodes[16] = {0x00, 0xAD, 0xAD, 0xAD, 0x8D, 0x8A, 0xAA, 0x9A,
                                 0x8D, 0x8C, 0xAC, 0x9C, 0x8D, 0x8B, 0xAB, 0x9B};

void TaSetEditOps(const TA_EDIT_OPS* ops) { g_pEditOps = ops; }
const TA_EDIT_OPS* TaEditOps() { return g_pEditOps; }

TA_STATE& TaState() { return g_State; }

void TaResetState() {
  BYTE tables[512];
  // The translate tables are set aside because the memset wipes the whole block.
  memcpy(tables, g_State.ucHostToDisplay, 256);
  memcpy(tables + 256, g_State.ucDisplayToHost, 256);
  memset(&g_State, 0, sizeof g_State);
  memcpy(g_State.ucHostToDisplay, tables, 256);
  memcpy(g_State.ucDisplayToHost, tables + 256, 256);
  g_State.dwRows = 24;
  g_State.dwColumns = 80;
  g_State.dwCells = 1920;
  g_State.bTextMode = 1;
  g_State.ucPendingData = ta::kPdInsert;
  g_State.ucPendingByte = 0xFF;
  g_State.ucSpecial = 6;
  g_State.tsf = kInitialFormat;
  memcpy(g_State.ucFormatLines + 1, kInitialFormatLines, sizeof kInitialFormatLines);
  // 0xFF is the id for which TaSlotOfId answers 255 instead of a slot.
  memset(g_State.ucTableIds, 0xFF, sizeof g_State.ucTableIds);
  // The whole table is numbered, not just the 24 rows in use, and starts as not text, so
  // TaIsTextRow is false until a line's bNotText is cleared.
  for (UINT row = 1; row <= ta::kMaxRows; ++row) {
    g_State.lines[row - 1].wRow = static_cast<WORD>(row);
    g_State.lines[row - 1].bNotText = 1;
  }
  g_State.dwReplyLength = ta::kHeaderLength;
}

void TaSetTables(const BYTE* tables) {
  // The argument is 512 bytes, host-to-display first. Null keeps the tables in force.
  if (tables == nullptr) return;
  memcpy(g_State.ucHostToDisplay, tables, 256);
  memcpy(g_State.ucDisplayToHost, tables + 256, 256);
}

void TaSetScreenSize(DWORD rows, DWORD columns, DWORD cells) {
  // Only a geometry the planes and the line table can hold is taken.
  if (rows == 0 || rows > ta::kMaxRows || columns == 0 || columns > ta::kMaxColumns || cells >= ta::kMaxCells ||
      rows * columns > cells)
    return;
  // Reached only by an accepted geometry; a refused one leaves the old size whole. The largest, 28
  // rows of 132 columns, needs 3696 cells, just under kMaxCells.
  g_State.dwRows = rows;
  g_State.dwColumns = columns;
  g_State.dwCells = cells;
  // A cursor of the old geometry past the new cells goes back to the start.
  for (DWORD* cursor : {&g_State.dwCursor, &g_State.dwSavedCursor, &g_State.dwCommandCursor})
    if (*cursor >= cells) *cursor = 0;
}

BYTE* TaHostPlane() { return TaShared().pHostPlane; }
BYTE* TaDisplayPlane() { return TaShared().pDisplayPlane; }
// The structure is packed to four single bytes, so the block can be viewed as cells without an
// alignment demand.
TextCellAttributes* TaTextAttrs() { return reinterpret_cast<TextCellAttributes*>(TaShared().pBlocks[0]); }
BYTE* TaDisplayAttrs() { return TaShared().pBlocks[1]; }
BYTE* TaReplyBuffer() { return TaShared().pReplyBuf; }
BYTE* TaKeptHeader() { return TaShared().header; }

bool TaPlanesReady() {
  const TA_SHARED& s = TaShared();
  if (s.pHostPlane == nullptr || s.pDisplayPlane == nullptr || s.pReplyBuf == nullptr) return false;
  for (BYTE* block : s.pBlocks)
    if (block == nullptr) return false;
  return true;
}

DWORD TaTextCells() { return g_State.dwRows * g_State.dwColumns; }
// Row 3 on 80 columns starts at cell 160. A row below 1 gives 0, and no upper limit is applied, so
// callers check the row first.
DWORD TaRowStart(int row) { return row >= 1 ? (row - 1) * g_State.dwColumns : 0; }
// Cell 85 on 80 columns is row 2. The column count is zero until the state is reset or a screen
// size is set, and must not be zero here.
int TaRowOf(DWORD cell) { return static_cast<int>(cell / g_State.dwColumns) + 1; }

// Checked against the table's 28 rows, not the current row count, so a record below the screen can
// be returned.
TextLineRecord* TaLine(int row) {
  return row >= 1 && row <= static_cast<int>(ta::kMaxRows) ? &g_State.lines[row - 1] : nullptr;
}

bool TaIsTextRow(int row) {
  return row >= 1 && row <= static_cast<int>(g_State.dwRows) && !g_State.lines[row - 1].bNotText;
}

const BYTE* TaFindFormatLine(BYTE id) {
  for (DWORD offset = 1, length; (length = NextRecord(offset)) != 0; offset += length)
    if (g_State.ucFormatLines[offset + 2] == id) return g_State.ucFormatLines + offset;
  // An unknown id yields the first record's place, never null. Callers that need a true match
  // compare the id, and the length test elsewhere covers an area with no valid record.
  return g_State.ucFormatLines + 1;
}

DWORD TaFormatLinesLength() {
  DWORD total = 0;
  // Counts neither the ruler start nor the byte that ends the walk.
  for (DWORD offset = 1, length; (length = NextRecord(offset)) != 0; offset += length) total += length;
  return total;
}

const BYTE* TaRowFormatLine(int row) {
  const TextLineRecord* line = TaLine(row);
  return line ? TaFindFormatLine(line->ucFormatId) : nullptr;
}

int TaFormatLineFlag(int row, int selector) {
  const BYTE* record = TaRowFormatLine(row);
  if (record == nullptr || record[0] < 3 || selector < 0 || selector > 2) return 0;
  // Selectors 0, 1 and 2 pick bits 0x80, 0x40 and 0x20.
  return (record[1] & (0x80 >> selector)) != 0;
}

bool TaFormatLineHasType(int row, BYTE type) {
  const BYTE* record = TaRowFormatLine(row);
  if (record == nullptr || record[0] < 3) return false;
  for (UINT i = 3; i + 1 < record[0]; i += 2)
    if (record[i + 1] == type) return true;
  return false;
}

void TaMarkLineChanged(DWORD position, DWORD from, DWORD to) {
  TextLineRecord* line = TaLine(TaRowOf(position));
  if (line == nullptr) return;
  line->bChanged = 1;
  // Both ends of the range count as inside it; bChanged is set either way.
  if (from <= position && position <= to) line->bChangedInRange = 1;
}

BYTE* TaHostTable(int type, int slot) {
  // Also turns away the 255 that TaSlotOfId gives for id 0xFF.
  if (slot < 0 || slot > 1) return nullptr;
  switch (type) {
    case ta::kTableAudit: return g_State.ucAudit[slot];
    case ta::kTableCommandKeys: return g_State.ucCommandKeys[slot];
    case ta::kTableErrorMessages: return g_State.ucErrorMessages[slot];
    case ta::kTablePitch: return g_State.ucPitch[slot];
    default: return nullptr;
  }
}

// The top bit picks the slot: 0x05 is slot 0 and 0x85 slot 1.
int TaSlotOfId(BYTE id) { return id == 0xFF ? 255 : (id & 0x80) ? 1 : 0; }
int TaSlotInUse() { return g_State.tsf.bSecondSlot ? 1 : 0; }

UINT TaCountListEntries(int slot) {
  const BYTE* table = TaHostTable(ta::kTablePitch, slot);
  if (table == nullptr) return 0;
  UINT count = 0;
  // Entries are five bytes long and a zero first byte ends the list. A 64-byte slot holds at most
  // 12, as a thirteenth would need 65.
  for (UINT offset = 0; offset + 5 <= kTaSlotSizes[ta::kTablePitch] && table[offset] != 0; offset += 5) ++count;
  return count;
}

bool TaIsWordBreak(BYTE b) {
  return (b >= 0x20 && b <= 0x3F) || b == ta::kEmpty || b == ta::kIndentTab || b == ta::kTab || b == 0x06 ||
         b == ta::kPageEnd || b == ta::kFieldStop || b == ta::kFieldMark || b == 0x1F || b == ta::kHostBlank ||
         b == ta::kRequiredBlank;
}

bool TaIsTextSymbol(BYTE b) {
  return (b >= 0x8A && b <= 0x8D) || (b >= 0x9A && b <= 0x9C) || (b >= 0xAA && b <= 0xAD);
}

// Zero means no text symbol, which the repaint uses to fall back to the translate table. The codes
// listed are the ones TaIsTextSymbol accepts, so the two must change together.
BYTE TaSymbolOf(BYTE b) {
  switch (b) {
    case 0x8A: return 5;
    case 0x8B: return 13;
    case 0x8C: return 9;
    case 0x8D: return 12;
    case 0x9A: return 7;
    case 0x9B: return 15;
    case 0x9C: return 11;
    case 0xAA: return 6;
    case 0xAB: return 14;
    case 0xAC: return 10;
    case 0xAD: return 3;
    default: return 0;
  }
}

void TaRenumberLines() {
  WORD n = 0;
  for (UINT row = 1; row <= g_State.dwRows; ++row) {
    TextLineRecord& line = g_State.lines[row - 1];
    if (line.bNotText) continue;
    // An unchanged line with a sub-number becomes a full line and pushes the text lines after it
    // up by one: 4, 4 with sub-number 1, 5 become 4, 5, 6. A changed line keeps its sub-number but
    // still takes the shift gathered so far.
    if (line.ucSubNumber != 0 && !line.bChanged) {
      line.ucSubNumber = 0;
      ++n;
    }
    line.wLineNumber = static_cast<WORD>(line.wLineNumber + n);
  }
}

void TaSetKeyboardLock(int value) {
  g_State.bKeyboardLocked = value;
  TaHostLockKeyboard(value);
}

void TaSetTextMode(int value) {
  g_State.bTextMode = value;
  TaHostSetActive(value);
}

// The insert state lives only in the pending data flag, so replies and saved text carry it along.
void TaSetInsertMode(int on) {
  if (on)
    g_State.ucPendingData |= ta::kPdInsert;
  else
    g_State.ucPendingData &= static_cast<BYTE>(~ta::kPdInsert);
  TaHostSetInsertIndicator(on ? 1 : 0);
}

void TaMoveCursor(DWORD cell) {
  // The cell is stored unchecked, so the caller must pass one inside the screen.
  g_State.dwCursor = cell;
  TaHostSetCursor(cell);
}
