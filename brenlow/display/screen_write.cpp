// The writing operations of the data stream interpreter: data bytes, field attributes, Start
// of Field, transparent data, repeat and erase to address, the format-table controls and the
// bordered windows. Each writes at the buffer address and advances it; none writes outside
// the planes or the format table.
#include <cstring>

#include "../engine/code_pages.h"
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "../protocol/field_codes.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "keyboard.h"
#include "plane_words.h"
#include "screen.h"

namespace {
constexpr UINT kSetFieldMinLength = 4;  // order byte, attribute and two length bytes
constexpr BYTE kHighestDisplayValue = 0x1F;  // attribute values below the attribute bytes
// A window's place from the buffer address (0-based): its first inner column and row.
constexpr UINT kWindowLeftOffset = 4;
constexpr UINT kWindowTopOffset = 2;
// The border's cells: the right side starts this many columns after the left attribute and a
// window's last cell lies kBorderExtra columns past its width; the bottom line is one row below.
constexpr UINT kBorderRightSide = 3;
constexpr UINT kBorderExtra = 5;
constexpr UINT kBorderLines = 1;
constexpr DWORD kDbcsCells = 2;  // a double-byte character takes two cells
constexpr int kDisplayTableSlot = 0;  // the table TranslateHostChar reads for the display

// Runs shorter than this are written a byte at a time: the passes over a run cost more.
constexpr UINT kShortRun = 4;

// The data bytes shown otherwise than through the table lie at or below this.
constexpr BYTE kLastShownApart = c5250::kFieldMark;
static_assert(c5250::kDup <= kLastShownApart && c5250::kSo <= kLastShownApart && c5250::kSi <= kLastShownApart);

// Four bytes at once: each from 0x40 up (bit 7 or 6 set), which none shown apart is; any 0.
bool AllText(const BYTE* bytes) {
  static_assert(kLastShownApart < 0x40);
  DWORD four;
  memcpy(&four, bytes, sizeof four);
  return ((four | (four << 1)) & 0x80808080u) == 0x80808080u;
}
bool HasZero(const BYTE* bytes) {
  DWORD four;
  memcpy(&four, bytes, sizeof four);
  return ((four - 0x01010101u) & ~four & 0x80808080u) != 0;
}

// A data byte's cell once the table's code is in it: the bytes shown apart (an SO or SI as its
// glyph, with the glyph mark, while glyphs is set), and a blank for a code of 0.
inline void ShowApart(BYTE b, BYTE* shown, WORD* ext, bool glyphs) {
  if (b == c5250::kFieldMark) {
    *shown = scr::kShowFieldMark;
  } else if (b == c5250::kDup) {
    *shown = scr::kShowDup;
  } else if (b == c5250::kSo || b == c5250::kSi) {
    *shown = scr::kShowBlank;
    if (glyphs) {
      *shown = b == c5250::kSo ? scr::kShowSo : scr::kShowSi;
      *ext = static_cast<WORD>(*ext | scr::kExtGlyph);
    }
  } else if (*shown == 0) {
    *shown = scr::kShowBlank;
  }
}

// Bytes shown as they are, where no table is loaded.
struct IDENTITY_TABLE {
  BYTE bytes[256];
  constexpr IDENTITY_TABLE() : bytes() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<BYTE>(i);
  }
};
constexpr IDENTITY_TABLE kIdentity;

// A data byte of field data (others end the data, but attributes).
bool IsFieldData(BYTE b) {
  return (b >= c5250::kDataFirst && b != c5250::kNotData) || b == c5250::kNull || b == c5250::kFormFeedData ||
         b == c5250::kDup || b == c5250::kFieldMark;
}
}  // namespace

BYTE SCREEN::Translate(BYTE host) const {
  return m_pCodePages != nullptr ? m_pCodePages->TranslateHostChar(host, 1) : host;
}

WORD SCREEN::InheritedAttr(DWORD address) const {
  if (address == 0) return m_pAttr[0];
  return static_cast<WORD>((m_pAttr[address - 1] & ~scr::kAttrMarks) | (m_pAttr[address] & scr::kAttrOutside));
}

WORD SCREEN::WriteDataByte(BYTE b) {
  if (!InPlanes()) return scr::kWriteRefused;
  DWORD a = m_dwBufferAddress;
  if (m_bDbcsData) {
    BYTE half = b == c5250::kNull ? scr::kDbcsNullHalf : b;
    if (m_wPendingDbcs == 0) {
      m_wPendingDbcs = static_cast<WORD>(half << 8);
      return scr::kWriteOk;
    }
    if (a >= m_uCells || a + kDbcsCells > m_uCells) return scr::kWriteRefused;
    WORD code = static_cast<WORD>(m_wPendingDbcs | half);
    m_pHost[a] = static_cast<BYTE>(code >> 8);
    m_pHost[a + 1] = static_cast<BYTE>(code);
    WORD pc = HostToPcDbcs(code);
    if (pc == 0) pc = scr::kPcDbcsBlank;
    m_pDisplay[a] = static_cast<BYTE>(pc >> 8);
    m_pDisplay[a + 1] = static_cast<BYTE>(pc);
    WORD word = InheritedAttr(a);
    m_pAttr[a] = word;
    m_pAttr[a + 1] = word;
    constexpr WORD kCleared = scr::kExtGlyph | scr::kExtFirstHalf | scr::kExtSecondHalf;
    m_pExt[a] = static_cast<WORD>((m_pExt[a] & ~kCleared) | scr::kExtFirstCell);
    m_pExt[a + 1] = static_cast<WORD>((m_pExt[a + 1] & ~kCleared) | scr::kExtSecondCell);
    m_dwBufferAddress = a + kDbcsCells;
    m_wPendingDbcs = 0;
    return scr::kWriteOk;
  }
  if (a >= m_uCells) return scr::kWriteRefused;
  PutDataByte(a, b);
  m_dwBufferAddress = a + 1;
  NotifyHllapiClient(1);
  return scr::kWriteOk;
}

UINT SCREEN::WriteDataBytes(const BYTE* bytes, UINT count) {
  if (bytes == nullptr) return 0;
  if (!InPlanes() || m_bDbcsData) {
    for (UINT i = 0; i < count; ++i) WriteDataByte(bytes[i]);
    return count;
  }
  DWORD a = m_dwBufferAddress;
  if (a >= m_uCells || count == 0) return 0;
  UINT n = count < m_uCells - a ? count : static_cast<UINT>(m_uCells - a);
  if (n < kShortRun) {
    for (UINT i = 0; i < n; ++i) PutDataByte(a + i, bytes[i]);
  } else {
    PutDataBytes(a, bytes, n);
  }
  m_dwBufferAddress = a + n;
  NotifyHllapiClient(1);
  return n;
}

void SCREEN::PutDataByte(DWORD a, BYTE b) {
  m_pHost[a] = b;
  m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~(scr::kExtGlyph | scr::kExtHalves));
  const BYTE* table = m_pCodePages != nullptr ? m_pCodePages->Table(kDisplayTableSlot) : nullptr;
  m_pDisplay[a] = table != nullptr ? table[b] : b;
  ShowApart(b, m_pDisplay + a, m_pExt + a, m_bSosiDisplay != 0);
  if (a != 0) m_pAttr[a] = InheritedAttr(a);
}

void SCREEN::PutDataBytes(DWORD a, const BYTE* bytes, UINT n) {
  // The planes and the table in locals: the stores below cannot then make them be read again.
  BYTE* host = m_pHost + a;
  BYTE* display = m_pDisplay + a;
  WORD* ext = m_pExt + a;
  const BYTE* table = m_pCodePages != nullptr ? m_pCodePages->Table(kDisplayTableSlot) : nullptr;
  if (table == nullptr) table = kIdentity.bytes;
  planes::MaskWords(ext, n, static_cast<WORD>(~(scr::kExtGlyph | scr::kExtHalves)), 0);
#pragma GCC unroll 4
  for (UINT i = 0; i < n; ++i) {
    BYTE b = bytes[i];
    host[i] = b;
    display[i] = table[b];
  }
  // Then the cells that show otherwise, four at a check.
  const bool glyphs = m_bSosiDisplay != 0;
  UINT i = 0;
  for (; i + 4 <= n; i += 4)
    if (!AllText(host + i) || HasZero(display + i))
      for (UINT k = i; k < i + 4; ++k) ShowApart(host[k], display + k, ext + k, glyphs);
  for (; i < n; ++i) ShowApart(host[i], display + i, ext + i, glyphs);
  // Each cell takes the attribute of the cell before it (the first cell keeps its own); along
  // the run that is the attribute before the run, each cell keeping its outside-field mark.
  DWORD cell = a == 0 ? 1 : a;
  DWORD end = a + n;
  if (cell >= end) return;
  WORD* attr = m_pAttr;
  WORD inherited = static_cast<WORD>(attr[cell - 1] & ~scr::kAttrMarks);
  planes::MaskWords(attr + cell, end - cell, scr::kAttrOutside, inherited);
}

WORD SCREEN::WriteAttribute(BYTE attribute, UINT count) {
  if (!InPlanes()) return scr::kWriteRefused;
  bool colour = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucColour == scr::kColourOn;
  BYTE v = colour ? static_cast<BYTE>(attribute - scr::kColourOffset) : attribute;
  COH* coh = m_pObjs ? m_pObjs->pCoh : nullptr;
  DWORD a = m_dwBufferAddress;
  bool home = a == 0 && coh != nullptr && coh->GetHomeSbaFlag();
  DWORD covered = home ? 0 : a + 1;  // the first cell the attribute covers
  if (!home && a >= m_uCells) return scr::kWriteRefused;
  if (count >= 2 && count > m_uCells - covered) return scr::kWriteRefused;
  if (home) {
    coh->ClearHomeSbaFlag();
  } else {
    m_pAttr[a] = static_cast<WORD>(v | scr::kAttrMarks);
    m_pHost[a] = attribute;
    if (m_bAttrDisplay) {
      m_pDisplay[a] = static_cast<BYTE>(attribute + scr::kColourOffset);
      m_pExt[a] = static_cast<WORD>(m_pExt[a] | scr::kExtGlyph);
    } else {
      m_pDisplay[a] = scr::kShowBlank;
      m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~scr::kExtGlyph);
    }
    m_pExt[a] = static_cast<WORD>(m_pExt[a] & ~scr::kExtHalves);
    m_dwBufferAddress = ++a;
  }
  if (count < 2) {
    if (a != 0 && a < m_uCells) m_pAttr[a] = static_cast<WORD>((m_pAttr[a] & scr::kAttrLowMask) | v);
  } else {
    for (DWORD i = 0; i < count; ++i) m_pAttr[a + i] = v;
  }
  m_bDbcsData = 0;
  return scr::kWriteOk;
}

WORD SCREEN::SetField(const BYTE* order, UINT orderLength, UINT* bytes) {
  UINT available = bytes != nullptr ? *bytes : 0;
  if (bytes != nullptr) *bytes = 0;
  if (!InPlanes() || order == nullptr || orderLength < kSetFieldMinLength || orderLength > available)
    return scr::kFieldRefused;

  // Read the order whole first: a place or length outside the screen changes nothing.
  WIRE_READER params(order + 1, orderLength - 1);
  BYTE first = 0;
  params.Peek(first);
  bool input = (first & c5250::kFfwMarkMask) == c5250::kFfwMark;
  WORD ffw = 0, control = 0;
  bool malformed = false;
  if (input) {
    params.U16(ffw);
    BYTE next = 0;
    while (params.Peek(next) && next >= c5250::kFcwFirst) {
      BYTE kind = 0, value = 0;
      if (!params.U8(kind) || !params.U8(value)) break;
      if (!FoldFcw(control, kind, value)) {
        malformed = true;
        break;
      }
    }
  }
  BYTE attribute = 0;
  WORD length = 0;
  if (!malformed) {
    if (!params.Peek(attribute) || !c5250::IsAttributeByte(attribute)) {
      if (!input) return scr::kFieldRefused;
      malformed = true;
    } else {
      params.U8(attribute);
      if (!params.U16(length)) return scr::kFieldRefused;
    }
  }
  COH* coh = m_pObjs ? m_pObjs->pCoh : nullptr;
  bool home = m_dwBufferAddress == 0 && coh != nullptr && coh->GetHomeSbaFlag();
  DWORD attrAt = m_dwBufferAddress;
  DWORD start = home ? 0 : attrAt + 1;
  if (!malformed && ((!home && attrAt >= m_uCells) || start + length > m_uCells)) return scr::kFieldRefused;

  ClearLastAutoField();
  WORD result = scr::kFieldOk;
  UINT slot = 0;
  if (input) {
    FORMAT_TABLE& t = m_Fields;
    if (t.wCount == 0) {
      slot = 1;
      t.wCount = 1;
    } else if (attrAt < static_cast<DWORD>(t.wStart[t.wCount]) + t.wLength[t.wCount]) {
      slot = t.FieldStartingAt(attrAt + 1);
      if (slot == 0) result = scr::kFieldOverlap;
    } else if (t.wCount < scr::kMaxFields) {
      slot = ++t.wCount;
      ++t.wCurrent;
    } else {
      slot = scr::kMaxFields;
      result = scr::kFieldTableFull;
    }
    if (slot != 0) {
      t.wFfw[slot] = ffw;
      t.wFcw[slot] = 0;
    }
    TRACE_DEBUG("SCREEN::SetField lock keyboard\r\n");
    if (m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr) {
      m_pObjs->pKeyboard->SetLocked(1);
      m_pObjs->pKeyboard->SetInsertMode(0);
    }
    if (coh != nullptr) coh->ResetAid();
    m_bMasterModified = 1;
    if (slot != 0) t.wFcw[slot] = control;
    if (malformed) return scr::kFieldMalformed;
    if (slot != 0) t.wLength[slot] = length;
  }
  WriteAttribute(attribute, length);
  if (input && slot != 0) m_Fields.wStart[slot] = static_cast<WORD>(m_dwBufferAddress);

  // Field data, up to the field's length, while the record has data bytes.
  const BYTE* data = order + orderLength;
  UINT left = available - orderLength;
  UINT taken = 0;
  const UINT most = length < left ? length : left;
  while (taken < most) {
    BYTE b = data[taken];
    if (c5250::IsAttributeByte(b)) {
      WriteAttribute(b, 1);
      ++taken;
    } else if (IsFieldData(b)) {
      // The data bytes up to the next attribute or other byte, at once; they lie in the field.
      UINT run = 1;
      while (taken + run < most && IsFieldData(data[taken + run])) ++run;
      WriteDataBytes(data + taken, run);
      taken += run;
    } else {
      break;
    }
  }
  if (bytes != nullptr) *bytes = taken;
  if (input && taken != 0) m_dwBufferAddress = start + taken;
  DWORD after = start + length;
  if (taken != 0 && taken < left) {
    BYTE next = data[taken];
    bool closes = next < c5250::kAttrFirst && next != c5250::kNull && next != c5250::kDup && next != c5250::kFieldMark;
    if (closes && after < m_uCells) {
      BYTE value = static_cast<BYTE>(m_pAttr[after] & scr::kAttrValueMask);
      if (!input || value == 0 || value > kHighestDisplayValue) {
        DWORD keep = m_dwBufferAddress;
        m_dwBufferAddress = after;
        WriteAttribute(c5250::kAttrNormal, 1);
        m_dwBufferAddress = keep;
      }
    }
  }
  if (after < m_uCells) m_pAttr[after] = scr::kAttrMarks;
  return result;
}

WORD SCREEN::WriteTransparentData(const BYTE* bytes, UINT length) {
  DWORD a = m_dwBufferAddress;
  if (!InPlanes() || (bytes == nullptr && length != 0) || a > m_uCells || length > m_uCells - a)
    return scr::kWriteRefused;
  if (length != 0) memcpy(m_pHost + a, bytes, length);
  bool met = false;
  WORD current = 0;
  for (UINT i = 0; i < length; ++i) {
    BYTE b = bytes[i];
    if (b < c5250::kBlank) {
      m_pAttr[a + i] = static_cast<WORD>(b | scr::kAttrMarks);
      current = b;
      met = true;
    } else {
      if (met) m_pAttr[a + i] = current;
      m_pDisplay[a + i] = Translate(b);
    }
  }
  m_dwBufferAddress = a + length;
  NotifyHllapiClient(1);
  return scr::kWriteOk;
}

WORD SCREEN::RepeatToAddress(BYTE row, BYTE column, BYTE b) {
  DWORD target = AddressOf(row, column);
  DWORD a = m_dwBufferAddress;
  if (!InPlanes() || target >= m_uCells || target < a) return scr::kWriteRefused;
  DWORD n = target - a + 1;
  WORD word = static_cast<WORD>((a == 0 ? scr::kAttrOutside : m_pAttr[a - 1]) & ~scr::kAttrPosition);
  BYTE shown = Translate(b == c5250::kNull ? c5250::kBlank : b);
  memset(m_pHost + a, b, n);
  memset(m_pDisplay + a, shown, n);
  planes::FillWords(m_pAttr + a, word, n);
  planes::MaskWords(m_pExt + a, n, scr::kExtKeptOnWrite, 0);
  m_dwBufferAddress = a + n;
  NotifyHllapiClient(1);
  return scr::kWriteOk;
}

WORD SCREEN::EraseToAddress(BYTE row, BYTE column, BYTE attributeTypes) {
  DWORD target = AddressOf(row, column);
  DWORD a = m_dwBufferAddress;
  if (!InPlanes() || target >= m_uCells || target < a) return scr::kWriteRefused;
  DWORD n = target - a + 1;
  memset(m_pHost + a, c5250::kNull, n);
  memset(m_pDisplay + a, scr::kShowBlank, n);
  if (attributeTypes > 1) {
    planes::MaskWords(m_pAttr + a, n, scr::kAttrMarks, 0);
    planes::MaskWords(m_pExt + a, n, scr::kExtKeptOnWrite, 0);
  }
  m_dwBufferAddress = target + 1;
  NotifyHllapiClient(1);
  return scr::kWriteOk;
}

// ---- the format-table controls ----

void SCREEN::ResetMdt(bool bypassToo) {
  for (UINT n = 1; n <= m_Fields.wCount && n <= scr::kMaxFields; ++n)
    if (bypassToo || !IsBypassField(m_Fields.wFfw[n]))
      m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] & ~c5250::kFfwMdt);
  m_bMasterModified = 0;
}

void SCREEN::ResetMdtAllFields() { ResetMdt(true); }
void SCREEN::ResetMdtNonBypassFields() { ResetMdt(false); }

void SCREEN::NullFields(bool modifiedOnly) {
  if (!InPlanes()) return;
  for (UINT n = 1; n <= m_Fields.wCount && n <= scr::kMaxFields; ++n) {
    WORD ffw = m_Fields.wFfw[n];
    DWORD first, count;
    if (IsBypassField(ffw) || (modifiedOnly && !(ffw & c5250::kFfwMdt)) || !FieldCells(n, &first, &count)) continue;
    memset(m_pHost + first, c5250::kNull, count);
    memset(m_pDisplay + first, scr::kShowBlank, count);
  }
}

void SCREEN::NullModifiedNonBypassFields() { NullFields(true); }
void SCREEN::NullNonBypassFields() { NullFields(false); }

// ---- windows ----

void SCREEN::SetDefaultWindowBorder() {
  m_Border.ucAttribute = scr::kBorderAttribute;
  static_assert(sizeof m_Border.chars == scr::kBorderParts);
  constexpr BYTE kDefault[scr::kBorderParts] = {scr::kBorderHorizontal, scr::kBorderHorizontal,
                                                scr::kBorderHorizontal, scr::kBorderVertical,
                                                scr::kBorderVertical,   scr::kBorderVertical,
                                                scr::kBorderHorizontal, scr::kBorderVertical};
  memcpy(m_Border.chars, kDefault, sizeof kDefault);
}

void SCREEN::SetWindowRestriction(BYTE width, BYTE height) {
  UINT columns = m_uColumns ? m_uColumns : scr::kColumns24x80;
  m_Window.wLeft = static_cast<WORD>(m_dwBufferAddress % columns + kWindowLeftOffset);
  m_Window.wTop = static_cast<WORD>(m_dwBufferAddress / columns + kWindowTopOffset);
  m_Window.wRight = static_cast<WORD>(m_Window.wLeft + width - 1);
  m_Window.wBottom = static_cast<WORD>(m_Window.wTop + height - 1);
  m_Window.bOn = 1;
}

// A write that starts on the second half of a double-byte character first blanks its first half.
void SCREEN::StepBackOverFirstHalf() {
  DWORD a = m_dwBufferAddress;
  if (a == 0 || a >= m_uCells || !(m_pExt[a - 1] & scr::kExtFirstHalf)) return;
  m_dwBufferAddress = a - 1;
  WriteDataByte(c5250::kBlank);
}

void SCREEN::WriteBorderLine(BYTE row, BYTE column, BYTE width, BYTE left, BYTE middle, BYTE right) {
  SetBufferAddress(row, column);
  StepBackOverFirstHalf();
  WriteAttribute(m_Border.ucAttribute, 1);
  WriteDataByte(left);
  for (UINT i = 0; i < static_cast<UINT>(width) + 1; ++i) WriteDataByte(middle);
  WriteDataByte(right);
  WriteAttribute(c5250::kAttrNormal, 1);
  DWORD a = m_dwBufferAddress;
  if (a != 0 && a < m_uCells && (m_pExt[a - 1] & scr::kExtSecondHalf)) WriteDataByte(c5250::kBlank);
}

WORD SCREEN::DrawWindowBorder(BYTE width, BYTE height) {
  DWORD a = m_dwBufferAddress;
  if (!InPlanes() || a >= m_uCells) return scr::kWriteRefused;
  BYTE r, c;
  AddressToRowCol(a, &r, &c);
  // The whole box must lie on the screen: rows r to r + height + 1, columns c to c + width + 5.
  if (static_cast<UINT>(r) + height + kBorderLines > m_uRows || static_cast<UINT>(c) + width + kBorderExtra > m_uColumns)
    return scr::kWriteRefused;
  const BYTE* ch = m_Border.chars;
  WriteBorderLine(r, c, width, ch[scr::kTopLeft], ch[scr::kTop], ch[scr::kTopRight]);
  for (UINT i = 1; i <= height; ++i) {
    BYTE row = static_cast<BYTE>(r + i);
    SetBufferAddress(row, c);
    StepBackOverFirstHalf();
    WriteAttribute(m_Border.ucAttribute, 1);
    WriteDataByte(ch[scr::kLeft]);
    WriteAttribute(c5250::kAttrNormal, 1);
    for (UINT k = 0; k < width; ++k) WriteDataByte(c5250::kBlank);
    SetBufferAddress(row, static_cast<BYTE>(c + width + kBorderRightSide));
    WriteAttribute(m_Border.ucAttribute, 1);
    WriteDataByte(ch[scr::kRight]);
    WriteAttribute(c5250::kAttrNormal, 1);
    DWORD at = m_dwBufferAddress;
    if (at < m_uCells && (m_pExt[at] & scr::kExtSecondHalf)) WriteDataByte(c5250::kBlank);
  }
  WriteBorderLine(static_cast<BYTE>(r + height + kBorderLines), c, width, ch[scr::kBottomLeft], ch[scr::kBottom],
                  ch[scr::kBottomRight]);
  return scr::kWriteOk;
}
