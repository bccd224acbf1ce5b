// The record and its command chain: the operation code, the commands one after another,
// and what the end of the record tells the front end.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "coh.h"
#include "coh_link.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"

namespace {

SCREEN* ScreenOf(SESSION_OBJS* o) { return o ? o->pScreen : nullptr; }
Keyboard* KeyboardOf(SESSION_OBJS* o) { return o ? o->pKeyboard : nullptr; }

// A true result also shows that the link and the text assist exist, which is why Process_RX uses
// both without testing them again.
bool TaActive(SESSION_OBJS* o) {
  const COH_LINK* l = CohLink();
  return l != nullptr && l->TaIsActive != nullptr && o != nullptr && o->pTextAssist != nullptr &&
         l->TaIsActive(o->pTextAssist);
}

void TaSetActive(SESSION_OBJS* o, int on) {
  const COH_LINK* l = CohLink();
  if (l != nullptr && l->TaSetActive != nullptr && o != nullptr && o->pTextAssist != nullptr)
    l->TaSetActive(o->pTextAssist, on);
}

// The keyboard is in neither an operator error nor the help state.
bool NoErrorState(Keyboard* k) { return k == nullptr || (k->GetHelpState() == 0 && k->GetErrorCode() == 0); }

void SetReadCommand(SESSION_OBJS* o, BYTE command) {
  if (o != nullptr && o->pDspTransport != nullptr) o->pDspTransport->SetReadCommand(command);
}

}  // namespace

// The reply starts as a copy of the request's header, so fields that are not set later keep the
// request's values. Only the length is replaced, with 10 for a bare header. A null header gives a
// zeroed one instead.
void COH::StartReply(const BYTE* header) {
  if (m_pObjs == nullptr || m_pObjs->pReplyBuf == nullptr) return;
  BYTE* reply = m_pObjs->pReplyBuf;
  if (header != nullptr)
    memcpy(reply, header, c5250::kHeaderLength);
  else
    memset(reply, 0, c5250::kHeaderLength);
  reply[c5250::kOffLength] = 0x00;
  reply[c5250::kOffLength + 1] = static_cast<BYTE>(c5250::kHeaderLength);
  m_pObjs->dwReplyLen = c5250::kHeaderLength;
}

namespace {

// The trace line of each command, for the APPC and the TN5250 interpreter.
struct COMMAND_TRACE {
  const char* appc;
  const char* telnet;
};
constexpr COMMAND_TRACE kTraceSaveScreen = {"Process Save Screen\r\n", "TNCOH:Save_Screen Cmd\r\n"};
constexpr COMMAND_TRACE kTraceWtd = {"Process Write to Display\r\n", "TNCOH:Write_To_Display Cmd\r\n"};
constexpr COMMAND_TRACE kTraceRestore = {"Process Restore Screen\r\n", "TNCOH:Restore_Screen Cmd\r\n"};
constexpr COMMAND_TRACE kTraceCua = {"Process Clear Unit Alternate\r\n", "TNCOH:Clear_Unit_Alt Cmd\r\n"};
constexpr COMMAND_TRACE kTraceWec = {"Process Write Error Code\r\n", "TNCOH:Write_Error_Code Cmd\r\n"};
constexpr COMMAND_TRACE kTraceRoll = {"Process Roll\r\n", "TNCOH:Roll Cmd\r\n"};
constexpr COMMAND_TRACE kTraceClearUnit = {"Process Clear Unit\r\n", "TNCOH:Clear_Unit Cmd\r\n"};
constexpr COMMAND_TRACE kTraceReadInput = {"Process Read Input Fields\r\n", "TNCOH:Read_Input_Field Cmd\r\n"};
constexpr COMMAND_TRACE kTraceCft = {"Process Clear Format Table\r\n", "TNCOH:Clear_Format_Table Cmd\r\n"};
constexpr COMMAND_TRACE kTraceReadMdt = {"Process Read MDT Fields\r\n", "TNCOH:Read_MDT_Field Cmd\r\n"};
constexpr COMMAND_TRACE kTraceReadScreen = {"Process Read Screen\r\n", "TNCOH:Read_Screen Cmd\r\n"};
constexpr COMMAND_TRACE kTraceReadImmediate = {"Process Read Immediate\r\n", "TNCOH:Read_Immediate Cmd\r\n"};
constexpr COMMAND_TRACE kTraceReadMdtAlt = {"Process Read MDT Alternate\r\n", "TNCOH:Read_MDT_Alt Cmd\r\n"};
constexpr COMMAND_TRACE kTraceWsf = {"Process Write Structured Fields\r\n", "TNCOH:Write_Structure_Field Cmd\r\n"};
constexpr COMMAND_TRACE kTraceUnknown = {"Process UNSUPPORTED commands\r\n", "TNCOH:Unknown Cmd\r\n"};

// The record's return value over TN5250 when a Read Screen reply is ready.
constexpr WORD kReadScreenReady = 8;
// More than this after the first command byte is noted (and processed).
constexpr size_t kLargeRecord = 512;

// Gives 0 when there is no transport. The command is kept by the transport and not by the record,
// so it may have been set by an earlier record.
BYTE ReadCommandOf(SESSION_OBJS* o) {
  return o != nullptr && o->pDspTransport != nullptr ? o->pDspTransport->GetReadCommand() : 0;
}

bool IsMdtRead(BYTE command) {
  return command == c5250::kCmdReadMdtFields || command == c5250::kCmdReadMdtAlternate;
}

}  // namespace

// Runs in three stages: the operation code, the chain of commands, then the keyboard, cursor and
// front-end steps at the end of the record. A malformed command stops the chain but is not
// reported to the caller: the return value is 31 for a ready reply, 8 for a screen read over
// TN5250, and otherwise 0.
WORD COH::Process_RX(const BYTE* data, WORD length, const BYTE* header, BYTE opcode) {
  const bool tn = m_bTelnet;
  auto trace = [tn](const COMMAND_TRACE& t) { TRACE_DEBUG("%s", tn ? t.telnet : t.appc); };
  if (tn) TRACE_DEBUG("TNCOH:Process_Rx Enter\r\n");
  else TRACE_DEBUG("Start COH Process_RX\r\n");
  m_ucOpcode = opcode;
  m_pHeader = header;
  // Message light records send no reply, so whatever the reply buffer holds is left untouched.
  if (opcode != c5250::kOpMessageLightOn && opcode != c5250::kOpMessageLightOff) StartReply(header);
  m_ucReplyPending = 0;
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->ClearWritePending != nullptr) link->ClearWritePending(m_pObjs);
  OIA* oia = m_pObjs ? m_pObjs->pOia : nullptr;
  SCREEN* screen = ScreenOf(m_pObjs);
  Keyboard* keyboard = KeyboardOf(m_pObjs);
  // Null data counts as an empty record: the operation code still takes effect, but the chain does
  // not run.
  if (data == nullptr) length = 0;
  switch (opcode) {
    case c5250::kOpSaveScreen:
    case c5250::kOpReadScreenA:
      if (tn) TRACE_DEBUG("TNCOH:OP_SaveScreen OP\r\n");
      if (TaActive(m_pObjs) && link->TaSaveScreen != nullptr) {
        link->TaSaveScreen(m_pObjs->pTextAssist);
        if (tn) length = 0;  // the saved text is the reply: no command runs
      }
      // Stays set after this record, until ClearReadRequest is called.
      m_bReadRequest = 1;
      break;
    case c5250::kOpReadScreen:
      m_bReadRequest = 1;
      break;
    case c5250::kOpMessageLightOn:
    case c5250::kOpMessageLightOff:
      if (oia != nullptr) oia->SetMessageWaiting(opcode == c5250::kOpMessageLightOn ? 1 : 0);
      // The header belongs to the caller and is valid only during the record, so each way out of
      // this method sets the pointer back to null.
      m_pHeader = nullptr;
      return coh::kOk;
    case c5250::kOpInvite:
      if (tn) TRACE_DEBUG("TNCOH:OP_Invite OP\r\n");
      break;
    case c5250::kOpCancelInvite:
      if (tn) TRACE_DEBUG("TNCOH:OP_Cancel_Invite OP\r\n");
      break;
    default:
      break;
  }
  if (tn && length > kLargeRecord + 1) OutputDebugStringA("->problem buffer receive\n");
  m_pRecord = data;
  m_wRecordLength = length;
  m_Record = WIRE_READER(data, length);

  WORD result = coh::kOk;
  bool sizeChanged = false, repaint = false, readPending = false, restored = false, readScreen = false;
  // A command needs an escape byte and a command byte. With a single byte left there is no command
  // to read, and the byte is ignored.
  while (length > 1 && Remaining() >= 2) {
    Consume(1);  // the escape byte, not tested
    BYTE command = 0;
    Rec().U8(command);
    WORD r = coh::kOk;
    switch (command) {
      case c5250::kCmdSaveScreen:
        trace(kTraceSaveScreen);
        if (link != nullptr && link->SaveScreen != nullptr) link->SaveScreen(m_pObjs);
        // Over TN5250 a save ends the record here: later commands are not read, and the cursor and
        // unlock steps at the end are skipped.
        if (tn) {
          m_pHeader = nullptr;
          return coh::kOk;
        }
        break;
      case c5250::kCmdWriteToDisplay:
        trace(kTraceWtd);
        // While the operator has the system-request line open, a write must not reach the screen.
        // The rest of the record is dropped with it, including the steps at the end.
        if (keyboard != nullptr && keyboard->IsSysReq()) {
          m_pHeader = nullptr;
          return coh::kOk;
        }
        r = WriteToDisplay();
        repaint = true;
        // The request to place the cursor is an internal result, not a failure. It becomes a flag
        // for the end of the record, and r goes back to 0, because a result of 29 would stop the
        // chain before the next command.
        if (r == coh::kPlaceCursor) {
          m_bWriteCursor = 1;
          r = coh::kOk;
        } else {
          m_bWriteCursor = 0;
        }
        result = r;
        break;
      case c5250::kCmdRestoreScreen: {
        trace(kTraceRestore);
        if (screen != nullptr) screen->ClearWindowRestriction();
        WORD image = 1;
        // The link gets the whole record from its first byte, not just the part after this
        // command.
        if (link != nullptr && link->RestoreScreen != nullptr) image = link->RestoreScreen(m_pObjs, data, length);
        // The size is read back from the screen after the restore, since the restored image may
        // differ in size from the screen before it.
        m_ucSizeCode = (screen != nullptr && screen->GetCellCount() == scr::kCells27x132) ? 7 : 6;
        // The bytes left over are dropped so that they are not taken for commands, which also ends
        // the chain. Only the text assist result lets the commands after it run.
        if (image != scr::kRestoreTextAssist) Consume(Remaining());
        restored = true;
        result = r = coh::kOk;
        break;
      }
      case c5250::kCmdClearUnitAlternate:
        trace(kTraceCua);
        // This test has to come before ClearUnitAlternate, which overwrites the size code; here
        // the code still describes the screen as it was before the command.
        if (tn || m_ucSizeCode == scr::kSizeCode24x80) sizeChanged = true;
        ResetCursorOrders();
        result = r = ClearUnitAlternate();
        break;
      case c5250::kCmdWriteErrorCode:
        trace(kTraceWec);
        result = r = WriteErrorCode();
        repaint = true;
        m_bWriteCursor = 0;
        // The read may have come in an earlier record. It counts as pending here, so the end of
        // this record can consider unlocking the keyboard.
        if (tn && IsMdtRead(ReadCommandOf(m_pObjs))) readPending = true;
        break;
      case c5250::kCmdWriteErrorCodeToWindow:
        result = r = WriteErrorCodeToWindow();
        repaint = true;
        break;
      case c5250::kCmdRoll:
        trace(kTraceRoll);
        result = r = Roll();
        break;
      case c5250::kCmdClearUnit:
        trace(kTraceClearUnit);
        result = r = ClearUnit(scr::kSizeCode24x80);
        // ClearUnit leaves the size code alone, so the old value can still be compared here. A
        // change from 27x132 to 24x80 is noted for the front end before the code is replaced.
        if (m_ucSizeCode == scr::kSizeCode27x132) sizeChanged = true;
        m_ucSizeCode = scr::kSizeCode24x80;
        ResetCursorOrders();
        if (screen != nullptr) {
          // Over TN5250 the cursor stays where it was.
          if (!tn) screen->SetCursor(scr::kCursorAtStart, 1);
          screen->SetInsertCursor(1, 1);
        }
        m_bWriteCursor = 0;
        break;
      case c5250::kCmdReadInputFields:
        trace(kTraceReadInput);
        // Only the command is noted here; the fields themselves are not read in this chain.
        SetReadCommand(m_pObjs, c5250::kCmdReadInputFields);
        if (tn) {
          if (link != nullptr && link->MarkWritePending != nullptr) link->MarkWritePending(m_pObjs);
          readPending = true;
        }
        break;
      case c5250::kCmdClearFormatTable:
        trace(kTraceCft);
        result = r = ClearFormatTable();
        ResetCursorOrders();
        m_bWriteCursor = 1;
        break;
      case c5250::kCmdReadMdtFields:
        trace(kTraceReadMdt);
        if (tn) readPending = true;
        // The command is only recorded, with its control characters; no fields are sent from here.
        r = ReadMdtFields(0);
        break;
      case c5250::kCmdReadScreen:
        trace(kTraceReadScreen);
        if (screen != nullptr) screen->ClearWindowRestriction();
        ReadScreen();
        readScreen = true;
        break;
      case c5250::kCmdReadScreenExtended:
        if (!tn) TRACE_DEBUG("Process Read Screen Extended (DBCS Only)\r\n");
        ReadScreenExtended();
        readScreen = true;
        break;
      case c5250::kCmdReadImmediate:
        trace(kTraceReadImmediate);
        ReadImmediate();
        break;
      case c5250::kCmdReadMdtAlternate:
        trace(kTraceReadMdtAlt);
        if (tn) readPending = true;
        r = ReadMdtFields(1);
        break;
      case c5250::kCmdWriteStructuredField:
        trace(kTraceWsf);
        if (link != nullptr && link->TaSaveHeader != nullptr && header != nullptr && m_pObjs != nullptr &&
            m_pObjs->pTextAssist != nullptr)
          link->TaSaveHeader(m_pObjs->pTextAssist, header);
        // A structured field may return 31 for a ready reply. That is not 0, so it ends the chain,
        // and the value is kept in result for the return at the end.
        result = r = WriteStructuredField();
        repaint = true;
        m_bWriteCursor = 1;
        break;
      default:
        trace(kTraceUnknown);
        break;
    }
    // The first result other than 0 ends the chain, but the steps below still run for the commands
    // already carried out.
    if (r != coh::kOk || Remaining() <= 1) break;
  }

  // The end of the record.
  if (screen != nullptr) screen->SetCursor(screen->GetCursor(), 0);
  if (link != nullptr && link->ClearInputMarks != nullptr) link->ClearInputMarks(m_pObjs);
  // Unlocking waits until the whole chain has run, because Clear Unit locks the keyboard and Write
  // Error Code may set an error. Clear Unit followed by a read of modified fields therefore ends
  // unlocked over TN5250, while a nonzero error code keeps the lock. Over APPC the flag byte of
  // the header decides instead of the read command.
  if (tn) {
    // Over TN5250 a read of the modified fields unlocks, unless the record restored a screen.
    if (IsMdtRead(ReadCommandOf(m_pObjs)) && NoErrorState(keyboard) && !restored && readPending) {
      TRACE_DEBUG("TNCOH::Process_Rx ReadPend UnLock Keyboard\r\n");
      if (keyboard != nullptr) keyboard->SetLocked(0);
    }
  } else if (header != nullptr && c5250::IsUnlockFlag(header[c5250::kOffFlags]) && NoErrorState(keyboard)) {
    TRACE_DEBUG("COH RMT Alt unlock keyboard\r\n");
    if (keyboard != nullptr) keyboard->SetLocked(0);
  }
  bool ta = TaActive(m_pObjs);
  if (ta) {
    if (tn) TRACE_DEBUG("TNCOH::Process_Rx TA UnLock Keyboard\r\n");
    else TRACE_DEBUG("COH TA unlock keyboard\r\n");
    if (keyboard != nullptr) keyboard->SetLocked(0);
    // StartReply copied the request's flags into the reply; with the text assist active they are
    // cleared.
    if (m_pObjs->pReplyBuf != nullptr) m_pObjs->pReplyBuf[c5250::kOffFlags] = 0;
  }
  // A record too short to hold a command leaves the front end alone. The length is also 0 here
  // when the text assist saved the screen over TN5250.
  if (length >= 2) {
    if (sizeChanged) FE_ScreenMode(m_ucSizeCode);
    if (repaint) FE_ScreenSize(0, m_ucSizeCode == scr::kSizeCode24x80 ? scr::kCells24x80 : scr::kCells27x132);
    // The flag holds what the last command to set it asked for: a write that wants the cursor
    // placed, followed by Write Error Code, leaves it at 0. Clear Format Table sets it too, but
    // without a repaint the cursor is not placed.
    if (!ta && repaint && m_bWriteCursor && screen != nullptr) screen->PlaceCursorAfterWrite();
  }
  m_pHeader = nullptr;
  if (result == coh::kReplyReady) return coh::kReplyReady;
  return tn && readScreen ? kReadScreenReady : coh::kOk;
}

// Without a handler the result is malformed, which stops the chain, since the length of the field
// is then unknown and the next command cannot be found.
WORD COH::WriteStructuredField() {
  const COH_LINK* link = CohLink();
  if (link == nullptr || link->WriteStructuredField == nullptr) return coh::kMalformed;
  UINT consumed = 0;
  UINT left = static_cast<UINT>(Remaining());
  WORD r = link->WriteStructuredField(m_pObjs, Rec().Rest(), left, &consumed);
  // The handler's count is capped at what the record still holds: with 20 bytes left and a count
  // of 25, 20 are skipped.
  Consume(consumed < left ? consumed : left);
  return r;
}

// Shared by both clear commands. It sets the size of the screen but not m_ucSizeCode, which the
// callers must keep in step. The keyboard is left locked, and the end of the record decides
// whether it opens again.
WORD COH::ClearUnit(BYTE sizeCode) {
  ClearFormatTable();
  Keyboard* keyboard = KeyboardOf(m_pObjs);
  SCREEN* screen = ScreenOf(m_pObjs);
  if (keyboard != nullptr) {
    keyboard->SetLocked(1);
    TRACE_DEBUG("Clear Unit: Lock Keyboard\r\n");
    keyboard->ResetKey();
  }
  if (screen != nullptr) {
    screen->SetScreenSize(sizeCode);
    screen->SetCursorState(0x12);
    screen->SetInsertCursor(1, 1);
  }
  TaSetActive(m_pObjs, 0);
  if (screen != nullptr) {
    screen->ClearWindowRestriction();
    screen->SetDefaultWindowBorder();
  }
  ResetGridAttributes();
  return coh::kOk;
}

WORD COH::ClearFormatTable() {
  if (SCREEN* screen = ScreenOf(m_pObjs)) screen->ClearFormatTable();
  TaSetActive(m_pObjs, 0);
  return coh::kOk;
}

WORD COH::ClearUnitAlternate() {
  BYTE parameter = 0;
  // The parameter is only peeked at, so a missing or nonzero byte is refused before the screen is
  // cleared. It is consumed once the clear is done.
  if (!Rec().Peek(parameter) || parameter != 0x00) return coh::kMalformed;
  // Without a configuration the alternate size falls back to 24x80.
  bool wide = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel != scr::kModel24x80;
  m_ucSizeCode = wide ? scr::kSizeCode27x132 : scr::kSizeCode24x80;
  ClearUnit(m_ucSizeCode);  // the grid-line bits go with it
  if (SCREEN* screen = ScreenOf(m_pObjs)) screen->ClearWindowRestriction();
  Consume(1);
  return coh::kOk;
}

WORD COH::ReadMdtFields(int alternate) {
  BYTE cc1 = 0, cc2 = 0;
  // Both control characters must be present before either is stored, so a short command leaves the
  // old ones and the read command as they were.
  if (!Rec().PeekAt(0, cc1) || !Rec().PeekAt(1, cc2)) return coh::kMalformed;
  m_ucCC1 = cc1;
  m_ucCC2 = cc2;
  Consume(2);
  // The transport keeps the command after this record; the end of the chain and a later Write
  // Error Code look it up there.
  SetReadCommand(m_pObjs, alternate ? c5250::kCmdReadMdtAlternate : c5250::kCmdReadMdtFields);
  return coh::kOk;
}

// Without a handler this read, like the other reads passed to the link, does nothing and still
// returns 0, so the chain goes on.
WORD COH::ReadImmediate() {
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->ReadImmediate != nullptr) link->ReadImmediate(m_pObjs);
  return coh::kOk;
}

WORD COH::ReadScreen() {
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->ReadScreen != nullptr) link->ReadScreen(m_pObjs);
  return coh::kOk;
}

WORD COH::ReadScreenExtended() {
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->ReadScreenExtended != nullptr) link->ReadScreenExtended(m_pObjs);
  return coh::kOk;
}

WORD COH::ReadInputFields() {
  const COH_LINK* link = CohLink();
  if (link != nullptr && link->ReadInputFields != nullptr) link->ReadInputFields(m_pObjs);
  return coh::kOk;
}

WORD COH::Roll() {
  if (Remaining() < 3) return coh::kMalformed;
  BYTE control = Ahead(0), top = Ahead(1), bottom = Ahead(2);
  const COH_LINK* link = CohLink();
  if (link == nullptr || link->Roll == nullptr) return coh::kMalformed;
  // The top bit of the control byte is passed as a flag and the low five bits as a number: 0x85
  // gives true and 5. The three bytes are consumed only when the link accepts the roll.
  if (link->Roll(m_pObjs, (control & 0x80) != 0, static_cast<BYTE>(control & 0x1F), top, bottom) != 0)
    return coh::kMalformed;
  Consume(3);
  return coh::kOk;
}

