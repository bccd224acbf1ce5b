// fennix.dll: the link trace writer the engine loads from its folder. Ordinal 102 opens the
// trace on the front end's file, 103 writes one frame of the link driver's I/O buffer, 104
// closes the trace. One trace at a time.
#include "plat/win32.h"
#include "trace_writer.h"

namespace {
fennix::TRACE_WRITER gTrace;
}

static void WINAPI TraceOpen(OFSTRUCT* pRecord, const char* pszRelease, const char* pszIdent) {
  gTrace.Open(pRecord, pszRelease, pszIdent);
}

static void WINAPI TraceFrame(BYTE ucDirection, const BYTE* pIoBuffer, const char* pszLink, DWORD) {
  gTrace.Frame(ucDirection, pIoBuffer, pszLink);
}

static void WINAPI TraceClose() { gTrace.Close(); }

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(102, TraceOpen), PLAT_ORDINAL(103, TraceFrame), PLAT_ORDINAL(104, TraceClose));

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) gTrace.Close();
  return TRUE;
}
