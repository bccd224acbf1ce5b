#include "coh.h"

#include "../engine/trace.h"

COH::COH() { TRACE_DEBUG("COH::COH( void )\r\n"); }
COH::~COH() { TRACE_DEBUG("COH::~COH( void )\r\n"); }

void COH::ResetCursorOrders() {
  m_wInsertCursor = 0xFFFF;
  m_wMoveCursor = 0xFFFF;
  m_bWriteCursor = 0;
}

void COH::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("COH::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  ResetCursorOrders();
  m_ucSizeCode = (m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == 6) ? 6 : 7;
  m_bGridArmed = 0;
  m_ucGridKind = 0;
}

BYTE COH::ResetAid() {
  m_ucAid = kAidNone;
  return m_ucAid;
}
