#include "prtdir.h"

#include "../engine/codes.h"
#include "../engine/trace.h"

PRTDIR::PRTDIR() { TRACE_DEBUG("PRTDIR::PRTDIR( void )\r\n"); }
PRTDIR::~PRTDIR() { TRACE_DEBUG("PRTDIR::~PRTDIR( void )\r\n"); }

WORD PRTDIR::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTDIR::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  objs->pPrtDir = this;
  objs->pDirApi = &m_DirApi;
  return m_DirApi.Init(params->hMsgModule);
}

// Signing on to the print server and the list worker belong to direct printing; without
// them no worker is started.
WORD PRTDIR::Connect() {
  TRACE_DEBUG("PRTDIR::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD PRTDIR::Disconnect() {
  TRACE_DEBUG("PRTDIR::Disconnect( void )\r\n");
  m_ucState = 2;
  return 0;
}
