// The presentation-space operations of the HLLAPI functions: sizes, the field attribute
// byte, search, the copies, the field finder and the cursor move.
#include <cstring>

#include "../keyboard.h"
#include "../screen.h"
#include "hllapi_codes.h"
#include "keyboard_link.h"

namespace {

constexpr WORD kBypass = 0x2000;
constexpr BYTE kBlank = 0x20;

// Extended-attribute byte by the low byte of the attribute word, and by its low five bits
// in the translated form.
BYTE PlainExtended(BYTE v) {
  switch (v) {
    case 1: case 3: case 9: case 25: case 27: return 0x80;
    case 4: case 6: case 12: case 20: case 22: case 28: case 30: return 0x40;
    case 5: case 13: case 21: case 29: return 0xC0;
    case 10: return 0x20;
    case 11: return 0xA0;
    case 14: return 0x60;
    case 16: case 18: return 0x10;
    case 17: case 19: return 0x90;
    default: return 0x00;
  }
}

constexpr BYTE kTranslatedExtended[32] = {
    0x02, 0x02, 0x07, 0x70, 0x02, 0x02, 0x07, 0x00,  // 0-7
    0x04, 0x40, 0x04, 0x40, 0x04, 0x40, 0x04, 0x00,  // 8-15
    0x03, 0x30, 0x0E, 0xE0, 0x03, 0x30, 0x0E, 0x00,  // 16-23
    0x05, 0x50, 0x01, 0x10, 0x05, 0x50, 0x01, 0x00,  // 24-31
};

}  // namespace

UINT SCREEN::HllapiScreenSize() const {
  // Without a configuration the larger size is reported.
  bool small = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == scr::kModel24x80;
  return small ? 1920 : 3564;
}

// The result depends on what is on the screen, so it can change between calls. Cells beyond the
// base size count only when at least one of them has attribute bit 0x0010 or a character above
// blank; then the whole plane counts. The copies and the field finder wrap and stop at this size,
// not at m_uCells.
UINT SCREEN::PresentationSpaceSize() const {
  UINT base = m_uCells == scr::kCells24x80 ? 1920 : 3564;
  if (!InPlanes() || base >= m_uCells) return m_uCells < base ? m_uCells : base;
  for (UINT c = base; c < m_uCells; ++c)
    if ((m_pAttr[c] & 0x0010) || m_pDisplay[c] > kBlank) return m_uCells;
  return base;
}

// The look comes from one cell and the field format from another, because an attribute position
// describes the field that starts in the cell after it. A fieldCell outside the plane or in no
// field gives n = 0, which sets 0x20 just as a bypass field does. A displayed cell with none of
// the other bits and no field gives 0x40 | 0x20 = 0x60.
BYTE SCREEN::FieldAttributeByte(DWORD cell, DWORD fieldCell) const {
  WORD w = m_pAttr[cell];
  WORD n = fieldCell < m_uCells ? m_Fields.FieldAt(fieldCell) : 0;
  BYTE b = 0;
  if (w & scr::kAttrPosition) b |= 0x80;
  bool displayed = (w & 7) != 7;
  if (displayed) b |= 0x40;
  if (displayed && (w & 0x0002)) b |= 0x10;
  WORD ffw = n != 0 ? m_Fields.wFfw[n] : 0;
  if (n == 0 || (ffw & kBypass)) b |= 0x20;
  // Format bits 0x0700 move down to 0x0E and bit 0x0800 to 0x01, so a format word with 0x0F00 set
  // adds 0x0F.
  b |= static_cast<BYTE>((ffw & 0x0700) >> 7);
  b |= static_cast<BYTE>((ffw & 0x0800) >> 11);
  return b;
}

// An address outside the plane stores 0 and still returns 0, so the caller has to check the range
// itself if it wants to report an error.
WORD SCREEN::HllapiFieldAttribute(BYTE* out, DWORD address) const {
  if (out == nullptr) return 0;
  *out = InPlanes() && address < m_uCells ? FieldAttributeByte(address, address) : 0;
  return 0;
}

BYTE SCREEN::ExtendedByte(DWORD cell, bool xlate) const {
  BYTE v = static_cast<BYTE>(m_pAttr[cell] & scr::kAttrValueMask);
  // The mask keeps the index within the 32 entries of the table.
  return xlate ? kTranslatedExtended[v & 0x1F] : PlainExtended(v);
}

bool SCREEN::MatchAt(int cell, const BYTE* text, UINT length) const {
  // The sign is tested first, because a negative cell cast to unsigned would be a huge number. The
  // whole text must lie inside the plane, so a match never wraps.
  if (cell < 0 || static_cast<UINT>(cell) + length > m_uCells) return false;
  return memcmp(m_pDisplay + cell, text, length) == 0;
}

// Both ends are inclusive and the whole text must lie between them. With length 3, a forward
// search from 10 to 14 tries cells 10, 11 and 12, and a backward one from 14 to 10 tries 12, 11
// and 10. The cell found is zero-based, so a 0 there means a match at cell 0 only when the return
// code is kOk.
WORD SCREEN::SearchPresentationSpace(const BYTE* text, UINT length, int start, int end, WORD flags,
                                     WORD* found) const {
  if (found != nullptr) *found = 0;
  if (!InPlanes() || text == nullptr || length == 0) return hll::kNotFound;
  if (m_pObjs != nullptr && hllkb::WaitStatus(m_pObjs->pKeyboard) == hll::kInhibited) return hll::kNotFound;
  int len = static_cast<int>(length);
  if (!(flags & hll::kSearchBackward)) {
    for (int c = start; c <= end - len + 1; ++c)
      if (MatchAt(c, text, length)) {
        if (found != nullptr) *found = static_cast<WORD>(c);
        return hll::kOk;
      }
  } else {
    for (int c = start - len + 1; c >= end; --c)
      if (MatchAt(c, text, length)) {
        if (found != nullptr) *found = static_cast<WORD>(c);
        return hll::kOk;
      }
  }
  return hll::kNotFound;
}

// Returns the bytes written, 1 or 2, by which the callers advance. With kCopyEab each cell takes
// two bytes, so the output area must hold twice the cell count. An attribute position is copied as
// a blank unless kCopyAttrb asks for its byte, which a field copy builds from the high byte of the
// word instead of from the field table.
UINT SCREEN::CopyCell(BYTE* out, DWORD cell, WORD options, bool fieldCopy) const {
  WORD w = m_pAttr[cell];
  BYTE b;
  if (w & scr::kAttrPosition) {
    if (!(options & hll::kCopyAttrb))
      b = kBlank;
    else if (fieldCopy)
      b = static_cast<BYTE>((w >> 8) | 0xC0);
    else
      b = FieldAttributeByte(cell, cell + 1);
  } else {
    // Low attribute bits all set mean a nondisplay cell, whose character is replaced by 0 when
    // kCopyNoDisplay is given.
    b = (options & hll::kCopyNoDisplay) && (w & 7) == 7 ? 0 : m_pDisplay[cell];
  }
  out[0] = b;
  if (!(options & hll::kCopyEab)) return 1;
  out[1] = ExtendedByte(cell, (options & hll::kCopyXlate) != 0);
  return 2;
}

WORD SCREEN::CopyPresentationSpaceToString(BYTE* out, DWORD start, WORD* length, WORD options) const {
  if (!InPlanes() || out == nullptr || length == nullptr) return 0;
  UINT size = PresentationSpaceSize();
  BYTE* p = out;
  // The length counts cells, not bytes, and the copy wraps: with size 1920, start 1918 and length
  // 4 it takes cells 1918, 1919, 0 and 1.
  for (UINT i = 0; i < *length; ++i) p += CopyCell(p, (start + i) % size, options, false);
  return 0;
}

WORD SCREEN::CopyFieldToString(BYTE* out, DWORD address, WORD* length, WORD options) const {
  if (!InPlanes() || out == nullptr || length == nullptr) return 0;
  int size = static_cast<int>(PresentationSpaceSize());
  int a = static_cast<int>(address % size);
  // The field after an attribute position: its first cell and its length up to the next one.
  auto fieldAfter = [&](int attr, bool lastEnds, int* first) {
    *first = attr + 1;
    int c = attr + 1;
    while (c < size && !IsAttrPosition(c)) ++c;
    // No further attribute position before the end of the space: the field counts as empty when
    // the address was itself an attribute position, and runs to the end when it was reached by
    // walking back.
    if (c >= size && !lastEnds) return 0;
    return c - (attr + 1);
  };
  int first = 0, count = 0;
  if (IsAttrPosition(a)) {
    count = fieldAfter(a, false, &first);
  } else {
    int c = a;
    // Walks back to the nearest attribute position with a non-empty field, going from cell 0 to
    // the last cell. One full turn ends the search, and a space without attribute positions gives
    // a count of 0.
    for (int steps = 0; steps < size; ++steps) {
      if (IsAttrPosition(c)) {
        count = fieldAfter(c, true, &first);
        if (count > 0) break;
      }
      c = c == 0 ? size - 1 : c - 1;
      if (c == a) break;
    }
  }
  WORD rc = 0;
  // The caller's length is the limit on entry and the field's length on exit. A field of 20 cells
  // with a limit of 8 copies 8, leaves the length at 8 and returns kTruncated.
  if (*length < count) {
    count = *length;
    rc = hll::kTruncated;
  } else {
    *length = static_cast<WORD>(count);
  }
  BYTE* p = out;
  for (int i = 0; i < count; ++i) p += CopyCell(p, static_cast<DWORD>((first + i) % size), options, true);
  return rc;
}

WORD SCREEN::CopyStringToPresentationSpace(const BYTE* text, DWORD start, WORD* length, int) {
  if (!InPlanes() || text == nullptr || length == nullptr) return hll::kInhibited;
  if (m_pObjs != nullptr && hllkb::WaitStatus(m_pObjs->pKeyboard) == hll::kInhibited) return hll::kInhibited;
  UINT size = PresentationSpaceSize();
  WORD rc = 0;
  UINT n = *length;
  // A start beyond the space types nothing, so the final result is kInhibited and not kTruncated.
  // A start of 1915 with 10 characters in 1920 cells is cut to 5.
  if (start >= size) {
    n = 0;
    rc = hll::kTruncated;
  } else if (start + n > size) {
    n = size - start;
    rc = hll::kTruncated;
  }
  bool anyAttribute = false;
  for (UINT c = 0; c < size && !anyAttribute; ++c) anyAttribute = IsAttrPosition(static_cast<int>(c));
  UINT typed = 0;
  bool segmentStart = true, skipping = false;
  for (UINT i = 0; i < n; ++i) {
    DWORD cell = start + i;
    // An attribute position uses up one character of the text without typing it, which keeps
    // text[i] matched to cell start + i.
    if (anyAttribute && IsAttrPosition(static_cast<int>(cell))) {
      segmentStart = true;
      continue;
    }
    if (segmentStart) {
      segmentStart = false;
      // Decided once at the first cell of a segment and kept until the next attribute position.
      // The cursor is also set only here; later characters go where typing has left it.
      skipping = anyAttribute && (m_pAttr[cell] & scr::kAttrOutside) != 0;
      if (!skipping) SetCursor(cell, 1);
    }
    if (!skipping && hllkb::ScreenTypeChar(this, text[i])) ++typed;
  }
  NotifyHllapiClient(1);
  *length = static_cast<WORD>(typed);
  // The length now tells how many characters were taken, refused ones not counted. When none was,
  // kInhibited replaces any truncation code.
  return typed == 0 ? hll::kInhibited : rc;
}

// Field numbers start at 1, so 0 from FieldAt means no field and the result is then 0.
DWORD SCREEN::FieldStartOf(DWORD address) const {
  WORD n = address < m_uCells ? m_Fields.FieldAt(address) : 0;
  return n != 0 ? m_Fields.wStart[n] : 0;
}

// Takes the first non-bypass field in table order that starts after the address, otherwise the
// first one of all. With input fields at 100, 300 and 500, address 300 gives 500 and address 500
// gives 100. A result of 0 means there is no input field, as FindFieldPosition relies on.
DWORD SCREEN::NextInputFieldStart(DWORD address) const {
  WORD firstInput = 0;
  for (UINT n = 1; n <= m_Fields.wCount && n <= scr::kMaxFields; ++n) {
    if (m_Fields.wFfw[n] & kBypass) continue;
    if (firstInput == 0) firstInput = static_cast<WORD>(n);
    if (m_Fields.wStart[n] > address) return m_Fields.wStart[n];
  }
  return firstInput != 0 ? m_Fields.wStart[firstInput] : 0;
}

// Runs the table backwards with the same wrap: for fields at 100, 300 and 500, address 300 gives
// 100 and address 100 gives 500. An address inside a field, such as 310, gives that field's own
// start, 300.
DWORD SCREEN::PrevInputFieldStart(DWORD address) const {
  WORD lastInput = 0;
  UINT count = m_Fields.wCount < scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  for (UINT n = count; n >= 1; --n) {
    if (m_Fields.wFfw[n] & kBypass) continue;
    if (lastInput == 0) lastInput = static_cast<WORD>(n);
    if (m_Fields.wStart[n] < address) return m_Fields.wStart[n];
  }
  return lastInput != 0 ? m_Fields.wStart[lastInput] : 0;
}

bool SCREEN::PassesProtection(int attributeCell, int protection) const {
  int size = static_cast<int>(PresentationSpaceSize());
  // The protection is read from the field's first cell, not from the attribute position; the
  // remainder keeps the index valid for an attribute in the last cell.
  WORD w = m_pAttr[(attributeCell + 1) % size];
  if (protection == hll::kProtected) return (w & scr::kAttrOutside) == scr::kAttrOutside;
  if (protection == hll::kUnprotected) return (w & 0x7FFF) == 0;
  return true;
}

// From the cell down to cell 0: the first attribute position whose field passes.
WORD SCREEN::ThisFieldPosition(int from, int protection, int* attributeCell) const {
  for (int c = from; c >= 0; --c)
    if (IsAttrPosition(c) && PassesProtection(c, protection)) {
      *attributeCell = c;
      return hll::kOk;
    }
  return hll::kNotFound;
}

// The starting cell itself is tried first, so an address on a passing attribute position yields
// that position.
WORD SCREEN::NextFieldPosition(int from, int protection, int* attributeCell) const {
  int size = static_cast<int>(PresentationSpaceSize());
  // From the cell to the end, then once from the start up to it; cell 0 is never taken.
  auto take = [&](int c) {
    if (c == 0 || !IsAttrPosition(c) || !PassesProtection(c, protection)) return false;
    *attributeCell = c;
    return true;
  };
  for (int c = from; c < size; ++c)
    if (take(c)) return hll::kOk;
  for (int c = 0; c < from; ++c)
    if (take(c)) return hll::kOk;
  return hll::kNotFound;
}

WORD SCREEN::PrevFieldPosition(int from, int protection, int* attributeCell) const {
  int size = static_cast<int>(PresentationSpaceSize());
  int own;  // the attribute position of the field at the cell
  if (IsAttrPosition(from)) {
    own = from;
  } else {
    WORD rc = ThisFieldPosition(from, hll::kAnyProtection, &own);
    if (rc != hll::kOk) return rc;
  }
  // From the cell two before the field's first cell (own + 1), wrapping to the end.
  int start = own - 1;
  if (start < 0) start += size;
  return ThisFieldPosition(start, protection, attributeCell);
}

// The field whose attribute position is at or before the cell: its length.
WORD SCREEN::FieldLengthAt(int from, WORD* length) const {
  int size = static_cast<int>(PresentationSpaceSize());
  int a = -1;
  for (int c = from; c >= 0 && a < 0; --c)
    if (IsAttrPosition(c)) a = c;
  if (a < 0) return hll::kNotFound;
  // Attribute positions at 100 and 110 give a length of 9. The last field ends at the end of the
  // space.
  int c = a + 1;
  while (c < size && !IsAttrPosition(c)) ++c;
  *length = static_cast<WORD>(c - (a + 1));
  return *length == 0 ? hll::kFieldLengthZero : hll::kOk;
}

// Gives a one-based position or a length, with 0 left in out on most failures. Unprotected fields
// before or after the address come from the field table, and the other requests come from scanning
// attribute positions. The length of the current field ignores the protection asked for.
WORD SCREEN::FindFieldPosition(int mode, DWORD address, int direction, int protection, WORD* out) const {
  if (out == nullptr) return hll::kParameterError;
  *out = 0;
  int size = static_cast<int>(PresentationSpaceSize());
  if (!InPlanes() || address >= static_cast<DWORD>(size)) return hll::kBadPosition;
  int from = static_cast<int>(address);
  if (mode == hll::kFindLength && direction == hll::kThis) return FieldLengthAt(from, out);
  WORD position = 0;
  if (protection == hll::kUnprotected && direction != hll::kThis) {
    DWORD startCell = direction == hll::kNext ? NextInputFieldStart(address) : PrevInputFieldStart(address);
    if (startCell == 0) return hll::kNotFound;
    position = static_cast<WORD>(startCell + 1);
  } else {
    int a = 0;
    WORD rc = direction == hll::kNext       ? NextFieldPosition(from, protection, &a)
              : direction == hll::kPrevious ? PrevFieldPosition(from, protection, &a)
                                            : ThisFieldPosition(from, protection, &a);
    if (rc != hll::kOk) return rc;
    int first = (a + 1) % size;
    // Two attribute positions side by side enclose an empty field, which has no first cell to
    // report.
    if (IsAttrPosition(first)) return hll::kFieldLengthZero;
    position = static_cast<WORD>(first + 1);
  }
  if (mode != hll::kFindLength) {
    *out = position;
    return hll::kOk;
  }
  // The position minus 1 is the field's first cell, from which FieldLengthAt walks back to the
  // attribute position before it.
  return FieldLengthAt(position - 1, out);
}

// Returns 0 even when the address is refused and the cursor stays put, so the return value does
// not show whether it moved.
WORD SCREEN::HllapiSetCursor(DWORD address) {
  if (!InPlanes() || address >= m_uCells) return 0;
  BYTE ruler = m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr ? m_pObjs->pKeyboard->GetRulerState() : 0;
  BYTE row, column;
  AddressToRowCol(address, &row, &column);
  if (ruler != 0) {
    SetCursor(address, 1);
    CycleRuler(0);
  } else {
    SetCursorRowCol(row, column, 1);
  }
  return 0;
}
