// Typing into the fields of the presentation space: the shift/edit checks, monocase, insert
// mode, the MDT, signed numeric, mandatory fill, field exit required and auto enter; Delete
// and the destructive Backspace; the skip to the next input field; the operator error shown
// on the error row.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "screen.h"

namespace {

bool IsDigit(BYTE c) { return c >= '0' && c <= '9'; }

bool IsLetter(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xA1 && c <= 0xDF); }

// CharUpperA changes the string in place and follows the Windows language setting, so it can also
// fold letters beyond a to z.
BYTE Upper(BYTE c) {
  char s[2] = {static_cast<char>(c), 0};
  CharUpperA(s);
  return static_cast<BYTE>(s[0]);
}

// The shift/edit check: 0 when the character is accepted, else the operator error.
WORD ShiftCheck(BYTE shift, BYTE c, bool onSign) {
  // Tests the PC character, before translation to the host code. A signed field's sign position
  // and an I/O field refuse every typed character; alphanumeric and katakana fields accept all of
  // them.
  switch (shift) {
    case scr::kShiftSigned:
      if (onSign) return scr::kErrNotInField;
      return IsDigit(c) ? 0 : scr::kErrSignedNumeric;
    case scr::kShiftDigits:
      return IsDigit(c) || c == '=' ? 0 : scr::kErrNumeric;
    case scr::kShiftNumericOnly:
      return IsDigit(c) || c == ' ' || c == ',' || c == '.' || c == '+' || c == '-' ? 0 : scr::kErrNumeric;
    case scr::kShiftIo:
      return scr::kErrNotInField;
    case scr::kShiftAlphabetic:
      return IsLetter(c) || c == ' ' || c == ',' || c == '.' || c == '-' ? 0 : scr::kErrAlphabetic;
    default:
      return 0;
  }
}

// The masked bits belong to the cell and stay; the rest travel with the character. Own 0x0050 and
// neighbour 0x0081 give 0x00D1.
WORD MixExt(WORD own, WORD neighbour) {
  return static_cast<WORD>((own & scr::kExtKeptOnShift) | (neighbour & ~scr::kExtKeptOnShift));
}

}  // namespace

BYTE SCREEN::PcToHost(BYTE pc) const { return m_pCodePages != nullptr ? m_pCodePages->Xlate(pc, 0) : pc; }

// Without a keyboard the key is still refused, but no error is raised.
DWORD SCREEN::Refuse(WORD code) {
  if (m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr) m_pObjs->pKeyboard->ErrorKey(code);
  return scr::kTypeRefused;
}

// Cells from..last-1 move one cell right; the cell at from is then free.
void SCREEN::ShiftRight(DWORD from, DWORD last) {
  // Runs from the right end so that each cell is read before it is overwritten. The content of
  // last is lost, so the caller must first make sure it can be spared. Attribute words do not
  // move.
  for (DWORD i = last; i > from; --i) {
    m_pHost[i] = m_pHost[i - 1];
    m_pDisplay[i] = m_pDisplay[i - 1];
    m_pExt[i] = MixExt(m_pExt[i], m_pExt[i - 1]);
  }
}

// Cells from+1..last move one cell left; last becomes a null.
void SCREEN::ShiftLeft(DWORD from, DWORD last) {
  // Runs left to right, for the same reason that ShiftRight runs the other way. With from equal to
  // last, only the final clearing takes place.
  for (DWORD i = from; i < last; ++i) {
    m_pHost[i] = m_pHost[i + 1];
    m_pDisplay[i] = m_pDisplay[i + 1];
    m_pExt[i] = MixExt(m_pExt[i], m_pExt[i + 1]);
  }
  m_pHost[last] = c5250::kNull;
  m_pDisplay[last] = scr::kShowBlank;
}

// An attribute position typed over becomes a data cell with the attribute of the cell before.
void SCREEN::BecomeDataCell(DWORD address) {
  if (!(m_pAttr[address] & scr::kAttrPosition)) return;
  // Cell 0 has no cell before it, so it keeps its own word without the position bit.
  WORD word = static_cast<WORD>((address > 0 ? m_pAttr[address - 1] : m_pAttr[address]) & ~scr::kAttrPosition);
  m_pAttr[address] = word;
  UINT count = 1;
  // The old attribute governed the cells after it, so the new word is spread up to the next
  // attribute position or the end of the screen.
  for (DWORD i = address + 1; i < m_uCells && !(m_pAttr[i] & scr::kAttrPosition); ++i, ++count) m_pAttr[i] = word;
  if (count > 1) FE_ScreenSize(address, count);
}

// Returns the cursor address after an accepted key, 0 when the key was taken but the cursor stays
// in a signed field or at the end of the screen, and kTypeRefused otherwise.
DWORD SCREEN::TypeChar(BYTE c, int mode) {
  if (!InPlanes() || m_dwCursor >= m_uCells) return scr::kTypeRefused;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  DWORD cursor = m_dwCursor;
  // Set before the checks, so a refused key counts as well. CheckAidFields later uses
  // m_dwFieldEntry to tell whether the last typing was inside the field it examines.
  m_dwBufferAddress = m_dwFieldEntry = cursor;
  WORD n = m_Fields.FieldAt(cursor);
  m_Fields.wCurrent = n;
  bool dbcsLead = IsDBCSLeadByte(c) != 0;
  // The second byte of a double-byte character can have the value of a small letter, such as 0x61,
  // so nothing is folded while a lead byte is pending.
  if (c >= 'a' && c <= 'z' && m_wPendingDbcs == 0 && !dbcsLead) c = Upper(c);

  // The system-request line is not a field: typing there skips the field checks and sets no
  // field's MDT.
  if (keyboard != nullptr && keyboard->IsSysReq()) {
    m_pDisplay[cursor] = c;
    m_pHost[cursor] = PcToHost(c);
    m_bMasterModified = 1;
    FE_UpdateRegion(cursor, 1);
    if (cursor == m_uCells - 1) return 0;
    if (!dbcsLead) SetCursor(cursor + 1, 1);
    return m_dwCursor;
  }

  DWORD start, count;
  if (n == 0 || FORMAT_TABLE::IsBypass(m_Fields.wFfw[n]) || !FieldCells(n, &start, &count))
    return Refuse(scr::kErrNotInField);
  WORD ffw = m_Fields.wFfw[n];
  // Letters a to z are already capitals here; this also folds the others that CharUpperA knows.
  if ((ffw & c5250::kFfwMonocase) && m_wPendingDbcs == 0 && !dbcsLead) c = Upper(c);
  DWORD last = start + count - 1;
  BYTE shift = scr::ShiftOf(ffw), adjust = scr::AdjustOf(ffw);
  bool isSigned = shift == scr::kShiftSigned;
  if (WORD error = ShiftCheck(shift, c, cursor == last)) return Refuse(error);
  // In a signed field of six cells starting at 100, last is 105, the sign, and lastData is 104.
  DWORD lastData = isSigned && last > start ? last - 1 : last;

  // A second keystroke on the filled last cell of a field that needs Field Exit is refused
  // before it overwrites what the operator typed there.
  bool stays = !(ffw & c5250::kFfwAutoEnter) && adjust != scr::kAdjustMandatoryFill &&
               (adjust == scr::kAdjustZeroFill || adjust == scr::kAdjustBlankFill || (ffw & c5250::kFfwExitRequired));
  if (!isSigned && stays && cursor == lastData && m_bFieldExit) {
    // Cleared along with the refusal, so the flag does not block the keystroke after it, which may
    // overwrite the last cell.
    m_bFieldExit = 0;
    return Refuse(scr::kErrFieldExit);
  }

  if (m_Fields.wFcw[n] & scr::kFcwDbcsAny) {
    DWORD result;
    // True means the key was dealt with and the result is final; false lets it continue as a
    // single-byte character.
    if (TypeDoubleByte(n, c, mode, start, lastData, &result)) return result;
  }
  m_ucHalves = 0;

  if (keyboard != nullptr && keyboard->GetInsertMode()) {
    // A cell that displays as blank counts as free, whether it holds a null or a typed space. A
    // shift-in in either of the last two cells makes the field full, since the shift would push it
    // out or against the end.
    bool full = m_pDisplay[lastData] != scr::kShowBlank || m_pHost[lastData] == c5250::kSi ||
                (lastData > start && m_pHost[lastData - 1] == c5250::kSi);
    if (full) return Refuse(scr::kErrNoRoom);
    ShiftRight(cursor, lastData);
  }

  if (c == '>' && mode == scr::kTypeFieldMark) {
    if (!(ffw & c5250::kFfwDupEnable)) return Refuse(scr::kErrFieldMark);
    m_pDisplay[cursor] = scr::kShowFieldMark;
    m_pHost[cursor] = c5250::kFieldMark;
  } else {
    m_pDisplay[cursor] = c;
    m_pHost[cursor] = PcToHost(c);
    m_pExt[cursor] = static_cast<WORD>(m_pExt[cursor] & ~scr::kExtGlyph);
  }
  BecomeDataCell(cursor);

  // Both marks are needed: WriteFieldData sends nothing without the master flag and skips fields
  // without the MDT.
  m_Fields.wFfw[n] = static_cast<WORD>(ffw | c5250::kFfwMdt);
  m_bMasterModified = 1;
  // Redraws to the end of the field because an insert may have moved everything after the cursor.
  FE_UpdateRegion(cursor, last - cursor + 1);
  NotifyHllapiClient(1);

  // Only the field's own cells count: the cell after it is the next attribute or field.
  if (adjust == scr::kAdjustMandatoryFill && cursor >= last) {
    // The character is already stored and the field marked by now; a null left anywhere in the
    // field sends the cursor back to its start.
    if (memchr(m_pHost + start, c5250::kNull, count) != nullptr) {
      SetCursor(start, 1);
      return Refuse(scr::kErrMandatoryFill);
    }
  }

  if (cursor != lastData) {
    SetCursor(cursor + 1, 1);
    m_bFieldExit = 0;
    return m_dwCursor;
  }
  // The sign cell takes no typed character, so the cursor waits on the last digit.
  if (isSigned) return 0;
  if (!(ffw & c5250::kFfwAutoEnter)) {
    if (adjust == scr::kAdjustMandatoryFill) {
      AdvanceToNextField();
    } else if (stays) {
      // Remembers that the last cell is filled, so that the next character typed there is refused
      // until the operator leaves the field.
      m_bFieldExit = 1;
    } else {
      AdvanceToNextField();
    }
  } else if (adjust != scr::kAdjustZeroFill && adjust != scr::kAdjustBlankFill && adjust != scr::kAdjustMandatoryFill &&
             keyboard != nullptr) {
    // Enter comes last, when the character and its modified marks are already in place for the
    // reply.
    keyboard->EnterKey();
  }
  return m_dwCursor;
}

// Returns 1 when there is no field to edit or it is a bypass field, and 0 otherwise, even if there
// was nothing to delete.
WORD SCREEN::DeleteChar(int backspace) {
  if (!InPlanes() || m_dwCursor >= m_uCells) return 1;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD start, count;
  if (n == 0 || !FieldCells(n, &start, &count)) return 1;
  if (FORMAT_TABLE::IsBypass(m_Fields.wFfw[n])) {
    Refuse(scr::kErrNotInField);
    return 1;
  }
  // Backspace is a step left followed by a delete there; in the first cell of the field it does
  // nothing.
  if (backspace) {
    if (m_dwCursor == start) return 0;
    SetCursor(m_dwCursor - 1, 1);
  }
  DWORD cursor = m_dwCursor;
  DWORD last = start + count - 1;
  DWORD lastData = scr::ShiftOf(m_Fields.wFfw[n]) == scr::kShiftSigned && last > start ? last - 1 : last;
  if (cursor > lastData) return 0;  // the sign position holds nothing to delete
  ShiftLeft(cursor, lastData);
  m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] | c5250::kFfwMdt);
  m_bMasterModified = 1;
  // Finds the offset of the last cell that is not null, to limit the redraw. With start 100,
  // cursor 105 and last character at 109, k is 9, so cells 103 to 114 are redrawn, including the
  // one just vacated.
  DWORD k = 0;
  for (DWORD i = last + 1; i > start; --i)
    if (m_pHost[i - 1] != c5250::kNull) {
      k = i - 1 - start;
      break;
    }
  DWORD first = cursor >= start + 2 ? cursor - 2 : start;
  DWORD span = k + 3;
  if (span > m_uCells - first) span = m_uCells - first;
  FE_UpdateRegion(first, span);
  BYTE row, column;
  AddressToRowCol(cursor, &row, &column);
  SetCursorRowCol(row, column, 1);
  NotifyHllapiClient(1);
  return 0;
}

WORD SCREEN::NextInputFieldAfter(DWORD address) const {
  UINT fields = m_Fields.wCount <= scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  if (fields == 0) return 0;
  // Relies on the table being in screen order: if the last field starts no later than the address,
  // none can follow and the search wraps to the first input field.
  if (m_Fields.wStart[fields] > address) {
    for (UINT i = 1; i <= fields; ++i)
      if (m_Fields.wStart[i] > address && !FORMAT_TABLE::IsBypass(m_Fields.wFfw[i])) return static_cast<WORD>(i);
  }
  return NextInputField(0);
}

DWORD SCREEN::SendStringNextField(DWORD address) const {
  WORD n = m_Fields.FieldAt(address);
  if (n == 0) return 0;
  if (n != m_Fields.wCount) return m_Fields.wStart[n];
  WORD first = NextInputField(0);
  return m_Fields.wStart[first != 0 ? first : n];
}

void SCREEN::AdvanceToNextField() {
  WORD n = NextInputFieldAfter(m_dwCursor);
  // Without an input field the cursor stays where it is.
  if (n == 0 || m_Fields.wStart[n] >= m_uCells) return;
  DWORD target = m_Fields.wStart[n];
  // Steps over a leading shift-out so that the cursor lands on the first character cell.
  if (m_pHost[target] == c5250::kSo && target + 1 < m_uCells) ++target;
  SetCursor(target, 1);
}

// CheckAidFields raises the mandatory-enter error only for an unmodified field, so marking the
// field under the cursor beforehand lets it pass even when empty.
void SCREEN::MarkAidField() {
  if (!InPlanes()) return;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  if (n != 0 && (m_Fields.wFfw[n] & c5250::kFfwMandatoryEnter))
    m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] | c5250::kFfwMdt);
}

void SCREEN::ShowOperatorErrorCode(WORD code) {
  if (!InPlanes()) return;
  DWORD first = AddressOf(ErrorRowOrLast(), 1);
  if (first + scr::kErrorRowCells > m_uCells) return;
  m_pHost[first] = scr::kErrorRowAttribute;
  m_pDisplay[first] = scr::kShowBlank;
  m_pAttr[first] = scr::kErrorRowAttrWord;
  for (UINT i = 1; i < scr::kErrorRowCells; ++i) {
    // Takes the four hexadecimal digits from the left: for 0x0017 the shifts 12, 8, 4 and 0 give
    // 0, 0, 1, 7.
    BYTE digit = static_cast<BYTE>((code >> (4 * (scr::kErrorRowCells - 1 - i))) & 0x0F);
    // The digit stays in the low half of the host byte, even for A to F, which is what
    // GetOperatorErrorCode reads back.
    m_pHost[first + i] = static_cast<BYTE>(0xF0 + digit);
    m_pDisplay[first + i] = static_cast<BYTE>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    m_pAttr[first + i] = scr::kErrorRowDigitWord;
  }
  FE_UpdateRegion(first, scr::kErrorRowCells);
}

WORD SCREEN::GetOperatorErrorCode() const {
  if (!InPlanes()) return 0;
  DWORD first = AddressOf(ErrorRowOrLast(), 1);
  if (first + scr::kErrorRowCells > m_uCells) return 0;
  WORD code = 0;
  // Rebuilds the code from the low halves alone, so the result means something only while the
  // digits from ShowOperatorErrorCode are still on the row.
  for (UINT i = 1; i < scr::kErrorRowCells; ++i) code = static_cast<WORD>((code << 4) | (m_pHost[first + i] & 0x0F));
  return code;
}
