/*
 * Runs a 5250 display session over a telnet link. Init creates the conversation object, publishes
 * it and goes straight on to Connect, which opens the link, prepares the first receive, fills the
 * status indicators and registers the scheduler thread, starting it last. AfterReceive picks the
 * reply a received record calls for from the AID, the opcode and the last read command. Terminate
 * cancels the post, stops the scheduler and only then closes the link.
 */
#include "dsptn.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../callback.h"
#include "../codes.h"
#include "../engine_state.h"
#include "../trace.h"
#include "../../display/oia.h"
#include "tnpu_api.h"

namespace {

// The read commands after which an Invite asks for the AID reply.
bool IsInputRead(BYTE command) {
  return command == c5250::kCmdReadInputFields || command == c5250::kCmdReadMdtFields ||
         command == c5250::kCmdReadMdtAlternate;
}

}  // namespace

DSPTN::~DSPTN() { TRACE_DEBUG("DSPTN::~DSPTN( void )\r\n"); }

WORD DSPTN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPTN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  // A second Init is refused while a conversation exists, so the one in use is not replaced.
  if (m_pConv != nullptr) return kStsAlreadyBound;
  TNPU_API* conv = new (std::nothrow) TNPU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

WORD DSPTN::Connect() {
  TRACE_DEBUG("DSPTN::Connect( void )\r\n");
  OIA* oia = m_pObjs ? m_pObjs->pOia : nullptr;
  if (oia != nullptr) oia->SetTransportBusy();
  SESSION_CONFIG* c = ConfigOf(m_pConfig);
  char tpName[8] = {};
  snprintf(tpName, sizeof tpName, "%u", static_cast<unsigned>(FeState().wTelnetPort));
  // The configured name may fill all 8 bytes without a terminator; the ninth, zeroed byte ends it
  // for strlen.
  char system[9] = {};
  memcpy(system, c->szSystem, 8);
  LONG tpLength = static_cast<LONG>(strlen(tpName));
  LONG systemLength = static_cast<LONG>(strlen(system));
  CM_RETCODE rc = 0;
  WORD result = m_pConv->Allocate(tpName, &tpLength, nullptr, nullptr, nullptr, nullptr, system, &systemLength, &rc);
  if (result != 0) return result;
  result = m_pConv->PrepareToReceive(&rc);
  if (result != 0) {
    // The link is of no use without a first receive: it is closed and the start fails.
    CM_RETCODE closed = 0;
    m_pConv->Deallocate(&closed);
    return result;
  }
  int session = c->ucSessionNumber;
  if (oia != nullptr) {
    // The indicator block holds both names blank-padded.
    char shown[9];
    memset(shown, ' ', sizeof shown);
    memcpy(shown, system, strlen(system));
    oia->SetSystemName(shown);
    char device[16];
    memset(device, ' ', sizeof device);
    // Session 5 gives "TN5250- 5" with n = 9; the next line then blanks the terminator at index 9.
    int n = snprintf(device, sizeof device, "TN5250-%2d", session % 100);
    device[n] = ' ';
    oia->SetDeviceName(device);
  }
  // The session number keeps the events of parallel sessions apart: session 3 gets Session5D3,
  // Term5D3 and Keyboard5D3.
  snprintf(m_szSessionEvent, sizeof m_szSessionEvent, "Session5D%d", session);
  snprintf(m_szStopEvent, sizeof m_szStopEvent, "Term5D%d", session);
  snprintf(m_szKeyboardEvent, sizeof m_szKeyboardEvent, "Keyboard5D%d", session);
  const char* const names[] = {m_szStopEvent, m_szSessionEvent};
  m_pSchedThread = m_ThreadMgr.Register(ThSchedCallback, this, 2, names, kThreadNoTimeout);
  if (m_pSchedThread == nullptr) {
    CM_RETCODE closed = 0;
    m_pConv->Deallocate(&closed);
    return kStsThreadNotCreated;
  }
  m_bStarted = 1;
  if (oia != nullptr) oia->SetSystemAvailable(1);
  FE_SessionState(1);
  // Set before Start, because the thread may run at once.
  m_ucState = ST_POST_FOR_DATA;
  m_ThreadMgr.Start(m_pSchedThread);
  return 0;
}

WORD DSPTN::Terminate() {
  TRACE_DEBUG("DSPTN::Terminate( void )\r\n");
  CM_RETCODE rc = 0;
  if (m_bStarted && m_pConv != nullptr) {
    m_pConv->CancelPost(m_szSessionEvent, &rc);
    m_bEnding = 0;
  }
  // The thread must stop before the conversation it works with is deallocated.
  StopScheduler();
  if (m_bStarted && m_pConv != nullptr) {
    m_pConv->Deallocate(&rc);
    m_bStarted = 0;
    m_bEnding = 1;
  }
  m_ucState = ST_IDLE;
  return 0;
}

void DSPTN::AfterReceive() {
  if (m_pStation == nullptr || m_pObjs == nullptr) return;
  BYTE aid = m_pStation->GetAid();
  if (aid == 0xFF || aid == 4) {
    BuildResponse();
    return;
  }
  auto invite = [&] {
    // After an input read, a reply buffer longer than the header already holds an answer, so no
    // second one is built. After other commands the station must have a reply pending.
    if (IsInputRead(GetReadCommand())) {
      if (m_pObjs->dwReplyLen <= c5250::kHeaderLength) BuildResponse();
    } else if (m_pStation->IsReplyPending()) {
      BuildResponse();
    }
  };
  switch (m_ucOpcode) {
    case c5250::kOpInvite:
    case c5250::kOpPutGet:
      invite();
      break;
    case c5250::kOpSaveScreen:
      m_pStation->SaveScreen();
      break;
    case c5250::kOpReadImmediate:
      m_pStation->ReadImmediate();
      break;
    case c5250::kOpCursorReply:
      // The cursor query is a side request: restoring the previous opcode lets the conversation
      // carry on as if it had not come between.
      m_ucOpcode = m_ucPrevOpcode;
      m_pStation->BuildCursorReply();
      break;
    case c5250::kOpReadScreen:
      m_pStation->ReadScreen();
      break;
    case c5250::kOpMessageLightOn:
    case c5250::kOpMessageLightOff:
      // A message light record may follow an unanswered invite, so it is treated as one when the
      // opcode before it was Invite, Put/Get or light off.
      if (m_ucPrevOpcode == c5250::kOpInvite || m_ucPrevOpcode == c5250::kOpPutGet ||
          m_ucPrevOpcode == c5250::kOpMessageLightOff)
        invite();
      break;
    default:
      break;
  }
}
