// The interface of a data stream handler: the component an LU session hands each request of
// its LU-LU session to (SCS for LU type 1 printers, the 3270 data stream otherwise).
#pragma once

#include "lu_services.h"

class SNA_PIU;

class DS_HANDLER {
 public:
  DS_HANDLER() = default;
  virtual ~DS_HANDLER() = default;
  DS_HANDLER(const DS_HANDLER&) = delete;
  DS_HANDLER& operator=(const DS_HANDLER&) = delete;

  // Binds the handler to its session; the option's meaning is the implementation's.
  virtual void Init(LU_COMPONENTS components, BYTE ucLuType, BYTE ucLuSlot, BYTE ucOption) = 0;
  // One received request; the PIU stays the caller's and is read with its sequential reader.
  virtual void Process(SNA_PIU* pPiu) = 0;
  // A value for the file-transfer receiver.
  virtual void SetCallback(DWORD dwValue) = 0;
};
