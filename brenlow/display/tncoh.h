// The data stream interpreter of a TN5250 session.
#pragma once

#include "coh.h"

class TNCOH : public COH {
 public:
  TNCOH();
  ~TNCOH() override;
};
