// The base state of the walk: a pending new line is completed first, then the byte is a
// single-byte control, the start of a multi-byte control or transparent data, or a graphic.
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "plat/debug.h"
#include "printer.h"
#include "scs.h"

// Takes one byte in the walk's base state and turns it into calls on PRINTER. Simple controls
// finish within the call. The three introducers and transparent data instead change m_wState, so
// that later bytes are collected in m_ucLineBuf. Handlers with several steps pass a result along
// and stop at the first step that fails. Two flags carry over between bytes: m_bNewLinePending
// holds back a new line, and m_bDbcsMode decides whether some codes are controls or halves of a
// double-byte character.
#define SCS_ENTER(name) TRACE_DEBUG("[SCS] " name "\r\n")

WORD SCS::ProcStReset() {
  PRINTER* printer = Printer();
  // The flag is cleared only after the flush succeeds, so a failed flush leaves the new line
  // pending for the next byte. It is cleared before NewLine, so that step is not repeated.
  if (m_bNewLinePending) {
    WORD rc = printer->FlushBufNoJustify();
    if (rc != kScsOk) return rc;
    m_bNewLinePending = 0;
    rc = printer->NewLine();
    if (rc != kScsOk) return rc;
  }
  BYTE b = *m_lpRxBuf;
  switch (b) {
    case scs::kNul:
      // Unlike ShiftIn, this way out of double-byte mode puts no spaces. A first half still
      // waiting for its partner is dropped.
      if (m_bDbcsMode) LeaveDbcs();
      return kScsOk;
    case scs::kAtrn:
    case scs::kTrn:
      return ProcAtrn();
    case scs::kHt:
      return ProcHt();
    case scs::kRnl:
    case scs::kIrt:
      return ProcRnlIrt();
    case scs::kSps:
      return ProcSps();
    case scs::kNop0A:
    case scs::kNop2A:
      return kScsOk;
    case scs::kFf:
      return ProcFf();
    case scs::kCr:
      return ProcCr();
    case scs::kSo:
      ShiftOut();
      return kScsOk;
    case scs::kSi:
      ShiftIn();
      return kScsOk;
    case scs::kNl:
    case scs::kIrs:
      return ProcNlIrs();
    case scs::kBs:
    case scs::kNbs:
      return ProcBsNbs();
    case scs::kUbs:
      OutputDebugStringA("ProcUbs\n");
      return ProcUbs();
    case scs::kWus:
      return ProcWus();
    case scs::kLf:
      return ProcLf();
    case scs::kIntro28:
      StartCollect(kSt28);
      return kScsOk;
    case scs::kIntro2B:
      StartCollect(kSt2B);
      return kScsOk;
    case scs::kIntro34:
      StartCollect(kSt34);
      return kScsOk;
    case scs::kBel:
      return ProcBell();
    case scs::kSbs:
      return ProcSbs();
    case scs::kIt:
      return ProcIt();
    case scs::kRff:
      return ProcRff();
    case scs::kRsp:
      // Between SO and SI this code, like the two below, can be half of a character, so it must go
      // to the pairing code instead of acting as a control.
      return m_bDbcsMode ? ProcResetDef() : ProcRsp();
    case scs::kUs:
      return m_bDbcsMode ? ProcResetDef() : ProcUs();
    case scs::kNsp:
      return m_bDbcsMode ? ProcResetDef() : ProcNsp();
    default:
      return ProcResetDef();
  }
}

// Transparent data: the line is flushed, then the bytes are collected whatever the flush gave.
WORD SCS::ProcAtrn() {
  SCS_ENTER("ProcAtrn");
  WORD rc = FlushByMode();
  m_ucLineBuf[0] = 0;
  // Slot 0 is cleared and already counted. The state must change even after a failed flush, or the
  // data bytes that follow would be read as controls.
  m_wLineCount = 1;
  m_wState = kStTransparent;
  return rc;
}

WORD SCS::ProcHt() {
  SCS_ENTER("ProcHt");
  if (Is5224()) return kScsNotSupported;
  return Printer()->HorizontalTab();
}

WORD SCS::ProcRnlIrt() {
  SCS_ENTER("ProcRnlIrt");
  if (Is5224()) return kScsNotSupported;
  PRINTER* printer = Printer();
  WORD rc = printer->JustifyTextField(0, 0);
  if (rc == kScsOk) rc = printer->FlushBufNoJustify();
  // The new line is requested at once here, whereas ProcNlIrs leaves it to the next byte.
  if (rc == kScsOk) rc = printer->ReqNewLine();
  return rc;
}

WORD SCS::ProcSps() {
  SCS_ENTER("ProcSps");
  return Printer()->Superscript();
}

WORD SCS::ProcFf() {
  SCS_ENTER("ProcFf");
  WORD rc = Printer()->JustifyTextField(0, 0);
  if (rc == kScsOk) rc = FlushByMode();
  if (rc == kScsOk) rc = Printer()->FormFeed();
  return rc;
}

WORD SCS::ProcCr() {
  SCS_ENTER("ProcCr");
  WORD rc = Printer()->JustifyTextField(0, 0);
  if (rc == kScsOk) rc = FlushByMode();
  if (rc == kScsOk) rc = Printer()->CarriageReturn();
  return rc;
}

// The new line is made when the next byte reaches the base state.
WORD SCS::ProcNlIrs() {
  SCS_ENTER("ProcNlIrs");
  // Two NL bytes followed by a graphic give two new lines: the second NL completes the first and
  // sets the flag again, and the graphic completes the second. A multi-byte control after NL also
  // finds the line completed, because its introducer passes through the base state.
  m_bNewLinePending = 1;
  return Printer()->JustifyTextField(0, 0);
}

WORD SCS::ProcBsNbs() {
  SCS_ENTER("ProcBsNbs");
  if (Is5224()) return kScsNotSupported;
  return Printer()->Backspace();
}

WORD SCS::ProcUbs() {
  SCS_ENTER("ProcUbs");
  if (Is5224()) return kScsNotSupported;
  return Printer()->UnitBackspace();
}

WORD SCS::ProcWus() {
  SCS_ENTER("ProcWus");
  if (Is5224()) return kScsNotSupported;
  return Printer()->WordUnderscore();
}

WORD SCS::ProcLf() {
  SCS_ENTER("ProcLf");
  WORD rc = FlushByMode();
  if (rc == kScsOk) rc = Printer()->LineFeed();
  return rc;
}

WORD SCS::ProcBell() {
  SCS_ENTER("ProcBell");
  return Printer()->Bell();
}

WORD SCS::ProcSbs() {
  SCS_ENTER("ProcSbs");
  if (Is5224()) return kScsNotSupported;
  return Printer()->Subscript();
}

WORD SCS::ProcIt() {
  SCS_ENTER("ProcIt");
  if (Is5224()) return kScsNotSupported;
  return Printer()->IndentTab();
}

WORD SCS::ProcRff() {
  SCS_ENTER("ProcRff");
  if (Is5224()) return kScsNotSupported;
  PRINTER* printer = Printer();
  WORD rc = printer->JustifyTextField(0, 0);
  if (rc == kScsOk) rc = printer->FlushBufNoJustify();
  // The indent is reset before the form feed, so that the new page starts at level 0; ProcFf
  // leaves the indent alone.
  if (rc == kScsOk) rc = printer->SetIndentLevel(0);
  if (rc == kScsOk) rc = printer->FormFeed();
  return rc;
}

WORD SCS::ProcRsp() {
  SCS_ENTER("ProcRsp");
  return Printer()->PutRequiredSpace();
}

// Prints nothing and leaves the position where it was.
WORD SCS::ProcUs() {
  SCS_ENTER("ProcUs");
  return Printer()->PutNothing(Translate(*m_lpRxBuf, m_wCPGID ? 3 : 2));
}

WORD SCS::ProcNsp() {
  SCS_ENTER("ProcNsp");
  return Printer()->PutNothing2();
}

// A space as a word gap; X'40' itself takes the graphic path.
WORD SCS::ProcSp() {
  SCS_ENTER("ProcSp");
  return Printer()->PutJustifiableSpace();
}
