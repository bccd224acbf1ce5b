/*
 * Tracks the bracket state of an LU-LU session with four row tables: requests sent, requests
 * received, responses sent and responses received. They share m_dwState, and a row may also name
 * an event that Raise passes to the direction machine. The request checks save RH byte 2 of a
 * chain's first element, because a response is judged by the bracket bits of the chain it answers.
 * A chain must therefore pass CheckSend or CheckReceive before its response reaches CheckResponse
 * or CheckSendResponse.
 */
#include "bracket_fsm.h"

namespace sna {

namespace {

// Events beyond the direction machine's own: the direction taken from the unit's CD.
constexpr LONG SET_BY_CD = 3;       // CD: the LU may send; else the host sends
// 3 and 4 lie past the HDX_EVENT values 0 to 2 so that Raise can tell them apart; a new HDX_EVENT
// must not reuse them.
constexpr LONG SET_BY_SENT_CD = 4;  // the LU's CD gives the host the direction

// Rows of a state are tried in order, so an Always row has to come last for its state; a row after
// it would not be reached.
bool Always(const DFC_UNIT&) { return true; }
bool FmdOrLustat(const DFC_UNIT& u) { return u.Fmd() || u.Is(RQ_LUSTAT); }

// EB alone closes the bracket at once only with EC and ERI on the same element; otherwise the
// state becomes BRACKET_LU_ENDING. With EB on the first of three FMD elements, a third with EC and
// ERI closes the bracket, while a third without ERI matches no row and leaves the outcome to
// RESPONSE_ROWS. The narrower EB and CANCEL rows must stay ahead of the general ones.
const FSM_ROW<DFC_UNIT> SEND_ROWS[] = {
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && FmdOrLustat(u); }, 0, BRACKET_IN,
     SET_BY_SENT_CD},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && u.Is(RQ_CANCEL); }, 0, FSM_KEEP,
     HDX_SET_RESET},
    {FsmIn(BRACKET_BETWEEN),
     [](const DFC_UNIT& u) { return u.NoBracket() && ((u.Fmd() && !u.Bc()) || u.Is(RQ_CANCEL)); }, 0, FSM_KEEP,
     HDX_SET_RESET},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.EbOnly() && u.Eri() && u.Ec(); }, 0, BRACKET_BETWEEN,
     HDX_SET_RESET},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.EbOnly(); }, 0, BRACKET_LU_ENDING, FSM_NO_EVENT},
    {FsmIn(BRACKET_LU_ENDING),
     [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && u.Ec() && !u.Bc() && u.Eri(); }, 0,
     BRACKET_BETWEEN, HDX_SET_RESET},
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.Is(RQ_CANCEL) && u.Eb(); }, 0, BRACKET_BETWEEN,
     HDX_SET_RESET},
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.Is(RQ_CANCEL); }, 0, BRACKET_IN, FSM_NO_EVENT},
};

// Rows with a sense keep the state and raise no event, so a refused request leaves the bracket as
// it was. Between brackets, BB alone on FMD or LUSTAT splits three ways: ERI with EC enters
// BRACKET_IN, ERI without EC waits in BRACKET_HOST_BEGINNING for the rest of the chain, and no ERI
// waits in BRACKET_HOST_BEGIN_DEFINITE for the LU's answer. Later rows rely on the earlier tests
// having failed. In BRACKET_IN a unit that matches no row is accepted unchanged.
const FSM_ROW<DFC_UNIT> RECEIVE_ROWS[] = {
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.EbOnly(); }, SENSE_BRACKET_RACE, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && !u.Fmd() && u.Is(RQ_CANCEL); }, 0,
     FSM_KEEP, HDX_SET_RESET},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && !u.Fmd() && !u.Is(RQ_LUSTAT); }, 0,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && u.Eri() && u.Ec(); }, 0, BRACKET_IN,
     SET_BY_CD},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly() && u.Eri(); }, 0, BRACKET_HOST_BEGINNING,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.BbOnly(); }, 0, BRACKET_HOST_BEGIN_DEFINITE,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.NoBracket() && !u.Fmd() && u.Is(RQ_CANCEL); }, 0,
     FSM_KEEP, HDX_SET_RESET},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.NoBracket() && !u.Fmd(); }, 0, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.NoBracket() && u.Bc(); }, SENSE_BRACKET_RACE,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return u.NoBracket(); }, 0, FSM_KEEP, HDX_SET_RESET},
    // BB+EB between brackets: no change.
    {FsmIn(BRACKET_BETWEEN), Always, 0, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.Is(RQ_BID); }, SENSE_BRACKET_BID_REJECT, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.EbOnly() && u.Is(RQ_CANCEL); }, 0, BRACKET_BETWEEN,
     HDX_SET_RESET},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.EbOnly() && u.Ec() && u.Eri(); }, 0, BRACKET_BETWEEN,
     HDX_SET_RESET},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.EbOnly(); }, 0, BRACKET_HOST_ENDING, FSM_NO_EVENT},
    {FsmIn(BRACKET_IN), [](const DFC_UNIT& u) { return u.Bb() && FmdOrLustat(u); }, SENSE_BRACKET_BID_REJECT,
     FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.NoBracket() && !u.Fmd() && !u.Is(RQ_CANCEL); },
     0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && u.Bc(); },
     SENSE_BRACKET_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.NoBracket() && !u.Ec(); }, 0, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.NoBracket(); }, 0, BRACKET_IN, SET_BY_CD},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.EbOnly(); }, SENSE_BRACKET_ERROR, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGINNING),
     [](const DFC_UNIT& u) { return u.BbOnly() && (u.Is(RQ_LUSTAT) || u.Is(RQ_CANCEL)); }, 0, BRACKET_IN,
     SET_BY_CD},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.BbOnly() && u.Fmd() && u.Ec(); }, 0,
     BRACKET_IN, SET_BY_CD},
    {FsmIn(BRACKET_HOST_BEGINNING), [](const DFC_UNIT& u) { return u.BbOnly(); }, 0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGINNING), FmdOrLustat, 0, BRACKET_BETWEEN, FSM_NO_EVENT},  // BB+EB

    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && u.Bc(); },
     SENSE_BRACKET_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && !u.Eri(); }, 0,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE),
     [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && (u.Cd() || u.Ec()); }, SENSE_BRACKET_ERROR,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd(); }, 0, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return u.NoBracket() && !u.Dfc(); }, 0, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return u.NoBracket() && u.Is(RQ_CANCEL); }, 0,
     BRACKET_BETWEEN, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), Always, SENSE_BRACKET_ERROR, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && !u.Bc() && !u.Eri(); },
     0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && !u.Bc(); }, 0,
     BRACKET_BETWEEN, HDX_SET_RESET},
    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Is(RQ_CANCEL); }, 0, BRACKET_IN,
     FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return u.EbOnly() && u.Is(RQ_CANCEL); }, 0,
     BRACKET_BETWEEN, HDX_SET_RESET},
    {FsmIn(BRACKET_HOST_ENDING), Always, SENSE_BRACKET_ERROR, FSM_KEEP, FSM_NO_EVENT},

    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Fmd() && !u.Bc(); },
     SENSE_BRACKET_RACE, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.NoBracket() && u.Is(RQ_BID); }, SENSE_BRACKET_RACE,
     FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.NoBracket(); }, 0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(BRACKET_LU_ENDING), Always, SENSE_BRACKET_RACE, FSM_KEEP, FSM_NO_EVENT},
};

// The response's own category and code with the bracket bits of the chain it answers.
const FSM_ROW<DFC_UNIT> SEND_RESPONSE_ROWS[] = {
    {FsmIn(BRACKET_BETWEEN), [](const DFC_UNIT& u) { return !u.Negative() && u.Is(RQ_BID); }, 0,
     BRACKET_HOST_BEGINNING, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return FmdOrLustat(u) && u.BbOnly() && !u.Negative(); },
     0, BRACKET_IN, SET_BY_CD},
    {FsmIn(BRACKET_HOST_BEGIN_DEFINITE), [](const DFC_UNIT& u) { return FmdOrLustat(u) && u.BbOnly(); }, 0,
     BRACKET_BETWEEN, FSM_NO_EVENT},
    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return !u.Is(RQ_BID) && u.EbOnly() && !u.Negative(); }, 0,
     BRACKET_BETWEEN, HDX_SET_RESET},
    {FsmIn(BRACKET_HOST_ENDING), [](const DFC_UNIT& u) { return !u.Is(RQ_BID) && u.EbOnly(); }, 0, BRACKET_IN,
     FSM_NO_EVENT},
};

// The host's response with the bracket bits of the LU's chain.
const FSM_ROW<DFC_UNIT> RESPONSE_ROWS[] = {
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.EbOnly() && !u.Negative(); }, 0, BRACKET_BETWEEN,
     HDX_SET_RESET},
    {FsmIn(BRACKET_LU_ENDING), [](const DFC_UNIT& u) { return u.EbOnly(); }, 0, BRACKET_IN, FSM_NO_EVENT},
};

// BuildResponse clears RH byte 2, so a response's own bits would fail the BbOnly and EbOnly tests.
// The copy keeps the response's category, code and sense bit, which the rows also read.
DFC_UNIT WithBrackets(const DFC_UNIT& u, BYTE bRh2) {
  DFC_UNIT r = u;
  r.bRh2 = bRh2;
  return r;
}

}  // namespace

// HDX_SET_RESET passes through unchanged. With bCd true, SET_BY_CD becomes HDX_SET_SEND, while
// SET_BY_SENT_CD becomes HDX_SET_RECEIVE, because there it is the LU that gives the direction
// away.
void BRACKET_FSM::Raise(LONG lEvent, bool bCd) {
  if (lEvent == FSM_NO_EVENT) return;
  if (lEvent == SET_BY_CD)
    lEvent = bCd ? HDX_SET_SEND : HDX_SET_RECEIVE;
  else if (lEvent == SET_BY_SENT_CD)
    lEvent = bCd ? HDX_SET_RECEIVE : HDX_SET_SEND;
  m_pHdx->Set(static_cast<HDX_EVENT>(lEvent));
}

void BRACKET_FSM::CheckSend(const DFC_UNIT& request) {
  // Later elements leave the saved byte alone, so CheckResponse still sees an EB sent on the first
  // one.
  if (request.Bc()) m_bRh2Sending = request.bRh2;
  LONG lEvent;
  // The returned sense is dropped: each row of SEND_ROWS has 0 there, so this table moves the
  // state but refuses nothing.
  FsmApply(SEND_ROWS, &m_dwState, request, &lEvent);
  Raise(lEvent, request.Cd());
}

WORD BRACKET_FSM::CheckReceive(const DFC_UNIT& request) {
  if (request.Bc()) m_bRh2Received = request.bRh2;
  // CD may arrive on a later element than BB; with BB on the first and CD on the last, the saved
  // byte ends up with both. The assignment above has to run first, as it clears the previous
  // chain's CD.
  m_bRh2Received |= request.bRh2 & RH2_CHANGE_DIRECTION;
  LONG lEvent;
  WORD wSense = FsmApply(RECEIVE_ROWS, &m_dwState, request, &lEvent);
  // This element's own CD counts, not the saved one: in BRACKET_HOST_BEGINNING, an FMD element
  // with EC and CD but no bracket bits enters BRACKET_IN and raises HDX_SET_SEND.
  Raise(lEvent, request.Cd());
  return wSense;
}

// Settles what a received chain left open: in BRACKET_HOST_BEGIN_DEFINITE a positive answer to the
// BB chain enters the bracket and a negative one returns to BRACKET_BETWEEN. A BID is matched by
// its code, and its negative answer changes nothing.
void BRACKET_FSM::CheckSendResponse(const DFC_UNIT& response) {
  DFC_UNIT u = WithBrackets(response, m_bRh2Received);
  LONG lEvent;
  FsmApply(SEND_RESPONSE_ROWS, &m_dwState, u, &lEvent);
  Raise(lEvent, u.Cd());
}

// In BRACKET_LU_ENDING a positive response to the LU's EB chain closes the bracket and resets the
// direction; a negative one returns to BRACKET_IN. No event in RESPONSE_ROWS depends on CD, so the
// first element's byte is enough.
void BRACKET_FSM::CheckResponse(const DFC_UNIT& response) {
  DFC_UNIT u = WithBrackets(response, m_bRh2Sending);
  LONG lEvent;
  FsmApply(RESPONSE_ROWS, &m_dwState, u, &lEvent);
  Raise(lEvent, u.Cd());
}

}  // namespace sna
