// The data stream interpreter of a TN5250 session: COH's commands and orders, with the
// record's TN5250 rules (the read-pending unlock, Read Screen's result 8, Save Screen ending
// the record) and structured-field replies that carry no APPC prefix.
#pragma once

#include "coh.h"

class TNCOH : public COH {
 public:
  TNCOH();
  ~TNCOH() override;
  WORD WriteStructuredField() override;
};
