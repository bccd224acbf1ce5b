/*
 * Tracks whose turn it is to send on the half-duplex LU-LU normal flow. CheckReceive tests an
 * arriving request against the state and returns a sense code, or 0 when the direction is right;
 * UpdateSend moves the state for requests the LU sends and reports nothing. Both work through row
 * tables with FsmApply. Set and OnNegativeResponse change the state directly, outside the tables.
 */
#include "hdx_fsm.h"

namespace sna {

namespace {

// A received element and whether its chain began with BB.
struct HDX_INPUT {
  DFC_UNIT u;
  bool bChainBb;
};

bool Always(const HDX_INPUT&) { return true; }
bool LustatOrChase(const DFC_UNIT& u) { return u.Is(RQ_LUSTAT) || u.Is(RQ_CHASE); }

// A row holds the state, a test, the sense, the next state and an event. Rows that return a sense
// keep the state, so a refused request never moves the turn. Each state ends with an Always row,
// which must stay last behind the narrower tests. In HDX_RECEIVE, for example, change direction in
// a chain without begin bracket leads to HDX_SEND, and anything else changes nothing.
const FSM_ROW<HDX_INPUT> RECEIVE_ROWS[] = {
    {FsmIn(HDX_NONE), [](const HDX_INPUT& i) { return i.u.Fmd() && !i.u.Ec(); }, 0, HDX_RECEIVING_CHAIN, FSM_NO_EVENT},
    {FsmIn(HDX_NONE), [](const HDX_INPUT& i) { return LustatOrChase(i.u) && !i.bChainBb && i.u.Cd(); },
     SENSE_DIRECTION_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_NONE), Always, 0, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(HDX_SENDING_CHAIN), [](const HDX_INPUT& i) { return LustatOrChase(i.u) && i.bChainBb; },
     SENSE_DIRECTION_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_SENDING_CHAIN), Always, SENSE_RECEIVER_TRANSMIT, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(HDX_RECEIVING_CHAIN), [](const HDX_INPUT& i) { return i.u.Fmd() && !i.u.Ec(); }, 0, HDX_NONE, FSM_NO_EVENT},
    {FsmIn(HDX_RECEIVING_CHAIN), [](const HDX_INPUT& i) { return i.u.Is(RQ_CANCEL); }, 0, HDX_NONE, FSM_NO_EVENT},
    {FsmIn(HDX_RECEIVING_CHAIN), [](const HDX_INPUT& i) { return i.u.Is(RQ_LUSTAT) && i.bChainBb; }, 0, HDX_NONE,
     FSM_NO_EVENT},
    {FsmIn(HDX_RECEIVING_CHAIN), [](const HDX_INPUT& i) { return i.u.Dfc() && !i.bChainBb; }, SENSE_DIRECTION_ERROR,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_RECEIVING_CHAIN), Always, 0, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(HDX_SEND), [](const HDX_INPUT& i) { return i.bChainBb; }, 0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_SEND), [](const HDX_INPUT& i) { return i.u.Cd(); }, SENSE_DIRECTION_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_SEND), [](const HDX_INPUT& i) { return i.u.Fmd(); }, SENSE_DIRECTION_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_SEND), [](const HDX_INPUT& i) { return i.u.Is(RQ_CANCEL) && i.u.Ec(); }, SENSE_DIRECTION_ERROR,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(HDX_SEND), Always, 0, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(HDX_RECEIVE), [](const HDX_INPUT& i) { return !i.bChainBb && i.u.Cd(); }, 0, HDX_SEND, FSM_NO_EVENT},
    {FsmIn(HDX_RECEIVE), Always, 0, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(HDX_WAIT), [](const HDX_INPUT& i) { return !i.u.Fmd() && !(i.bChainBb && i.u.Ec()); }, 0, HDX_SEND,
     FSM_NO_EVENT},
    {FsmIn(HDX_WAIT), Always, 0, FSM_KEEP, FSM_NO_EVENT},
};

// No row here carries a sense: sending only moves the state. In HDX_SEND, a request with change
// direction hands the turn to the host.
const FSM_ROW<DFC_UNIT> SEND_ROWS[] = {
    {FsmIn(HDX_NONE), [](const DFC_UNIT& u) { return !u.Ec(); }, 0, HDX_SENDING_CHAIN, FSM_NO_EVENT},
    {FsmIn(HDX_SENDING_CHAIN),
     [](const DFC_UNIT& u) { return (u.Fmd() || u.Is(RQ_CANCEL)) && (u.Cd() || u.Ec()); }, 0, HDX_NONE,
     FSM_NO_EVENT},
    {FsmIn(HDX_SEND), [](const DFC_UNIT& u) { return u.Cd(); }, 0, HDX_RECEIVE, FSM_NO_EVENT},
};

}  // namespace

WORD HDX_FSM::CheckReceive(const DFC_UNIT& request) {
  m_dwPrevious = m_dwState;
  // The first element's RH byte 2 is kept for the whole chain, and later elements can add only
  // change direction. A begin bracket on the first element therefore still counts when the last
  // one is checked.
  if (request.Bc()) m_bRh2Received = request.bRh2;
  m_bRh2Received |= request.bRh2 & RH2_CHANGE_DIRECTION;
  HDX_INPUT in{request, (m_bRh2Received & RH2_BEGIN_BRACKET) != 0};
  return FsmApply(RECEIVE_ROWS, &m_dwState, in);
}

void HDX_FSM::UpdateSend(const DFC_UNIT& request) {
  FsmApply(SEND_ROWS, &m_dwState, request);
}

// A reset works from any state. The other events take effect only below HDX_SEND in the enum's
// order, so a turn already settled is not overwritten.
void HDX_FSM::Set(HDX_EVENT event) {
  if (event == HDX_SET_RESET)
    m_dwState = HDX_NONE;
  else if (m_dwState < HDX_SEND)
    m_dwState = event == HDX_SET_SEND ? HDX_SEND : HDX_RECEIVE;
}

// The LU gives up its turn and waits. In HDX_WAIT, a non-FMD request such as LUSTAT returns it to
// HDX_SEND, unless it ends a chain begun with begin bracket.
void HDX_FSM::OnNegativeResponse(const DFC_UNIT& response, WORD wSense) {
  if (response.Fmd() && wSense == SENSE_RECEIVER_TRANSMIT && (m_dwState == HDX_SEND || m_dwState == HDX_RECEIVE))
    m_dwState = HDX_WAIT;
}

}  // namespace sna
