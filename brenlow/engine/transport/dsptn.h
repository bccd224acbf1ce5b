// The display transport over TN5250: the APPC display transport's state machine over a
// telnet link. No start-up exchange (the telnet library negotiated the terminal), the session
// is connected once the link is up, and termination only closes the link.
#pragma once

#include "dspappc.h"

class DSPTN : public DSPAPPC {
 public:
  ~DSPTN() override;
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params) override;
  WORD Connect() override;
  WORD Terminate() override;
  void AfterReceive() override;
};
