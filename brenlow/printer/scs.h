// The SCS interpreter of the printer session.
#pragma once

#include "../engine/records.h"

class DspDumpTarget;

class SCS {
 public:
  SCS();
  ~SCS();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  void Dump(DspDumpTarget* target);

 private:
  SESSION_OBJS* m_pObjs = nullptr;
};
