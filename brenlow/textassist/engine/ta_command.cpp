// Command keys: the host's Define Command Key Function entries run for F1 to F24 and the
// engine's own keys, showing their data in the command line, taking command input there,
// starting a pending search or a pending operation anchored at the cursor.
#include <cstring>

#include "../text_assist.h"
#include "ta_command_line.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_replies.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace {

constexpr BYTE kRemap[24] = {0x03, 0x02, 0x07, 0x01, 0x05, 0x06, 0x0A, 0x08, 0x09, 0x04, 0x0B, 0x15,
                             0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x0C, 0x16, 0x17, 0x18};
constexpr BYTE kTextKeyCommand = 251;
constexpr BYTE kAidTextKey = 0xD5;
constexpr BYTE kAidSearchHost = 0xEB;

enum KIND : BYTE {
  kCommandInput = 1,
  kPendingSearch = 2,
  kOperation3 = 3,
  kOperation4 = 4,
  kOperation5 = 5,
  kSyllableHyphen = 6,
  kShowLine = 7,
};

// The first command entry for the key: its kind and data. Entries cut by the slot's end or
// shorter than their head end the walk.
const BYTE* FindCommand(BYTE key) {
  const BYTE* table = TaHostTable(ta::kTableCommandKeys, TaSlotInUse());
  const DWORD size = kTaSlotSizes[ta::kTableCommandKeys];
  // An entry is its whole length, the key, the kind and then the data. A length of 0 ends the
  // table.
  for (DWORD at = 0; at < size && table[at] != 0; at += table[at]) {
    DWORD entry = table[at];
    // Checked before the key is read. Comparing with size - at keeps the entry inside the slot,
    // and a length of at least 3 also stops the walk from standing still.
    if (entry < 3 || entry > size - at) return nullptr;
    if (table[at + 1] == key) return table + at;
  }
  return nullptr;
}

bool OnRowWithBit40(DWORD cell) {
  const TextLineRecord* line = TaLine(TaRowOf(cell));
  return line != nullptr && line->b2Bit40;
}

BYTE OperationFlag(BYTE kind) {
  // Any kind but 3 and 4 gives the flag of kind 5, so callers must pass only the three operation
  // kinds.
  return kind == kOperation3 ? ta::kPdKind3 : kind == kOperation4 ? ta::kPdKind4 : ta::kPdKind5;
}

// Starts an operation only outside the command line, with none pending, and from a cell in a line
// but not in the left area. Rows with bit 0x40 take kind 3 alone.
void StartOperation(BYTE kind, BYTE aid, bool shown) {
  TA_STATE& s = TaState();
  if (TaInCommandLine()) {
    TaOperatorError(74);
    return;
  }
  if ((s.ucPendingData & ta::kPdOperations) || s.po.b6Bit80) {
    TaOperatorError(71);
    return;
  }
  s.ucDefined[2] = aid;
  DWORD cursor = s.dwCursor;
  if (!TaInLine(cursor) || TaInLeftArea(cursor) || (kind != kOperation3 && OnRowWithBit40(cursor))) {
    TaOperatorError(72);
    return;
  }
  // The search flag goes with the operation's own, so the colour keys and control characters then
  // search, moving the cursor away from the anchor.
  s.ucPendingData |= static_cast<BYTE>(ta::kPdSearch | OperationFlag(kind));
  s.po.wPending[0] = static_cast<WORD>(TaRowOf(cursor));
  // Stored counting from 1: cell 165 in 80 columns gives 6. MarkChanged turns the two words back
  // into a cell.
  s.po.wPending[1] = static_cast<WORD>(cursor % s.dwColumns + 1);
  s.nPendingModeB = s.nStatusMode;
  TaShowCommandData(shown);
  TaMarkAnchor(cursor);
  // Comes after TaMarkAnchor so that the repainted row shows the mark.
  TaRepaintRange(TaRowStart(TaRowOf(cursor)), s.dwColumns);
}

}  // namespace

int TaScreenRow(int row) { return row >= 1 && row <= static_cast<int>(TaState().dwRows) ? row : 0; }
int TaCommandLineRow() { return TaScreenRow(TaState().tsf.nRowAfter); }

void TaShowCommandData(bool keepSaved) {
  TA_STATE& s = TaState();
  int row = TaCommandLineRow();
  if (row == 0 || !TaPlanesReady()) return;
  // Has to precede the write below. Saving while command data is on show would keep that data in
  // place of the line's own bytes.
  if (!keepSaved) memcpy(s.ucSavedCommandLine, TaHostPlane() + TaRowStart(row), s.dwColumns);
  TaWriteCommandLine(s.ucCommandData, sizeof s.ucCommandData);
  TaHostSetCursor(s.dwCursor);
}

void TaFunctionKey(int key, BYTE aid) {
  if (key < 1 || key > 24) return;
  // The host is asked only when the key has no entry. A refused command also returns 1, so its
  // error is not followed by a request.
  if (TaCommandSearch(static_cast<BYTE>(key), aid) == 0) TaBuildReadTextScreen(TaState().dwCursor, aid);
}

// Returns 0 only when no entry is found, and 1 when the key was handled, ignored or refused with
// an error.
int TaCommandSearch(BYTE key, BYTE aid) {
  TA_STATE& s = TaState();
  if (s.tsf.b5Bit08) {
    TaOperatorError(77);
    return 1;
  }
  memset(s.ucCommandData, 0, sizeof s.ucCommandData);
  if (key >= 1 && key <= 24 && s.tsf.b6Bit80) {
    const BYTE* f1 = FindCommand(1);
    // F1 to F24 are exchanged only if the format asks for it and the entry for key 1 starts a
    // pending search. The entry is then looked up under the new key.
    if (f1 != nullptr && f1[2] == kPendingSearch) key = kRemap[key - 1];
  }
  const BYTE* entry = FindCommand(key);
  if (entry == nullptr) return 0;
  // FindCommand accepts no entry under 3 bytes, so this cannot wrap: an entry of 13 has 10 data
  // bytes. Longer data is cut to the buffer.
  DWORD length = entry[0] - 3u;
  if (length > sizeof s.ucCommandData) length = sizeof s.ucCommandData;
  memcpy(s.ucCommandData, entry + 3, length);

  // Command data already in the command line keeps the line saved beneath it.
  bool shown = (s.ucPendingData & (ta::kPdCommandLine | ta::kPdSearch | ta::kPdOperations)) != 0;
  switch (entry[2]) {
    case kCommandInput: {
      int row = TaCommandLineRow();
      if (row == 0) break;
      s.ucDefined[1] = aid;
      // The text cursor is saved only on the way in. A second command key pressed in the command
      // line would otherwise overwrite it with a command-line cell.
      if (!TaInCommandLine()) {
        s.ucPendingData |= ta::kPdCommandLine;
        s.dwSavedCursor = s.dwCursor;
      }
      // Input starts right behind the data but stays in the row: in 80 columns, 10 bytes give
      // column 10 and 80 bytes give 79.
      DWORD column = length < s.dwColumns ? length : s.dwColumns - 1;
      s.dwCursor = s.dwCommandCursor = TaRowStart(row) + column;
      TaShowCommandData(shown);
      s.bPromptShown = 0;
      break;
    }
    case kPendingSearch:
      // A search already pending, or command input under way, makes the key do nothing.
      if (s.ucPendingData & (ta::kPdCommandLine | ta::kPdSearch)) break;
      s.ucPendingData |= ta::kPdSearch;
      TaShowCommandData(shown);
      break;
    case kOperation3:
    case kOperation4:
    case kOperation5:
      StartOperation(entry[2], aid, shown);
      break;
    case kSyllableHyphen:
      TaTypeChar('-', ta::kSyllableHyphen);
      break;
    case kShowLine:
      TaShowCommandData(shown);
      break;
    default:
      break;
  }
  return 1;
}

// The first matching case decides. The text-row test stands before the use of TaLine, a pending
// search goes to the host, and otherwise the key's own entry runs. Its number, 251, is above 24,
// so it is not exchanged like a function key.
void TaTextKey98() {
  TA_STATE& s = TaState();
  int row = TaRowOf(s.dwCursor);
  if (s.tsf.b5Bit08) {
    TaOperatorError(77);
  } else if (TaInCommandLine()) {
    TaOperatorError(74);
  } else if (!TaIsTextRow(row) || TaLine(row)->b2Bit40) {
    TaOperatorError(72);
  } else if (s.ucPendingData & ta::kPdSearch) {
    TaBuildReadTextScreen(s.dwCursor, kAidSearchHost);
  } else if (TaCommandSearch(kTextKeyCommand, kAidTextKey) == 0) {
    TaOperatorError(3);
  }
}
