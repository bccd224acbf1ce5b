// The status line after each cursor move: the audit window text, the line count and the pitch,
// each drawn only when its cells change; then the scale line, the marked-row prompt and the
// reply a move over the text's edge rows needs.
#include <cstdio>
#include <cstring>

#include "ta_command_line.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_replies.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace {

constexpr DWORD kAuditColumn = 40;  // 0-based
constexpr DWORD kAuditCells = 20;
constexpr DWORD kCountColumn = 75;
constexpr DWORD kCountCells = 4;
constexpr DWORD kPitchCells = 4;
constexpr BYTE kHostHalf = 0xB8;
constexpr int kMarkedRowCommand = 252;
constexpr BYTE kAidEdgeRows = 0xE2;

// Host bytes into a run of the row when they differ from what is there; the run is shown.
void DrawField(int row, DWORD column, const BYTE* bytes, DWORD count) {
  const TA_STATE& s = TaState();
  if (column > s.dwColumns || count > s.dwColumns - column) return;
  DWORD first = TaRowStart(row) + column;
  BYTE* host = TaHostPlane();
  if (memcmp(host + first, bytes, count) == 0) return;
  BYTE* display = TaDisplayPlane();
  for (DWORD i = 0; i < count; ++i) {
    host[first + i] = bytes[i];
    display[first + i] = bytes[i] ? s.ucHostToDisplay[bytes[i]] : ta::kBlank;
  }
  TaRepaintRange(first, count);
}

BYTE AuditKey(DWORD cell) {
  const TA_STATE& s = TaState();
  const TextCellAttributes& a = TaTextAttrs()[cell];
  switch (s.nStatusMode) {
    case 1: {
      BYTE key = static_cast<BYTE>(a.ucColour + 32);
      return a.ucColour == 1 ? key : static_cast<BYTE>(key & ~1);
    }
    case 2:
      switch (a.ucAttr & 0xE0) {
        case 0x80: return 29;
        case 0xA0:
        case 0xC0: return 16;
        default: return (a.ucAttr & 0x20) ? 9 : (a.ucAttr & 0x40) ? 1 : 0;
      }
    default: return TaHostPlane()[cell];
  }
}

void DrawAudit(int row, DWORD cell) {
  BYTE text[kAuditCells] = {};
  const BYTE* table = TaHostTable(ta::kTableAudit, TaSlotInUse());
  const DWORD size = kTaSlotSizes[ta::kTableAudit];
  BYTE key = AuditKey(cell);
  for (DWORD at = 0; at < size && table[at] != 0; at += table[at]) {
    DWORD entry = table[at];
    if (entry < 2 || entry > size - at) break;
    if (table[at + 1] == key) {
      DWORD length = entry - 2 > kAuditCells ? kAuditCells : entry - 2;
      memcpy(text, table + at + 2, length);
      break;
    }
  }
  DrawField(row, kAuditColumn, text, kAuditCells);
}

// The count of half lines above the cursor, as whole lines with a half mark.
void DrawLineCount(int row, DWORD cell) {
  TA_STATE& s = TaState();
  const TextLineRecord* first = TaLine(s.tsf.nFirstRow);
  if (TaInCommandLine() || first == nullptr || first->nValue > 6) return;
  int sum = s.nStatusBase;
  int cursorRow = TaRowOf(cell);
  for (int r = s.tsf.nFirstRow; r < cursorRow && r <= s.tsf.nLastRow; ++r)
    if (TaIsTextRow(r)) sum += TaLine(r)->nValue;
  if (sum == s.nLastLineCount) return;
  s.nLastLineCount = sum;

  char digits[16];
  snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(sum / 2) % 100000u);
  BYTE shown[8];
  DWORD n = 0;
  for (const char* d = digits; *d; ++d) shown[n++] = s.ucDisplayToHost[static_cast<BYTE>(*d)];
  if (sum & 1) shown[n++] = kHostHalf;
  DWORD from = (sum & 1) ? 2 : 1;
  if (digits[0] == '0' && digits[1] == '0') {
    from = 0;
    while (from + 1 < 5 && digits[from] == '0') ++from;  // one digit stays
  }
  BYTE text[kCountCells];
  for (DWORD i = 0; i < kCountCells; ++i) text[i] = from + i < n ? shown[from + i] : ta::kHostBlank;
  DrawField(row, kCountColumn, text, kCountCells);
}

// The pitch of the cursor row's format line: the pitch-table entry its last entry names.
void DrawPitch(int row, DWORD cell) {
  const TA_STATE& s = TaState();
  if (s.tsf.nPitchColumn < 1) return;
  BYTE text[kPitchCells] = {ta::kHostBlank, ta::kHostBlank, ta::kHostBlank, ta::kHostBlank};
  const BYTE* record = TaRowFormatLine(TaRowOf(cell));
  if (record != nullptr && record[0] >= 5) {
    BYTE n = record[record[0] - 2];
    int slot = TaSlotInUse();
    // The entry is checked against the table as it is now: it may have been redefined shorter.
    if (record[record[0] - 1] == ta::kPitchEntry && n > 0 && n <= TaCountListEntries(slot))
      memcpy(text, TaHostTable(ta::kTablePitch, slot) + (n - 1) * 5 + 1, kPitchCells);
  }
  DrawField(row, static_cast<DWORD>(s.tsf.nPitchColumn - 1), text, kPitchCells);
}

bool Changed(int row) { return TaIsTextRow(row) && TaLine(row)->bChanged; }

}  // namespace

void TaUpdateStatusLine() {
  TA_STATE& s = TaState();
  if (!TaPlanesReady()) return;
  DWORD cell = s.dwCursor < TaTextCells() ? s.dwCursor : 0;
  if (int row = TaScreenRow(s.tsf.nStatusRow)) {
    DrawAudit(row, cell);
    DrawLineCount(row, cell);
    DrawPitch(row, cell);
  }
  if (int row = TaScreenRow(s.tsf.nScaleRow)) TaDrawScaleLine(row);

  const TextLineRecord* line = TaLine(TaRowOf(cell));
  bool marked = line != nullptr && line->b3Flags[0];
  if (marked && !s.bPromptShown) {
    s.bPromptShown = 1;
    TaCommandSearch(kMarkedRowCommand, 0);
  } else if (!marked && s.bPromptShown) {
    s.bPromptShown = 0;
    if (int row = TaCommandLineRow()) TaClearLine(row);
  }

  // Before the host asks, the reply is not built, and the AID kept for its request stays.
  int first = s.tsf.nFirstRow, last = s.tsf.nLastRow;
  if (!s.bReadPending) return;
  if ((Changed(first) && Changed(last)) || (Changed(first) && Changed(last - 1)) ||
      (Changed(first + 1) && Changed(last)))
    TaBuildReadTextScreen(s.dwCursor, kAidEdgeRows);
}

void TaAdjustCursor(DWORD cell) {
  TA_STATE& s = TaState();
  if (TaPlanesReady() && cell < TaTextCells()) {
    const TextCellAttributes& a = TaTextAttrs()[cell];
    if ((a.ucOwn & ta::kOwnAttr) && a.ucAttr != 0x04)
      s.nStatusMode = 2;
    else if (a.ucOwn & ta::kOwnColour)
      s.nStatusMode = 1;
    else
      s.nStatusMode = 0;
  }
  TaMoveCursor(cell);
}
