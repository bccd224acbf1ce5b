// The operator's editing operations at the cursor, and the reports of changed cells.
#include "../engine/frontend.h"
#include "../print/printer.h"
#include "ds3270_codes.h"
#include "keyboard.h"
#include "screen.h"
#include "screen_handler.h"

using namespace scr;

namespace {
constexpr BYTE kDesignatorOff = 0x3F, kDesignatorOn = 0x3E, kDesignatorAttention = 0x26;
constexpr BYTE kAidSelectorData = 0x7D, kAidSelectorAddress = 0x7E;

// Accepts the ASCII digits, full stop, minus and comma, and the code 0x1C. The caller applies it
// to numeric fields when the session option asks for the check.
bool NumericAllowed(BYTE c) {
  return (c >= 0x30 && c <= 0x39) || c == 0x2E || c == 0x2D || c == 0x2C || c == 0x1C;
}
}  // namespace

// Drops the cell's highlighting and any host colour: 0xC2 becomes XA_OPERATOR, while 0xCE keeps
// its default colour as XA_DEFAULT. The video word is not changed here, so callers follow with
// UpdateCellVideo.
void SCREEN::TouchCell(DWORD p) {
  m_pExtAttr[p] = (m_pExtAttr[p] & XA_COLOR_MASK) == XA_COLOR_DEFAULT ? XA_DEFAULT : XA_OPERATOR;
}

void SCREEN::ReportRun(DWORD dwFirst, DWORD dwCount) {
  // Empty runs are dropped, which lets InsertChar and EraseEOF report a wrapped part without
  // testing whether there was one.
  if (Reports() && dwCount) FeScreenChanged(m_dwNotifyTarget, dwFirst, dwCount);
}

void SCREEN::ReportCursor() {
  if (IsDisplay()) FeCursorMoved(m_dwNotifyTarget, m_dwCursor);
}

// ---- Cursor moves ----

void SCREEN::CursorUp() {
  const DWORD n = m_dwCurrentSize, w = m_dwRowWidth;
  // From the top row the cursor goes to the same column of the bottom row: 5 becomes 5 + 1920 - 80
  // = 1845 on a 24x80 space. Testing first keeps the unsigned subtraction from wrapping.
  m_dwCursor = m_dwCursor < w ? m_dwCursor + n - w : m_dwCursor - w;
  ReportCursor();
}

void SCREEN::CursorDown() {
  const DWORD n = m_dwCurrentSize, w = m_dwRowWidth;
  m_dwCursor = m_dwCursor + w >= n ? m_dwCursor + w - n : m_dwCursor + w;
  ReportCursor();
}

void SCREEN::CursorLeft() {
  m_dwCursor = Prev(m_dwCursor);
  ReportCursor();
}

void SCREEN::CursorRight() {
  m_dwCursor = Next(m_dwCursor);
  ReportCursor();
}

void SCREEN::CursorLeftFast() {
  // The size is added before 2 is taken off because the values are unsigned: from 1 in a space of
  // 1920 the cursor goes to 1919.
  m_dwCursor = (m_dwCursor + m_dwCurrentSize - 2) % m_dwCurrentSize;
  ReportCursor();
}

void SCREEN::CursorRightFast() {
  m_dwCursor = (m_dwCursor + 2) % m_dwCurrentSize;
  ReportCursor();
}

void SCREEN::Tab() {
  const DWORD n = m_dwCurrentSize;
  DWORD target = 0;
  auto search = [&](DWORD a, DWORD b) {
    for (DWORD p = a; p < b; ++p) {
      // Protected fields and fields without data positions are passed over. The scan begins at the
      // cursor, so an attribute under the cursor counts as the next field.
      if (IsFieldAttribute(p) && !Protected(p) && !IsFieldAttribute(Next(p))) {
        target = Next(p);
        return true;
      }
    }
    return false;
  };
  // The second pass covers the positions before the cursor, including the current field's own
  // attribute. With no match, or in an unformatted space, the target stays 0.
  if (IsFormatted() && !search(m_dwCursor, n)) search(0, m_dwCursor);
  m_dwCursor = target;
  ReportCursor();
}

void SCREEN::BackTab() {
  const DWORD n = m_dwCurrentSize;
  // Looking from two positions back tells the start of a field from its inside. With an attribute
  // at 10, cursor 15 looks from 13 and returns to 11, but cursor 11 looks from 9 and reaches the
  // field before.
  const DWORD start = FindFieldAttribute((m_dwCursor + n - 2) % n);
  m_dwCursor = 0;
  if (start != kNoField) {
    DWORD f = start;
    do {
      if (!Protected(f) && !IsFieldAttribute(Next(f))) {
        m_dwCursor = Next(f);
        break;
      }
      f = FindFieldAttribute(Prev(f));
    } while (f != start);
  }
  ReportCursor();
}

void SCREEN::Home() {
  DWORD p = 0;
  FirstUnprotected(0, m_dwCurrentSize, &p);
  m_dwCursor = p;
  ReportCursor();
}

void SCREEN::NewLine() {
  DWORD c = (m_dwCursor / m_dwRowWidth + 1) * m_dwRowWidth;
  if (c >= m_dwCurrentSize) c = 0;
  DWORD f;
  // An attribute at the start of the row is stepped past, and it governs the cell the cursor lands
  // on.
  if (IsFieldAttribute(c)) {
    f = c;
    c = Next(c);
  } else {
    f = FindFieldAttribute(c);
  }
  m_dwCursor = c;
  // An unprotected or unformatted position is kept. Otherwise Tab moves on from there and reports
  // the cursor itself.
  if (f == kNoField || !Protected(f)) return ReportCursor();
  Tab();
}

// ---- Typing ----

DWORD SCREEN::CheckTyping(BYTE c, DWORD* pdwField) const {
  if (IsFieldAttribute(m_dwCursor)) return KEY_ON_ATTRIBUTE;
  const DWORD f = FindFieldAttribute(m_dwCursor);
  *pdwField = f;
  if (f == kNoField) return KEY_DONE;
  if (Protected(f)) return KEY_PROTECTED;
  if ((m_ucOption & kOptionNumericCheck) && (m_pFieldAttr[f] & FA_NUMERIC) && !NumericAllowed(c))
    return KEY_PROTECTED;
  return KEY_DONE;
}

// A null shows as a blank outside host-code mode, so its mark is what distinguishes it from a
// typed blank. InsertChar relies on that mark to find room.
void SCREEN::StoreTyped(DWORD p, BYTE c) {
  if (c == 0x00) {
    m_pChars[p] = m_ucHostCode ? 0x00 : kBlank;
    m_pFieldAttr[p] = MARK_NULL;
  } else {
    m_pChars[p] = c;
    m_pFieldAttr[p] = MARK_CHAR;
  }
}

void SCREEN::AdvanceAfterTyping() {
  const DWORD n = m_dwCurrentSize;
  // Stepping off one attribute can land on another, hence the loop; the guard ends it when no data
  // position can be reached.
  for (DWORD guard = 0; guard < n && IsFieldAttribute(m_dwCursor); ++guard) {
    // Protected and numeric together mean autoskip, which jumps to the first unprotected field
    // from here on, then from 0. Any other attribute is just stepped over, even when its field is
    // protected.
    if ((m_pFieldAttr[m_dwCursor] & FA_AUTOSKIP) != FA_AUTOSKIP) {
      m_dwCursor = Next(m_dwCursor);
      continue;
    }
    DWORD p = 0;
    if (FirstUnprotected(m_dwCursor, n, &p) == kNoField) FirstUnprotected(0, n, &p);
    m_dwCursor = p;
  }
}

DWORD SCREEN::ReplaceChar(BYTE c) {
  DWORD f = kNoField;
  if (DWORD r = CheckTyping(c, &f)) return r;
  const DWORD p = m_dwCursor;
  if (f != kNoField) m_pFieldAttr[f] |= FA_MDT;
  StoreTyped(p, c);
  TouchCell(p);
  UpdateCellVideo(p, f);
  SetPsChanged(1);
  ReportRun(p, 1);
  m_dwCursor = Next(p);
  AdvanceAfterTyping();
  ReportCursor();
  return KEY_DONE;
}

// The field location plane is not moved, so both positions must be data positions.
void SCREEN::MoveCell(DWORD dwTo, DWORD dwFrom) {
  m_pChars[dwTo] = m_pChars[dwFrom];
  m_pFieldAttr[dwTo] = m_pFieldAttr[dwFrom];
  m_pExtAttr[dwTo] = m_pExtAttr[dwFrom];
  m_pVideo[dwTo] = m_pVideo[dwFrom];
}

// Needs a null cell between the cursor and the end of the field to absorb the shift. Trailing
// typed blanks do not count, and without a null the result is KEY_NO_ROOM with nothing changed.
DWORD SCREEN::InsertChar(BYTE c) {
  DWORD f = kNoField;
  if (DWORD r = CheckTyping(c, &f)) return r;
  const DWORD n = m_dwCurrentSize, cursor = m_dwCursor;
  DWORD p = cursor;
  while (p < n && !IsFieldAttribute(p) && !IsNull(p)) ++p;
  DWORD wrapEnd = 0;  // cells shifted from position 0, when the shift wrapped
  DWORD runEnd = p;
  if (p < n && IsNull(p)) {
    // Runs from the high end so that a cell is read before it is overwritten. With the cursor at
    // 10 and a null at 14, cells 10 to 13 move to 11 to 14.
    for (DWORD q = p; q > cursor; --q) MoveCell(q, q - 1);
  } else if (p < n) {
    return KEY_NO_ROOM;
  } else {
    // The scan reached the end of the space, so it continues from 0: up to the first attribute
    // when formatted, up to the cursor when not.
    DWORD limit = cursor;
    if (f != kNoField) {
      limit = 0;
      while (limit < n && !IsFieldAttribute(limit)) ++limit;
    }
    DWORD z = 0;
    while (z < limit && !IsNull(z)) ++z;
    if (z >= limit) return KEY_NO_ROOM;
    // The order matters: position 0 must be vacated before the last cell moves into it, and the
    // last cell copied before it is overwritten. In a space of 1920 with the cursor at 1918 and a
    // null at 2, cells 0 and 1 move to 1 and 2, 1919 to 0, then 1918 to 1919.
    for (DWORD q = z; q > 0; --q) MoveCell(q, q - 1);
    MoveCell(0, n - 1);
    for (DWORD q = n - 1; q > cursor; --q) MoveCell(q, q - 1);
    wrapEnd = z + 1;
    runEnd = n - 1;
  }
  StoreTyped(cursor, c);
  if (f != kNoField) {
    TouchCell(cursor);
    UpdateCellVideo(cursor, f);
    m_pFieldAttr[f] |= FA_MDT;
  }
  SetPsChanged(1);
  ReportRun(0, wrapEnd);
  ReportRun(cursor, runEnd - cursor + 1);
  m_dwCursor = Next(cursor);
  ReportCursor();
  return KEY_DONE;
}

DWORD SCREEN::DeleteChar() {
  const DWORD cursor = m_dwCursor;
  if (IsFieldAttribute(cursor)) return KEY_ON_ATTRIBUTE;
  const DWORD f = FindFieldAttribute(cursor);
  if (Protected(f)) return KEY_PROTECTED;
  // The shift stops at the row's end even if the field goes on: from 85 with width 80 nothing
  // beyond 159 moves. The last cell of the shifted run becomes a null.
  const DWORD rowEnd = (cursor / m_dwRowWidth + 1) * m_dwRowWidth;
  const DWORD end = rowEnd < m_dwCurrentSize ? rowEnd : m_dwCurrentSize;
  DWORD e = cursor;
  while (e + 1 < end && !IsFieldAttribute(e + 1)) ++e;
  for (DWORD q = cursor; q < e; ++q) MoveCell(q, q + 1);
  StoreTyped(e, 0x00);
  TouchCell(e);
  UpdateCellVideo(e, f);
  SetPsChanged(1);
  ReportRun(cursor, e - cursor + 1);
  ReportCursor();
  if (f != kNoField) m_pFieldAttr[f] |= FA_MDT;
  return KEY_DONE;
}

DWORD SCREEN::EraseEOF() {
  const DWORD cursor = m_dwCursor, n = m_dwCurrentSize;
  if (IsFieldAttribute(cursor)) return KEY_ON_ATTRIBUTE;
  const DWORD f = FindFieldAttribute(cursor);
  if (Protected(f)) return KEY_PROTECTED;
  if (f != kNoField) m_pFieldAttr[f] |= FA_MDT;
  auto erase = [&](DWORD a, DWORD b) {
    for (DWORD p = a; p < b; ++p) {
      StoreTyped(p, 0x00);
      TouchCell(p);
      UpdateCellVideo(p, f);
    }
    ReportRun(a, b - a);
  };
  DWORD q = cursor;
  while (q < n && !IsFieldAttribute(q)) ++q;
  erase(cursor, q);
  // The field runs off the end of the space, so its rest from 0 to the first attribute is erased
  // too. With an attribute at 1900, the cursor at 1910 and the first attribute at 80, that is 1910
  // to 1919 and 0 to 79. An unformatted space is erased to its end without wrapping.
  if (q >= n && f != kNoField && f < cursor) {
    DWORD first = 0;
    while (first < n && !IsFieldAttribute(first)) ++first;
    erase(0, first);
  }
  SetPsChanged(1);
  return KEY_DONE;
}

// Does not go through CheckTyping, so the numeric check does not apply to these two characters.
DWORD SCREEN::DupOrMark(BYTE c) {
  const DWORD p = m_dwCursor;
  if (IsFieldAttribute(p)) return KEY_ON_ATTRIBUTE;
  const DWORD f = FindFieldAttribute(p);
  if (Protected(f)) return KEY_PROTECTED;
  m_pChars[p] = c;
  if (f != kNoField) {
    m_pFieldAttr[f] |= FA_MDT;
    TouchCell(p);
    UpdateCellVideo(p, f);
  }
  SetPsChanged(1);
  ReportRun(p, 1);
  return KEY_DONE;
}

DWORD SCREEN::Dup() {
  DWORD r = DupOrMark(kDupChar);
  // The cursor moves just when the character was stored, so a refused key leaves it in place.
  if (r == KEY_DONE) Tab();
  return r;
}

DWORD SCREEN::FieldMark() {
  DWORD r = DupOrMark(kFieldMarkChar);
  if (r == KEY_DONE) CursorRight();
  return r;
}

void SCREEN::CursorSelect() {
  const DWORD f = FindFieldAttribute(m_dwCursor);
  if (f == kNoField) return;
  const BYTE display = m_pFieldAttr[f] & FA_DISPLAY;
  // Detectable and intensified fields can be selected; normal (0x00) and nondisplay (0x0C) ones
  // cannot.
  if (display != FA_DETECTABLE && display != FA_INTENSIFIED) return;
  const DWORD d = Next(f);
  const BYTE c = m_pChars[d];
  // The designator is the field's first data character. These two toggle into each other with the
  // MDT following, and nothing is sent to the host.
  if (c == kDesignatorOff || c == kDesignatorOn) {
    m_pChars[d] = c == kDesignatorOff ? kDesignatorOn : kDesignatorOff;
    if (c == kDesignatorOff) {
      m_pFieldAttr[f] |= FA_MDT;
    } else {
      m_pFieldAttr[f] &= static_cast<BYTE>(~FA_MDT);
    }
    SetPsChanged(1);
    ReportRun(d, 1);
    ReportCursor();
    return;
  }
  const bool bAttention = c == kDesignatorAttention;
  // An ampersand, a blank or a null asks for an immediate send; any other character makes the key
  // do nothing.
  if (!bAttention && c != kBlank && c != 0x00) return;
  m_pFieldAttr[f] |= FA_MDT;
  if (m_pHandler && m_pHandler->CanSend()) {
    // The keyboard is put into wait before the reply is built, and the AID is set first because
    // the reply carries it.
    if (m_pKeyboard) m_pKeyboard->SetStatus(kbd::kInputWait, 0);
    m_pHandler->SetAID(bAttention ? kAidSelectorData : kAidSelectorAddress);
    ReadModified(bAttention ? 1 : 0);
  } else if (m_pKeyboard) {
    m_pKeyboard->SetStatus(kbd::kFunctionRefused, 0);
  }
}

void SCREEN::LocalPrint() {
  // EndJob is called just for a job that started; if StartJob refuses, the space is left
  // untouched.
  if (m_pPrinter == nullptr || m_pPrinter->StartJob() != 0) return;
  m_pPrinter->SetLineLength(m_dwRowWidth);
  m_pPrinter->SetFormatted(0);
  Print();
  m_pPrinter->EndJob();
}
