// HDX_FSM: the half-duplex direction of an LU-LU session.
#pragma once

#include "dfc_unit.h"

namespace sna {

enum HDX_STATE : DWORD {
  HDX_NONE = 0,          // no direction held: between brackets, no chain flowing
  HDX_SENDING_CHAIN = 1, // the LU sends a chain outside a bracket
  HDX_RECEIVING_CHAIN = 2,  // a chain arrives outside a bracket
  HDX_SEND = 3,          // within the bracket the LU may send
  HDX_RECEIVE = 4,       // within the bracket the host sends
  HDX_WAIT = 5,          // the host refused the LU's data (receiver in transmit mode)
};

class HDX_FSM {
 public:
  // A received request; the sense refuses it, 0 accepts it.
  WORD CheckReceive(const DFC_UNIT& request);
  // A request the LU sends.
  void UpdateSend(const DFC_UNIT& request);
  // The bracket machine's events: reset from any state; send or receive only below HDX_SEND.
  void Set(HDX_EVENT event);
  // Back to the state before the last CheckReceive.
  void Restore() { m_dwState = m_dwPrevious; }
  // The host's negative response to the LU's chain, applied when the LU ends that chain;
  // wSense is the first two bytes of its RU.
  void OnNegativeResponse(const DFC_UNIT& response, WORD wSense);
  void Reset() { m_dwState = HDX_NONE; }
  DWORD GetState() const { return m_dwState; }

 private:
  DWORD m_dwPrevious = HDX_NONE;
  DWORD m_dwState = HDX_NONE;
  BYTE m_bRh2Received = 0;  // RH byte 2 of the received chain's first element, ORed with every CD
};

}  // namespace sna
