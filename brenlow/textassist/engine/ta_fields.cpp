/*
 * Takes a run of text structured fields from the host and applies them to the shared state one
 * after another. ProcessStructuredFields finds each field's handler by its type byte, checks
 * length and mode, and passes the handler a reader over that field alone. The first error ends the
 * run and is returned; fields before it stay applied. The handlers defined here test their
 * parameters before they store anything, so a field they refuse changes nothing. What they store
 * steers the key actions, such as the pending operations that Enter completes.
 */
#include "ta_fields.h"

#include <cstring>

#include "ta_field_handlers.h"
#include "ta_replies.h"
#include "ta_state.h"

namespace tasf {
namespace {

constexpr size_t kFieldHead = 4;  // length, class, type

// 0x32: the host asks for the text; an AID used before the request is answered now.
WORD ReadTextScreen(WIRE_READER f) {
  if (f.Remaining() != 8) return ta::kErrLength;
  if (At(f, 4) != 0x00 || At(f, 5) != 0x80 || At(f, 6) != 0x00 || At(f, 7) != 0x00) return ta::kErrParameter;
  TA_STATE& s = TaState();
  s.bReadPending = 1;
  s.bPendingSend = 1;
  // The held AID is answered with the cursor as it is now, and clearing the flag keeps a later
  // request from sending it again.
  if (s.bSendOnRead) {
    TaBuildReadTextScreen(s.dwCursor, s.ucLastAid);
    s.bSendOnRead = 0;
  }
  return ta::kOk;
}

// 0x33.
WORD DefinePendingOperations(WIRE_READER f) {
  size_t ll = f.Remaining();
  if (ll != 7 && ll != 14) return ta::kErrLength;
  BYTE b5 = At(f, 5), b6 = At(f, 6);
  // The operation bits count only together with 0x02: 0x42 is accepted, 0x40 alone is refused.
  if (At(f, 4) != 0 || ((b6 & 0x02) == 0 && (b6 & 0x7C) != 0)) return ta::kErrParameter;
  bool byteMode = (b6 & 0x01) != 0;
  TA_STATE& s = TaState();
  WORD row = 0, column = 0;
  // Only the long form outside byte mode carries a position. The high bytes must be 0, so row and
  // column stay below 256, and the row must be a text row on the screen.
  if (ll == 14 && !byteMode) {
    row = WordAt(f, 10);
    column = WordAt(f, 12);
    if (At(f, 10) != 0 || row < 1 || row > s.dwRows || !TaIsTextRow(row) || At(f, 12) != 0 ||
        column < s.tsf.nColumnOffset || column > s.dwColumns)
      return ta::kErrParameter;
  }

  TaSetInsertMode((b5 & 0x80) != 0);
  BYTE pd = s.ucPendingData;
  // The search bit follows the field both ways, while the bits taken from b6 below are only added
  // and keep what an earlier field set.
  pd = static_cast<BYTE>((b5 & 0x40) ? (pd | ta::kPdSearch) : (pd & ~ta::kPdSearch));
  PendingOperations& po = s.po;
  po.b5Bit20 = (b5 & 0x20) != 0;
  po.b5Bit10 = (b5 & 0x10) != 0;
  po.b5Bit08 = (b5 & 0x08) != 0;
  po.b5Bit04 = (b5 & 0x04) != 0;
  po.b5Bit02 = (b5 & 0x02) != 0;
  po.b5Bit01 = (b5 & 0x01) != 0;
  po.b6Bit80 = (b6 & 0x80) != 0;
  if (b6 & 0x40) pd |= ta::kPdKind3;
  if (b6 & 0x20) pd |= ta::kPdKind5;
  if (b6 & 0x10) pd |= ta::kPdKind4;
  if (b6 & 0x08) pd |= ta::kPdCommandLine;
  if (b6 & 0x04) s.bOperatorError = 1;
  s.bPendingByteMode = byteMode;
  // Operations cannot stand without a pending search, so ending the search also drops those left
  // from earlier fields. This has to follow the merging above.
  if ((pd & ta::kPdSearch) == 0 && (pd & ta::kPdOperations) != 0) pd &= static_cast<BYTE>(~ta::kPdOperations);
  s.ucPendingData = pd;
  if (ll == 14) {
    if (byteMode) {
      s.ucPendingByte = At(f, 7);
    } else {
      for (int i = 0; i < 3; ++i) po.ucPending[i] = At(f, 7 + i);
      po.wPending[0] = row;
      po.wPending[1] = column;
    }
  }
  return ta::kOk;
}

// 0x37.
WORD DefineSpecialCharacters(WIRE_READER f) {
  size_t ll = f.Remaining();
  if (ll != 7 && ll != 9) return ta::kErrLength;
  if (At(f, 4) != 0 || At(f, 5) != 0 || At(f, 6) != 0) return ta::kErrParameter;
  // The short form leaves the current character as it is. The one stored here ends a line for the
  // End key and a paragraph for backspace and centring.
  if (ll == 9) {
    BYTE c = At(f, 8);
    if (At(f, 7) != 1 || !(c == 6 || c == 31 || c > 64)) return ta::kErrParameter;
    TaState().ucSpecial = c;
  }
  return ta::kOk;
}

// 0x3B: entries of a length byte, a flag byte and the data the length counts.
WORD DefineFakeDpKeys(WIRE_READER f) {
  size_t ll = f.Remaining();
  if (ll < 7 || ll > 17) return ta::kErrLength;
  TA_STATE& s = TaState();
  if (!s.tsf.b5Bit08) return ta::kErrNotNow;
  if (At(f, 4) != 0 || At(f, 5) != 0 || At(f, 6) != 0) return ta::kErrParameter;
  f.Skip(7);
  // The entries are gathered in locals so that a bad second entry leaves both key sets unchanged.
  // The longest field, 17 bytes, is the 7-byte head plus one entry of each kind, 4 and 6 bytes.
  BYTE setA[2], setB[4];
  bool haveA = false, haveB = false;
  while (!f.AtEnd()) {
    BYTE length = 0, flags = 0;
    if (f.Remaining() < 2) return ta::kErrLength;
    f.U8(length);
    f.U8(flags);
    if ((flags & 0xC0) == 0xC0) return ta::kErrParameter;
    if (flags & 0x80) {
      if (length != sizeof setA || !f.Bytes(setA, sizeof setA)) return ta::kErrLength;
      haveA = true;
    } else if (flags & 0x40) {
      if (length != sizeof setB || !f.Bytes(setB, sizeof setB)) return ta::kErrLength;
      haveB = true;
    } else {
      return ta::kErrParameter;
    }
  }
  if (haveA) memcpy(s.ucKeySetA, setA, sizeof setA);
  if (haveB) memcpy(s.ucKeySetB, setB, sizeof setB);
  return ta::kOk;
}

struct HANDLER {
  BYTE type;
  bool textMode;  // needs text mode
  WORD (*run)(WIRE_READER field);
};

// The mode flag is tested before the handler runs. 0x3B needs no text mode but checks a format bit
// of its own.
const HANDLER kHandlers[] = {
    {0x30, false, DefineAuditWindowTable},   {0x31, false, DefineCommandKeyFunction},
    {0x32, true, ReadTextScreen},            {0x33, true, DefinePendingOperations},
    {0x34, false, DefineTextScreenFormat},   {0x35, true, DefineScaleLine},
    {0x36, true, WriteTextScreen},           {0x37, true, DefineSpecialCharacters},
    {0x39, false, DefineOperatorErrorMessages}, {0x3A, false, DefinePitchTable},
    {0x3B, false, DefineFakeDpKeys},
};

const HANDLER* Find(BYTE type) {
  for (const HANDLER& h : kHandlers)
    if (h.type == type) return &h;
  return nullptr;
}

}  // namespace
}  // namespace tasf

WORD ProcessStructuredFields(const BYTE* start, const BYTE* end) {
  // An empty run succeeds even before the planes exist; any other is refused until they do.
  if (start == nullptr || end <= start || !TaPlanesReady()) return start == end ? ta::kOk : ta::kErrNotNow;
  WIRE_READER walk(start, static_cast<size_t>(end - start));
  while (!walk.AtEnd()) {
    BYTE high = 0, low = 0, type = 0;
    if (!walk.PeekAt(3, type)) return ta::kErrLength;
    const tasf::HANDLER* handler = tasf::Find(type);
    // The type is judged before the length, so an unknown type reports kErrType even when its
    // length is wrong too.
    if (handler == nullptr) return ta::kErrType;
    walk.PeekAt(0, high);
    walk.PeekAt(1, low);
    size_t length = static_cast<size_t>(high << 8 | low);
    // The length counts its own two bytes: 0x00 0x0E is a field of 14 bytes in all. Refusing less
    // than the head also keeps a zero length from holding the walk in place forever.
    if (length < tasf::kFieldHead || length > walk.Remaining()) return ta::kErrLength;
    if (handler->textMode && !TaState().bTextMode) return ta::kErrNotNow;
    WORD error = handler->run(walk.Take(length));
    if (error != ta::kOk) return error;
  }
  return ta::kOk;
}
