// Enter: command input and pending operations completed, by the host with the AID their
// command gave, or a delete from the anchor done here.
#include "ta_command_line.h"
#include "ta_edit.h"
#include "ta_replies.h"
#include "ta_state.h"

namespace {

constexpr BYTE kAidEnter = 0xF1;

bool OnRowWithBit40(DWORD cell) {
  const TextLineRecord* line = TaLine(TaRowOf(cell));
  return line != nullptr && line->b2Bit40;
}

}  // namespace

void TaEnterKey() {
  TA_STATE& s = TaState();
  DWORD cursor = s.dwCursor;
  if (TaInCommandLine()) {
    TaBuildReadTextScreen(cursor, s.ucDefined[1]);
    return;
  }
  if ((s.ucPendingData & ta::kPdOperations) == 0 || TaInLeftArea(cursor)) {
    TaBuildReadTextScreen(cursor, kAidEnter);
    return;
  }
  bool kind45 = (s.ucPendingData & (ta::kPdKind4 | ta::kPdKind5)) != 0;
  if (!TaInLine(cursor) || (kind45 && OnRowWithBit40(cursor))) {
    TaOperatorError(72);
    return;
  }
  // The pending search ends: the command line gets back what its data covered.
  s.ucPendingData &= static_cast<BYTE>(~ta::kPdSearch);
  TaRestoreCommandLine();
  bool kind5 = (s.ucPendingData & ta::kPdKind5) != 0;
  if (kind5 && s.po.b5Bit08) {
    s.ucPendingData |= ta::kPdKind5Done;
    s.po.b5Bit08 = 0;
  }
  if (!kind5 || s.po.b5Bit20) {
    s.ucPendingData &= static_cast<BYTE>(~(ta::kPdKind3 | ta::kPdKind4));
    TaBuildReadTextScreen(cursor, s.ucDefined[2]);
  } else {
    TaCompleteDelete(cursor);
  }
  s.ucPendingData &= static_cast<BYTE>(~ta::kPdKind5);
  TaUpdateStatusLine();
}
