// The keyboard's system-request mode, its operator-error state and the Reset key, which work
// on the screen's saved rows.
#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "coh.h"
#include "keyboard.h"
#include "screen.h"

// Switching off just clears the flag. The saved row is put back by ResetKey and EnterErrorState,
// which restore it themselves before they clear the flag.
void Keyboard::SetSysReq(int on) {
  m_bSysReq = on ? 1 : 0;
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (!m_bSysReq || screen == nullptr) return;
  screen->SaveErrorLine(scr::kSaveBottomRow);
  screen->SetCursorRowCol(static_cast<BYTE>(screen->Rows()), 1, 1);
}

// One press undoes one state, tried in the order system request, operator error, help. Insert mode
// goes off in each case, even when none of the three is set.
WORD Keyboard::ResetKey() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  DSPAPPC* transport = m_pObjs ? m_pObjs->pDspTransport : nullptr;
  if (m_bInsert) SetInsertMode(0);
  if (m_bSysReq) {
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveBottomRow);
    m_bSysReq = 0;
    if (transport != nullptr) transport->ResetSYSREQ();
  } else if (m_wError != 0) {
    m_wError = 0;
    // If Enter had locked the keyboard before the error arose, Reset removes the error but the
    // keyboard stays locked; an error on an unlocked keyboard is unlocked again.
    if (m_ucLockReason == kbd::kLockedBefore) {
      SetLocked(1);
      TRACE_DEBUG("Keyboard::ResetKey Lock keyboard\r\n");
    } else {
      SetLocked(0);
      TRACE_DEBUG("Keyboard::ResetKey UnLock keyboard\r\n");
    }
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveErrorLine);
  } else if (m_bHelp) {
    m_bHelp = 0;
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveErrorLine);
    SetLocked(0);
    TRACE_DEBUG("Keyboard::ResetKey Help UnLock keyboard\r\n");
  }
  return 0;
}

void Keyboard::EnterErrorState(WORD code, const char* trace) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  COH* coh = m_pObjs ? m_pObjs->pCoh : nullptr;
  if (coh != nullptr) coh->ResetAid();
  // The lock must be read before SetLocked(1) below, or each error would look as if it came on a
  // locked keyboard.
  if (m_bLocked) {
    m_ucLockReason = kbd::kLockedBefore;
  } else if (m_bSysReq) {
    // The system-request line is given up first.
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveBottomRow);
    if (m_pObjs->pDspTransport != nullptr) m_pObjs->pDspTransport->ResetSYSREQ();
    m_bSysReq = 0;
    if (m_ucLockReason != kbd::kLockedBefore) m_ucLockReason = 0;
  } else {
    m_ucLockReason = 0;
  }
  SetLocked(1);
  TRACE_DEBUG(trace);
  m_wError = code;
  if (screen != nullptr) {
    // The row is saved before the code is written over it, so that ResetKey can restore what was
    // there.
    screen->SaveErrorLine(scr::kSaveErrorLine);
    screen->ShowOperatorErrorCode(code);
    screen->SetCursorState(static_cast<BYTE>(screen->GetCursorState() | scr::kCursorBlinkBit));
  }
  if (coh != nullptr) {
    coh->SetAid(0);
    coh->BuildErrorReply(code);
  }
}

// Sends the reply that EnterErrorState built, so the order of the two calls matters. The result of
// the send is not used.
void Keyboard::ErrorKey(WORD code) {
  EnterErrorState(code, "Keyboard::ErrorKey Lock keyboard\r\n");
  SendAid();
}

void Keyboard::AidErrorKey(WORD code) { EnterErrorState(code, "Keyboard::AidErrorKey Lock keyboard\r\n"); }
