/*
 * Builds the reply record in one shared buffer, with dwReplyLength as the write position, and
 * turns a screen row into the bytes a reply carries for it. OutBufAppend moves that position;
 * OutBufPutWord fills in a word at a given offset without moving it. OutBufSend writes the final
 * length into the kept header, sends, and sets the position back behind the header for the next
 * record. TaBuildLine stays apart from this buffer: it writes into the caller's block, which must
 * hold kTaLineMax bytes.
 */
#include "ta_outbuf.h"

#include <cstring>

#include "../../protocol/codes5250.h"
#include "../../protocol/wire.h"
#include "../text_assist.h"
#include "ta_state.h"

DWORD OutBufLength() { return TaState().dwReplyLength; }

// Gives 0 at or past the limit, so the unsigned subtraction can't wrap.
DWORD OutBufRoom() {
  DWORD length = TaState().dwReplyLength;
  return length < ta::kReplyLimit ? static_cast<DWORD>(ta::kReplyLimit) - length : 0;
}

// All or nothing: at length 8,000 the room is 192, so 300 bytes are not copied and 8,300 comes
// back. Callers must compare the result with count.
DWORD OutBufAppend(const BYTE* data, DWORD count) {
  TA_STATE& s = TaState();
  BYTE* reply = TaReplyBuffer();
  if (reply == nullptr || count > OutBufRoom()) return s.dwReplyLength + count;
  memcpy(reply + s.dwReplyLength, data, count);
  s.dwReplyLength += count;
  return count;
}

void OutBufPutWord(DWORD offset, WORD value) {
  BYTE* reply = TaReplyBuffer();
  if (reply == nullptr || offset + 2 > ta::kReplyLimit) return;
  reply[offset] = static_cast<BYTE>(value >> 8);
  reply[offset + 1] = static_cast<BYTE>(value);
}

// Words go high byte first. Header bytes 4, 5 and 9 are left as they were, and byte 8 loses only
// its top bit.
void OutBufSend(int error) {
  TA_STATE& s = TaState();
  BYTE* h = TaKeptHeader();
  h[0] = static_cast<BYTE>(s.dwReplyLength >> 8);
  h[1] = static_cast<BYTE>(s.dwReplyLength);
  h[2] = static_cast<BYTE>(c5250::kRecordType >> 8);
  h[3] = static_cast<BYTE>(c5250::kRecordType);
  h[6] = 4;
  h[7] = error ? 0x80 : 0x00;
  h[8] &= 0x7F;
  TaHostSendResponse();
  s.dwReplyLength = ta::kHeaderLength;
}

namespace {

// The underline bit is masked off first, so an underlined attribute gets the same code as the
// plain one.
BYTE CodeOfAttr(BYTE attr) {
  switch (attr & ~ta::kAttrUnderlined & 0xFF) {
    case 0x08: case 0x28: case 0x48: case 0x88: return 0x88;
    case 0x10: case 0x30: case 0x50: return 0x90;
    case 0x20: return 0x81;
    case 0x40: return 0x82;
    case 0x80: return 0x84;
    case 0xA0: return 0x85;
    case 0xC0: return 0x86;
    default: return 0x00;
  }
}

}  // namespace

size_t TaBuildLine(int row, BYTE* out) {
  const TA_STATE& s = TaState();
  const TextLineRecord* r = TaLine(row);
  if (r == nullptr || !TaPlanesReady()) return 0;
  WIRE_WRITER w(out, kTaLineMax);
  w.U16(0);
  w.U8(static_cast<BYTE>((r->bClear ? 0x80 : 0) | (r->b2Bit40 ? 0x40 : 0) | (r->bNotText ? 0x20 : 0) |
                         (r->bChanged ? 0x10 : 0) | (r->bChangedInRange ? 0x08 : 0) | (r->b2Bit04 ? 0x04 : 0) |
                         (r->b2Bit02 ? 0x02 : 0)));
  // The low three bits carry nValue, the upper five the flags from 0x80 down: nValue 2 with the
  // first flag gives 0x82.
  BYTE b3 = static_cast<BYTE>(r->nValue & 0x07);
  for (int i = 0; i < 5; ++i)
    if (r->b3Flags[i]) b3 |= static_cast<BYTE>(0x80 >> i);
  w.U8(b3);
  w.U8(0);
  w.U8(static_cast<BYTE>(row));
  BYTE b6 = 0;
  for (int i = 0; i < 4; ++i)
    if (r->b6Flags[i]) b6 |= static_cast<BYTE>(0x08 >> i);
  w.U8(b6);
  w.U16(r->wFirstWord);
  w.U16(r->wLineNumber);
  w.U8(r->ucSubNumber);
  w.U8(r->ucByte12);
  w.U8(r->ucByte13);
  w.U8(r->ucFormatId);

  if (row <= static_cast<int>(s.dwRows)) {
    DWORD start = TaRowStart(row);
    const BYTE* host = TaHostPlane();
    const TextCellAttributes* cells = TaTextAttrs();
    // Trailing cells with neither a byte nor an own colour or attribute are dropped; empty cells
    // before the last used one are sent as zeros.
    DWORD end = start;
    for (DWORD cell = start; cell < start + s.dwColumns; ++cell)
      if (host[cell] != 0 || (cells[cell].ucOwn & (ta::kOwnColour | ta::kOwnAttr))) end = cell + 1;
    for (DWORD cell = start; cell < end; ++cell) {
      const TextCellAttributes& a = cells[cell];
      if (a.ucOwn & ta::kOwnColour) {
        w.U8(0x10);
        w.U8(0x01);
        w.U8(static_cast<BYTE>(a.ucColour + 0x80));
      }
      if (a.ucOwn & ta::kOwnAttr) {
        w.U8(0x10);
        w.U8(0x02);
        w.U8(CodeOfAttr(a.ucAttr));
      }
      w.U8(host[cell]);
    }
  }
  // The length counts the descriptor: an empty row gives 15, and one character with its own colour
  // gives 19.
  w.PatchU16(0, static_cast<WORD>(w.Length()));
  return w.Length();
}
