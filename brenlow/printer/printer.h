// The page composer: the printer's configuration copy and the print job.
#pragma once

#include "../engine/records.h"

class DspDumpTarget;

class PRINTER {
 public:
  PRINTER();
  ~PRINTER();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Keeps its own copy of a printer configuration record (size in its first word).
  WORD SetConfig(const BYTE* record);
  WORD PrintEnd();
  void Dump(DspDumpTarget* target);
  const BYTE* ConfigCopy() const { return m_pConfigCopy; }
  int JobOpen() const { return m_bJobOpen; }

 private:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfigCopy = nullptr;
  int m_bJobOpen = 0;
};
