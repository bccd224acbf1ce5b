/*
 * Builds the replies of a TN5250 session straight into its reply buffer, behind the header.
 * ProcessAid turns the stored AID key into a record: it tries the system-request line first, then
 * the field checks, then BuildInputReply. The key must be stored in the interpreter before the
 * call, because both methods read it from there.
 */
#include "tnscreen.h"

#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "../protocol/reply_codes.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "keyboard.h"

namespace {
constexpr BYTE kFirstPfKey = 11, kLastPfKey = 34;
}  // namespace

TNSCREEN::TNSCREEN() { TRACE_DEBUG("TNSCREEN::TNSCREEN( void )\r\n"); }
TNSCREEN::~TNSCREEN() { TRACE_DEBUG("TNSCREEN::~TNSCREEN( void )\r\n"); }

WORD TNSCREEN::BuildInputReply(int mode, UINT offset) {
  BYTE* reply = ReplyBuffer();
  SESSION_OBJS* objs = Objs();
  COH* coh = objs != nullptr ? objs->pCoh : nullptr;
  if (reply == nullptr || HostPlane() == nullptr || offset < c5250::kHeaderLength || offset >= kReplyBufferSize)
    return scr::kReplyBuilt;
  // A reply the interpreter built (the Query's) waits to go: it is not overwritten.
  if (coh != nullptr && coh->IsReplyPending()) return scr::kReplyBuilt;
  BYTE aid = c5250::AidByteOf(coh != nullptr ? coh->GetAid() : kAidNone);
  BYTE row, column;
  GetCursorRowCol(&row, &column);
  WIRE_WRITER w(reply + offset, kReplyBufferSize - offset);
  w.U8(row);
  w.U8(column);
  w.U8(aid);
  if (!WriteFieldData(w, mode, aid)) return scr::kSelfCheckFailed;
  FinishReply(offset + w.Length());
  return scr::kReplyBuilt;
}

void TNSCREEN::BuildSaveScreenReply() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || HostPlane() == nullptr) return;
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  if (!WriteSaveImage(w)) {
    TRACE_ERROR("TNSCREEN::BuildSaveScreenReply image does not fit\r\n");
    return;
  }
  FinishReply(c5250::kHeaderLength + w.Length());
}

WORD TNSCREEN::ProcessAid() {
  BYTE* reply = ReplyBuffer();
  SESSION_OBJS* objs = Objs();
  if (reply == nullptr || HostPlane() == nullptr) return 1;
  Keyboard* keyboard = objs->pKeyboard;
  if (keyboard != nullptr && keyboard->IsSysReq()) {
    BuildSysReqRecord();
    // This is a length, so a caller has to compare with 1, not with nonzero, to see a refusal.
    return static_cast<WORD>(objs->dwReplyLen);
  }
  BYTE key = objs->pCoh != nullptr ? objs->pCoh->GetAid() : kAidNone;
  // Keys 11 to 34 skip the field checks. Enter, which is key 0, goes through them, and the first
  // field in error ends the walk.
  if (key < kFirstPfKey || key > kLastPfKey) {
    const FORMAT_TABLE& fields = Fields();
    for (UINT n = 1; n <= fields.wCount && n <= scr::kMaxFields; ++n) {
      WORD error = CheckAidField(n);
      if (error == 0) continue;
      // A right-adjust error leaves the cursor where the operator has it; other errors move it to
      // the start of the field.
      if (error != scr::kErrRightAdjust) {
        BYTE row, column;
        AddressToRowCol(fields.wStart[n], &row, &column);
        SetCursorRowCol(row, column, 1);
      }
      if (keyboard != nullptr) keyboard->AidErrorKey(error);
      return 1;
    }
  }
  BYTE readCommand = objs->pDspTransport != nullptr ? objs->pDspTransport->GetReadCommand() : 0;
  // The host's read command picks the mode here; a missing transport counts as command 0.
  if (BuildInputReply(readCommand == c5250::kCmdReadMdtAlternate ? 1 : 0, c5250::kHeaderLength) != scr::kReplyBuilt)
    return 1;
  reply[c5250::kOffOpcode] = c5250::kOpPutGet;
  reply[c5250::kOffFlags] = 0x00;
  return 0;
}
