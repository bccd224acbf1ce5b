// CHAIN_FSM: the chains of one direction of an LU-LU session.
#pragma once

#include "dfc_unit.h"

namespace sna {

enum CHAIN_STATE : DWORD {
  CHAIN_BETWEEN = 0,
  CHAIN_IN = 1,
  CHAIN_REFUSED = 2,  // a received chain refused in its middle; the rest of it is discarded
};

class CHAIN_FSM {
 public:
  // One element, received or sent; the sense refuses it, 0 accepts it.
  WORD Check(const DFC_UNIT& request);
  // A negative response was sent in the middle of the chain.
  void MarkRejected() {
    if (m_dwState == CHAIN_IN) m_dwState = CHAIN_REFUSED;
  }
  void Reset() { m_dwState = CHAIN_BETWEEN; }
  DWORD GetState() const { return m_dwState; }

 private:
  DWORD m_dwState = CHAIN_BETWEEN;
};

}  // namespace sna
