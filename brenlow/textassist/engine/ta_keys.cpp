// The key table: one action for each local function key, Reset and Insert.
#include <cstring>

#include "ta_actions.h"
#include "ta_edit.h"
#include "ta_repaint.h"

namespace taedit {

// Undoes one layer for most presses, in a fixed order: operator error, command line, then pending
// work, and insert mode only when nothing else was ended. The error is cleared even with the
// keyboard locked; the rest needs it unlocked.
void Reset() {
  TA_STATE& s = TaState();
  if (s.bOperatorError) {
    TaClearOperatorError();
    return;
  }
  if (s.bKeyboardLocked) return;
  // A reference, so the tests further down see the bits that TaCancelPendingOperation and
  // TaEndPendingSearch clear.
  BYTE& pd = s.ucPendingData;
  if (pd & ta::kPdCommandLine) {
    pd &= static_cast<BYTE>(~ta::kPdCommandLine);
    RepaintRow(CommandRow());
    // The operation or search itself stays pending. With the saved row zeroed, a later
    // TaEndPendingSearch writes back an empty command line.
    if (pd & (ta::kPdOperations | ta::kPdSearch)) memset(s.ucSavedCommandLine, 0, sizeof s.ucSavedCommandLine);
    MoveTo(s.dwSavedCursor);
    return;
  }
  bool applied = false;
  if ((pd & ta::kPdKind5) && s.po.b5Bit08) {
    pd &= static_cast<BYTE>(~ta::kPd10);
    s.po.b5Bit08 = 0;
    applied = true;
  }
  // Here the host is asked to end the operation: the bits go, but the anchor is not restored
  // locally, and a pending search is left for another press.
  if (s.po.b5Bit10) {
    s.po.b5Bit10 = 0;
    pd &= static_cast<BYTE>(~ta::kPdOperations);
    AskHost(0xE4);
    return;
  }
  if (pd & ta::kPdOperations) {
    TaCancelPendingOperation();
    applied = true;
  }
  if (pd & ta::kPdSearch) {
    TaEndPendingSearch();
    applied = true;
  }
  if (!applied && InsertMode() && !s.po.b5Bit01) TaSetInsertMode(0);
}

namespace {

// Runs the single-step action again and again, so a three-cell move keeps to that action's rules
// at each step.
void Repeat(void (*action)(), int times) {
  for (int i = 0; i < times; ++i) action();
}

// Delete and Home's host commands: none defined gives the operator error.
void HostCommand(BYTE key, BYTE aid) {
  if (TaCommandSearch(key, aid) == 0) TaOperatorError(kErrMode);
}

}  // namespace

}  // namespace taedit

// Returns 1 for each code the table knows, even when its action does nothing or raises an operator
// error. An unknown code gives 0, and so does any code while the planes are not ready.
WORD TaKeyAction(BYTE code) {
  using namespace taedit;
  if (!TaPlanesReady()) return 0;
  Cursor();  // a cursor past the rows is brought back onto them
  switch (code) {
    case 50: TaSetInsertMode(!InsertMode()); break;
    case 51: NewLine(); break;
    case 52: CursorUp(); break;
    case 53: CursorDown(); break;
    case 54:
    case 78: Backspace(); break;
    case 55: CursorLeft(); break;
    case 56: CursorRight(); break;
    case 57: ControlCharacter(code, ta::kTab); break;
    case 58: Home(); break;
    case 59: HostCommand(254, 0xE8); break;
    case 60: Reset(); break;
    case 61: Dup(); break;
    case 64: AskHost(0xE3); break;
    case 65: AskHost(0xF6); break;
    case 66: Repeat(CursorLeft, 3); break;
    case 67: Repeat(CursorRight, 3); break;
    case 68: Backtab(); break;
    case 75:
    case 76:
    case 100: ControlCharacter(code, TaState().ucSpecial); break;
    case 77:
    case 111: NextTabStopKey(); break;
    case 79:
    case 90: EndOfLine(); break;
    case 80: Repeat(CursorDown, 3); break;
    case 81: Repeat(CursorUp, 3); break;
    case 89: StartOfLine(); break;
    case 91:
    case 95:
    case 96:
    case 97:
    case 104:
    case 105: ColourKey(code); break;
    case 92: AskHost(0xE6); break;
    case 93: ControlCharacter(code, ta::kLineEnd); break;
    case 94: CentreLine(); break;
    case 98: TaTextKey98(); break;
    case 101: RequiredBlank(); break;
    case 102: ControlCharacter(code, ta::kIndentTab); break;
    case 103: TaTypeChar('-', ta::kHyphen); break;
    case 106: PageEnd(); break;
    case 107: NextField(0xE0); break;
    case 108: NextField(0xD6); break;
    case 109: AskHost(0xE5); break;
    case 110: AskHost(0xD4); break;
    case 62: case 63: case 69: case 70: case 71: case 72: case 73: case 74: case 83: case 85: case 86:
    case 87: case 99: case 120:
      break;  // taken, nothing to do here
    default: return 0;
  }
  return 1;
}
