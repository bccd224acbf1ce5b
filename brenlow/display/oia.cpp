#include "oia.h"

#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"

OIA::OIA() {
  TRACE_DEBUG("OIA::OIA( void )\r\n");
  memset(m_Ind.ucIndicator, 0, sizeof m_Ind.ucIndicator);
  m_Ind.ucRow = 1;
  m_Ind.ucColumn = 1;
  memset(m_Ind.szDevice, ' ', sizeof m_Ind.szDevice);
  memset(m_Ind.szSystem, ' ', sizeof m_Ind.szSystem);
}

OIA::~OIA() { TRACE_DEBUG("OIA::~OIA( void )\r\n"); }

void OIA::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("OIA::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  if (params != nullptr && params->pView != nullptr) params->pView->pOia = &m_Ind;
}

void OIA::Changed() {
  m_bChanged = 1;
  FE_OiaChanged();
}

void OIA::SetSystemAvailable(BYTE on) {
  TRACE_DEBUG("OIA::SetSystemAvailable( %d )\r\n", on);
  m_Ind.ucIndicator[0] = on;
  Changed();
}

void OIA::SetNames(const char* device10, const char* system8) {
  memcpy(m_Ind.szDevice, device10, sizeof m_Ind.szDevice);
  memcpy(m_Ind.szSystem, system8, sizeof m_Ind.szSystem);
  Changed();
}

void OIA::SetInsertMode(BYTE on) {
  m_Ind.ucIndicator[3] = on;
  Changed();
}
