#include "dir_api.h"

#include "../engine/codes.h"
#include "../engine/engine_state.h"
#include "../engine/transport/bind_library.h"

const char* const DIR_API::kNames[DIR_API::kEntries] = {
    "GetDefaultSystemEx", "ConnectSystemEx", "SignonToServer", "Send", "Receive", "GetStatus",
    "Disconnect", "Cleanup", "Startup", "GetXlateTable", "Xlate",
};

DIR_API::DIR_API() = default;
DIR_API::~DIR_API() = default;

WORD DIR_API::Init(HMODULE language) {
  m_hLangLib = language;
  m_hLib = FeState().hDoblin;
  WORD rc = BindLibrary(m_hLangLib, m_hLib, kNames, kEntries, m_Entries);
  if (rc == kStsEntryMissing) Free();
  return rc;
}

void DIR_API::Free() {
  if (m_hLib == nullptr) return;
  if (m_Entries[Cleanup] != nullptr) ProcAs<DOBLIN_CLEANUP>(m_Entries[Cleanup])();
  m_hLib = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}
