/*
 * Checks the order of chain elements in one direction and returns the sense that refuses a
 * misplaced one. Check tests the DFC rule itself and leaves the rest to the row table, which moves
 * m_dwState.
 */
#include "chain_fsm.h"

namespace sna {

namespace {

bool Always(const DFC_UNIT&) { return true; }
// Bits 1 and 2, a mask of 6: a refused chain follows the same rows until its last element or a
// CANCEL.
constexpr DWORD IN_CHAIN = FsmIn(CHAIN_IN) | FsmIn(CHAIN_REFUSED);

// A chain's first and middle elements ask for exception response only; its last may ask for
// a definite response.
const FSM_ROW<DFC_UNIT> ROWS[] = {
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return u.Is(RQ_CANCEL); }, SENSE_CHAINING_ERROR, FSM_KEEP,
     FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return u.Bc() && !u.Ec() && u.Eri(); }, 0, CHAIN_IN, FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return u.Bc() && !u.Ec() && u.Definite(); },
     SENSE_DEFINITE_NOT_ALLOWED, CHAIN_IN, FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return u.Bc() && !u.Ec(); }, SENSE_NO_RESPONSE_NOT_ALLOWED,
     CHAIN_IN, FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return u.Bc(); }, 0, FSM_KEEP, FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), [](const DFC_UNIT& u) { return !u.Ec(); }, SENSE_CHAINING_ERROR, CHAIN_IN, FSM_NO_EVENT},
    {FsmIn(CHAIN_BETWEEN), Always, SENSE_CHAINING_ERROR, FSM_KEEP, FSM_NO_EVENT},

    {IN_CHAIN, [](const DFC_UNIT& u) { return u.Is(RQ_CANCEL); }, 0, CHAIN_BETWEEN, FSM_NO_EVENT},
    {IN_CHAIN, [](const DFC_UNIT& u) { return u.Ec() && !u.Bc(); }, 0, CHAIN_BETWEEN, FSM_NO_EVENT},
    {IN_CHAIN, [](const DFC_UNIT& u) { return u.Bc(); }, SENSE_CHAINING_ERROR, FSM_KEEP, FSM_NO_EVENT},
    {IN_CHAIN, [](const DFC_UNIT& u) { return !u.Eri(); }, SENSE_DEFINITE_NOT_ALLOWED, FSM_KEEP, FSM_NO_EVENT},
};

}  // namespace

WORD CHAIN_FSM::Check(const DFC_UNIT& request) {
  // A DFC request is always only in chain.
  if (request.Dfc() && !(request.Bc() && request.Ec())) return SENSE_CHAINING_NOT_SUPPORTED;
  // CANCEL arrives here with both BC and EC set, so its in-chain row must precede the one that
  // refuses BC. A refused first element without EC still enters CHAIN_IN, so that the rest is
  // judged as part of a chain.
  return FsmApply(ROWS, &m_dwState, request);
}

}  // namespace sna
