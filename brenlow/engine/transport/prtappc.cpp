#include "prtappc.h"

#include <new>

#include "../codes.h"
#include "../trace.h"
#include "pu_api.h"

PRTAPPC::PRTAPPC() { TRACE_DEBUG("PRTAPPC::PRTAPPC( void )\r\n"); }

PRTAPPC::~PRTAPPC() {
  TRACE_DEBUG("PRTAPPC::~PRTAPPC( void )\r\n");
  delete m_pConv;
}

WORD PRTAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsNullOrNoMemory;
  delete m_pConv;
  m_pConv = conv;
  objs->pConv = conv;
  objs->pPrtAppc = this;
  objs->pThreadMgr = &m_ThreadMgr;
  objs->pSessLock = &m_Lock;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  WORD rc = conv->Init(m_hLangLib, m_pConfig);
  if (rc != 0) return rc;
  m_nState = 1;
  return 0;
}

// The printer start-up record and the conversation worker belong to the printer protocol;
// without them no worker is started.
WORD PRTAPPC::Connect() {
  TRACE_DEBUG("PRTAPPC::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD PRTAPPC::Disconnect() {
  TRACE_DEBUG("PRTAPPC::Disconnect( void )\r\n");
  m_nState = 1;
  return 0;
}

void PRTAPPC::SetTrace(int on, SessionTraceFile* traceFile) {
  m_Lock.Enter();
  m_pTrace = on ? traceFile : nullptr;
  m_Lock.Leave();
}

void PRTAPPC::Dump(DspDumpTarget*) { TRACE_DEBUG("PRTAPPC::Dump( DspDumpTarget* )\r\n"); }
