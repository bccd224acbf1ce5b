// The keyboard's system-request mode and Reset key, which work on the screen's saved rows.
#include "../engine/trace.h"
#include "keyboard.h"
#include "screen.h"

void Keyboard::SetSysReq(int on) {
  m_bSysReq = on ? 1 : 0;
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (!m_bSysReq || screen == nullptr) return;
  screen->SaveErrorLine(scr::kSaveBottomRow);
  screen->SetCursorRowCol(static_cast<BYTE>(screen->Rows()), 1, 1);
}

WORD Keyboard::ResetKey() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (m_bInsert) SetInsertMode(0);
  if (m_bSysReq) {
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveBottomRow);
    m_bSysReq = 0;
  } else if (m_wError != 0) {
    m_wError = 0;
    SetLocked(0);
    TRACE_DEBUG("Keyboard::ResetKey UnLock keyboard\r\n");
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveErrorLine);
  } else if (m_bHelp) {
    m_bHelp = 0;
    if (screen != nullptr) screen->RestoreErrorLine(scr::kSaveErrorLine);
    SetLocked(0);
    TRACE_DEBUG("Keyboard::ResetKey Help UnLock keyboard\r\n");
  }
  return 0;
}
