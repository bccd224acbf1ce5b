// What the presentation space asks of its session's 3270 data stream handler: the pending
// attention identifier, whether the terminal may send, and the attribute types the host
// asked for in character reply mode.
#pragma once

#include "plat/wintypes.h"

class SCREEN_HANDLER {
 public:
  virtual BYTE GetAID() const = 0;
  virtual void SetAID(BYTE ucAid) = 0;
  virtual bool CanSend() const = 0;
  virtual BYTE IsAttrTypeAllowed(BYTE ucType) const = 0;

 protected:
  ~SCREEN_HANDLER() = default;
};
