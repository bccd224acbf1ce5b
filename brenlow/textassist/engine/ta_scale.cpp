// The scale line: the ruler under the text with the margin, stop and tab symbols of the
// cursor row's format line.
#include <cstring>

#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace {

constexpr char kRuler[] =
    "....:....1....:....2....:....3....:....4....:....5....:....6....:....7....:....8....:....9....:...10"
    "....:...11....:...12....:...13....:...14....:...15....:...16....:...17....:...18....:...19....:...20"
    "....:...21....:...22....:...23....:...24....:...25....:.";
constexpr DWORD kRulerLength = sizeof kRuler - 1;
// Keeps one character for the highest start a byte can hold: from 255 leaves a count of 1, so the
// subtraction below cannot wrap.
static_assert(kRulerLength == 256);
// Indexed by entry type minus 1: type 1 draws '<', type 3 draws 'T'.
constexpr char kSymbols[] = "<>TRCDMNXv|";

// The format line of a row when its id is defined.
const BYTE* DefinedFormatLine(int row) {
  const TextLineRecord* line = TaLine(row);
  if (line == nullptr) return nullptr;
  const BYTE* record = TaFindFormatLine(line->ucFormatId);
  // The lookup falls back to the first record for an unknown id, so the id is compared again to
  // tell a real match.
  return record[0] >= 3 && record[2] == line->ucFormatId ? record : nullptr;
}

}  // namespace

void TaDrawScaleLine(int row) {
  TA_STATE& s = TaState();
  if (!TaPlanesReady() || row < 1 || row > static_cast<int>(s.dwRows)) return;
  int cursorRow = TaRowOf(s.dwCursor);
  if (!TaIsTextRow(cursorRow)) return;
  const BYTE* record = DefinedFormatLine(cursorRow);
  // A format already shown is not drawn again; to force a redraw, ucShownFormatId must first be
  // changed.
  if (record == nullptr || record[2] == s.ucShownFormatId) return;
  s.ucShownFormatId = record[2];

  const DWORD columns = s.dwColumns, start = TaRowStart(row);
  const DWORD offset = static_cast<DWORD>(s.tsf.nColumnOffset);
  BYTE* display = TaDisplayPlane();
  // With offset 0, 80 columns and both bits set, the ruler starts at cell 5 and the count drops
  // from 79 to 75.
  DWORD ruler = offset + 1 + (s.tsf.b5Bit80 && s.tsf.b5Bit40 ? 4 : 0);
  if (ruler > columns) ruler = columns;
  // The copy stays inside the row and the ruler, whatever start the host gave.
  DWORD count = columns > offset + 1 ? columns - offset - 1 : 0;
  if (count > columns - ruler) count = columns - ruler;
  DWORD from = s.ucFormatLines[0];
  if (count > kRulerLength - from) count = kRulerLength - from;
  memset(display + start, ta::kBlank, columns);
  memcpy(display + start + ruler, kRuler + from, count);

  BYTE flags = record[1];
  // Entries are (column, type) pairs from byte 3 on; the i + 1 test ignores an odd byte at the
  // end.
  for (DWORD i = 3; i + 1 < record[0]; i += 2) {
    BYTE column = record[i], type = record[i + 1];
    if (type < 1 || type > sizeof kSymbols - 1 || column < 1 || column > columns) continue;
    // Flag 0x80 hides the left margin symbol and 0x40 the right one.
    if ((type == ta::kLeftMargin && (flags & 0x80)) || (type == ta::kRightMargin && (flags & 0x40))) continue;
    display[start + column - 1] = static_cast<BYTE>(kSymbols[type - 1]);
  }
  // Runs after the symbols are placed, so those outside the cursor line's own extent are blanked
  // with the ruler.
  if (s.tsf.b5Bit80) {
    DWORD lineStart = TaLineStart(cursorRow) - TaRowStart(cursorRow);
    DWORD lineEnd = TaLineEnd(cursorRow) - TaRowStart(cursorRow);
    for (DWORD c = 0; c < columns; ++c)
      if (c < lineStart || c > lineEnd) display[start + c] = ta::kBlank;
  }
  TaCopyToHostBuffer(start, columns);
  TaRepaintRange(start, columns);
}
