// Write Error Code and Write Error Code to Window: host text on the error row, and the
// keyboard locked in an operator error state.
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "coh.h"
#include "keyboard.h"
#include "screen.h"

namespace {
constexpr BYTE kCursorBlink = 0x10;
constexpr int kCodeDigits = 4;
}  // namespace

// b was consumed. false ends the text with result (1); true goes on.
bool COH::ErrorCodeByte(BYTE b, bool window, WORD& code, int& digits, CURSOR_ORDER& pending, WORD& result) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  switch (c5250::ClassifyWtdByte(b)) {
    case c5250::WtdByte::Data:
      if (screen != nullptr) screen->WriteDataByte(b);
      // The first four data bytes are both shown as text and collected as the error code, one low
      // half-byte each: the host digits F0 F0 F1 F2 give 0x0012. Later data bytes are text only.
      if (digits < kCodeDigits) {
        code = static_cast<WORD>((code << 4) | (b & 0x0F));
        ++digits;
      }
      return true;
    case c5250::WtdByte::Attribute:
      if (screen != nullptr) screen->WriteAttribute(b, 1);
      return true;
    case c5250::WtdByte::Order:
      // The position is held back until the text is complete, and a later order replaces an
      // earlier one. The address 0 only marks the order as present; row and column carry the
      // position.
      if (b == c5250::kOrderInsertCursor && Remaining() >= 2) {
        pending.dwAddress = 0;
        pending.dwRow = Ahead(0);
        pending.dwColumn = Ahead(1);
        Consume(2);
        return true;
      }
      if (!window && b == c5250::kOrderShiftOut) {
        OrderSO();
        return true;
      }
      if (!window && b == c5250::kOrderShiftIn) {
        OrderSI();
        return true;
      }
      result = coh::kMalformed;
      return false;
    case c5250::WtdByte::Escape:
      if (window) {
        result = coh::kMalformed;
        return false;
      }
      // A Read MDT Fields command can follow the text directly. Three bytes are needed: the
      // command, consumed here, and two control characters, consumed by ReadMdtFields.
      if (Ahead(0) == c5250::kCmdReadMdtFields && Remaining() >= 3) {
        Consume(1);
        ReadMdtFields(0);
      }
      return true;
  }
  return true;
}

// Reached only when the text ended normally; a byte that ends it with an error returns before the
// code is set and the keyboard locked.
void COH::FinishErrorCode(WORD code, const CURSOR_ORDER& pending) {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (pending.dwAddress != coh::kNoAddress && screen != nullptr) {
    BYTE row = static_cast<BYTE>(pending.dwRow), column = static_cast<BYTE>(pending.dwColumn);
    screen->SetInsertCursor(row, column);
    screen->SetCursorRowCol(row, column, 1);
  }
  if (keyboard != nullptr) {
    keyboard->SetErrorCode(code);
    keyboard->SetLocked(1);
  }
}

WORD COH::WriteErrorCode() {
  // The command needs text after it; an escape here would already be the start of the next
  // command.
  if (Remaining() <= 1 || Ahead(0) == c5250::kEscape) return coh::kMalformed;
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (screen != nullptr) screen->SetCursorState(static_cast<BYTE>(screen->GetCursorState() | kCursorBlink));
  CURSOR_ORDER pending;
  if (Ahead(0) == c5250::kOrderInsertCursor) {
    if (Remaining() < 3) return coh::kMalformed;
    pending.dwAddress = 0;
    pending.dwRow = Ahead(1);
    pending.dwColumn = Ahead(2);
    Consume(3);
  }
  ResetAid();
  DWORD cursor = 0;
  if (screen != nullptr) {
    // The line is saved only when no error or help state is active. Otherwise the row may already
    // show an earlier message, which would replace the saved host text.
    if (keyboard == nullptr || (keyboard->GetHelpState() == 0 && keyboard->GetErrorCode() == 0))
      screen->SaveErrorLine(scr::kSaveErrorLine);
    screen->AddressErrorRow();
    // Taken before FinishErrorCode can move the cursor, and used after the text to set the buffer
    // address, which writing the message has moved.
    cursor = screen->GetCursor();
  }
  WORD code = 0, result = coh::kOk;
  int digits = 0;
  // The last byte of the record is left alone.
  while (Remaining() > 1) {
    BYTE b = 0;
    Rec().U8(b);
    if (!ErrorCodeByte(b, false, code, digits, pending, result)) return result;
  }
  FinishErrorCode(code, pending);
  TRACE_DEBUG("Write Error Code: Lock Keyboard\r\n");
  if (screen != nullptr) screen->SetBufferAddressRaw(cursor);
  return coh::kOk;
}

WORD COH::WriteErrorCodeToWindow() {
  SCREEN* screen = m_pObjs ? m_pObjs->pScreen : nullptr;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (keyboard != nullptr) keyboard->SetInsertMode(0);
  if (screen != nullptr) screen->SetCursorState(static_cast<BYTE>(screen->GetCursorState() | kCursorBlink));
  if (Remaining() < 2) return coh::kMalformed;
  BYTE start = Ahead(0), end = Ahead(1);
  // Both columns count: start 10 and end 20 give a width of 11.
  BYTE width = static_cast<BYTE>(end - start + 1);
  Consume(2);
  ResetAid();
  if (screen != nullptr) {
    if (keyboard == nullptr || (keyboard->GetHelpState() == 0 && keyboard->GetErrorCode() == 0))
      screen->SaveErrorLine(scr::kSaveErrorLine);
    screen->SetBufferAddress(screen->GetErrorRow(), start);
  }
  CURSOR_ORDER pending;
  WORD code = 0, result = coh::kOk;
  int digits = 0;
  UINT used = 0;
  while (Remaining() > 0) {
    // The width limits the bytes handled, attributes and orders included, with an Insert Cursor
    // order counting once. After that the rest of the record is dropped, so no further command
    // runs.
    if (used >= width) {
      Consume(Remaining());
      break;
    }
    ++used;
    BYTE b = 0;
    Rec().U8(b);
    if (!ErrorCodeByte(b, true, code, digits, pending, result)) return result;
  }
  FinishErrorCode(code, pending);
  return coh::kOk;
}
