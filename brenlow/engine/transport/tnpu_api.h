// The conversation object over the telnet transport.
#pragma once

#include "pu_api.h"

class TNPU_API : public PU_API {
 public:
  WORD Init(HMODULE language, const BYTE* config) override;
  void Reset() override;
  FARPROC TlEntry(int index) const { return m_TlEntries[index]; }

 private:
  FARPROC m_TlEntries[TL_ENTRY_COUNT] = {};
};
