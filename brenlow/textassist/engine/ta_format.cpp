// Define Text Screen Format and Define Scale Line: the text area and the format lines.
#include <cstring>

#include "ta_field_handlers.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace tasf {
namespace {

// The margin and stop rules of one format-line record's entries.
struct SCALE_CHECK {
  // The inclusive columns open to the next entry. They narrow as entries are taken, which forces
  // the entries into column order.
  int lo, hi;
  // left is set by a left margin, a left bound or a first stop, so a left margin can't follow any
  // of these. right closes the line to further margins, bounds and stops.
  bool left = false, right = false, seen11 = false, seen12 = false;
  BYTE previous = 0;
};

bool IsStop(BYTE type) { return type >= ta::kFirstStop && type <= ta::kLastStop; }

// Checks one entry against the window and then moves the window on, so entries must come in record
// order. With 80 columns and no offset the window starts as 3 to 78: a left margin may stand at 2,
// one column before it, and a right margin at 79, one past it. While b5Bit08 is set, types above
// kRightMargin are refused.
WORD CheckEntry(SCALE_CHECK& c, int column, BYTE type) {
  const TA_STATE& s = TaState();
  int offset = s.tsf.nColumnOffset;
  if (type == 0 || type > ta::kPitchEntry || (type > ta::kRightMargin && s.tsf.b5Bit08)) return ta::kErrParameter;
  auto inside = [](int v, int from, int to) { return v >= from && v <= to; };
  switch (type) {
    case ta::kLeftMargin:
      if (c.left || c.right || !inside(column, c.lo - 1, c.hi)) return ta::kErrParameter;
      c.left = true;
      c.lo = column + 1;
      break;
    case ta::kRightMargin:
      if (c.right || !inside(column, c.lo, c.hi + 1)) return ta::kErrParameter;
      c.right = true;
      c.hi = column + 1;
      break;
    case ta::kLeftBound:
      if (c.right || !inside(column, c.lo, c.hi)) return ta::kErrParameter;
      c.left = true;
      c.lo = column + 1;
      break;
    case ta::kType11:
      if (c.seen11 || c.seen12 || column < offset + 2 || column > static_cast<int>(s.dwColumns) ||
          (c.left && column < c.lo))
        return ta::kErrParameter;
      c.seen11 = true;
      c.lo = column;
      break;
    // The value here is held against a list count, not against the window. Setting right and
    // seen12 makes each further entry fail, so this one can only come last in a record.
    case ta::kPitchEntry:
      if (c.seen12 || column > static_cast<int>(TaCountListEntries(TaSlotInUse()))) return ta::kErrParameter;
      c.seen12 = true;
      c.right = true;
      c.lo = column + 1;
      c.hi = column;
      break;
    default:  // the stops, 3 to 9
      if (c.right) return ta::kErrParameter;
      if (c.left) {
        // Two stops need a free column between them: after a stop at 10, lo is 11 and becomes 12
        // here.
        if (IsStop(c.previous)) ++c.lo;
        // A stop one past the window stands in for the right margin and closes the line as that
        // would.
        if (column == c.hi + 1) {
          c.right = true;
          ++c.hi;
        }
      } else {
        // A first stop with no margin before it takes the left margin's place, so it too may stand
        // one column before the window.
        c.left = true;
        --c.lo;
      }
      if (!inside(column, c.lo, c.hi)) return ta::kErrParameter;
      c.lo = column + 1;
      break;
  }
  c.previous = type;
  return ta::kOk;
}

}  // namespace

// The length tells which optional parts are present; 8 and 10 are refused because they would cut a
// two-byte part in half. The new format is built in t, and the state is touched only after the
// last check, so a refused field changes nothing.
WORD DefineTextScreenFormat(WIRE_READER f) {
  size_t ll = f.Remaining();
  if (!(ll == 7 || ll == 9 || ll == 11 || ll == 12 || ll == 13 || ll == 14)) return ta::kErrLength;
  TA_STATE& s = TaState();
  BYTE b5 = At(f, 5), b6 = At(f, 6);
  if (At(f, 4) != 0 || (b6 & 0x80) == 0 || ((b6 & 0x20) == 0 && (b6 & 0x40) == 0)) return ta::kErrParameter;
  if ((b5 & 0x88) == 0x88 || (b5 & 0x60) == 0x60 || (b5 & 0xE0) == 0) return ta::kErrParameter;

  TextScreenFormat t = {};
  t.b5Bit80 = (b5 & 0x80) != 0;
  t.b5Bit40 = (b5 & 0x40) != 0;
  t.b5Bit20 = (b5 & 0x20) != 0;
  t.b5Bit10 = (b5 & 0x10) != 0;
  t.b5Bit08 = (b5 & 0x08) != 0;
  t.bKeepScreen = (b5 & 0x04) != 0;
  t.b6Bit80 = 1;
  t.bAboveStatus = (b6 & 0x20) != 0;
  t.bSecondSlot = (b6 & 0x10) != 0;
  t.n6Low = b6 & 0x0F;
  int rows = static_cast<int>(s.dwRows);
  int columns = static_cast<int>(s.dwColumns);
  // With 24 rows this gives 23 lines from row 1, or 21 lines from row 3, which end at row 23.
  // Either way one row stays free below the text.
  int defaultCount = t.bAboveStatus ? rows - 1 : rows - 3;
  int defaultFirst = t.bAboveStatus ? 1 : 3;
  t.nTextLines = defaultCount;
  t.nFirstRow = defaultFirst;
  t.nStatusRow = t.bAboveStatus ? 0 : 1;
  t.nScaleRow = t.bAboveStatus ? 0 : 2;
  t.nColumnOffset = 0;
  t.nPitchColumn = 15;

  if (ll >= 9) {
    int count = WordAt(f, 7);
    if (At(f, 7) != 0 || count < 5 || count > defaultCount) return ta::kErrParameter;
    t.nTextLines = count;
  }
  // For lower values of n6Low these two bytes are skipped unchecked and the default rows stand.
  if (ll >= 11 && t.n6Low > 8) {
    int status = At(f, 9), scale = At(f, 10);
    if (status > rows || scale > rows) return ta::kErrParameter;
    t.nStatusRow = status;
    t.nScaleRow = scale;
  }
  if (ll >= 12) {
    int offset = At(f, 11);
    if (offset > columns - 5 || (t.b5Bit08 && offset != 0)) return ta::kErrParameter;
    t.nColumnOffset = offset;
  }
  if (ll >= 13) {
    int pitch = At(f, 12);
    if (pitch < 1 || pitch > columns - 4) return ta::kErrParameter;
    t.nPitchColumn = pitch;
  }
  if (ll >= 14) {
    int first = At(f, 13);
    if (first < defaultFirst || first + t.nTextLines > rows) return ta::kErrParameter;
    t.nFirstRow = first;
  }
  t.nLastRow = t.nFirstRow + t.nTextLines - 1;
  t.nRowAfter = t.bAboveStatus ? t.nFirstRow + t.nTextLines : rows;

  memset(s.ucKeySetA, 0, sizeof s.ucKeySetA);
  memset(s.ucKeySetB, 0, sizeof s.ucKeySetB);
  TaSetTextMode(1);
  s.dwSavedCursor = 0;
  TextCellAttributes* cells = TaTextAttrs();
  cells[0] = TextCellAttributes{0, 0, 0, ta::kOwnMark | ta::kOwnColour | ta::kOwnAttr};
  // Keeping the screen spares the planes, the cells behind the first and the cursor. The format
  // lines and line records below are reset in both cases, so scale lines must be sent again after
  // this field.
  if (!t.bKeepScreen) {
    memset(TaHostPlane(), 0, s.dwCells);
    memset(cells + 1, 0, (ta::kMaxCells - 1) * sizeof(TextCellAttributes));
    memset(TaDisplayPlane(), ta::kBlank, s.dwCells);
    TaMoveCursor(0);
  }
  TaSetKeyboardLock(1);
  memset(s.ucFormatLines, 0, sizeof s.ucFormatLines);
  for (UINT row = 1; row <= ta::kMaxRows; ++row) {
    s.lines[row - 1] = TextLineRecord{};
    s.lines[row - 1].wRow = static_cast<WORD>(row);
    s.lines[row - 1].bNotText = 1;
  }
  s.tsf = t;
  return ta::kOk;
}

// Depends on the columns and offset of the text screen format in force. Each record is checked
// before the stored lines are replaced, so an error leaves the old ones whole.
WORD DefineScaleLine(WIRE_READER f) {
  size_t ll = f.Remaining();
  if (ll < 8 || ll > 407) return ta::kErrLength;
  TA_STATE& s = TaState();
  if (At(f, 4) != 0 || At(f, 5) != 0) return ta::kErrParameter;
  BYTE ruler = At(f, 7);
  int shown = static_cast<int>(s.dwColumns) - s.tsf.nColumnOffset - 1;
  // Ruler and shown columns together may not pass 256: with 80 columns and no offset 79 are shown,
  // so the ruler may be 177 at most.
  if (!s.tsf.b5Bit80 && ruler > 256 - shown) return ta::kErrParameter;

  f.Skip(8);
  // The checks run on a copy of the reader; f stays at the first record for the copy into the
  // state.
  WIRE_READER records = f;
  size_t total = f.Remaining();
  while (!records.AtEnd()) {
    BYTE length = 0;
    records.Peek(length);
    // A record is its head and whole (column, type) entries.
    if (length < 3 || length > records.Remaining() || (length - 3) % 2 != 0) return ta::kErrLength;
    if (At(records, 1) & 0x1F) return ta::kErrParameter;
    // Margins and stops are judged afresh for each record.
    SCALE_CHECK c;
    c.lo = s.tsf.nColumnOffset + 3;
    c.hi = static_cast<int>(s.dwColumns) - 2;
    // length is odd and at most 255 here, so i ends on 255 at the latest and can't wrap.
    for (BYTE i = 3; i < length; i += 2) {
      WORD error = CheckEntry(c, At(records, i), At(records, i + 1));
      if (error != ta::kOk) return error;
    }
    records.Skip(length);
  }

  memset(s.ucFormatLines, 0, sizeof s.ucFormatLines);
  s.ucFormatLines[0] = ruler;
  f.Bytes(s.ucFormatLines + 1, total);
  s.ucShownFormatId = 0;
  return ta::kOk;
}

}  // namespace tasf
