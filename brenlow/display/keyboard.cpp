#include "keyboard.h"

#include "../engine/trace.h"
#include "coh.h"
#include "oia.h"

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

void Keyboard::AidErrorKey(WORD code) {
  TRACE_DEBUG("Keyboard::AidErrorKey Lock keyboard\r\n");
  m_wError = code;
  SetLocked(1);
  COH* coh = m_pObjs != nullptr ? m_pObjs->pCoh : nullptr;
  if (coh != nullptr) {
    coh->SetAid(0);
    coh->BuildErrorReply(code);
  }
}

void Keyboard::SetLocked(int locked) {
  m_bLocked = locked ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInputInhibited(m_bLocked);
}

void Keyboard::SetInsertMode(int on) {
  m_bInsert = on ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->SetInsertMode(m_bInsert);
}

