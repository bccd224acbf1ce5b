/*
 * Carries out 3270 commands that arrive from the host in PIUs, for a display or a printer. Process
 * starts a command or resumes one, and passes it to the write, erase, read or structured field
 * code, which works on the screen and answers through Positive or Negative. The state in m_cs
 * outlives a call, so a command may be spread over several PIUs until AtEndOfData holds. Plain
 * text takes a separate path through ProcessText. Init must run before either.
 */
#include "coh.h"

#include "../print/printer.h"
#include "../sna/half_session.h"
#include "../sna/sna_piu.h"
#include "ds3270_codes.h"
#include "keyboard.h"
#include "screen.h"

using namespace coh;
using namespace ds3270;

void COH::Init(LU_COMPONENTS c, BYTE ucLuType, BYTE ucLuSlot, BYTE ucOption) {
  ClearCommand();
  m_pSession = c.pSession;
  m_pScreen = c.pScreen;
  m_pKeyboard = c.pKeyboard;
  m_pPrinter = c.pPrinter;
  m_pHalfSession = c.pHalfSession;
  m_ucReplyMode = 0;
  m_ucLuType = ucLuType;
  m_dwLuSlot = ucLuSlot;
  m_ucCustomTable = ucOption;
  m_ucAid = ucLuType == 2 ? AID_NONE : AID_NONE_PRINTER;
  m_lTransferCount = 0;
  m_bTableTaken = false;
  if (m_pScreen) m_pScreen->BindHandler(this);
}

// Copies the session's translation once, at the first command after Init; later commands keep
// using this copy. Without a session each byte maps to itself.
void COH::TakeTable() {
  // The counter is an int because a BYTE would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) {
    const BYTE b = static_cast<BYTE>(i);
    m_aucToPc[i] = m_pSession ? m_pSession->ToPC(b) : b;
  }
  m_bTableTaken = true;
}

// Both conditions are needed: the last segment of one PIU can still be followed by further PIUs of
// the same chain. Without a half session, each PIU counts as complete.
bool COH::AtEndOfData() const {
  if (m_pHalfSession == nullptr) return true;
  return (m_pHalfSession->GetSegmentFlags() & sna::TH0_LAST_SEGMENT) &&
         m_pHalfSession->GetReceiveChainState() == sna::CHAIN_BETWEEN;
}

bool COH::CanSend() const {
  if (!AtEndOfData()) return false;
  if (m_pHalfSession == nullptr) return true;
  const DWORD bracket = m_pHalfSession->GetBracketState();
  // Inside a bracket, or while the host is beginning one, sending needs the send direction. In
  // other bracket states the direction is not looked at.
  return !((bracket == sna::BRACKET_IN || bracket == sna::BRACKET_HOST_BEGINNING) &&
           m_pHalfSession->GetDirectionState() != sna::HDX_SEND);
}

BYTE COH::IsAttrTypeAllowed(BYTE ucType) const {
  for (BYTE t : m_aucReplyAttrs) {
    // A zero ends the list early, so the entries behind it are ignored.
    if (t == 0) break;
    if (t == ucType) return 1;
  }
  return 0;
}

bool COH::RawNext(BYTE* pb) { return m_pPiu->GetNextByte(pb); }

bool COH::Next(BYTE* pb) { return m_bInField ? FieldNext(pb) : RawNext(pb); }

void COH::Positive() {
  // Stays silent once Negative has answered. Callers such as Write can therefore end with Positive
  // even if a step before it refused the request.
  if (!m_bAnswered && m_pSession) m_pSession->SendPositiveResponse();
}

// Only the first answer to a request reaches the host.
void COH::Negative(DWORD dwSense) {
  if (m_bAnswered) return;
  m_bAnswered = true;
  if (m_pSession) m_pSession->SendNegativeResponse(dwSense);
}

void COH::ProgramCheck(WORD wCode) {
  if (IsDisplay() && m_pKeyboard) m_pKeyboard->SetStatus(kbd::kProgramCheck, wCode);
}

void COH::Reject(DWORD dwSense, WORD wProgramCheck) {
  if (wProgramCheck) ProgramCheck(wProgramCheck);
  Negative(dwSense);
}

void COH::Process(SNA_PIU* pPiu) {
  m_pPiu = pPiu;
  m_bAnswered = false;
  m_bInField = false;
  // A handler bound without its presentation space takes nothing.
  if (m_pScreen == nullptr) return Negative(SENSE_FUNCTION_NOT_SUPPORTED);
  // A command still set from the previous PIU means this one continues it, and its first byte is
  // then data and not a command code.
  if (m_cs.ucCommand == 0) {
    BYTE b;
    if (!RawNext(&b)) return Positive();
    m_cs.ucCommand = b;
    m_cs.ucAfterData = 0;
    if (!m_bTableTaken) TakeTable();
  }
  switch (m_cs.ucCommand) {
    case CMD_WRITE:
    case CMD_ERASE_WRITE:
    case CMD_ERASE_WRITE_ALTERNATE: return Write();
    case CMD_ERASE_ALL_UNPROTECTED: EraseAllUnprotected(); return;
    case CMD_READ_BUFFER:
    case CMD_READ_MODIFIED:
    case CMD_READ_MODIFIED_ALL: return Read();
    case CMD_WRITE_STRUCTURED_FIELD: return WriteStructuredField();
    default:
      Reject(SENSE_FUNCTION_NOT_SUPPORTED, PC_BAD_COMMAND);
      ClearCommand();
      return;
  }
}

// The start of a write once its WCC is known: the command's erase or reset, then the update.
void COH::BeginWrite(BYTE ucCommand, BYTE ucWcc, bool bInField) {
  // A plain write keeps the buffer and, outside a structured field, starts at the cursor. The
  // erasing commands replace the contents instead, and return the reply mode to 0 only if the WCC
  // asks for a reset.
  m_cs.ucWcc = ucWcc;
  m_cs.ucWccRead = 1;
  if (ucCommand == CMD_WRITE) {
    if (ucWcc & WCC_RESET_MDT) m_pScreen->ResetMDT();
    if (!bInField) m_pScreen->SetBufferAddressToCursor();
  } else {
    if (ucWcc & WCC_RESET) m_ucReplyMode = 0;
    if (bInField) {
      m_pScreen->Clear(0);
    } else if (ucCommand == CMD_ERASE_WRITE) {
      m_pScreen->SetDefaultSize();
    } else {
      m_pScreen->SetAlternateSize();
    }
  }
  m_pScreen->BeginUpdate();
}

void COH::Write() {
  if (!m_cs.ucWccRead) {
    BYTE wcc;
    // The command byte may be the last one of its PIU. The command is then kept and the WCC is
    // taken from the next PIU, unless the data has really ended.
    if (!RawNext(&wcc)) {
      if (AtEndOfData()) ClearCommand();
      return Positive();
    }
    m_pScreen->SetCharAttribute(0, 0);
    BeginWrite(m_cs.ucCommand, wcc, false);
  }
  ProcessOrders();
  if (AtEndOfData()) {
    // An order still waiting for its operands can no longer be completed once the data has ended.
    if (m_cs.ucPendingOrder) DropCutOrder();
    m_pScreen->EndUpdate();
    // Comes after the update is closed, so that a print or a keyboard unlock asked for by the WCC
    // finds the finished screen.
    ApplyWcc(false);
    ClearCommand();
  }
  Positive();
}

void COH::ApplyWcc(bool bInField) {
  const BYTE wcc = m_cs.ucWcc;
  if (wcc & WCC_SOUND_ALARM) MessageBeep(0);
  if (wcc & WCC_KEYBOARD_RESTORE) {
    if (IsDisplay()) {
      if (m_pKeyboard) m_pKeyboard->Unlock();
      m_ucAid = AID_NONE;
    } else {
      m_ucAid = AID_NONE_PRINTER;
    }
  }
  if (wcc & WCC_START_PRINTER) {
    if (IsDisplay()) {
      // A display cannot start a printer, so the request is refused. Inside a structured field
      // with more data to come, the sense code is a different one.
      Negative(bInField && !AtEndOfData() ? SENSE_NOT_READY : SENSE_START_PRINTER);
    } else {
      StartPrint(wcc);
    }
  }
}

void COH::StartPrint(BYTE ucWcc) {
  if (m_pPrinter == nullptr) return;
  static constexpr DWORD kLineLength[4] = {132, 40, 64, 80};
  // The two format bits become an index from 0 to 3. Format 2 gives lines of 64 characters and
  // formatted output; format 0 gives 132 and turns formatting off.
  const DWORD format = (ucWcc & WCC_PRINTOUT_FORMAT) >> 4;
  m_pPrinter->SetFormatted(format ? 1 : 0);
  m_pPrinter->SetLineLength(kLineLength[format]);
  m_pScreen->Print();
}

// False when refused (data after the command).
bool COH::EraseAllUnprotected() {
  BYTE b;
  // This command takes no operands, so a single further byte refuses it before the screen is
  // touched.
  if (m_pPiu->PeekNextByte(&b)) {
    Negative(SENSE_FUNCTION_NOT_SUPPORTED);
    ClearCommand();
    return false;
  }
  m_pScreen->BeginUpdate();
  m_pScreen->EraseInput();
  if (AtEndOfData()) {
    m_pScreen->EndUpdate();
    if (IsDisplay()) {
      if (m_pKeyboard) m_pKeyboard->Unlock();
      m_ucAid = AID_NONE;
    } else {
      m_ucAid = AID_NONE_PRINTER;
    }
    ClearCommand();
  }
  Positive();
  return true;
}

bool COH::CheckReadAllowed() {
  // Must be tested before CanSend, which is also false while data is outstanding and would turn
  // this case into a bracket error.
  if (!AtEndOfData()) {
    Reject(SENSE_PARAMETER_ERROR, PC_READ_NOT_NOW);
    return false;
  }
  if (!CanSend()) {
    Reject(SENSE_BRACKET_STATE, PC_READ_NOT_NOW);
    return false;
  }
  return true;
}

void COH::SendReadReply(BYTE ucType) {
  switch (ucType) {
    case CMD_READ_BUFFER: m_pScreen->ReadBuffer(m_ucReplyMode); break;
    case CMD_READ_MODIFIED:
    case CMD_READ_MODIFIED_ALL: m_pScreen->ReadModified(1); break;
    case RP_QUERY:
    case RP_QUERY_LIST: m_pScreen->SendQueryReply(); break;
    default: break;
  }
}

void COH::Read() {
  BYTE b;
  if (RawNext(&b)) {
    Reject(SENSE_DATA_AFTER_READ, PC_DATA_AFTER_READ);
    return ClearCommand();
  }
  if (!CheckReadAllowed()) return ClearCommand();
  // The response to the request goes out before the reply data, and the keyboard shows the waiting
  // state before the screen sends.
  Positive();
  if (IsDisplay() && m_pKeyboard) m_pKeyboard->SetStatus(kbd::kInputWait, 0);
  SendReadReply(m_cs.ucCommand);
  ClearCommand();
}

void COH::ProcessText(SNA_PIU* pPiu) {
  m_pPiu = pPiu;
  m_bAnswered = false;
  m_bInField = false;
  if (m_pScreen == nullptr) return;
  // Only the first segment sets the waiting state; the keyboard is unlocked at the end of the
  // data, so it stays in that state across the segments between.
  if (m_pHalfSession && (m_pHalfSession->GetSegmentFlags() & sna::TH0_FIRST_SEGMENT) && m_pKeyboard)
    m_pKeyboard->SetStatus(kbd::kInputWait, 0);
  BYTE b;
  while (RawNext(&b)) {
    if (b == FC_NL) {
      m_pScreen->FillToLineEnd();
    } else {
      m_pScreen->PutDataChar(m_pSession ? m_pSession->ToPC(b) : b);
    }
  }
  m_pScreen->InsertCursor();
  // Unlike Write, which answers each PIU, text is answered once, when all of it has arrived.
  if (AtEndOfData()) {
    m_pScreen->EndUpdate();
    Positive();
    if (m_pKeyboard) m_pKeyboard->Unlock();
  }
}
