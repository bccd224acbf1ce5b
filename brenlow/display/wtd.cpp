// Write to Display: the control characters, the walk over its data and the orders.
#include <cstring>

#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "../protocol/field_codes.h"
#include "coh.h"
#include "keyboard.h"
#include "oia.h"
#include "screen.h"

namespace {
// Mask for the cursor state when blinking stops: the two low bits stay and the rest are cleared,
// so 0x07 becomes 0x03.
constexpr BYTE kCursorStateKeep = 0x03;
// Every byte from here up is data (the orders, attributes and escape lie below).
constexpr BYTE kFirstText = 0x40;
// TextBytes accepts bytes by value alone, without classifying them, so the range from kFirstText
// up has to be data. Both ends of it are checked here.
static_assert(c5250::ClassifyWtdByte(kFirstText) == c5250::WtdByte::Data &&
              c5250::ClassifyWtdByte(0xFF) == c5250::WtdByte::Data);

// The leading bytes from kFirstText up, four at a step: a byte is one when bit 7 or 6 is set.
size_t TextBytes(const BYTE* bytes, size_t count) {
  // The bit test below holds for a limit of 0x40 only; another kFirstText needs another test.
  static_assert(kFirstText == 0x40);
  size_t n = 0;
#pragma GCC unroll 4
  for (; n + 4 <= count; n += 4) {
    DWORD four;
    // memcpy allows any alignment, and byte order does not matter because the four bytes get the
    // same test.
    memcpy(&four, bytes + n, sizeof four);
    // The shift moves bit 6 of a byte onto its bit 7, so the mask sees either one: 0x40 gives 0x80
    // and passes, 0x3F gives 0x7E and stops. The bit 7 that spills into the neighbour lands on its
    // bit 0, which the mask ignores.
    if (((four | (four << 1)) & 0x80808080u) != 0x80808080u) break;
  }
  while (n < count && bytes[n] >= kFirstText) ++n;
  return n;
}
}  // namespace

int COH::ClassifyByte(BYTE b) {
  c5250::WtdByte kind = c5250::ClassifyWtdByte(b);
  if (kind == c5250::WtdByte::Escape) TRACE_DEBUG("COH: Find Esc character\r\n");
  return static_cast<int>(kind);
}

// Runs one command: the first control character takes effect before the data, the second after it,
// because the final cursor depends on the fields and cursor orders the data brings. The walk stops
// at an escape without consuming it, so the next command can be read from there.
WORD COH::WriteToDisplay() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (Remaining() < 2) return coh::kMalformed;
  m_ucCC1 = Ahead(0);
  m_ucCC2 = Ahead(1);
  m_bSbaSet = 0;
  m_bFieldSeen = false;
  bool sbaSeen = false;
  size_t lastSba = 0;
  CC0Proc();
  Consume(2);
  if (Remaining() > 1 && Ahead(0) != c5250::kEscape) {
    do {
      // A run of data bytes goes straight to the screen.
      const BYTE* run = Rec().Rest();
      size_t left = Remaining(), n = 0;
      // TextBytes stops at the first byte below 0x40. If that byte still classifies as data it
      // joins the run and the scan goes on, so the screen gets one long write instead of several.
      for (;;) {
        n += TextBytes(run + n, left - n);
        if (n == left || c5250::ClassifyWtdByte(run[n]) != c5250::WtdByte::Data) break;
        ++n;
      }
      if (n > 0) {
        if (screen != nullptr) screen->WriteDataBytes(run, static_cast<UINT>(n));
        Consume(n);
        // In a do-while, continue goes to the condition, so an escape or the end of the record
        // right after the run ends the walk.
        continue;
      }
      // Taken before the order byte is consumed, so a position kept for HostCommandMarker points
      // at the order itself.
      size_t at = Position();
      BYTE b = 0;
      Rec().U8(b);
      // The orders' results are not used. An order that returns malformed has consumed none of its
      // parameters, and the walk goes on with them as ordinary bytes.
      switch (static_cast<c5250::WtdByte>(ClassifyByte(b))) {
        case c5250::WtdByte::Data:
          if (screen != nullptr) screen->WriteDataByte(b);
          break;
        case c5250::WtdByte::Attribute:
          if (screen != nullptr) screen->WriteAttribute(b, 1);
          break;
        case c5250::WtdByte::Escape:
          break;
        case c5250::WtdByte::Order:
          switch (b) {
            case c5250::kOrderStartOfHeader:
              OrderSOH();
              ResetCursorOrders();
              break;
            case c5250::kOrderRepeatToAddress:
              OrderRA();
              break;
            case c5250::kOrderEraseToAddress:
              OrderEA();
              break;
            case c5250::kOrderShiftOut:
              OrderSO();
              break;
            case c5250::kOrderShiftIn:
              OrderSI();
              break;
            case c5250::kOrderTransparentData:
              OrderTD();
              break;
            case c5250::kOrderSetBufferAddress:
              m_uLastSba = at;
              sbaSeen = true;
              OrderSBA();
              lastSba = m_uLastSba;
              break;
            case c5250::kOrderWriteExtendedAttribute:
              OrderWEA();
              break;
            case c5250::kOrderInsertCursor:
              OrderIC();
              break;
            case c5250::kOrderMoveCursor:
              OrderMC();
              break;
            case c5250::kOrderWriteStructuredField:
              OrderWDSF();
              break;
            case c5250::kOrderStartOfField:
              // The 1 added is the order byte, which was consumed above but is part of what
              // SetField is given.
              OrderSF(static_cast<UINT>(Remaining() + 1));
              m_bFieldSeen = true;
              break;
            default:
              TRACE_DEBUG("WTD: Write Display Structure Field\r\n");
              break;
          }
          break;
      }
    } while (Remaining() > 0 && Ahead(0) != c5250::kEscape);
  }
  WORD result = coh::kOk;
  // CC1Proc sets this flag but does not clear it, and returns it as its result, so it has to be
  // cleared first.
  m_bCursorPlaced = false;
  if (CC1Proc()) {
    result = coh::kPlaceCursor;
    TRACE_DEBUG("WTD: Move cursor\r\n");
  }
  // A field definition asks for cursor placement even if CC1Proc placed nothing. The host command
  // marker is tested last and overrides both.
  if (m_bFieldSeen) result = coh::kPlaceCursor;
  if (sbaSeen && HostCommandMarker(lastSba)) result = coh::kReplyReady;
  return result;
}

// With no reset bits nothing changes, the keyboard lock included. With some set, the pending AID
// is dropped and the keyboard locked before the fields are touched, even if the value matches no
// case below.
void COH::CC0Proc() {
  BYTE bits = static_cast<BYTE>(m_ucCC1 & c5250::kCc0ResetMask);
  if (bits == 0) return;
  m_ucAid = kAidNone;
  if (m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr) m_pObjs->pKeyboard->SetLocked(1);
  TRACE_DEBUG("CC0Proc: Lock Keyboard\r\n");
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen == nullptr) return;
  switch (bits) {
    case c5250::kCc0MdtNonBypass:
      screen->ResetMdtNonBypassFields();
      break;
    case c5250::kCc0MdtAll:
      screen->ResetMdtAllFields();
      break;
    case c5250::kCc0NullModified:
      screen->NullModifiedNonBypassFields();
      break;
    case c5250::kCc0NullMdtNonBypass:
      screen->ResetMdtNonBypassFields();
      screen->NullNonBypassFields();
      break;
    case c5250::kCc0NullModifiedMdt:
      screen->ResetMdtNonBypassFields();
      screen->NullModifiedNonBypassFields();
      break;
    case c5250::kCc0NullMdtAll:
      screen->ResetMdtAllFields();
      screen->NullNonBypassFields();
      break;
    default:
      break;
  }
}

// Picks the cursor position in rising priority: row 1 column 1, the first input field, the Insert
// Cursor order, then the Move Cursor order. Returns whether a position was set.
bool COH::CC1Proc() {
  BYTE cc = m_ucCC2;
  OIA* oia = m_pObjs ? m_pObjs->pOia : nullptr;
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (oia != nullptr) {
    // Off comes before on, so with both bits set the message indicator ends up on.
    if (cc & c5250::kCc1MessageOff) oia->SetMessageWaiting(0);
    if (cc & c5250::kCc1MessageOn) oia->SetMessageWaiting(1);
  }
  if (screen == nullptr) return false;
  if (cc & c5250::kCc1StopBlink) screen->SetCursorState(static_cast<BYTE>(screen->GetCursorState() & kCursorStateKeep));
  BYTE row = 1, column = 1;
  if (WORD n = screen->NextInputField(0)) screen->AddressToRowCol(screen->GetFieldStart(n), &row, &column);
  if (m_InsertCursor.dwAddress != coh::kNoAddress) {
    row = static_cast<BYTE>(m_InsertCursor.dwRow);
    column = static_cast<BYTE>(m_InsertCursor.dwColumn);
  }
  // This bit holds back the home and Insert Cursor positions; a Move Cursor order below is applied
  // regardless.
  bool move = (cc & c5250::kCc1NoCursorMove) == 0;
  if (move && (cc & c5250::kCc1Unlock)) {
    screen->SetInsertCursor(row, column);
    m_bCursorPlaced = true;
  }
  if (keyboard != nullptr && keyboard->IsLocked() && (cc & c5250::kCc1Unlock)) {
    // The old AID is dropped together with the unlock, so the next key starts from none.
    m_ucAid = kAidNone;
    keyboard->SetLocked(0);
    TRACE_DEBUG("CC1Proc: Unlock Keyboard\r\n");
    if (move) {
      screen->SetInsertCursor(row, column);
      m_bCursorPlaced = true;
    }
  }
  // Applied last, so it replaces a position set above.
  if (m_MoveCursor.dwAddress != coh::kNoAddress) {
    screen->SetInsertCursor(static_cast<BYTE>(m_MoveCursor.dwRow), static_cast<BYTE>(m_MoveCursor.dwColumn));
    m_bCursorPlaced = true;
  }
  return m_bCursorPlaced;
}

// The format table is cleared before the length is checked, so even a malformed header drops the
// old fields. Shorter headers are accepted, and a parameter is applied only if the length reaches
// it.
WORD COH::OrderSOH() {
  TRACE_DEBUG("WTD: SOH\r\n");
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen != nullptr) screen->ClearFormatTable();
  if (Remaining() < 1) return coh::kMalformed;
  BYTE length = Ahead(0);
  // The length does not count its own byte: a length of 4 needs 5 bytes in the record and consumes
  // 5.
  if (length == 0 || length > c5250::kSohMaxLength || Remaining() < static_cast<size_t>(length) + 1)
    return coh::kMalformed;
  // Parameters from Ahead(1): flag, reserved, resequence field, error row, three mask bytes.
  if (screen != nullptr && length >= c5250::kSohResequence) screen->SetResequenceField(Ahead(3));
  if (screen != nullptr && length >= c5250::kSohErrorRow) {
    // A row outside the range falls back to the last one allowed: 0 becomes 25 on a 24 x 80 screen
    // and 28 otherwise, while 27 becomes 25 on the small screen and stays 27 on the large one.
    BYTE row = Ahead(4);
    if (m_ucSizeCode == scr::kSizeCode24x80)
      row = (row >= 1 && row <= 24) ? row : 25;
    else
      row = (row >= 1 && row <= 28) ? row : 28;
    screen->SetErrorRow(row);
  }
  // The three bytes form a 24-bit mask, first byte highest: 0x12, 0x34, 0x56 give 0x123456.
  if (length == c5250::kSohKeyMask && m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr)
    m_pObjs->pKeyboard->SetCommandKeyMask((static_cast<DWORD>(Ahead(5)) << 16) | (static_cast<DWORD>(Ahead(6)) << 8) |
                                          Ahead(7));
  Consume(static_cast<size_t>(length) + 1);
  return coh::kOk;
}

WORD COH::OrderRA() {
  TRACE_DEBUG("WTD: RA\r\n");
  if (Remaining() < 3) return coh::kMalformed;
  BYTE row = Ahead(0), column = Ahead(1), b = Ahead(2);
  // Only zero is refused here; a row or column beyond the screen reaches RepeatToAddress as it
  // came.
  if (row == 0 || column == 0) return coh::kMalformed;
  if (m_pObjs != nullptr && m_pObjs->pScreen != nullptr) m_pObjs->pScreen->RepeatToAddress(row, column, b);
  Consume(3);
  return coh::kOk;
}

WORD COH::OrderEA() {
  TRACE_DEBUG("WTD: Erase Addr\r\n");
  if (Remaining() < 3) return coh::kMalformed;
  BYTE row = Ahead(0), column = Ahead(1), length = Ahead(2);
  // The length counts itself and the type bytes but not row and column, hence the 2 added: a
  // length of 3 means two types and 5 bytes in all.
  if (static_cast<size_t>(length) + 2 > Remaining() || (row == 0 && column == 0) || length < c5250::kEaMinLength ||
      length > c5250::kEaMaxLength)
    return coh::kMalformed;
  BYTE mode = 0;
  // The last recognised type decides the mode. If there is none, mode stays 0 and the order is
  // consumed without erasing.
  for (size_t i = 0; i + 1 < length; ++i) {
    BYTE type = Ahead(3 + i);
    if (type == c5250::kEaTypeDisplay) mode = 1;
    if (type == c5250::kEaTypeAll) mode = 2;
  }
  if (mode != 0 && m_pObjs != nullptr && m_pObjs->pScreen != nullptr)
    m_pObjs->pScreen->EraseToAddress(row, column, mode);
  Consume(static_cast<size_t>(length) + 2);
  return coh::kOk;
}

// The shift byte is written before double-byte mode goes on, and OrderSI writes its own after the
// mode goes off, so the mode set by the pair covers just the data between them.
WORD COH::OrderSO() {
  if (SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr) {
    screen->WriteDataByte(c5250::kSo);
    screen->SetDbcsData(1);
    screen->ClearPendingDbcs();
  }
  return coh::kOk;
}

WORD COH::OrderSI() {
  if (SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr) {
    screen->SetDbcsData(0);
    screen->ClearPendingDbcs();
    screen->WriteDataByte(c5250::kSi);
  }
  return coh::kOk;
}

WORD COH::OrderTD() {
  TRACE_DEBUG("WTD: Transparant Data\r\n");
  if (Remaining() < 2) return coh::kMalformed;
  // High byte first: 0x01, 0x02 is a length of 258, and 260 bytes must remain.
  size_t n = (static_cast<size_t>(Ahead(0)) << 8) | Ahead(1);
  if (Remaining() < n + 2) return coh::kMalformed;
  Consume(2);
  // These bytes skip classification, so values that would otherwise be orders or an escape are
  // written as data.
  if (m_pObjs != nullptr && m_pObjs->pScreen != nullptr && n > 0)
    m_pObjs->pScreen->WriteTransparentData(Rec().Rest(), static_cast<UINT>(n));
  Consume(n);
  return coh::kOk;
}

WORD COH::OrderSBA() {
  TRACE_DEBUG("WTD: SBA\r\n");
  if (Remaining() < 2) return coh::kMalformed;
  // Only the last of consecutive orders counts (its row and column must be in the record).
  while (Remaining() >= 5 && Ahead(2) == c5250::kOrderSetBufferAddress) Consume(3);
  BYTE row = Ahead(0), column = Ahead(1);
  // Column 0 in row 1 is taken as column 1, and the flag remembers that it came that way.
  if (row == 1 && column == 0) {
    column = 1;
    m_bHomeSba = 1;
  } else {
    m_bHomeSba = 0;
  }
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen != nullptr) {
    DWORD old = screen->GetBufferAddress();
    DWORD now = screen->SetBufferAddress(row, column);
    // Skipped for the first address of a command, since WriteToDisplay clears the flag and it is
    // set further down. The test on old keeps the unsigned subtraction from wrapping at address 0.
    if (m_bSbaSet) screen->PropagateAttribute(old == 0 ? 0 : old - 1, old, now);
  }
  Consume(2);
  m_bSbaSet = 1;
  if (row != 1) return coh::kOk;
  // Grid lines: bytes after the column (Ahead(0) is the first).
  if (column == c5250::kGridArmColumn) {
    if (Ahead(0) == c5250::kGridDefine && Ahead(3) == c5250::kGridArmEnd && Remaining() >= 4) {
      m_bGridArmed = 1;
      m_ucGridKind = Ahead(2);
      return coh::kOk;
    }
    m_bGridArmed = 0;
    if (Remaining() >= 3 && Ahead(1) == c5250::kGridSecond) {
      if (Ahead(0) == c5250::kGridDraw) {
        m_ucGridDrawKind = Ahead(2) == c5250::kGridKindC6 ? 1 : 2;
        DrawGridLines();
      } else if (Ahead(0) == c5250::kGridClear) {
        m_ucGridKind = Ahead(2);
        ClearGridLines(m_ucGridKind);
      }
    }
  } else if (column == c5250::kGridDefineColumn && Ahead(0) == c5250::kGridDefine && m_bGridArmed &&
             Remaining() >= 1) {
    DefineGridLines(m_ucGridKind);
  }
  return coh::kOk;
}

WORD COH::OrderWEA() {
  TRACE_DEBUG("WTD: Write Extended Attr\r\n");
  if (Remaining() < 2) return coh::kMalformed;
  BYTE type = Ahead(0), value = Ahead(1);
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  // Other attribute types are consumed without effect.
  if (type == c5250::kWeaDbcsType && screen != nullptr) {
    if (value == c5250::kWeaDbcsOn) screen->SetDbcsData(1);
    if (value == c5250::kWeaDbcsOff) screen->SetDbcsData(0);
    screen->ClearPendingDbcs();
  }
  Consume(2);
  return coh::kOk;
}

WORD COH::OrderIC() {
  TRACE_DEBUG("WTD: IC\r\n");
  if (Remaining() < 2) return coh::kMalformed;
  BYTE row = Ahead(0), column = Ahead(1);
  if (row == 0 || column == 0) return coh::kMalformed;
  DWORD address = coh::kNoAddress;
  if (SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr) {
    screen->SetInsertCursor(row, column);
    address = screen->SetCursorRowCol(row, column, 0);
  }
  // Kept for CC1Proc, which settles the final cursor after the data. Without a screen the address
  // stays kNoAddress and CC1Proc ignores the order.
  m_InsertCursor = CURSOR_ORDER{address, row, column};
  // An Insert Cursor order cancels an earlier Move Cursor; the reverse does not hold, but CC1Proc
  // lets Move Cursor win.
  m_MoveCursor.dwAddress = coh::kNoAddress;
  Consume(2);
  return coh::kOk;
}

WORD COH::OrderMC() {
  if (Remaining() < 2) return coh::kMalformed;
  BYTE row = Ahead(0), column = Ahead(1);
  if (row == 0 || column == 0) return coh::kMalformed;
  DWORD address = coh::kNoAddress;
  if (SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr) address = screen->SetCursorRowCol(row, column, 1);
  m_MoveCursor = CURSOR_ORDER{address, row, column};
  Consume(2);
  return coh::kOk;
}

WORD COH::OrderWDSF() {
  if (Remaining() < 2) return coh::kMalformed;
  // This length includes its own two bytes, so at(1) is its high byte, at(n) the field's last
  // byte, and n bytes are consumed at the end whatever the type.
  size_t n = (static_cast<size_t>(Ahead(0)) << 8) | Ahead(1);
  if (n < c5250::kWdsfMinLength || Remaining() < n) return coh::kMalformed;
  // Offsets from the order byte: the structured field holds offsets 1 to n.
  auto at = [&](size_t offset) -> BYTE { return offset <= n ? Ahead(offset - 1) : 0; };
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  BYTE type = n >= c5250::kWinOffType ? at(c5250::kWinOffType) : 0;
  if (screen != nullptr) {
    if (type == c5250::kWdsfCreateWindow && n >= c5250::kWinOffWidth) {
      BYTE flags = at(c5250::kWinOffFlags), depth = at(c5250::kWinOffDepth), width = at(c5250::kWinOffWidth);
      BYTE m = n >= c5250::kWinOffBorderLength ? at(c5250::kWinOffBorderLength) : 0;
      // No border length, or zero, keeps the current border. Any other length blanks the
      // characters first, so parts the host leaves out do not keep old ones.
      if (m != 0) {
        WINDOW_BORDER& border = screen->Border();
        memset(border.chars, c5250::kBlank, sizeof border.chars);
        if (m >= c5250::kWinBorderMin && m <= c5250::kWinBorderMax) {
          // The slots follow the order on the wire, the attribute first and then the border
          // characters, so a short border fills just the leading ones.
          BYTE* slots[1 + scr::kBorderParts] = {&border.ucAttribute};
          for (UINT i = 0; i < scr::kBorderParts; ++i) slots[1 + i] = &border.chars[i];
          for (size_t i = 0; i < static_cast<size_t>(m - c5250::kWinBorderHeader); ++i) {
            size_t offset = c5250::kWinOffBorder + i;
            if (offset > n) break;  // the border stops at the end of the structured field
            *slots[i] = at(offset);
          }
        }
      }
      if (flags & c5250::kWinRestrictCursor) screen->SetWindowRestriction(width, depth);
      screen->DrawWindowBorder(width, depth);
    } else if (type == c5250::kWdsfUnrestrictCursor || type == c5250::kWdsfRemoveAll) {
      screen->ClearWindowRestriction();
    } else if (c5250::IsWdsfBorderReset(type)) {
      screen->SetDefaultWindowBorder();
    }
  }
  Consume(n);
  return coh::kOk;
}

// Finds the length of the order from its contents, then lets SetField define the field and report
// how many bytes after the order it used as well.
WORD COH::OrderSF(UINT available) {
  TRACE_DEBUG("WTD: Start of Field\r\n");
  if (Remaining() < 3) return coh::kMalformed;
  // Without a field format word there are an attribute and a two-byte length, 3 bytes.
  size_t count = 3;
  if ((Ahead(0) & c5250::kFfwMarkMask) == c5250::kFfwMark) {
    // Words are skipped in pairs up to the attribute byte. A format word and one control word give
    // pairs = 2 and count = 7. If no attribute turns up, count exceeds what remains and the order
    // is refused below.
    size_t pairs = 1;
    while (2 * pairs < Remaining() && !c5250::IsAttributeByte(Ahead(2 * pairs))) ++pairs;
    count = 2 * pairs + 3;
  }
  if (count > Remaining()) return coh::kMalformed;
  // Goes into SetField as the bytes available and comes back as those to consume beyond count.
  UINT bytes = available;
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  if (screen != nullptr) {
    // The order byte is the one just consumed.
    screen->SetField(Rec().Rest() - 1, static_cast<UINT>(count + 1), &bytes);
  } else {
    bytes = 0;
  }
  size_t take = count + bytes;
  Consume(take < Remaining() ? take : Remaining());
  return coh::kOk;
}
