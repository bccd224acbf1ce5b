#include "dsptn.h"

#include <new>

#include "../codes.h"
#include "../trace.h"
#include "tnpu_api.h"

DSPTN::~DSPTN() { TRACE_DEBUG("DSPTN::~DSPTN( void )\r\n"); }

WORD DSPTN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPTN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  if (m_pConv != nullptr) return kStsAlreadyBound;
  TNPU_API* conv = new (std::nothrow) TNPU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

WORD DSPTN::Connect() {
  TRACE_DEBUG("DSPTN::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD DSPTN::Terminate() {
  TRACE_DEBUG("DSPTN::Terminate( void )\r\n");
  m_bStarted = 0;
  m_ucState = ST_IDLE;
  return 0;
}
