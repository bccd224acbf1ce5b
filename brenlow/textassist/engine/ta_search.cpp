// The forward search of a pending operation: host bytes, own colours or own attributes from
// the cell after the cursor to the end of the text area; what is not on the screen the host
// may look for.
#include "ta_edit.h"
#include "ta_replies.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace {

constexpr BYTE kAidSearchHost = 0xEB;
constexpr BYTE kAidFieldMark = 0xE0;

bool Matches(DWORD cell, BYTE value, int kind) {
  const TextCellAttributes& a = TaTextAttrs()[cell];
  switch (kind) {
    case 0: return TaHostPlane()[cell] == value;
    case 1: return (a.ucOwn & ta::kOwnColour) && a.ucColour == value;
    case 2: return (a.ucOwn & ta::kOwnAttr) && (value ? (a.ucAttr & value) == value : a.ucAttr == 0);
    default: return false;
  }
}

// The value as the host is told it: attribute bits as the keys that set them.
BYTE DefinedValue(BYTE value, int kind, int orFlag) {
  if (kind == 2) {
    switch (value) {
      case 0x20: return 9;
      case 0x40: return 1;
      case 0x80: return 29;
      default: return value;
    }
  }
  return orFlag ? static_cast<BYTE>(value | 0x20) : value;
}

}  // namespace

bool TaSearchForward(BYTE value, DWORD& cell, int kind, int errorFlag, int orFlag) {
  TA_STATE& s = TaState();
  if (!TaPlanesReady()) return false;
  bool bound = s.po.b5Bit04 != 0;
  int lastRow = s.tsf.nLastRow > static_cast<int>(s.dwRows) ? static_cast<int>(s.dwRows) : s.tsf.nLastRow;
  DWORD end = lastRow >= 1 ? TaRowStart(lastRow) + s.dwColumns : 0;
  int row = TaRowOf(cell);
  bool walk = cell < end && (!bound || TaFormatLineHasType(row, ta::kRightMargin));
  for (DWORD at = cell + 1; walk && at < end; ++at) {
    if (at % s.dwColumns == 0) {
      ++row;
      if (bound && !(TaFormatLineHasType(row, ta::kLeftMargin) && TaFormatLineHasType(row, ta::kRightMargin))) break;
    }
    if (TaInLine(at) && Matches(at, value, kind)) {
      cell = at;
      return true;
    }
  }
  if (bound) {
    s.ucDefined[0] = DefinedValue(value, kind, orFlag);
    BYTE aid = value == ta::kFieldMark || value == ta::kFieldStop ? kAidFieldMark : kAidSearchHost;
    TaBuildReadTextScreen(s.dwCursor, aid);
  } else if (errorFlag) {
    TaOperatorError(75);
  }
  return false;
}
