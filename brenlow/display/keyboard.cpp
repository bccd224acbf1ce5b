#include "keyboard.h"

#include "../engine/trace.h"
#include "oia.h"
#include "screen.h"

Keyboard::Keyboard() { TRACE_DEBUG("Keyboard::Keyboard( void )\r\n"); }
Keyboard::~Keyboard() { TRACE_DEBUG("Keyboard::~Keyboard( void )\r\n"); }

void Keyboard::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("Keyboard::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
}

void Keyboard::ErrorKey(WORD code) {
  TRACE_DEBUG("Keyboard::ErrorKey( %04X )\r\n", code);
  m_wError = code;
  SetLocked(1);
}

void Keyboard::SetLocked(int locked) {
  m_bLocked = locked ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInputInhibited(m_bLocked);
}

void Keyboard::SetInsertMode(int on) {
  m_bInsert = on ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInsertMode(m_bInsert);
}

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
