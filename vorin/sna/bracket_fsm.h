// BRACKET_FSM: the brackets of an LU-LU session; it drives the direction machine.
#pragma once

#include "dfc_unit.h"
#include "hdx_fsm.h"

namespace sna {

enum BRACKET_STATE : DWORD {
  BRACKET_BETWEEN = 0,
  BRACKET_IN = 1,
  BRACKET_HOST_BEGINNING = 2,  // a host BB chain with exception response arriving, or host BID accepted
  BRACKET_HOST_BEGIN_DEFINITE = 3,  // a host BB chain asked for a definite response; the LU's answer settles it
  BRACKET_HOST_ENDING = 4,     // the host has ended the bracket
  BRACKET_LU_ENDING = 5,       // the LU has ended the bracket
};

class BRACKET_FSM {
 public:
  explicit BRACKET_FSM(HDX_FSM* pHdx) : m_pHdx(pHdx) {}

  WORD CheckReceive(const DFC_UNIT& request);
  void CheckSend(const DFC_UNIT& request);
  // A response the LU sends, to the received chain whose bracket bits were saved.
  void CheckSendResponse(const DFC_UNIT& response);
  // The host's response to the LU's chain.
  void CheckResponse(const DFC_UNIT& response);
  void Reset() { m_dwState = BRACKET_BETWEEN; }
  DWORD GetState() const { return m_dwState; }

 private:
  void Raise(LONG lEvent, bool bCd);

  DWORD m_dwState = BRACKET_BETWEEN;
  HDX_FSM* m_pHdx;
  BYTE m_bRh2Sending = 0;   // RH byte 2 of the first element of the LU's chain
  BYTE m_bRh2Received = 0;  // of the received chain's first element, ORed with every CD
};

}  // namespace sna
