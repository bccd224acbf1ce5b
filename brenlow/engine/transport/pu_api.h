// The conversation object over CPI-C.
#pragma once

#include "../bindings.h"

class PU_API {
 public:
  PU_API();
  virtual ~PU_API();
  virtual WORD Init(HMODULE language, const BYTE* config);
  virtual void Reset();

  bool Bound() const { return m_hCpic != nullptr; }
  FARPROC Entry(int index) const { return m_Entries[index]; }

 protected:
  WORD Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
            FARPROC* table);

  HMODULE m_hLangLib = nullptr;
  HMODULE m_hCpic = nullptr;
  BYTE m_ucKind = 0;
  char m_szMessage[512] = {};
  BYTE m_ConvId[8] = {};
  FARPROC m_Entries[CPIC_ENTRY_COUNT] = {};
};
