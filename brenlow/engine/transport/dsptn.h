// The display transport over TN5250.
#pragma once

#include "dspappc.h"

class DSPTN : public DSPAPPC {
 public:
  ~DSPTN() override;
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params) override;
  WORD Connect() override;
  WORD Terminate() override;
};
