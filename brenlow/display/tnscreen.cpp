#include "tnscreen.h"

#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "aid_reply.h"
#include "coh.h"
#include "keyboard.h"

TNSCREEN::TNSCREEN() { TRACE_DEBUG("TNSCREEN::TNSCREEN( void )\r\n"); }
TNSCREEN::~TNSCREEN() { TRACE_DEBUG("TNSCREEN::~TNSCREEN( void )\r\n"); }

WORD TNSCREEN::BuildInputReply(int mode, size_t offset) {
  SESSION_OBJS* objs = Objs();
  if (objs == nullptr || objs->pReplyBuf == nullptr || objs->pCoh == nullptr) return 0;
  if (objs->pCoh->IsReplyPending()) return 0;
  BYTE* reply = objs->pReplyBuf;
  if (offset > kReplyBufferSize) return 0;
  WIRE_WRITER w(reply + offset, kReplyBufferSize - offset);
  BYTE row = 0, column = 0;
  GetCursorRowCol(&row, &column);
  BYTE aidByte = aid::AidByte(objs->pCoh->GetAid());
  w.U8(row);
  w.U8(column);
  w.U8(aidByte);
  DWORD mask = objs->pKeyboard != nullptr ? objs->pKeyboard->GetCommandKeyMask() : 0;
  aid::AppendModifiedFields(*this, w, aidByte, mode, mask);
  DWORD total = static_cast<DWORD>(offset + w.Length());
  reply[0] = static_cast<BYTE>(total >> 8);
  reply[1] = static_cast<BYTE>(total);
  objs->dwReplyLen = total;
  return 0;
}

DWORD TNSCREEN::ProcessAid() {
  SESSION_OBJS* objs = Objs();
  if (objs == nullptr || objs->pReplyBuf == nullptr || objs->pCoh == nullptr) return 1;
  Keyboard* keyboard = objs->pKeyboard;
  BYTE* reply = objs->pReplyBuf;
  if (keyboard != nullptr && keyboard->IsSysReq()) {
    DWORD length = aid::BuildSysReqRecord(*this, reply, kReplyBufferSize);
    objs->dwReplyLen = length;
    keyboard->ResetKey();
    keyboard->SetSysReq(0);
    return length;
  }
  BYTE key = objs->pCoh->GetAid();
  bool commandKey = key >= 11 && key <= 34;
  if (!commandKey) {
    aid::FIELD_CHECK check = aid::CheckFields(*this, Fields().wCount);
    if (check.wError != 0) {
      if (check.bCursorToStart) {
        BYTE row = 0, column = 0;
        AddressToRowCol(check.dwFieldStart, &row, &column);
        SetCursorRowCol(row, column, 1);
      }
      if (keyboard != nullptr) keyboard->AidErrorKey(check.wError);
      return 1;
    }
  }
  BYTE readCommand = objs->pDspTransport != nullptr ? objs->pDspTransport->GetReadCommand() : 0;
  if (BuildInputReply(readCommand == c5250::kCmdReadMdtAlternate ? 1 : 0, c5250::kHeaderLength) != 0) return 1;
  reply[c5250::kOffOpcode] = c5250::kOpPutGet;
  reply[c5250::kOffFlags] = 0x00;
  return 0;
}
