#include "pu_api.h"

#include "../codes.h"
#include "../engine_state.h"
#include "../records.h"
#include "bind_library.h"

PU_API::PU_API() = default;
PU_API::~PU_API() = default;

// Keeps the language library and the session kind, and binds a table of entry points from
// the process's library: 104 when it is not loaded, 105 when an entry point is missing.
WORD PU_API::Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
                  FARPROC* table) {
  m_hLangLib = language;
  m_ucKind = config ? ConfigOf(const_cast<BYTE*>(config))->ucKind : 0;
  m_hCpic = library;
  WORD rc = BindLibrary(m_hLangLib, library, names, count, table);
  if (rc == kStsEntryMissing) Reset();
  return rc;
}

WORD PU_API::Init(HMODULE language, const BYTE* config) {
  return Bind(language, config, FeState().hCpic, kCpicEntryNames, CPIC_ENTRY_COUNT, m_Entries);
}

// The library belongs to OpenSession, which unloads it at CloseSession or Terminate: the
// conversation object only lets go of its copy of the handle.
void PU_API::Reset() {
  m_hCpic = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}
