#include "scs.h"

#include "../engine/codes.h"
#include "../engine/trace.h"

SCS::SCS() { TRACE_DEBUG("SCS::SCS( void )\r\n"); }
SCS::~SCS() { TRACE_DEBUG("SCS::~SCS( void )\r\n"); }

WORD SCS::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCS::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  objs->pScs = this;
  return 0;
}

void SCS::Dump(DspDumpTarget*) { TRACE_DEBUG("SCS::Dump( DspDumpTarget* )\r\n"); }
