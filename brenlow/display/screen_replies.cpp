// The replies to the host's reads and AID keys, built in the session's reply buffer after the
// header the received record left there: the input replies (modified fields, or every field
// for Read Immediate), the cursor reply and the screen reads.
#include "../engine/engine_state.h"
#include "../engine/trace.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "../protocol/field_codes.h"
#include "../protocol/reply_codes.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "keyboard.h"
#include "screen.h"

namespace {
constexpr WORD kShiftSignedNumeric = 0x0700;
constexpr BYTE kHighestDigit = 9;
constexpr BYTE kNoCheckAbove = 0x40;  // bytes up to the blank hold no check digit
constexpr UINT kModulus10 = 10;
constexpr UINT kModulus11 = 11;
// Modulus 11 weights run 2, 3, 4, 5, 6, 7 from the right and then start again at 2.
constexpr UINT kFirstWeight11 = 2, kLastWeight11 = 7;
constexpr size_t kFieldReplyInputOffset = 13;

bool IsSignedNumeric(WORD ffw) { return (ffw & c5250::kFfwShiftMask) == kShiftSignedNumeric; }

// A byte whose masked value is above 9 counts as 0, so it still takes up a weight position in the
// self-check but adds nothing to the sum.
BYTE DigitOf(BYTE host) {
  BYTE d = static_cast<BYTE>(host & c5250::kZoneMask);
  return d > kHighestDigit ? 0 : d;
}
}  // namespace

// The length counts from the start of the buffer, header included, and goes into the header high
// byte first: 300 is stored as 0x01, 0x2C. A builder that returns before this call leaves
// dwReplyLen as it was.
void SCREEN::FinishReply(size_t length) {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr) return;
  reply[c5250::kOffLength] = static_cast<BYTE>(length >> 8);
  reply[c5250::kOffLength + 1] = static_cast<BYTE>(length);
  m_pObjs->dwReplyLen = static_cast<DWORD>(length);
}

// The caller must have checked that the reply buffer exists. The cursor is read here, so the
// prefix has to be written before anything moves it.
void SCREEN::WritePrefix(WIRE_WRITER& w, BYTE aid, bool mark) {
  BYTE row, column;
  GetCursorRowCol(&row, &column);
  // The flag sits at a fixed place counted from the start of the buffer, not from where the writer
  // began, so it is stored directly.
  if (mark) ReplyBuffer()[c5250::kOffPrefixFlag] = c5250::kPrefixFlag;
  const BYTE prefix[] = {c5250::kPrefixLength, row, column, aid, 0x00, 0x00};
  w.Bytes(prefix, sizeof prefix);
}

// PF1 to PF12 use mask bits 0 to 11 and PF13 to PF24 bits 12 to 23; PF14, for example, is bit 13.
// A set bit means the key sends no field data. Without a keyboard the mask is 0 and every PF key
// sends data.
bool SCREEN::AidSendsFieldData(BYTE aid) const {
  UINT bit;
  if (aid >= c5250::kAidPf1 && aid <= c5250::kAidPf12) {
    bit = aid - c5250::kAidPf1;
  } else if (aid >= c5250::kAidPf13 && aid <= c5250::kAidPf24) {
    bit = 12 + (aid - c5250::kAidPf13);
  } else {
    return aid != c5250::kAidClear && aid != c5250::kAidHelp && aid != c5250::kAidTestRequest &&
           aid != c5250::kAidRecordBackspace;
  }
  DWORD mask = m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr ? m_pObjs->pKeyboard->GetCommandKeyMask() : 0;
  return ((mask >> bit) & 1) == 0;
}

void SCREEN::ClearInputMarks() {
  if (!InPlanes()) return;
  for (UINT n = 1; n <= m_Fields.wCount && n <= scr::kMaxFields; ++n) {
    DWORD first, count;
    if (FORMAT_TABLE::IsBypass(m_Fields.wFfw[n]) || !FieldCells(n, &first, &count)) continue;
    for (DWORD i = first; i < first + count; ++i) m_pAttr[i] = static_cast<WORD>(m_pAttr[i] & ~scr::kAttrOutside);
  }
}

// With resequencing on, the low byte of the field control word names the next field. A zero there
// ends the chain: stepOn then carries on with n + 1, while without it the result is 0, which stays
// 0 on later calls and lets the caller's loop run out.
UINT SCREEN::NextInChain(UINT n, bool stepOn) const {
  if (m_ucResequence == 0) return n + 1;
  BYTE next = n >= 1 && n <= scr::kMaxFields ? static_cast<BYTE>(m_Fields.wFcw[n] & scr::kFcwResequenceMask) : 0;
  if (next != 0) return next;
  return stepOn ? n + 1 : 0;
}

// Returns 0 when the check digit agrees or there is nothing to check, 1 when it does not. Modulus
// 10 on 1234 gives 8 + 3 + 4 + 1 = 16, so the digit after it must be 4. Modulus 11 on 123 gives
// 3*2 + 2*3 + 1*4 = 16, remainder 5, so it must be 6.
WORD SCREEN::CheckSelfCheckField(UINT n) const {
  DWORD first, count;
  if (!InPlanes() || n < 1 || n > m_Fields.wCount || !FieldCells(n, &first, &count)) return 0;
  DWORD end = count;  // one past the last data cell
  // The last cell of a signed numeric field holds the sign and takes no part in the check.
  if (IsSignedNumeric(m_Fields.wFfw[n]) && end > 1) --end;
  // The check digit: the last byte above the blank; a DUP before it, or none, passes.
  DWORD at = end;
  while (at > 0) {
    BYTE b = m_pHost[first + at - 1];
    if (b == c5250::kDup) return 0;
    if (b > kNoCheckAbove) break;
    --at;
  }
  if (at == 0) return 0;
  BYTE check = DigitOf(m_pHost[first + at - 1]);
  // If both modulus bits are set, modulus 10 is used.
  bool mod10 = (m_Fields.wFcw[n] & scr::kFcwModulus10) != 0;
  UINT sum = 0, weight = mod10 ? 2 : kFirstWeight11;
  // Starts just left of the check digit and moves left. The index is one too high on purpose, so
  // the unsigned counter can stop at 0.
  for (DWORD i = at - 1; i > 0; --i) {
    UINT product = DigitOf(m_pHost[first + i - 1]) * weight;
    if (mod10) {
      // The digits of the product are added separately: 7 * 2 = 14 adds 1 + 4 = 5.
      sum += product / 10 + product % 10;
      weight = weight == 2 ? 1 : 2;
    } else {
      sum += product;
      weight = weight == kLastWeight11 ? kFirstWeight11 : weight + 1;
    }
  }
  UINT expected;
  if (mod10) {
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    expected = (kModulus10 - sum % kModulus10) % kModulus10;
  } else {
    UINT r = sum % kModulus11;
    // Remainder 1 would call for a check value of 10, which no single digit can hold, so such a
    // number fails whatever its last digit is.
    if (r == 1) return 1;
    expected = r == 0 ? 0 : kModulus11 - r;
  }
  return check == expected ? 0 : 1;
}

// Works on a local copy sized for the largest screen, so trimming, blanking and sign folding leave
// the presentation space unchanged.
void SCREEN::WriteFieldBytes(WIRE_WRITER& w, UINT n, bool trim, bool blanks, bool signedZone) const {
  DWORD first, count;
  if (!FieldCells(n, &first, &count)) return;
  BYTE data[scr::kCells27x132];
  const BYTE* src = m_pHost + first;
  DWORD k = 0;
  // The sign cell is never sent. For the cells 1 2 3 4 and a minus, count is 5 and digits is 3, so
  // 1 2 3 are copied and the 4 follows with the negative zone: four bytes. Without a minus the
  // four digits go unchanged.
  if (signedZone && IsSignedNumeric(m_Fields.wFfw[n])) {
    bool minus = m_pDisplay[first + count - 1] == c5250::kSignMinus;
    DWORD digits = minus && count >= 2 ? count - 2 : count - 1;
    for (; k < digits; ++k) data[k] = src[k];
    if (minus && count >= 2)
      data[k++] = static_cast<BYTE>((src[count - 2] & c5250::kZoneMask) | c5250::kZoneNegative);
  } else {
    for (; k < count; ++k) data[k] = src[k];
  }
  // Trimming must come before blanking; the other way round the trailing nulls would already be
  // blanks and none would be removed. Nulls between characters survive the trim.
  if (trim)
    while (k > 0 && data[k - 1] == c5250::kNull) --k;
  if (blanks)
    for (DWORD i = 0; i < k; ++i)
      if (data[i] == c5250::kNull) data[i] = c5250::kBlank;
  w.Bytes(data, k);
}

// Returns false only for a failed self-check. True also covers the case where nothing is sent,
// because nothing was modified or the key carries no data.
bool SCREEN::WriteFieldData(WIRE_WRITER& w, int mode, BYTE aid) {
  if (!m_bMasterModified || !AidSendsFieldData(aid)) return true;
  UINT fields = m_Fields.wCount < scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  bool full = m_ucReplyForm == 0;
  UINT n = m_ucResequence == 0 ? 1 : m_ucResequence;
  // Counts steps, not field numbers, so a resequence chain that points back at itself still ends.
  // A skipped field uses up a step too.
  for (UINT visit = 0; visit < fields; ++visit, n = NextInChain(n, true)) {
    if (n < 1 || n > fields || !(m_Fields.wFfw[n] & c5250::kFfwMdt)) continue;
    WORD fcw = m_Fields.wFcw[n];
    // Earlier fields may already be in the buffer at this point. The caller drops them by
    // returning without FinishReply.
    if ((fcw & (scr::kFcwModulus11 | scr::kFcwModulus10)) && CheckSelfCheckField(n) != 0) {
      SetCursor(m_Fields.wStart[n], 1);
      ReplyError(scr::kErrSelfCheck);
      return false;
    }
    DWORD first, count;
    // Transparent fields go out exactly as stored: no address, no trimming, no blanks for nulls
    // and no sign folding.
    if (fcw & scr::kFcwTransparency) {
      if (FieldCells(n, &first, &count)) w.Bytes(m_pHost + first, count);
      continue;
    }
    // Trimmed fields vary in length, so each needs its address in front. In the other forms fields
    // go at full length without one.
    if (full) {
      BYTE row, column;
      AddressToRowCol(m_Fields.wStart[n], &row, &column);
      w.U8(c5250::kOrderSba);
      w.U8(row);
      w.U8(column);
    }
    WriteFieldBytes(w, n, full, mode == 0, true);
  }
  return true;
}

// kReplyBuilt also comes back when nothing was built, as with no buffer, an offset out of range or
// a reply already pending; only a failed self-check gives the other result.
WORD SCREEN::BuildReadReply(int mode, UINT offset) {
  BYTE* reply = ReplyBuffer();
  COH* coh = m_pObjs != nullptr ? m_pObjs->pCoh : nullptr;
  if (reply == nullptr || !InPlanes() || offset < c5250::kHeaderLength || offset >= kReplyBufferSize)
    return scr::kReplyBuilt;
  if (coh != nullptr && coh->IsReplyPending()) return scr::kReplyBuilt;
  // Without a pending AID key the reply answers as Enter.
  BYTE aid = c5250::AidByteOf(coh != nullptr ? coh->GetAid() : kAidNone);
  BYTE row, column;
  GetCursorRowCol(&row, &column);
  WIRE_WRITER w(reply + offset, kReplyBufferSize - offset);
  WritePrefix(w, aid, false);
  if (m_ucReplyForm == 0) {
    w.U8(row);
    w.U8(column);
    w.U8(aid);
  }
  // Leaves before the read command is reset and the length is stored, so both keep their earlier
  // values.
  if (!WriteFieldData(w, mode, aid)) return scr::kSelfCheckFailed;
  if (m_pObjs->pDspTransport != nullptr) m_pObjs->pDspTransport->SetReadCommand(0);
  FinishReply(offset + w.Length());
  return scr::kReplyBuilt;
}

// Neither the modified marks nor the self-checks are consulted, and bypass fields are included.
// Untrimmed data without addresses keeps each field's place in the reply fixed by its length.
void SCREEN::BuildFieldReply(UINT offset) {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes() || offset < c5250::kHeaderLength || offset >= kReplyBufferSize) return;
  WIRE_WRITER w(reply + offset, kReplyBufferSize - offset);
  if (FeState().ucTransport != kTransportTn5250) WritePrefix(w, 0x00, true);
  // Every field, modified or not; nulls go as blanks, and the screen keeps its nulls.
  UINT fields = m_Fields.wCount < scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  UINT n = m_ucResequence == 0 ? 1 : m_ucResequence;
  for (UINT visit = 0; visit < fields; ++visit, n = NextInChain(n, false)) {
    if (n < 1 || n > fields) continue;
    DWORD first, count;
    if (m_Fields.wFcw[n] & scr::kFcwTransparency) {
      if (FieldCells(n, &first, &count)) w.Bytes(m_pHost + first, count);
      continue;
    }
    WriteFieldBytes(w, n, false, true, true);
  }
  FinishReply(offset + w.Length());
}

// With nothing modified, no reply is written and the stored length is left alone.
void SCREEN::ReadImmediate() {
  if (m_bMasterModified) BuildFieldReply(c5250::kHeaderLength);
}

// Unlike ReadImmediate, this builds the reply even if nothing was modified.
void SCREEN::ReadInputFields() { BuildFieldReply(kFieldReplyInputOffset); }

void SCREEN::BuildCursorReply() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return;
  BYTE row, column;
  GetCursorRowCol(&row, &column);
  reply[c5250::kOffOpcode] = c5250::kOpCursorReply;
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  WritePrefix(w, 0x00, true);
  const BYTE body[] = {row, column, 0x00, c5250::kOrderSba, row, column};
  w.Bytes(body, sizeof body);
  // The length is a constant, not the writer's count, so a change to the prefix or the body must
  // be matched there.
  FinishReply(c5250::kCursorReplyLength);
}

void SCREEN::ReadScreen() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return;
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  // The last row is left out: 25 rows of 80 columns send 24 * 80 = 1920 bytes.
  w.Bytes(m_pHost, (m_uRows - 1) * m_uColumns);
  FinishReply(c5250::kHeaderLength + w.Length());
}

namespace {
void PutReadHeader(BYTE* reply, const BYTE (&bytes)[7], BYTE opcode) {
  // The array reference keeps the size, so sizeof is 7 here and not that of a pointer. The opcode
  // is stored afterwards and so has the last word.
  for (size_t i = 0; i < sizeof bytes; ++i) reply[c5250::kOffReadHeader + i] = bytes[i];
  reply[c5250::kOffOpcode] = opcode;
}
}  // namespace

// Each row loses its trailing nulls but keeps its end mark, so an empty row is one byte and the
// row count can still be recovered.
void SCREEN::BuildTrimmedReply(BYTE opcode) {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return;
  PutReadHeader(reply, c5250::kTrimmedHeader, opcode);
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  for (UINT row = 0; row < m_uRows; ++row) {
    const BYTE* cells = m_pHost + row * m_uColumns;
    UINT used = m_uColumns;
    while (used > 0 && cells[used - 1] == c5250::kNull) --used;
    w.Bytes(cells, used);
    w.U8(c5250::kRowEnd);
  }
  FinishReply(c5250::kHeaderLength + w.Length());
}

void SCREEN::BuildTrimmedScreenReply() { BuildTrimmedReply(c5250::kOpReadScreenA); }
void SCREEN::ReadScreenExtended() { BuildTrimmedReply(c5250::kOpReadScreen); }

void SCREEN::BuildFullScreenReply() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return;
  PutReadHeader(reply, c5250::kFullHeader, c5250::kOpReadScreenB);
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  // Sends every cell, last row included, with nulls untouched.
  w.Bytes(m_pHost, m_uCells);
  FinishReply(c5250::kHeaderLength + w.Length());
}
