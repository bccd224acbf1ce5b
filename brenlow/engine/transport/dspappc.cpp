#include "dspappc.h"

#include <new>

#include "../codes.h"
#include "../trace.h"
#include "pu_api.h"

DSPAPPC::DSPAPPC() { TRACE_DEBUG("DSPAPPC::DSPAPPC( void )\r\n"); }

DSPAPPC::~DSPAPPC() {
  TRACE_DEBUG("DSPAPPC::~DSPAPPC( void )\r\n");
  delete m_pConv;
}

WORD DSPAPPC::Publish(SESSION_OBJS* objs, SESSION_PARAMS* params, PU_API* conv) {
  m_pConv = conv;
  objs->pConv = conv;
  objs->pThreadMgr = &m_ThreadMgr;
  objs->pSessLock = &m_SessLock;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  return conv->Init(m_hLangLib, m_pConfig);
}

void DSPAPPC::ResetFields() { m_nState = 0; }

WORD DSPAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  delete m_pConv;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

// The conversation start-up (allocation, start-up record, scheduler thread) belongs to the
// display protocol; without it no worker is started.
WORD DSPAPPC::Connect() {
  TRACE_DEBUG("DSPAPPC::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD DSPAPPC::Terminate() {
  TRACE_DEBUG("DSPAPPC::Terminate( void )\r\n");
  if (!m_bStarted) {
    m_nState = 0;
    return 0;
  }
  m_bStarted = 0;
  m_nState = 0;
  return 0;
}

// Until the display protocol drives the conversation, a send request is counted and nothing
// goes to the host.
WORD DSPAPPC::SendAid() {
  TRACE_DEBUG("DSPAPPC::SendAid( void )\r\n");
  ++m_nSendAid;
  return kStsThreadNotCreated;
}
