#include "diagnostic.h"

#include <cstring>
#include <ctime>
#include <new>

#include "dump_file.h"
#include "engine_state.h"
#include "export_results.h"
#include "link_config.h"
#include "link_driver.h"
#include "link_trace.h"
#include "sna_node.h"
#include "../hllapi/hlltrace.h"

namespace {

struct DIAGNOSTICS {
  LINK_TRACE* pLinkTrace = nullptr;  // started, whether or not it opened
  LINK_TRACE* pActive = nullptr;     // the trace the link driver hands its frames
  HFILE hLinkTraceFile = HFILE_ERROR;
  DUMP_FILE* pDump = nullptr;
  HLLTRACE* pHllTrace = nullptr;  // started, whether or not it opened
};

DIAGNOSTICS gDiag;

void TraceFrame(BYTE ucDirection, const BYTE* pIoBuffer) {
  if (gDiag.pActive) gDiag.pActive->Write(ucDirection, pIoBuffer);
}

// A start that fails after the object exists leaves the trace counted as started: a stop
// comes before the next start.
DWORD StartLinkTrace(OFSTRUCT* pRecord) {
  if (gDiag.pLinkTrace) return VR_DIAG_ALREADY_STARTED;
  gDiag.pLinkTrace = new (std::nothrow) LINK_TRACE(TheEngine().hModule);
  if (gDiag.pLinkTrace == nullptr) return VR_DIAG_FAILED;
  if (gDiag.pLinkTrace->Open(pRecord, VORIN_RELEASE_TEXT, VORIN_IDENT_TEXT) != 0) return VR_DIAG_FAILED;
  if (pRecord == nullptr) return VR_DIAG_FAILED;
  gDiag.hLinkTraceFile = OpenFile("", pRecord, OF_REOPEN | OF_WRITE);
  if (gDiag.hLinkTraceFile == HFILE_ERROR) return VR_DIAG_FAILED;
  gDiag.pActive = gDiag.pLinkTrace;
  SetLinkTraceSink(&TraceFrame);
  return VR_OK;
}

DWORD LinkTrace(DWORD dwAction, OFSTRUCT* pRecord) {
  switch (dwAction) {
    case VR_DIAG_START: return StartLinkTrace(pRecord);
    case VR_DIAG_STOP: StopLinkTrace(); return VR_OK;
    case VR_DIAG_QUERY: return gDiag.pLinkTrace ? VR_DIAG_STARTED : VR_DIAG_NOT_STARTED;
    default: return VR_OK;
  }
}

// A start whose file fails stays counted as started until a stop, as for the link trace.
DWORD HllapiTrace(DWORD dwAction, OFSTRUCT* pRecord) {
  switch (dwAction) {
    case VR_DIAG_START:
      if (gDiag.pHllTrace) return VR_DIAG_ALREADY_STARTED;
      gDiag.pHllTrace = new (std::nothrow) HLLTRACE(VORIN_RELEASE_TEXT, VORIN_IDENT_TEXT);
      if (gDiag.pHllTrace == nullptr) return VR_DIAG_FAILED;
      return gDiag.pHllTrace->Open(pRecord) == 0 ? VR_OK : VR_DIAG_FAILED;
    case VR_DIAG_STOP:
      delete gDiag.pHllTrace;
      gDiag.pHllTrace = nullptr;
      return VR_OK;
    case VR_DIAG_QUERY: return gDiag.pHllTrace ? VR_DIAG_STARTED : VR_DIAG_NOT_STARTED;
    default: return VR_OK;
  }
}

void WriteDumpHeader(DUMP_FILE* pFile) {
  char stamp[32] = {};
  time_t now = time(nullptr);
  if (const char* text = ctime(&now)) memcpy(stamp, text, strnlen(text, sizeof stamp - 1));
  pFile->Write(stamp, sizeof stamp, "3270 DUMP FILE");
}

// The dump is written within the call. A file that does not open or a write that fails
// answers as a failed dump, so the front end never takes a missing dump for one written.
DWORD WriteDump(OFSTRUCT* pRecord) {
  if (gDiag.pDump) return VR_DIAG_ALREADY_STARTED;
  gDiag.pDump = new (std::nothrow) DUMP_FILE();
  if (gDiag.pDump == nullptr) return VR_DIAG_FAILED;
  DUMP_FILE* pFile = gDiag.pDump;
  pFile->Open(pRecord);
  WriteDumpHeader(pFile);
  TheLinkConfig().DumpRecords(pFile);
  if (const SNA_NODE* pNode = TheEngine().pNode) pNode->Dump(pFile);
  const bool bWritten = pFile->IsOpen() && !pFile->Failed();
  delete pFile;
  gDiag.pDump = nullptr;
  return bWritten ? VR_OK : VR_DIAG_FAILED;
}

DWORD Dump(DWORD dwAction, OFSTRUCT* pRecord) {
  switch (dwAction) {
    case VR_DIAG_START: return WriteDump(pRecord);
    case VR_DIAG_STOP: return VR_OK;
    case VR_DIAG_QUERY: return gDiag.pDump ? VR_DIAG_STARTED : VR_DIAG_NOT_STARTED;
    default: return VR_DIAG_FAILED;
  }
}

}  // namespace

void StopLinkTrace() {
  if (gDiag.pLinkTrace == nullptr) return;
  SetLinkTraceSink(nullptr);
  gDiag.pActive = nullptr;
  delete gDiag.pLinkTrace;
  gDiag.pLinkTrace = nullptr;
  if (gDiag.hLinkTraceFile != HFILE_ERROR) _lclose(gDiag.hLinkTraceFile);
  gDiag.hLinkTraceFile = HFILE_ERROR;
}

DWORD RunDiagnostic(DWORD dwKind, DWORD dwAction, OFSTRUCT* pRecord) {
  switch (dwKind) {
    case VR_DIAG_LINK_TRACE: return LinkTrace(dwAction, pRecord);
    case VR_DIAG_HLLAPI_TRACE: return HllapiTrace(dwAction, pRecord);
    case VR_DIAG_DUMP: return Dump(dwAction, pRecord);
    default: return VR_DIAG_FAILED;
  }
}
