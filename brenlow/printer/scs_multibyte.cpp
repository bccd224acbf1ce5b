// The multi-byte controls: X'2B' controls by class and type, X'34' position controls.
// Lengths are checked against the collected control before any parameter is read.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "plat/debug.h"
#include "printer.h"
#include "scs.h"

// Runs a multi-byte control once it has been collected in m_ucLineBuf. Dispatch2B and Dispatch34
// choose the handler, which checks model and length, reads its parameters by fixed offsets and
// ends in a printer or front-end call. Many handlers call FlushByMode before they change a
// setting, so that text already held goes out under the old one. Some settings stay in the session
// for later bytes: the substitute character, the code page and the spacing after SI.
#define SCS_ENTER(name) TRACE_DEBUG("[SCS] " name "\r\n")

namespace {
// The length byte at offset 2 counts itself, so a control ends at offset ll + 1. With ll 3 there
// is one parameter byte at 4, with ll 4 a 16-bit value at 4 and 5, and with ll 6 a second one at 6
// and 7. The length checks in the handlers follow from this.
constexpr size_t kOffParam = 4;  // the first parameter after the type byte
}

// Bytes at..at+1 of the control, big-endian.
WORD SCS::Param16(size_t at) const { return static_cast<WORD>((m_ucLineBuf[at] << 8) | m_ucLineBuf[at + 1]); }

WORD SCS::Dispatch2B() {
  BYTE cls = m_ucLineBuf[scs::kOff2BClass];
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  // This is a type only in classes D1 to D4 and FD; in the short controls the same byte is the
  // first parameter.
  BYTE type = m_ucLineBuf[scs::kOff2BType];
  switch (cls) {
    case scs::kShf:
    case scs::kSvf: {
      SCS_ENTER("ProcShfSvf");
      if (ll != 1 && ll != 2) return kScsMalformed;
      BYTE v = ll == 1 ? 0 : m_ucLineBuf[3];
      if (cls == scs::kSvf) return Printer()->SetMPL(v);
      // Only the page width needs the flush; the page length above is set without one.
      if (WORD rc = FlushByMode()) return rc;
      return Printer()->SetMPP(v);
    }
    case scs::kSld:
      return ProcSld();
    case scs::kSgea:
      SCS_ENTER("ProcSgea");
      if (ll < 1 || ll > 3) return kScsMalformed;
      // ProcResetDef prints this character for SUB and for codes that translate to DEL. Without a
      // parameter it goes back to the hyphen.
      m_ucSubstChar = ll == 1 ? scs::kPcHyphen : Translate(m_ucLineBuf[3], 2);
      return kScsOk;
    case scs::kEpmp:
      OutputDebugStringA("2BCA\r\n");
      SCS_ENTER("ProcEpmp");
      return kScsOk;
    case scs::kLac:
      OutputDebugStringA("2BFE\r\n");
      SCS_ENTER("ProcLac");
      return kScsOk;
    case scs::kClassD1:
      switch (type) {
        case scs::kScg:
          return ProcScg();
        case scs::kSfg:
          return ProcSfg();
        case scs::kScgl:
        case scs::kStt:
          // Accepted without effect, so that a data stream using these controls causes no error.
          return kScsOk;
        case scs::kBes:
          SCS_ENTER("ProcBes");
          // The model is tested before the length, so a wrong length on another model still gives
          // kScsNotSupported.
          if (m_ucModel != 2) return kScsNotSupported;
          if (ll != 3) return kScsMalformed;
          return Printer()->BeginEmphasis();
        case scs::kEes:
          SCS_ENTER("ProcEes");
          if (m_ucModel != 2) return kScsNotSupported;
          if (ll < 1 || ll > 3) return kScsMalformed;
          return Printer()->EndEmphasis();
        default:
          if (type >= scs::kSciFirst && type <= scs::kSciLast) return kScsOk;
          return kScsMalformed;
      }
    case scs::kClassD2:
      switch (type) {
        case scs::kStab:
          return ProcStab();
        case scs::kSjm:
          SCS_ENTER("ProcSjm");
          if (Is5224()) return kScsNotSupported;
          if (ll != 3 && ll != 4) return kScsMalformed;
          return Printer()->SetJustifyMode(m_ucLineBuf[kOffParam], ll == 3 ? 0 : m_ucLineBuf[5]);
        case scs::kJtf:
          SCS_ENTER("ProcJtf");
          if (Is5224() || JustifyMode()) return kScsNotSupported;
          if (ll != 4 && ll != 5) return kScsMalformed;
          // Ends a field that is still open before the new one starts, with the same call that FF,
          // CR and NL use.
          Printer()->JustifyTextField(0, 0);
          return Printer()->JustifyTextField(Param16(kOffParam), ll == 4 ? 0 : m_ucLineBuf[6]);
        case scs::kRlm:
          SCS_ENTER("ProcRlm");
          if (Is5224()) return kScsNotSupported;
          if (ll != 2) return kScsMalformed;
          return Printer()->ReleaseLeftMargin();
        case scs::kSil:
          SCS_ENTER("ProcSil");
          if (Is5224()) return kScsNotSupported;
          if (ll != 3) return kScsMalformed;
          // Held text must go out before the indent level changes.
          if (WORD rc = FlushByMode()) return rc;
          return Printer()->SetIndentLevel(m_ucLineBuf[kOffParam]);
        case scs::kSls:
          SCS_ENTER("ProcSls");
          if (Is5224()) return kScsNotSupported;
          if (ll != 3) return kScsMalformed;
          return Printer()->SetLineSpacing(m_ucLineBuf[kOffParam]);
        case scs::kPpm:
          return ProcPpm();
        case scs::kSic:
          SCS_ENTER("ProcSic");
          if (Is5224()) return kScsNotSupported;
          if (ll != 3) return kScsMalformed;
          // Initial conditions also undo a substitute character set earlier by SGEA.
          m_ucSubstChar = scs::kPcHyphen;
          return Printer()->SetInitialConditions(m_ucLineBuf[kOffParam]);
        case scs::kShm:
          SCS_ENTER("ProcShm");
          if (Is5224()) return kScsNotSupported;
          if (ll < 4 || ll > 6) return kScsMalformed;
          // The second value counts only when it is complete: with ll 5 the control ends at offset
          // 6, so reading 6 and 7 would go past it, and 0 is passed. SPPS below follows the same
          // rule.
          return Printer()->SetHorizontalMargins(Param16(kOffParam), ll == 6 ? Param16(6) : 0);
        case scs::kSvm:
          SCS_ENTER("ProcSvm");
          if (Is5224()) return kScsNotSupported;
          if (ll != 4 && ll != 6) return kScsMalformed;
          return Printer()->SetVerticalMargins(Param16(kOffParam), ll == 6 ? Param16(6) : 0);
        case scs::kSpps:
          SCS_ENTER("ProcSpps");
          if (Is5224()) return kScsNotSupported;
          // On kModel5553 both values are required; other models may leave out the second.
          if (ll < 4 || ll > 6 || (m_ucModel == kModel5553 && ll != 6)) return kScsMalformed;
          return Printer()->SPPS(Param16(kOffParam), ll == 6 ? Param16(6) : 0);
        case scs::kSpsu:
          SCS_ENTER("ProcSpsu");
          if (Is5224()) return kScsNotSupported;
          // This model ignores the control whatever its length, so the test stands before the
          // length check.
          if (m_ucModel == kModel5553) return kScsOk;
          if (ll < 4 || ll > 65) return kScsMalformed;
          // A zero feed value means no change.
          if (m_ucLineBuf[5] == 0) return kScsOk;
          return Printer()->SetFeed(m_ucLineBuf[5]);
        case scs::kSsld:
          return ProcSsld();
        case scs::kScd:
          return ProcScd();
        case scs::kSpc:
        case scs::kSea:
          return kScsOk;
        default:
          OutputDebugStringA("2BD2Ln??\r\n");
          return kScsMalformed;
      }
    case scs::kClassD3:
      if (type != scs::kSto) return kScsMalformed;
      return ProcSto();
    case scs::kClassD4:
      switch (type) {
        case scs::kBus:
          SCS_ENTER("ProcBus");
          if (Is5224()) return kScsNotSupported;
          if (ll != 3 && ll != 4) return kScsMalformed;
          return Printer()->BeginUnderscore(ll == 3 ? 0 : m_ucLineBuf[5]);
        case scs::kEus:
          SCS_ENTER("ProcEus");
          if (ll != 2) return kScsMalformed;
          return Printer()->EndUnderscore();
        case scs::kBos:
          SCS_ENTER("ProcBos");
          if (Is5224()) return kScsNotSupported;
          if (ll < 3 || ll > 8) return kScsMalformed;
          // Up to eight is accepted as length, but only the first two parameter bytes are used.
          return Printer()->BeginOverstrike(m_ucLineBuf[kOffParam], ll == 3 ? 0 : m_ucLineBuf[5]);
        case scs::kEos:
          SCS_ENTER("ProcEos");
          if (ll != 2) return kScsMalformed;
          return Printer()->EndOverstrike();
        default:
          return kScsMalformed;
      }
    case scs::kClassFD:
      OutputDebugStringA("2BFD\r\n");
      switch (type) {
        case scs::kDgl:
          return ProcDgl();
        case scs::kSit:
          return ProcSit();
        case scs::kSfss:
          return ProcSfss();
        case scs::kSpcc:
          SCS_ENTER("ProcSpcc");
          // ShiftIn reads this: the value 2 adds a second space after double-byte text. A control
          // too short to hold the byte sets it back to 0.
          m_ucSiSpacing = ll >= 4 ? m_ucLineBuf[5] : 0;
          return kScsOk;
        default:
          return kScsMalformed;
      }
    default:
      OutputDebugStringA("2B??\r\n");
      return kScsMalformed;
  }
}

// Set line density: the distance in 1/72 inch, no parameter meaning 0.
WORD SCS::ProcSld() {
  SCS_ENTER("ProcSld");
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  if (ll != 1 && ll != 2) return kScsMalformed;
  return Printer()->SetLD(ll == 1 ? 0 : m_ucLineBuf[3]);
}

// Set code page: code pages 256 and 500 take the second printer table, every other the
// printer table again; the same code page twice loads nothing.
WORD SCS::ProcScg() {
  SCS_ENTER("ProcScg");
  if (Is5224()) return kScsNotSupported;
  if (m_ucLineBuf[scs::kOff2BLength] != 6) return kScsMalformed;
  WORD cpgid = Param16(6);
  // m_wCPGID starts at 0, so a request for code page 0 before any other also returns here. Once it
  // is nonzero, ProcResetDef and ProcUs translate with kind 3.
  if (cpgid == m_wCPGID) return kScsOk;
  m_wCPGID = cpgid;
  BYTE kind = cpgid == scs::kCpgidSecond256 || cpgid == scs::kCpgidSecond500 ? 3 : 2;
  return LoadPrintCodePage(m_pObjs->pSession, kind);
}

// Set font: the width sets the host pitch even when the tray decides the pitch.
WORD SCS::ProcSfg() {
  SCS_ENTER("ProcSfg");
  if (Is5224()) return kScsNotSupported;
  if (m_ucLineBuf[scs::kOff2BLength] != 7) return kScsMalformed;
  PRINTER* printer = Printer();
  WORD width = Param16(6);
  // The width is in 1/1440 inch, so 144 gives a pitch of 10 and 120 gives 12. A zero width keeps
  // the old pitch and avoids a division by zero. ProcSfss later works from this value.
  if (width != 0) printer->ucHostCPI = static_cast<BYTE>(1440 / width);
  if (printer->Tray()->ucCpiMode == kCpiUseCpi) return kScsOk;
  if (WORD rc = FlushByMode()) return rc;
  return printer->SetFID(Param16(kOffParam), width, m_ucLineBuf[8]);
}

// Set horizontal tabs: a position byte, then 3-byte entries as far as the control reaches.
WORD SCS::ProcStab() {
  SCS_ENTER("ProcStab");
  if (Is5224()) return kScsNotSupported;
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  if (ll < 3) return kScsMalformed;
  // The whole control is ll + 2 bytes, 5 of them before the entries. With ll 9 that is 11 bytes
  // and n = 2; with ll 3 it is 5 bytes, n = 0 and no entry pointer. An incomplete last entry is
  // dropped. The sum is made in size_t because ll 255 gives 257, too much for a byte; n is then
  // 84.
  size_t length = static_cast<size_t>(ll) + 2;
  BYTE n = length > 5 ? static_cast<BYTE>((length - 5) / 3) : 0;
  return Printer()->SetHorizontalTabs(n, m_ucLineBuf[kOffParam], n ? m_ucLineBuf + 5 : nullptr);
}

WORD SCS::ProcSsld() {
  SCS_ENTER("ProcSsld");
  if (Is5224()) return kScsNotSupported;
  if (m_ucLineBuf[scs::kOff2BLength] != 4) return kScsMalformed;
  return Printer()->SetSingleLineDistance(Param16(kOffParam));
}

// Set character distance: the low byte of the parameter is the pitch.
WORD SCS::ProcScd() {
  SCS_ENTER("ProcScd");
  if (m_ucLineBuf[scs::kOff2BLength] != 4) return kScsMalformed;
  // Characters already held must be printed at the old pitch.
  if (WORD rc = FlushByMode()) return rc;
  return Printer()->SetCPI(m_ucLineBuf[5]);
}

WORD SCS::Dispatch34() {
  switch (m_ucLineBuf[1]) {
    case scs::kAhpp:
      return ProcAhpp();
    case scs::kAvpp:
      return ProcAvpp();
    case scs::kRhpp:
      return ProcRhpp();
    case scs::kRvpp:
      return ProcRvpp();
    default:
      OutputDebugStringA("34??\r\n");
      return kScsMalformed;
  }
}

// Absolute horizontal move to a column of the current pitch.
WORD SCS::ProcAhpp() {
  TRACE_DEBUG("SCS::ProcAhpp - ENTER\r\n");
  PRINTER* printer = Printer();
  // The flush comes before the checks, so the held line goes out even when the move itself is then
  // skipped.
  WORD rc = FlushByMode();
  BYTE n = m_ucLineBuf[2];
  if (rc == kScsOk) {
    if (n == 0) {
      TRACE_ERROR("m_ucLineBuf[2] == 0\r\n");
    } else {
      DWORD x = printer->XCol2XTwips(n) + printer->GetLeftMargin();
      // The comparison is made in 32 bits, before x is narrowed to a WORD. A target beyond the
      // page width is skipped and the result stays kScsOk.
      if (x > printer->GetMPP())
        TRACE_DEBUG("wNewX %d > ( m_pObjs->pPrinter )->GetMPP() %d\r\n", static_cast<int>(x), printer->GetMPP());
      else
        rc = printer->SetCurrentX(static_cast<WORD>(x), n);
    }
  }
  TRACE_DEBUG("SCS::ProcAhpp - EXIT wRC %x\r\n", rc);
  return rc;
}

// Absolute vertical move to a line; a line above the current one starts a new form.
WORD SCS::ProcAvpp() {
  SCS_ENTER("ProcAvpp");
  PRINTER* printer = Printer();
  BYTE n = m_ucLineBuf[2];
  if (n == 0) return kScsOk;
  DWORD y = printer->LinesToTwips(n) + printer->GetTopMargin();
  // A line past the page length is ignored before anything is flushed, unlike in ProcAhpp.
  if (y > printer->GetMPL()) return kScsOk;
  if (WORD rc = FlushByMode()) return rc;
  // Both tests are needed. With y 1440 and both the current position and GetLineY at 2880, no form
  // is fed and only the position is set; with GetLineY at 1440 the form is fed first.
  if (printer->GetCurrentY() > y && printer->GetCurrentY() > printer->GetLineY()) {
    if (WORD rc = printer->FormFeed()) return rc;
  }
  return printer->SetCurrentY(static_cast<WORD>(y));
}

WORD SCS::ProcRhpp() {
  SCS_ENTER("ProcRhpp");
  PRINTER* printer = Printer();
  BYTE n = m_ucLineBuf[2];
  if (n == 0) return kScsOk;
  DWORD target = static_cast<DWORD>(printer->GetCurrentX()) + printer->XColsToTwips(n);
  if (target > printer->GetMPP()) return kScsOk;
  // Moves by putting spaces until the target is reached, so the last one may pass it: if each
  // space advances by CD 144, a target 1000 away takes seven and ends at 1008. A zero CD would
  // never get there, and the last test keeps the position within 16 bits.
  while (printer->GetCurrentX() < target && printer->CD() != 0 &&
         static_cast<DWORD>(printer->GetCurrentX()) + printer->CD() <= 0xFFFF) {
    if (WORD rc = printer->PutJustifiableSpace()) return rc;
  }
  return kScsOk;
}

WORD SCS::ProcRvpp() {
  SCS_ENTER("ProcRvpp");
  PRINTER* printer = Printer();
  BYTE n = m_ucLineBuf[2];
  if (n == 0) return kScsOk;
  DWORD target = static_cast<DWORD>(printer->GetCurrentY()) + printer->YLinesToTwips(n);
  if (target > printer->GetMPL()) return kScsOk;
  if (WORD rc = FlushByMode()) return rc;
  // LineSpacing counts half lines: 2 gives one full LD, and 3 with an LD of 240 gives 360.
  // Multiplying before halving keeps the odd half. A step of 0 would never reach the target, so
  // the loop tests for it.
  DWORD step = static_cast<DWORD>(printer->LineSpacing()) * printer->LD() / 2;
  while (printer->GetCurrentY() < target && step != 0 && printer->GetCurrentY() + step <= 0xFFFF) {
    if (WORD rc = printer->LineFeed()) return rc;
  }
  return kScsOk;
}

// The tray a paper-source control selects (0 for none), or a result when it is refused; the
// control is read from where it lies, its length checked first.
WORD SCS::PpmTray(const BYTE* control, BYTE& tray) const {
  tray = 0;
  if (Is5224()) return kScsNotSupported;
  BYTE ll = control[scs::kOff2BLength];
  // The minimum of 5 guarantees the byte at offset 6, which is read next.
  if (ll < 5 || ll > 10) return kScsMalformed;
  BYTE f = control[6];
  if (f > 2) return kScsMalformed;
  // With ll 5 the control ends at offset 6 and has no tray byte. A source value of 2 selects tray
  // 3 whatever that byte says, so ll 5 with f 2 still gives 3.
  BYTE t = ll == 5 ? 0 : control[7];
  if (f == 2) t = 3;
  // Tested after the override, so kModel5553 refuses tray 3 whether it came from the tray byte or
  // from f.
  if (t == 3 && m_ucModel == kModel5553) return kScsMalformed;
  tray = t;
  return kScsOk;
}

// Paper source: tray and print quality.
WORD SCS::ProcPpm() {
  SCS_ENTER("ProcPpm");
  BYTE tray;
  if (WORD rc = PpmTray(m_ucLineBuf, tray)) return rc;
  // No tray named: the current one stays, and the quality byte is not looked at either.
  if (tray == 0) return kScsOk;
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  return Printer()->SetTray(tray, ll == 10 ? m_ucLineBuf[10] : 0);
}

// The paper source at the start of a record, applied before the record's other controls.
void SCS::ProcPpm2(const BYTE* control) {
  SCS_ENTER("ProcPpm2");
  BYTE tray;
  if (PpmTray(control, tray) == kScsOk && tray != 0) Printer()->SetTray2(tray);
}

// Set text orientation: the angle as an orientation code for the front end.
WORD SCS::ProcSto() {
  SCS_ENTER("ProcSto");
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  BYTE code;
  if (ll == 6) {
    // The high byte holds whole degrees: 0x2D is 45, 0x5A is 90 and 0x87 is 135. The two values
    // from 0xFFFE up are special codes, not angles, and any other angle is refused.
    switch (Param16(6)) {
      case 0x0000: code = 1; break;
      case 0x2D00: code = 2; break;
      case 0x5A00: code = 3; break;
      case 0x8700: code = 4; break;
      case 0xFFFE: code = 5; break;
      case 0xFFFF: code = 0; break;
      default: return kScsMalformed;
    }
  } else if (ll == 4) {
    // The short form has a single value and knows two results: 0x8700 and above gives code 2,
    // anything lower gives code 1.
    code = Param16(kOffParam) >= 0x8700 ? 2 : 1;
  } else {
    return kScsMalformed;
  }
  if (WORD rc = FlushByMode()) return rc;
  return Printer()->SetTextOrientation(code);
}

// Grid lines go to the front end with the current vertical position.
WORD SCS::ProcDgl() {
  SCS_ENTER("ProcDgl");
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  if (ll < 2) return kScsNotSupported;
  BYTE record[512] = {};
  // The record starts at the length byte, so introducer and class are left out. At most 255 bytes
  // are copied, ending at offset 256, the last one in m_ucLineBuf; the rest of the record stays
  // zero.
  memcpy(record, m_ucLineBuf + scs::kOff2BLength, ll);
  DrawGridLine(record, Printer()->GetCurrentY());
  return kScsOk;
}

// Set intercharacter spacing: the pitch goes to the front end straight away.
WORD SCS::ProcSit() {
  SCS_ENTER("ProcSit");
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  WORD pitch = 10;
  if (ll == 4) {
    if (Param16(kOffParam) != 0) return kScsMalformed;
  } else if (ll == 6 || ll == 8) {
    if (ll == 8 && Param16(8) != 0) return kScsMalformed;
    WORD w = Param16(6);
    // A width of 0xF0 (240) gives pitch 5, 0xD0 (208) gives 6, and 0x90 (144) falls outside both
    // ranges and gives 10. Zero counts as 5.
    pitch = w == 0 ? 5 : (w >= 0xC1 && w <= 0xD8) ? 6 : (w >= 0xD9 && w <= 0x120) ? 5 : 10;
  } else if (ll != 2) {
    return kScsMalformed;
  }
  FE_SetCPI(pitch);
  return kScsOk;
}

// Set font size: double-width characters halve the host pitch.
WORD SCS::ProcSfss() {
  SCS_ENTER("ProcSfss");
  BYTE ll = m_ucLineBuf[scs::kOff2BLength];
  if (ll < 2 || ll > 5) return kScsMalformed;
  PRINTER* printer = Printer();
  if (printer->Tray()->ucCpiMode == kCpiUseCpi) return kScsOk;
  BYTE host = printer->ucHostCPI;
  WORD pitch = host;
  // The host pitch is turned into a width, doubled and turned back: 10 gives 144, then 288, then
  // 5. Whole-number division rounds 15 down to 7. A host pitch of 0 must stay 0, as it cannot be
  // divided by. ucHostCPI itself is not changed, so repeating the control does not halve the pitch
  // again.
  if (ll >= 3 && m_ucLineBuf[kOffParam] == 0x20) pitch = host ? static_cast<WORD>(1440 / (2 * (1440 / host))) : 0;
  if (WORD rc = FlushByMode()) return rc;
  FE_SetCPI(pitch);
  return kScsOk;
}
