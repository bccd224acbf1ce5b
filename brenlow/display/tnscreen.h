// The screen of a TN5250 session.
#pragma once

#include "screen.h"

class TNSCREEN : public SCREEN {
 public:
  TNSCREEN();
  ~TNSCREEN() override;
};
