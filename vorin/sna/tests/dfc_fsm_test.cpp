// The data flow control machines walked as a half-session drives them: each scenario is a run
// of steps, each step a unit given to the machines and the sense and states it must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sna/bracket_fsm.h"
#include "sna/chain_fsm.h"
#include "sna/hdx_fsm.h"

using namespace sna;

namespace {

// RH byte 0: FMD chain elements and an only-in-chain DFC request.
constexpr BYTE ONLY = RH0_BEGIN_CHAIN | RH0_END_CHAIN;
// The category bits stay 0 in these three, which equals RU_FMD, so only the chain bits tell the
// elements apart.
constexpr BYTE FIRST = RH0_BEGIN_CHAIN;
constexpr BYTE MIDDLE = 0;
constexpr BYTE LAST = RH0_END_CHAIN;
// The casts turn constants of two different enumerations into plain bytes before the OR. The value
// is 0x40 | 0x08 | 0x03 = 0x4B.
constexpr BYTE DFC = BYTE(RU_DFC) | BYTE(RH0_FORMAT) | ONLY;
// Begin chain without end chain, 0x4A: a DFC request that claims to have more elements, which the
// scenarios expect to be refused.
constexpr BYTE DFC_FIRST = BYTE(RU_DFC) | BYTE(RH0_FORMAT) | FIRST;
constexpr BYTE RSP = RH0_RESPONSE | ONLY;
// 0x83 | 0x04 = 0x87. The scenarios use this byte for a negative response both with and without
// RH1_EXCEPTION in RH byte 1.
constexpr BYTE NEG = RSP | RH0_SENSE_INCLUDED;
// The category bits set the answer to a BID apart from the answer to FMD data; accepting a BID
// this way takes the bracket from 0 to 2.
constexpr BYTE DFC_RSP = RSP | BYTE(RU_DFC);
// RH byte 1.
constexpr BYTE ER = RH1_DR1 | RH1_EXCEPTION;
// ER is 0x90 and this is 0x80, so the table's ER & ~RH1_EXCEPTION gives the same byte as DR.
constexpr BYTE DR = RH1_DR1;
constexpr BYTE NR = 0;
// RH byte 2.
constexpr BYTE BB = RH2_BEGIN_BRACKET;
constexpr BYTE EB = RH2_END_BRACKET;
constexpr BYTE CD = RH2_CHANGE_DIRECTION;

// RECEIVE and SEND call three machines each, while the other operations call one. The bracket
// machine can still move the direction during its own call.
enum OP : char {
  RECEIVE = 'r',       // direction, receive chain and bracket checks; the first sense is reported
  SEND = 's',          // direction, send chain and bracket send steps
  SEND_RESPONSE = 'S', // the LU answers the received chain
  HOST_RESPONSE = 'R', // the host answers the LU's chain
  HOST_NEGATIVE = 'N', // the host's negative response applied to the direction (sense in wSense)
  RESTORE = 'X',
  SET = 'E',           // the direction machine's event in bCode
  MARK = 'M',          // the receive chain refused in its middle
};

// One table row: the operation and its unit come first, then what has to hold afterwards. The four
// states are compared after each step, so a row also states the values of machines that the step
// leaves alone. For SET, bCode carries an HDX_EVENT instead of a request code.
struct STEP {
  OP op;
  BYTE rh0, rh1, rh2, bCode;
  WORD wSense;  // expected for RECEIVE; given for HOST_NEGATIVE
  DWORD dwHdx, dwBracket, dwReceiveChain, dwSendChain;
};

// The steps share one set of machines and run in order, so a row's expected states depend on the
// rows before it.
struct SCENARIO {
  const char* pszName;
  std::vector<STEP> steps;
};

// The machines of one session, with separate chain machines for the two ways. The bracket machine
// gets the address of hdx, which is declared first so that it is constructed before it is used.
// Through that pointer a bracket step can move the direction: in
// DefiniteBeginSettledByPositiveResponseWithCd the SEND_RESPONSE step calls only bracket, yet hdx
// goes from 0 to 3.
struct MACHINES {
  HDX_FSM hdx;
  BRACKET_FSM bracket{&hdx};
  CHAIN_FSM receive;
  CHAIN_FSM send;

  // Builds the unit from the row and gives it to the machines the operation names. Only RECEIVE
  // can return a sense; the others return 0 and are judged by the states they leave.
  WORD Step(const STEP& s) {
    DFC_UNIT u = DFC_UNIT::Of(s.rh0, s.rh1, s.rh2, s.bCode);
    switch (s.op) {
      case RECEIVE: {
        // All three checks run before a sense is chosen, so a refusal by one does not keep the
        // others from moving. In HostLustatWhileLuSendsIsDirectionError the step reports the
        // direction error, and the bracket still goes from 0 to 3.
        WORD h = hdx.CheckReceive(u);
        WORD c = receive.Check(u);
        WORD b = bracket.CheckReceive(u);
        return h ? h : c ? c : b;
      }
      case SEND:
        // The direction and the chain take the request before the bracket machine, which can then
        // clear the direction when the bracket ends. LuEndBracketWithExceptionEndsAtOnce goes from
        // direction 3 and bracket 1 to 0 and 0.
        hdx.UpdateSend(u);
        send.Check(u);
        bracket.CheckSend(u);
        break;
      case SEND_RESPONSE: bracket.CheckSendResponse(u); break;
      // The host's answer reaches the bracket here and nothing else. What a negative answer does
      // to the direction is a separate HOST_NEGATIVE step, since that is applied when the LU ends
      // its chain.
      case HOST_RESPONSE: bracket.CheckResponse(u); break;
      case HOST_NEGATIVE: hdx.OnNegativeResponse(u, s.wSense); break;
      // Undoes the last CheckReceive only, because the direction machine remembers a single
      // earlier state.
      case RESTORE: hdx.Restore(); break;
      case SET: hdx.Set(static_cast<HDX_EVENT>(s.bCode)); break;
      // A chain in progress goes from 1 to 2, as in CancelEndsRefusedChain; between chains the
      // state stays 0.
      case MARK: receive.MarkRejected(); break;
    }
    return 0;
  }
};

class DfcScenario : public ::testing::TestWithParam<SCENARIO> {};

// Starts each scenario with new machines, all in state 0. EXPECT lets the walk go on after a
// mismatch, so later failures may merely follow from the first one. In
// LuEndBracketWithDefiniteWaitsForHost direction and bracket go from 3 and 1 to 4 and 5, stay
// there through host data and a refused BID, and return to 0 with the host's positive response.
TEST_P(DfcScenario, EachStepLeavesItsSenseAndStates) {
  MACHINES m;
  int n = 0;
  for (const STEP& s : GetParam().steps) {
    // Adds the step's index, counted from 0, to the failure messages, since the rows share the
    // same EXPECT lines.
    SCOPED_TRACE("step " + std::to_string(n++));
    WORD wSense = m.Step(s);
    // In a HOST_NEGATIVE row wSense is an input, such as 0x081B, while Step returns 0, so
    // comparing the two there would fail.
    if (s.op == RECEIVE) {
      EXPECT_EQ(wSense, s.wSense);
    }
    EXPECT_EQ(m.hdx.GetState(), s.dwHdx);
    EXPECT_EQ(m.bracket.GetState(), s.dwBracket);
    EXPECT_EQ(m.receive.GetState(), s.dwReceiveChain);
    EXPECT_EQ(m.send.GetState(), s.dwSendChain);
  }
}

// Steps: op, rh0, rh1, rh2, code, sense, then direction, bracket, receive chain, send chain.
const SCENARIO SCENARIOS[] = {
    {"HostBracketWithCdGivesLuTheDirection", {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0}}},
    {"HostBracketWithoutCdKeepsTheDirection", {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0}}},
    {"HostEndBracketBetweenBracketsIsARace", {{RECEIVE, ONLY, ER, EB, 0, SENSE_BRACKET_RACE, 0, 0, 0, 0}}},
    {"HostBeginChainOutsideBracketIsARace",
     {{RECEIVE, FIRST, ER, 0, 0, SENSE_BRACKET_RACE, 2, 0, 1, 0}}},
    {"BidInBracketRejected",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0},
      {RECEIVE, DFC, ER & ~RH1_EXCEPTION, 0, RQ_BID, SENSE_BRACKET_BID_REJECT, 4, 1, 0, 0}}},
    {"BeginBracketInBracketRejected",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {RECEIVE, ONLY, ER, BB, 0, SENSE_BRACKET_BID_REJECT, 3, 1, 0, 0}}},
    {"DefiniteBeginSettledByPositiveResponseWithCd",
     {{RECEIVE, ONLY, DR, BB | CD, 0, 0, 0, 3, 0, 0},
      {SEND_RESPONSE, RSP, DR, 0, 0, 0, 3, 1, 0, 0}}},
    {"DefiniteBeginSettledByPositiveResponseWithoutCd",
     {{RECEIVE, ONLY, DR, BB, 0, 0, 0, 3, 0, 0},
      {SEND_RESPONSE, RSP, DR, 0, 0, 0, 4, 1, 0, 0}}},
    {"DefiniteBeginUndoneByNegativeResponse",
     {{RECEIVE, ONLY, DR, BB, 0, 0, 0, 3, 0, 0},
      {SEND_RESPONSE, NEG, DR | RH1_EXCEPTION, 0, 0, 0, 0, 0, 0, 0}}},
    {"LuEndBracketWithExceptionEndsAtOnce",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {SEND, ONLY, ER, EB, 0, 0, 0, 0, 0, 0}}},
    {"LuEndBracketWithDefiniteWaitsForHost",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {SEND, ONLY, DR, EB | CD, 0, 0, 4, 5, 0, 0},
      {RECEIVE, ONLY, ER, 0, 0, 0, 4, 5, 0, 0},
      {RECEIVE, DFC, DR, 0, RQ_BID, SENSE_BRACKET_RACE, 4, 5, 0, 0},
      {HOST_RESPONSE, RSP, DR, 0, 0, 0, 0, 0, 0, 0}}},
    {"HostDataWhileLuEndsBracketHoldingDirection",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {SEND, ONLY, DR, EB, 0, 0, 3, 5, 0, 0},
      {RECEIVE, ONLY, ER, 0, 0, SENSE_DIRECTION_ERROR, 3, 5, 0, 0}}},
    {"LuEndBracketRefusedByHostStaysInBracket",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {SEND, ONLY, DR, EB, 0, 0, 3, 5, 0, 0},
      {HOST_RESPONSE, NEG, DR, 0, 0, 0, 3, 1, 0, 0}}},
    {"LuBeginsBracketAndHandsOverDirection",
     {{SEND, ONLY, DR, BB | CD, 0, 0, 4, 1, 0, 0},
      {RECEIVE, ONLY, ER, CD, 0, 0, 3, 1, 0, 0}}},
    {"LuBeginsBracketKeepingDirection", {{SEND, FIRST, ER, BB, 0, 0, 3, 1, 0, 1}, {SEND, LAST, DR, 0, 0, 0, 3, 1, 0, 0}}},
    {"MiddleElementBetweenChainsIsChainingError",
     {{RECEIVE, MIDDLE, ER, 0, 0, SENSE_CHAINING_ERROR, 0, 0, 1, 0},
      {RECEIVE, LAST, ER, 0, 0, 0, 0, 0, 0, 0}}},
    {"DfcNotOnlyInChainNotSupported",
     {{RECEIVE, DFC_FIRST, DR, 0, RQ_LUSTAT, SENSE_CHAINING_NOT_SUPPORTED, 0, 0, 0, 0}}},
    {"FirstElementAskingDefiniteRefused", {{RECEIVE, FIRST, DR, BB, 0, SENSE_DEFINITE_NOT_ALLOWED, 2, 3, 1, 0}}},
    {"FirstElementAskingNoResponseRefused",
     {{RECEIVE, FIRST, NR, BB, 0, SENSE_NO_RESPONSE_NOT_ALLOWED, 2, 3, 1, 0}}},
    {"MiddleElementAskingDefiniteRefused",
     {{RECEIVE, FIRST, ER, BB | CD, 0, 0, 2, 2, 1, 0},
      {RECEIVE, MIDDLE, DR, 0, 0, SENSE_DEFINITE_NOT_ALLOWED, 0, 2, 1, 0}}},
    {"BeginChainInsideChainRefused",
     {{RECEIVE, FIRST, ER, BB, 0, 0, 2, 2, 1, 0},
      {RECEIVE, FIRST, ER, 0, 0, SENSE_CHAINING_ERROR, 0, 2, 1, 0}}},
    {"CancelBetweenChainsRefused", {{RECEIVE, DFC, DR, 0, RQ_CANCEL, SENSE_CHAINING_ERROR, 0, 0, 0, 0}}},
    {"CancelEndsRefusedChain",
     {{RECEIVE, FIRST, ER, BB, 0, 0, 2, 2, 1, 0},
      {MARK, 0, 0, 0, 0, 0, 2, 2, 2, 0},
      {RECEIVE, DFC, DR, 0, RQ_CANCEL, 0, 4, 1, 0, 0}}},
    {"MarkRejectedOnlyInChain", {{MARK, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {"HostChainWithBracketEndsWithDirection",
     {{RECEIVE, FIRST, ER, BB, 0, 0, 2, 2, 1, 0},
      {RECEIVE, MIDDLE, ER, 0, 0, 0, 0, 2, 1, 0},
      {RECEIVE, LAST, ER, CD, 0, 0, 3, 1, 0, 0}}},
    {"HostDataWhileLuSendsOutsideBracket",
     {{SEND, FIRST, ER, 0, 0, 0, 1, 0, 0, 1},
      {RECEIVE, ONLY, ER, 0, 0, SENSE_RECEIVER_TRANSMIT, 1, 0, 0, 1},
      {RESTORE, 0, 0, 0, 0, 0, 1, 0, 0, 1},
      {SEND, LAST, ER, 0, 0, 0, 0, 0, 0, 0}}},
    {"HostLustatWhileLuSendsIsDirectionError",
     {{SEND, FIRST, ER, 0, 0, 0, 1, 0, 0, 1},
      {RECEIVE, DFC, DR, BB, RQ_LUSTAT, SENSE_DIRECTION_ERROR, 1, 3, 0, 1}}},
    {"HostDataWhileLuHoldsDirection",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {RECEIVE, ONLY, ER, 0, 0, SENSE_DIRECTION_ERROR, 3, 1, 0, 0}}},
    {"HostChaseWithCdOutsideBracket", {{RECEIVE, DFC, DR, CD, RQ_CHASE, SENSE_DIRECTION_ERROR, 0, 0, 0, 0}}},
    {"DfcInsideUnbracketedChainIsDirectionError",
     {{RECEIVE, FIRST, ER, 0, 0, SENSE_BRACKET_RACE, 2, 0, 1, 0},
      {RECEIVE, DFC, DR, 0, RQ_LUSTAT, SENSE_DIRECTION_ERROR, 2, 0, 1, 0}}},
    {"HostEndBracketSettledByLuResponse",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0},
      {RECEIVE, ONLY, DR, EB, 0, 0, 4, 4, 0, 0},
      {SEND_RESPONSE, RSP, DR, 0, 0, 0, 0, 0, 0, 0}}},
    {"HostEndBracketExceptionOnlyEndsAtOnce",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0}, {RECEIVE, ONLY, ER, EB, 0, 0, 0, 0, 0, 0}}},
    {"HostBeginAfterEndBracketIsBracketError",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0},
      {RECEIVE, ONLY, DR, EB, 0, 0, 4, 4, 0, 0},
      {RECEIVE, ONLY, ER, BB, 0, SENSE_BRACKET_ERROR, 4, 4, 0, 0}}},
    {"AcceptedBidLetsHostBegin",
     {{RECEIVE, DFC, DR, 0, RQ_BID, 0, 0, 0, 0, 0},
      {SEND_RESPONSE, DFC_RSP, DR, 0, RQ_BID, 0, 0, 2, 0, 0},
      {RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0}}},
    {"ChainAfterAcceptedBidMustBeginIt",
     {{RECEIVE, DFC, DR, 0, RQ_BID, 0, 0, 0, 0, 0},
      {SEND_RESPONSE, DFC_RSP, DR, 0, RQ_BID, 0, 0, 2, 0, 0},
      {RECEIVE, FIRST, ER, 0, 0, SENSE_BRACKET_ERROR, 2, 2, 1, 0}}},
    {"EndOfRefusedBeginChainStillSettlesBracket",
     {{RECEIVE, FIRST, ER, BB, 0, 0, 2, 2, 1, 0},
      {MARK, 0, 0, 0, 0, 0, 2, 2, 2, 0},
      {RECEIVE, LAST, DR, 0, 0, 0, 4, 1, 0, 0}}},
    {"DefiniteBeginThenChangeDirectionIsBracketError",
     {{RECEIVE, FIRST, DR, BB, 0, SENSE_DEFINITE_NOT_ALLOWED, 2, 3, 1, 0},
      {RECEIVE, LAST, ER, CD, 0, SENSE_BRACKET_ERROR, 2, 3, 0, 0}}},
    {"SetSendInReceiveKeepsReceive",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0}, {SET, 0, 0, 0, HDX_SET_SEND, 0, 4, 1, 0, 0}}},
    {"NegativeReceiverTransmitMakesLuWait",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {HOST_NEGATIVE, NEG, DR, 0, 0, SENSE_RECEIVER_TRANSMIT, 5, 1, 0, 0},
      {RECEIVE, ONLY, ER, 0, 0, 0, 5, 1, 0, 0},
      {RECEIVE, DFC, DR, 0, RQ_LUSTAT, 0, 3, 1, 0, 0}}},
    {"WaitStateResetByBracketEvent",
     {{RECEIVE, ONLY, ER, BB, 0, 0, 4, 1, 0, 0},
      {HOST_NEGATIVE, NEG, DR, 0, 0, SENSE_RECEIVER_TRANSMIT, 5, 1, 0, 0},
      {SET, 0, 0, 0, HDX_SET_RESET, 0, 0, 1, 0, 0}}},
    {"OtherNegativeSenseLeavesDirection",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {HOST_NEGATIVE, NEG, DR, 0, 0, SENSE_DIRECTION_ERROR, 3, 1, 0, 0}}},
    {"LuCancelEndsItsEndingBracketBackToBracket",
     {{RECEIVE, ONLY, ER, BB | CD, 0, 0, 3, 1, 0, 0},
      {SEND, FIRST, ER, EB, 0, 0, 3, 5, 0, 1},
      {SEND, DFC, DR, 0, RQ_CANCEL, 0, 3, 1, 0, 0}}},
};

// The lambda makes pszName the last part of the test's name. GoogleTest needs these names to be
// unique and accepts no spaces or punctuation in them, so a new scenario needs a fresh name of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Walks, DfcScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<SCENARIO>& i) { return std::string(i.param.pszName); });

// Uses the direction machine without a bracket machine, so nothing but CheckReceive and Restore
// can move the state.
TEST(HdxFsm, RestorePutsBackTheStateTheRefusedRequestChanged) {
  HDX_FSM hdx;
  // A begin-chain element moves the direction to a received chain, even when another machine refuses it.
  EXPECT_EQ(hdx.CheckReceive(DFC_UNIT::Of(FIRST, ER, 0, 0)), 0);
  // Without this check the test would also pass if CheckReceive had moved nothing and Restore had
  // nothing to put back.
  EXPECT_EQ(hdx.GetState(), HDX_RECEIVING_CHAIN);
  hdx.Restore();
  EXPECT_EQ(hdx.GetState(), HDX_NONE);
}

// The send and receive events act from states 0, 1 and 2 and are ignored from 3 and 4, while reset
// acts from 3 and 4 too. Reset out of HDX_WAIT is walked in WaitStateResetByBracketEvent.
TEST(HdxFsm, SetMovesOnlyBelowSend) {
  struct CASE {
    DWORD dwFrom;
    HDX_EVENT event;
    DWORD dwTo;
  };
  const CASE cases[] = {
      {HDX_NONE, HDX_SET_SEND, HDX_SEND},         {HDX_NONE, HDX_SET_RECEIVE, HDX_RECEIVE},
      {HDX_SENDING_CHAIN, HDX_SET_SEND, HDX_SEND}, {HDX_RECEIVING_CHAIN, HDX_SET_RECEIVE, HDX_RECEIVE},
      {HDX_RECEIVE, HDX_SET_SEND, HDX_RECEIVE},   {HDX_SEND, HDX_SET_RECEIVE, HDX_SEND},
      {HDX_SEND, HDX_SET_RESET, HDX_NONE},        {HDX_RECEIVE, HDX_SET_RESET, HDX_NONE},
  };
  // Each case gets a new machine, so no state carries over, and HDX_NONE needs no step to reach
  // it.
  for (const CASE& c : cases) {
    HDX_FSM hdx;
    // Reach the starting state through the machine's own steps.
    if (c.dwFrom == HDX_SENDING_CHAIN) hdx.UpdateSend(DFC_UNIT::Of(FIRST, ER, 0, 0));
    if (c.dwFrom == HDX_RECEIVING_CHAIN) hdx.CheckReceive(DFC_UNIT::Of(FIRST, ER, 0, 0));
    if (c.dwFrom == HDX_SEND) hdx.Set(HDX_SET_SEND);
    if (c.dwFrom == HDX_RECEIVE) hdx.Set(HDX_SET_RECEIVE);
    // Stops the test when the start was not reached, since the result of the event would then
    // prove nothing about that start.
    ASSERT_EQ(hdx.GetState(), c.dwFrom);
    hdx.Set(c.event);
    // The loop sets no trace, so the message itself names the case that failed.
    EXPECT_EQ(hdx.GetState(), c.dwTo) << "from " << c.dwFrom << " event " << c.event;
  }
}

// Moves each machine away from 0 first, because a reset of untouched machines would pass without
// doing anything.
TEST(DfcMachines, ResetReturnsEveryMachineToItsFirstState) {
  MACHINES m;
  // The zeros at the end of these rows are not expectations: Step does not read the state fields,
  // and its result is dropped here.
  m.Step({RECEIVE, FIRST, ER, BB | CD, 0, 0, 0, 0, 0, 0});
  m.Step({SEND, FIRST, ER, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(m.bracket.GetState(), 0u);
  ASSERT_NE(m.receive.GetState(), 0u);
  ASSERT_NE(m.send.GetState(), 0u);
  // Makes the direction nonzero whatever the two steps left: from below HDX_SEND it goes to 3, and
  // from there up it stays.
  m.hdx.Set(HDX_SET_SEND);
  ASSERT_NE(m.hdx.GetState(), 0u);
  // The direction's Reset clears only its own state, so the other machines get their own calls.
  m.hdx.Reset();
  m.bracket.Reset();
  m.receive.Reset();
  m.send.Reset();
  EXPECT_EQ(m.hdx.GetState(), 0u);
  EXPECT_EQ(m.bracket.GetState(), 0u);
  EXPECT_EQ(m.receive.GetState(), 0u);
  EXPECT_EQ(m.send.GetState(), 0u);
}

}  // namespace
