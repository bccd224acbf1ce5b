#include "printer.h"

#include <cstring>
#include <new>

#include "../engine/callback.h"
#include "../engine/codes.h"
#include "../engine/trace.h"

PRINTER::PRINTER() { TRACE_DEBUG("PRINTER::PRINTER( void )\r\n"); }

PRINTER::~PRINTER() {
  TRACE_DEBUG("PRINTER::~PRINTER( void )\r\n");
  delete[] m_pConfigCopy;
}

WORD PRINTER::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRINTER::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  objs->pPrinter = this;
  return 0;
}

WORD PRINTER::SetConfig(const BYTE* record) {
  TRACE_DEBUG("PRINTER::SetConfig( BYTE* )\r\n");
  if (record == nullptr) return kStsNullOrNoMemory;
  DWORD size;
  memcpy(&size, record, sizeof size);
  BYTE* copy = new (std::nothrow) BYTE[size];
  if (copy == nullptr) return kStsNullOrNoMemory;
  memcpy(copy, record, size);
  delete[] m_pConfigCopy;
  m_pConfigCopy = copy;
  return 0;
}

WORD PRINTER::PrintEnd() {
  TRACE_DEBUG("PRINTER::PrintEnd( void )\r\n");
  if (!m_bJobOpen) return 0;
  m_bJobOpen = 0;
  FE_PrintEnd();
  return 0;
}

void PRINTER::Dump(DspDumpTarget*) { TRACE_DEBUG("PRINTER::Dump( DspDumpTarget* )\r\n"); }
