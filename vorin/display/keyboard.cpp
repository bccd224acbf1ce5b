/*
 * Decides whether a keystroke may act, then types it into the presentation space or hands it to
 * Dispatch. Operator keys meet the intercept first, then the HLLAPI owner and the inhibit status,
 * while HLLAPI keys skip the first two. The status is the shared gate: SetStatus stores it and
 * mirrors it to the OIA. A character the screen refuses changes it, which holds back later
 * operator keys until it is set back, as Unlock and Reset do.
 */
#include "keyboard.h"

#include "oia.h"
#include "screen.h"
#include "screen_handler.h"

void KEYBOARD::Init(LU_COMPONENTS c) {
  m_pSession = c.pSession;
  m_pScreen = c.pScreen;
  m_pOia = c.pOia;
  m_pHalfSession = c.pHalfSession;
  m_ucFlags = 0;
  m_dwStatus = kbd::kInputAllowed;
  m_wHllapiOwner = 0;
  m_wInterceptMode = kbd::kInterceptOff;
  m_dwInterceptWindow = 0;
  m_dwInterceptMessage = 0;
  m_wInterceptTask = 0;
  m_bInputPending = false;
}

void KEYBOARD::SetStatus(DWORD dwStatus, WORD wNumber) {
  m_dwStatus = dwStatus;
  if (m_pOia) m_pOia->SetInputInhibit(dwStatus, wNumber);
}

void KEYBOARD::Unlock() {
  m_bInputPending = false;
  SetStatus(kbd::kInputAllowed, 0);
}

void KEYBOARD::Reset() {
  // The pending-input mark stays set, because resetting the keyboard does not remove what was
  // typed.
  SetStatus(kbd::kInputAllowed, 0);
  InsertOff();
}

DWORD KEYBOARD::GetHllapiStatus() const {
  if (m_dwStatus == kbd::kInputAllowed) return kbd::kHllapiDone;
  return m_dwStatus == kbd::kInputWait ? kbd::kHllapiBusy : kbd::kHllapiInhibited;
}

void KEYBOARD::InsertOff() {
  m_ucFlags &= static_cast<BYTE>(~kInsertMode);
  if (m_pOia) m_pOia->SetInsert(oia::kInsertOff);
}

void KEYBOARD::ToggleInsert() {
  m_ucFlags ^= kInsertMode;
  if (m_pOia) m_pOia->SetInsert(IsInsertMode() ? oia::kInsertOn : oia::kInsertOff);
}

bool KEYBOARD::CanSend() const {
  const SCREEN_HANDLER* h = m_pScreen ? m_pScreen->GetHandler() : nullptr;
  return h && h->CanSend();
}

void KEYBOARD::SetAid(BYTE ucAid) {
  if (SCREEN_HANDLER* h = m_pScreen ? m_pScreen->GetHandler() : nullptr) h->SetAID(ucAid);
}

void KEYBOARD::TypeChar(BYTE c) {
  if (m_pScreen == nullptr) return;
  switch (IsInsertMode() ? m_pScreen->InsertChar(c) : m_pScreen->ReplaceChar(c)) {
    case scr::KEY_DONE:
      m_bInputPending = true;
      break;
    case scr::KEY_ON_ATTRIBUTE:
    case scr::KEY_PROTECTED:
      SetStatus(kbd::kProtected, 0);
      break;
    case scr::KEY_NO_ROOM:
      SetStatus(kbd::kNotNumeric, 0);
      break;
    default:
      break;
  }
}

DWORD KEYBOARD::CharKey(BYTE c) {
  // Tested before the inhibit status, so characters are intercepted even while input is locked.
  if (m_wInterceptMode == kbd::kInterceptAllKeys) {
    Intercept(c);
    return m_dwStatus;
  }
  if (m_wHllapiOwner == 1 || m_dwStatus != kbd::kInputAllowed) return m_dwStatus;
  TypeChar(c);
  return m_dwStatus;
}

DWORD KEYBOARD::HllapiCharKey(BYTE c) {
  TypeChar(c);
  return GetHllapiStatus();
}

namespace {
bool PassesWhileInhibited(BYTE k) {
  // Reset has to pass, or the operator could not leave an inhibited state.
  return k == kbd::KEY_SYSREQ || k == kbd::KEY_ATTN || k == kbd::KEY_RESET ||
         (k >= kbd::KEY_SHIFT_LOCK_ON && k <= kbd::KEY_SHIFT_OFF);
}
}  // namespace

DWORD KEYBOARD::FunctionKey(BYTE ucCode) {
  if (m_wInterceptMode != kbd::kInterceptOff) {
    // The added bit keeps a function key apart from a character with the same value, such as code
    // 2.
    Intercept(KEYQUEUE::kFunctionBit | ucCode);
    return m_dwStatus;
  }
  if (m_wHllapiOwner == 1) return m_dwStatus;
  if (m_dwStatus != kbd::kInputAllowed && !PassesWhileInhibited(ucCode)) return m_dwStatus;
  Dispatch(ucCode);
  return m_dwStatus;
}

DWORD KEYBOARD::HllapiFunctionKey(BYTE ucCode) {
  if (m_dwStatus == kbd::kInputAllowed || ucCode == kbd::KEY_SYSREQ || ucCode == kbd::KEY_ATTN ||
      ucCode == kbd::KEY_RESET) {
    Dispatch(ucCode);
    return kbd::kHllapiDone;
  }
  return m_dwStatus == kbd::kInputWait ? kbd::kHllapiBusy : kbd::kHllapiInhibited;
}
