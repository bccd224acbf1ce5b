#include "scs.h"

#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"
#include "printer.h"

namespace {
constexpr BYTE kAnsiSpace = 0x20, kAnsiFF = 0x0C, kAnsiBS = 0x08, kAnsiLF = 0x0A;

// The value of an ASCII hexadecimal digit, or 0xFF.
BYTE HexValue(BYTE x) {
  if (x >= '0' && x <= '9') return static_cast<BYTE>(x - '0');
  if (x >= 'A' && x <= 'F') return static_cast<BYTE>(x - 'A' + 10);
  return 0xFF;
}
}  // namespace

void SCS::Init(LU_COMPONENTS c, BYTE, BYTE, BYTE ucOption) {
  m_pPrinter = c.pPrinter;
  m_pHalfSession = c.pHalfSession;
  m_pSession = c.pSession;
  m_pPrinter->LoadSettings();
  ClearState();
  m_dwRawRun = 0;
  m_ucFileSplit = m_ucFullTranslation = ucOption ? 1 : 0;
  m_dwTransparency = m_pPrinter->GetTransparencyMode();
}

void SCS::ClearState() {
  m_ucPending = m_ucStep = m_ucParamStep = m_ucControlByte = m_ucCount = m_ucChannelIndex = 0;
}

bool SCS::Next(BYTE* pb) { return m_pPiu->GetNextByte(pb); }

// A request is answered once: its first refusal.
void SCS::Negative() {
  if (m_bAnswered) return;
  m_pSession->SendNegativeResponse(scs::kSenseRefused);
  m_bAnswered = true;
}

void SCS::Process(SNA_PIU* pPiu) {
  m_pPiu = pPiu;
  m_bSplit = false;
  m_bAnswered = false;
  BYTE b;
  if (m_ucPending) {
    if (Resume() == kStop) return;
  } else if (!Next(&b)) {
    m_pSession->SendPositiveResponse();
    return;
  } else if (Dispatch(b) == kStop) {
    return;
  }
  while (Next(&b)) {
    if (Dispatch(b) == kStop) return;
  }
  if (!m_bSplit) {
    // Transparent data whose bytes are still to come are judged when they end.
    if (m_pPrinter->GetRawMode() == 0 && m_dwRawRun && !TrnDataPending()) {
      ErrorStep();
      return;
    }
    m_pPrinter->Flush(m_dwRawRun ? prt::kFlushRaw : prt::kFlushText);
  }
  // A request refused on the way already has its answer.
  if (!m_bAnswered) m_pSession->SendPositiveResponse();
}

SCS::STEP SCS::Resume() {
  switch (m_ucPending) {
    case scs::VCS: Vcs(); return kGoOn;
    case scs::CSP:
      if (m_ucStep == 0) {
        Csp();
      } else {
        CspParams();
      }
      return kGoOn;
    case scs::TRN: return Trn();
    case scs::PERCENT: return Percent();
    default: ClearState(); return kGoOn;
  }
}

void SCS::Text(BYTE b, bool bZeroCheck) {
  BYTE x = m_pSession->ToPC(b);
  if (bZeroCheck && x == 0) {
    if (m_pPrinter->GetSetting1()) m_pPrinter->PutChar(kAnsiSpace);
    return;
  }
  m_pPrinter->PutChar(x);
}

SCS::STEP SCS::Dispatch(BYTE b) {
  PRINTER* p = m_pPrinter;
  switch (b) {
    case scs::NUL: Text(b, true); break;
    case scs::VCS: Vcs(); break;
    case scs::HT: p->HorizontalTab(); break;
    case scs::VT: p->NextChannel(); break;
    case scs::FF: return FormFeedRule();
    case scs::CR: p->CarriageReturn(); break;
    case 0x14:
    case 0x24: break;
    case scs::NL:
    case scs::IGS:
    case scs::IRS:
    case scs::IUS: p->NewLine(); break;
    case scs::BS: p->PutChar(kAnsiBS); break;
    case scs::LF: p->PutChar(kAnsiLF); break;
    case scs::SA: {
      BYTE drop;
      if (Next(&drop)) Next(&drop);
      break;
    }
    case scs::CSP: Csp(); break;
    case scs::TRN: m_ucStep = 0; return Trn();
    case scs::PERCENT:
      if (m_dwTransparency == 0) {
        p->PutChar(m_pSession->ToPC(b));
        break;
      }
      m_ucStep = 0;
      return Percent();
    case scs::EO:
      if (m_ucFullTranslation) Text(b, true);
      break;
    default: Text(b, b < 0x40 || m_ucFullTranslation); break;
  }
  return kGoOn;
}

// A form feed at the end of an RU marked conditional end bracket, followed only by a new
// line, ends the job when job splitting is on; otherwise it is a form feed.
SCS::STEP SCS::FormFeedRule() {
  PRINTER* p = m_pPrinter;
  BYTE next;
  if (!m_pPiu->TestRH(sna::RH2_CONDITIONAL_END_BRACKET, 2) || !m_pPiu->PeekNextByte(&next) ||
      next != scs::NL || !m_ucFileSplit) {
    p->FormFeed();
    return kGoOn;
  }
  Next(&next);
  BYTE after;
  if (m_pPiu->PeekNextByte(&after)) {
    p->FormFeed();
    return Dispatch(next);
  }
  if (p->GetRawMode() == 0 && m_dwRawRun) return ErrorStep();
  p->Flush(m_dwRawRun ? prt::kFlushRaw : prt::kFlushText);
  m_bSplit = true;
  p->EndJob();
  p->StartJob();
  p->NewLine();
  return kGoOn;
}

void SCS::Vcs() {
  BYTE channel;
  if (!Next(&channel)) {
    m_ucPending = scs::VCS;
    return;
  }
  m_pPrinter->SkipToChannel(channel & 0x0F);
  ClearState();
}

void SCS::Csp() {
  BYTE f;
  if (!Next(&f)) {
    m_ucPending = scs::CSP;
    m_ucStep = 0;
    return;
  }
  switch (f) {
    case scs::SHF:
    case scs::SVF:
    case scs::SLD:
    case scs::SKIP_D2:
      m_ucControlByte = f;
      m_ucStep = 1;
      m_ucParamStep = 0;
      CspParams();
      return;
    default:
      Negative();
      ClearState();
      return;
  }
}

// Runs the format function's parameters until it is complete or the RU ends. The length
// byte counts itself and every parameter: below 2 it ends the function; the function ends
// (the state cleared) when its count runs out.
void SCS::CspParams() {
  m_ucPending = scs::CSP;
  BYTE v;
  while (m_ucPending && Next(&v)) {
    if (m_ucParamStep == 0) {
      if (v <= 1) {
        ClearState();
        continue;
      }
      m_ucCount = static_cast<BYTE>(v - 1);
      m_ucParamStep = 1;
      continue;
    }
    switch (m_ucControlByte) {
      case scs::SHF: Shf(v); break;
      case scs::SVF: Svf(v); break;
      default: Skip(v); break;
    }
    if (m_ucParamStep < 4) ++m_ucParamStep;
    if (--m_ucCount == 0) ClearState();
  }
}

// One parameter byte of SHF, at parameter step 1 to 4.
void SCS::Shf(BYTE v) {
  PRINTER* p = m_pPrinter;
  switch (m_ucParamStep) {
    case 1:
      p->SetLineLength(v == 0 ? 132 : v);
      p->SetLeftMargin(1);
      break;
    case 2:
      if (v) p->SetLeftMargin(v);
      break;
    case 3:
      if (v) p->SetLineLength(v);
      p->ClearTabs();
      break;
    default: {
      BYTE t = static_cast<BYTE>(v - 1);
      p->SetTabStop(static_cast<BYTE>(t >> 3), static_cast<BYTE>(1u << (t & 7)));
      break;
    }
  }
}

void SCS::Svf(BYTE v) {
  PRINTER* p = m_pPrinter;
  switch (m_ucParamStep) {
    case 1:
      if (v) p->SetMaxLines(v);
      break;
    case 2:
      if (v) p->SetTopMargin(v);
      break;
    case 3:
      if (v) p->SetBottomMargin(v);
      m_ucChannelIndex = 0;
      break;
    default:
      if (m_ucChannelIndex < prt::kChannels) p->SetChannel(m_ucChannelIndex++, v);
      break;
  }
}

// SLD and function 0xD2: a page eject when the first parameter asks for one, the rest dropped.
void SCS::Skip(BYTE v) {
  if (m_ucParamStep == 1 && v == scs::PAGE_EJECT) m_pPrinter->PutChar(kAnsiFF);
}

bool SCS::TrnDataPending() const { return m_ucPending == scs::TRN && m_ucStep == 1 && m_ucControlByte > 0; }

SCS::STEP SCS::Trn() {
  PRINTER* p = m_pPrinter;
  m_ucPending = scs::TRN;
  if (m_ucStep == 0) {
    BYTE n;
    if (!Next(&n)) return kGoOn;
    p->Flush(prt::kFlushText);
    m_dwRawRun = 1;
    m_ucStep = 1;
    m_ucControlByte = n;
  }
  while (m_ucControlByte > 0) {
    BYTE d;
    if (!Next(&d)) return kGoOn;
    --m_ucControlByte;
    p->SetRawMode(1);
    p->PutRaw(d);
  }
  return RunEnd();
}

// "%%" opens a run of hexadecimal pairs, each one raw byte, that the next "%" (of a closing
// pair) ends; a lone "%" is text.
SCS::STEP SCS::Percent() {
  PRINTER* p = m_pPrinter;
  m_ucPending = scs::PERCENT;
  BYTE d;
  if (m_ucStep == 0) {
    if (!m_pPiu->PeekNextByte(&d)) return kGoOn;
    if (d != scs::PERCENT) {
      p->PutChar(m_pSession->ToPC(scs::PERCENT));
      ClearState();
      return kGoOn;
    }
    Next(&d);
    p->Flush(prt::kFlushText);
    m_dwRawRun = 1;
    m_ucCount = scs::kNoHighDigit;
    m_ucControlByte = 1;
    m_ucStep = 1;
  }
  if (m_ucStep == 2) {
    if (!Next(&d)) return kGoOn;
    return RunEnd();
  }
  while (Next(&d)) {
    if (d == scs::PERCENT) {
      BYTE drop;
      if (!Next(&drop)) {
        m_ucStep = 2;
        return kGoOn;
      }
      return RunEnd();
    }
    BYTE digit = HexValue(m_pSession->ToPC(d));
    if (digit == 0xFF) {
      Negative();
      ClearState();
      return kGoOn;
    }
    if (m_ucCount == scs::kNoHighDigit) {
      m_ucCount = digit;
    } else {
      p->PutRaw(static_cast<BYTE>(m_ucCount * 16 + digit));
      m_ucCount = scs::kNoHighDigit;
    }
  }
  return kGoOn;
}

// The end of a run of raw data: refused in text mode, else flushed raw.
SCS::STEP SCS::RunEnd() {
  if (m_pPrinter->GetRawMode() == 0) return ErrorStep();
  m_pPrinter->Flush(prt::kFlushRaw);
  m_dwRawRun = 0;
  ClearState();
  return kGoOn;
}

SCS::STEP SCS::ErrorStep() {
  m_pPrinter->ReportError();
  Negative();
  ClearState();
  m_pSession->Unbind();
  return kStop;
}
