#include "aid_reply.h"

#include "../protocol/field_codes.h"
#include "screen.h"

namespace aid {

namespace {

constexpr WORD kShiftSignedNumeric = 0x0700;
constexpr BYTE kAdjustRightZero = 5;
constexpr BYTE kAdjustMandatoryFill = 7;
constexpr WORD kErrorMandatoryEnter = 0x0007;
constexpr WORD kErrorMandatoryFill = 0x0017;
constexpr WORD kErrorRightAdjust = 0x0020;
constexpr BYTE kSbaOrder = 0x11;

struct FIELD {
  WORD ffw, fcw;
  DWORD first, count;
};

// Field n's format, control words and cells on the screen; false when it has no cells there.
bool FieldOf(const SCREEN& screen, UINT n, FIELD* f) {
  const FORMAT_TABLE& t = screen.Fields();
  if (n < 1 || n > scr::kMaxFields || n > t.wCount || t.wStart[n] >= screen.Cells()) return false;
  f->ffw = t.wFfw[n];
  f->fcw = t.wFcw[n];
  f->first = t.wStart[n];
  DWORD room = screen.Cells() - f->first;
  f->count = t.wLength[n] < room ? t.wLength[n] : room;
  return f->count != 0;
}

bool AnyNull(const BYTE* host, const FIELD& f) {
  for (DWORD i = 0; i < f.count; ++i)
    if (host[f.first + i] == c5250::kNull) return true;
  return false;
}

bool AllNull(const BYTE* host, const FIELD& f) {
  for (DWORD i = 0; i < f.count; ++i)
    if (host[f.first + i] != c5250::kNull) return false;
  return true;
}

// The next field of the resequence chain: the low byte of the control word, else the next number.
UINT NextField(const FORMAT_TABLE& t, UINT n) {
  UINT next = n <= scr::kMaxFields ? (t.wFcw[n] & scr::kFcwResequenceMask) : 0;
  return next != 0 ? next : n + 1;
}

}  // namespace

BYTE AidByte(BYTE key) {
  if (key >= 11 && key <= 22) return static_cast<BYTE>(key + 0x26);
  if (key >= 23 && key <= 34) return static_cast<BYTE>(key + 0x9A);
  switch (key) {
    case 2: return 0xBD;
    case 35: return 0x6C;
    case 36: return 0x6E;
    case 37: return 0x6B;
    case 40: return 0xF3;
    case 41: return 0xD9;
    case 42: return 0xDA;
    case 43: return 0xF5;
    case 44: return 0xF4;
    case 58: return 0xF8;
    default: return 0xF1;
  }
}

bool SendsFieldData(BYTE aidByte, DWORD commandKeyMask) {
  if (aidByte >= 0x31 && aidByte <= 0x3C) return !(commandKeyMask & (1u << (aidByte - 0x31)));
  if (aidByte >= 0xB1 && aidByte <= 0xBC) return !(commandKeyMask & (1u << (aidByte - 0xB1 + 12)));
  return aidByte != 0xBD && aidByte != 0xF3 && aidByte != 0xF6 && aidByte != 0xF8;
}

DWORD BuildSysReqRecord(const SCREEN& screen, BYTE* reply, size_t size) {
  const BYTE* host = screen.HostPlane();
  UINT row = screen.SavedBottomRow() != 0 ? screen.SavedBottomRow() : screen.Rows();
  UINT columns = screen.Columns();
  if (host == nullptr || row == 0 || row > screen.Rows() || size < c5250::kHeaderLength) return 0;
  const BYTE* line = host + (row - 1) * columns;
  UINT length = columns;
  while (length > 0 && line[length - 1] == c5250::kNull) --length;
  if (length > size - c5250::kHeaderLength) length = static_cast<UINT>(size - c5250::kHeaderLength);
  DWORD total = c5250::kHeaderLength + length;
  reply[0] = static_cast<BYTE>(total >> 8);
  reply[1] = static_cast<BYTE>(total);
  reply[7] = 0x04;
  reply[8] = 0x00;
  reply[9] = 0x00;
  for (UINT i = 0; i < length; ++i)
    reply[c5250::kHeaderLength + i] = line[i] == c5250::kNull ? c5250::kBlank : line[i];
  return total;
}

// The host bytes are looked at in the field's own cells: the cell after a field holds its
// closing attribute or the next field's, which would let an empty mandatory field pass.
FIELD_CHECK CheckFields(const SCREEN& screen, UINT lastField) {
  FIELD_CHECK out;
  const BYTE* host = screen.HostPlane();
  if (host == nullptr) return out;
  DWORD cursor = screen.GetCursor();
  DWORD entry = screen.FieldEntryAddress();
  for (UINT n = 1; n <= lastField; ++n) {
    FIELD f;
    if (!FieldOf(screen, n, &f) || FORMAT_TABLE::IsBypass(f.ffw)) continue;
    bool mdt = (f.ffw & c5250::kFfwMdt) != 0;
    BYTE adjust = static_cast<BYTE>(f.ffw & c5250::kFfwAdjustMask);
    DWORD after = f.first + f.count;  // the cell after the field
    bool entryInside = entry >= f.first && entry < after;
    if ((f.ffw & c5250::kFfwMandatoryEnter) && !mdt && AllNull(host, f)) {
      out = {kErrorMandatoryEnter, true, f.first};
      return out;
    }
    if (adjust == kAdjustMandatoryFill && mdt && AnyNull(host, f) && entryInside) {
      out = {kErrorMandatoryFill, true, f.first};
      return out;
    }
    if (adjust >= kAdjustRightZero && mdt && cursor >= f.first && cursor <= after && entryInside && entry != after &&
        entry != cursor) {
      out = {kErrorRightAdjust, false, f.first};
      return out;
    }
  }
  return out;
}

bool AppendModifiedFields(const SCREEN& screen, WIRE_WRITER& w, BYTE aidByte, int mode, DWORD commandKeyMask) {
  const BYTE* host = screen.HostPlane();
  const BYTE* display = screen.DisplayPlane();
  if (host == nullptr || !screen.MasterModified() || !SendsFieldData(aidByte, commandKeyMask)) return !w.Failed();
  const FORMAT_TABLE& t = screen.Fields();
  bool replyForm = screen.ReplyForm() != 0;
  UINT n = screen.ResequenceField() != 0 ? screen.ResequenceField() : 1;
  bool chain = screen.ResequenceField() != 0;
  for (UINT visits = 0; visits < t.wCount; ++visits, n = chain ? NextField(t, n) : n + 1) {
    FIELD f;
    if (!FieldOf(screen, n, &f) || !(f.ffw & c5250::kFfwMdt)) continue;
    const BYTE* data = host + f.first;
    if (f.fcw & scr::kFcwTransparency) {
      w.Bytes(data, f.count);
      continue;
    }
    if (!replyForm) {
      BYTE row = 0, column = 0;
      screen.AddressToRowCol(f.first, &row, &column);
      w.U8(kSbaOrder);
      w.U8(row);
      w.U8(column);
    }
    // A signed-numeric field keeps its sign position out of the data; a minus there is sent
    // as the zone of the last digit.
    DWORD count = f.count;
    BYTE lastDigit = 0;
    bool negative = false;
    if ((f.ffw & c5250::kFfwShiftMask) == kShiftSignedNumeric && count >= 1) {
      negative = count >= 2 && display != nullptr && display[f.first + count - 1] == '-';
      count -= 1;
      if (negative) {
        lastDigit = static_cast<BYTE>((data[count - 1] & 0x0F) | 0xD0);
        count -= 1;
      }
    }
    DWORD end = count;
    if (!replyForm && !negative)
      while (end > 0 && data[end - 1] == c5250::kNull) --end;
    for (DWORD i = 0; i < end; ++i) w.U8(mode == 0 && data[i] == c5250::kNull ? c5250::kBlank : data[i]);
    if (negative) w.U8(lastDigit);
  }
  return !w.Failed();
}

}  // namespace aid
