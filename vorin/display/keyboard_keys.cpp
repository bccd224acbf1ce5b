// The function keys, by the LU session's state: bound (the LU-LU session), SSCP only, and
// unbound or inactive, where only SysReq, Reset and the shift keys do anything.
#include "ds3270_codes.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"

namespace {
// The other states need no constant here: Dispatch drops the remaining keys for them without a
// beep or a status change.
constexpr DWORD kStateActive = 0, kStateBound = 1;
}  // namespace

// SysReq, Reset and the shift keys are taken before the screen check, so they work with no screen.
// A missing session counts as state 3, which matches neither dispatcher below.
void KEYBOARD::Dispatch(BYTE ucCode) {
  const DWORD state = m_pSession ? m_pSession->GetState() : 3;
  if (ucCode == kbd::KEY_SYSREQ) return SysReq();
  if (ucCode == kbd::KEY_RESET) return Reset();
  // The range test needs the shift codes to stay consecutive, from KEY_SHIFT_LOCK_ON up to
  // KEY_SHIFT_OFF.
  if (ucCode >= kbd::KEY_SHIFT_LOCK_ON && ucCode <= kbd::KEY_SHIFT_OFF) {
    if (m_pOia == nullptr) return;
    if (ucCode == kbd::KEY_SHIFT_LOCK_ON || ucCode == kbd::KEY_SHIFT_LOCK_OFF) {
      m_pOia->SetShiftLock(ucCode == kbd::KEY_SHIFT_LOCK_ON ? oia::kShiftLockOn : oia::kShiftLockOff);
    } else {
      m_pOia->SetShift(ucCode == kbd::KEY_SHIFT_ON ? oia::kShiftOn : oia::kShiftOff);
    }
    return;
  }
  // Both dispatchers and CommonKey use m_pScreen unchecked and rely on this test.
  if (m_pScreen == nullptr) return;
  if (state == kStateBound) return DispatchBound(ucCode);
  if (state == kStateActive) return DispatchSscp(ucCode);
}

void KEYBOARD::DispatchBound(BYTE ucCode) {
  if (ucCode >= kbd::KEY_PF1 && ucCode <= kbd::KEY_PF24) {
    // KEY_PF1 picks entry 0 and KEY_PF24 entry 23, so the key codes must be consecutive and in the
    // table's order.
    SetAid(ds3270::AID_PF[ucCode - kbd::KEY_PF1]);
    return SendAID();
  }
  switch (ucCode) {
    case kbd::KEY_ENTER:
      SetAid(ds3270::AID_ENTER);
      return SendAID();
    case kbd::KEY_CURSOR_SELECT:
      InsertOff();
      return m_pScreen->CursorSelect();
    case kbd::KEY_CLEAR:
      // The operator's screen is cleared only when the host is told.
      SetAid(ds3270::AID_CLEAR);
      SendShortRead();
      // SendShortRead returns nothing, so the status decides: once past its refusal test it sets
      // kInputWait. With any other status the screen stays as it was.
      if (m_dwStatus != kbd::kInputWait) return;
      m_pScreen->SetDefaultSize();
      return m_pScreen->EndUpdate();
    case kbd::KEY_ATTN:
      return Attention();
    case kbd::KEY_PA1:
    case kbd::KEY_PA2:
    case kbd::KEY_PA3: {
      static constexpr BYTE kPa[3] = {ds3270::AID_PA1, ds3270::AID_PA2, ds3270::AID_PA3};
      SetAid(kPa[ucCode - kbd::KEY_PA1]);
      return SendShortRead();
    }
    case kbd::KEY_LEFT_FAST:
      return m_pScreen->CursorLeftFast();
    case kbd::KEY_RIGHT_FAST:
      return m_pScreen->CursorRightFast();
    default:
      if (!CommonKey(ucCode)) Refuse();
      return;
  }
}

// Enter sets no AID here, since the text goes out through SendSscpText. Clear is purely local and
// sends nothing.
void KEYBOARD::DispatchSscp(BYTE ucCode) {
  switch (ucCode) {
    case kbd::KEY_ENTER:
      InsertOff();
      SetStatus(kbd::kInputWait, 0);
      return m_pScreen->SendSscpText();
    case kbd::KEY_CLEAR:
      m_pScreen->SetDefaultSize();
      return m_pScreen->EndUpdate();
    default:
      if (!CommonKey(ucCode)) Refuse();
      return;
  }
}

// The result tells whether the code is known, not whether the screen accepted the key. Delete,
// Dup, Field Mark and Erase EOF set m_bInputPending only on KEY_DONE; the next AID or short read
// clears it.
bool KEYBOARD::CommonKey(BYTE ucCode) {
  SCREEN& s = *m_pScreen;
  switch (ucCode) {
    case kbd::KEY_INSERT: ToggleInsert(); break;
    case kbd::KEY_NEW_LINE: s.NewLine(); break;
    case kbd::KEY_CURSOR_UP: s.CursorUp(); break;
    case kbd::KEY_CURSOR_DOWN: s.CursorDown(); break;
    // Backspace only moves the cursor and erases nothing.
    case kbd::KEY_BACKSPACE:
    case kbd::KEY_CURSOR_LEFT: s.CursorLeft(); break;
    case kbd::KEY_CURSOR_RIGHT: s.CursorRight(); break;
    case kbd::KEY_TAB: s.Tab(); break;
    case kbd::KEY_HOME: s.Home(); break;
    case kbd::KEY_DELETE: if (s.DeleteChar() == scr::KEY_DONE) m_bInputPending = true; break;
    case kbd::KEY_DUP: if (s.Dup() == scr::KEY_DONE) m_bInputPending = true; break;
    case kbd::KEY_FIELD_MARK: if (s.FieldMark() == scr::KEY_DONE) m_bInputPending = true; break;
    case kbd::KEY_ERASE_EOF: if (s.EraseEOF() == scr::KEY_DONE) m_bInputPending = true; break;
    case kbd::KEY_ERASE_INPUT: s.EraseInput(); break;
    case kbd::KEY_PRINT: s.LocalPrint(); break;
    case kbd::KEY_BACK_TAB: s.BackTab(); break;
    default: return false;
  }
  return true;
}
