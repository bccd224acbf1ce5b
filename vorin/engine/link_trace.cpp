/*
 * Loads the trace writer library on Open, passes frames to its write entry, and on Close calls its
 * optional close entry before unloading it.
 */
#include "link_trace.h"

#include "link_config.h"

int LINK_TRACE::Open(OFSTRUCT* pRecord, const char* pszRelease, const char* pszIdent) {
  // Ends a trace still running, so its library handle is not lost.
  Close();
  char path[MAX_PATH];
  if (!LINK_CONFIG::BuildModulePath(m_hModule, path, sizeof path, "fennix.dll")) return 1;
  m_hWriter = LoadLibraryA(path);
  if (m_hWriter == nullptr) return 1;
  m_pfnWrite = plat::ProcAs<WRITE_FN>(GetProcAddress(m_hWriter, MAKEINTRESOURCE(FENNIX_ORD_WRITE)));
  OPEN_FN pfnOpen = plat::ProcAs<OPEN_FN>(GetProcAddress(m_hWriter, MAKEINTRESOURCE(FENNIX_ORD_OPEN)));
  // Both entries are required; a partial load is undone so that Write stays inactive.
  if (m_pfnWrite == nullptr || pfnOpen == nullptr) {
    FreeLibrary(m_hWriter);
    m_hWriter = nullptr;
    m_pfnWrite = nullptr;
    return 1;
  }
  pfnOpen(pRecord, pszRelease, pszIdent);
  return 0;
}

void LINK_TRACE::Close() {
  if (m_hWriter == nullptr) return;
  if (CLOSE_FN pfn = plat::ProcAs<CLOSE_FN>(GetProcAddress(m_hWriter, MAKEINTRESOURCE(FENNIX_ORD_CLOSE)))) pfn();
  FreeLibrary(m_hWriter);
  m_hWriter = nullptr;
  m_pfnWrite = nullptr;
}

void LINK_TRACE::Write(BYTE ucDirection, const BYTE* pIoBuffer) const {
  // Does nothing while no trace is open.
  if (m_pfnWrite) m_pfnWrite(ucDirection, pIoBuffer, "link release name", 0);
}
