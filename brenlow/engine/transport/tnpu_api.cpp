#include "tnpu_api.h"

#include "../engine_state.h"

WORD TNPU_API::Init(HMODULE language, const BYTE* config) {
  return Bind(language, config, FeState().hTelnet, kTelnetEntryNames, TL_ENTRY_COUNT, m_TlEntries);
}

void TNPU_API::Reset() {
  m_hCpic = nullptr;
  for (FARPROC& entry : m_TlEntries) entry = nullptr;
}
