// The colour and attribute keys, word underline, and the runs closed at a line's end.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

struct KEY {
  BYTE code;
  BYTE search;  // the value a pending search looks for
  int kind;     // 1 colours, 2 attributes
};
// For the first five keys the search value is the same colour or attribute bit that ColourKey sets
// when no search is pending.
constexpr KEY kKeys[] = {{105, 4, 1}, {91, 2, 1}, {95, 0, 1}, {96, 0x20, 2}, {97, 0x40, 2}, {104, 0x80, 2}};

// Word underline at cell: the mark on the cell, the underline back to the word's start.
bool Underline(DWORD cell) {
  int row = TaRowOf(cell);
  DWORD start = TaLineStart(row);
  TextCellAttributes* a = TaTextAttrs();
  // Needs a word character directly to the left. The test against the line start comes first,
  // which keeps cell - 1 inside the line.
  if (cell <= start || TaIsWordBreak(HostAt(cell - 1)) || (a[cell].ucAttr & ta::kAttrUnderlined)) return false;
  a[cell].ucAttr |= ta::kAttrUnderlineMark;
  a[cell].ucOwn |= ta::kOwnAttr;
  // Walks left to a word break or the line start. With a break at 9 and the cursor at 15, the
  // underline starts at 10; with no break it starts at the line start.
  for (DWORD j = cell - 1;; --j) {
    bool atBreak = TaIsWordBreak(HostAt(j));
    if (atBreak || j == start) {
      DWORD first = atBreak && j != cell - 1 ? j + 1 : j;
      a[first].ucAttr |= ta::kAttrUnderlined;
      a[first].ucOwn |= ta::kOwnAttr;
      return true;
    }
    // A cell without attributes of its own continues the run before it, so only cells with their
    // own need the bit.
    if (a[j].ucOwn & ta::kOwnAttr) a[j].ucAttr |= ta::kAttrUnderlined;
  }
}

// Colour bits add up only on a cell with its own colour: 4 and then 2 give 6. Otherwise the old
// value does not count and is replaced.
void AddColour(TextCellAttributes& a, BYTE bit) {
  if (a.ucOwn & ta::kOwnColour) {
    a.ucColour |= bit;
  } else {
    a.ucColour = bit;
    a.ucOwn |= ta::kOwnColour;
  }
}

void SetAttr(TextCellAttributes& a, BYTE toggle, BYTE clear) {
  // The two bits exclude each other: 0x20 with toggle 0x40 and clear 0x20 becomes 0x40, and the
  // same key again gives 0.
  a.ucAttr = static_cast<BYTE>((a.ucAttr ^ toggle) & ~clear);
  a.ucOwn |= ta::kOwnAttr;
}

}  // namespace

void ColourKey(BYTE code) {
  const KEY* key = nullptr;
  for (const KEY& k : kKeys)
    if (k.code == code) key = &k;
  if (key == nullptr) return;
  DWORD c = Cursor();
  int row = TaRowOf(c);
  // While a search is pending the key looks for its value instead of changing the cell, and the
  // cursor stays put when nothing is found.
  if (PendingSearch()) {
    DWORD cell = c;
    if (TaSearchForward(key->search, cell, key->kind, 1, 0)) {
      TaState().nStatusMode = key->kind;
      MoveTo(cell);
    }
    return;
  }
  if (!TaIsTextRow(row) || !TaInLine(c)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (!TaInCommandLine() && !InsertMode() && IsProtectedMark(HostAt(c))) {
    TaOperatorError(kErrProtected);
    return;
  }
  TextCellAttributes& a = TaTextAttrs()[c];
  switch (code) {
    case 105: AddColour(a, 4); break;
    case 91: AddColour(a, 2); break;
    case 95:
      // Colour 0 is set only on a cell that has no colour of its own; an existing one is kept.
      if ((a.ucOwn & ta::kOwnColour) == 0) {
        a.ucColour = 0;
        a.ucOwn |= ta::kOwnColour;
      }
      break;
    case 96: SetAttr(a, 0x20, 0x40); break;
    case 97: SetAttr(a, 0x40, 0x20); break;
    default:
      if (!Underline(c)) {
        TaOperatorError(kErrNotHere);
        return;
      }
      break;
  }
  // Must come before the repaint, since it may change the cell after the line end, which the
  // repaint takes in when the row has one.
  TaCloseRuns(row);
  DWORD end = TaLineEnd(row);
  // Key 104 may have changed cells back to the word's start, so it repaints from the line start.
  RepaintCells(code == 104 ? TaLineStart(row) : c, end + 1 <= RowEnd(row) ? end + 1 : end);
  MarkChanged(c);
}

}  // namespace taedit

void TaCloseRuns(int row) {
  using namespace taedit;
  if (!TaPlanesReady() || !TaIsTextRow(row)) return;
  DWORD start = TaLineStart(row), end = TaLineEnd(row), after = end + 1;
  // A line that fills its row has no cell left to hold the closing values.
  if (after > RowEnd(row)) return;
  bool colourOpen = false;
  BYTE attrOpen = 0;
  TextCellAttributes* a = TaTextAttrs();
  for (DWORD c = start; c <= end; ++c) {
    // Cells without their own values leave the state as it is, so after the loop it tells what is
    // still open at the line end.
    if (a[c].ucOwn & ta::kOwnColour) colourOpen = a[c].ucColour != 0;
    if (a[c].ucOwn & ta::kOwnAttr) attrOpen = a[c].ucAttr & 0x60;
  }
  TextCellAttributes& x = a[after];
  // A colour still open is ended by an own colour 0 behind the line. When none is open, such a
  // closing colour from an earlier call is taken away.
  if (colourOpen) {
    x.ucColour = 0;
    x.ucOwn |= ta::kOwnColour;
  } else if ((x.ucOwn & ta::kOwnColour) && x.ucColour == 0) {
    x.ucOwn &= static_cast<BYTE>(~ta::kOwnColour);
  }
  // An open 0x20 is closed by 0x40 and the reverse. Neither bit, or both, counts as nothing to
  // close.
  if (attrOpen == 0x20 || attrOpen == 0x40) {
    x.ucAttr = attrOpen == 0x20 ? 0x40 : 0x20;
    x.ucOwn |= ta::kOwnAttr;
  } else if ((x.ucOwn & ta::kOwnAttr) && (x.ucAttr == 0x20 || x.ucAttr == 0x40)) {
    x.ucAttr = 0;
    x.ucOwn &= static_cast<BYTE>(~ta::kOwnAttr);
  }
}
