/*
 * Walks a printer data stream byte by byte and turns its controls into calls on PRINTER.
 * ProcessRxBuf puts a byte kept from the previous call in front of the new data, lets
 * PreProcessRxBuf hold back leading controls, and passes the rest to Walk. Walk gives each byte to
 * the handler that m_wState selects; the collecting handlers gather a control in m_ucLineBuf and
 * return to kStBase once it is complete. As this state lives in members, a control may be split
 * between calls, but the data must arrive in stream order after Init.
 */
#include "scs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "../engine/code_pages.h"
#include "../engine/codes.h"
#include "../engine/debuglog.h"
#include "../engine/engine_state.h"
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "../protocol/wire.h"
#include "plat/debug.h"
#include "printer.h"

SCS::SCS() { TRACE_DEBUG("SCS::SCS( void )\r\n"); }
SCS::~SCS() { TRACE_DEBUG("SCS::~SCS( void )\r\n"); }

WORD SCS::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCS::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  // A null argument leaves the object as it was. Otherwise everything collected from an earlier
  // stream is forgotten, including held controls and a kept byte.
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  objs->pScs = this;
  m_pObjs = objs;
  m_hLangLib = params->hMsgModule;
  m_pConfig = params->pConfig;
  m_ucModel = m_pConfig ? ConfigOf(m_pConfig)->ucPrinterModel : 0;
  m_lpRxBuf = nullptr;
  m_dwRxLength = 0;
  m_wLineCount = 0;
  m_wState = kStBase;
  m_ucLineBuf[0] = 0;
  m_bNewLinePending = 0;
  m_ucSubstChar = 0;
  m_wCPGID = 0;
  m_wPreCount = 0;
  tmpCmdBuf[0] = 0;
  m_wKept = 0;
  m_bIncompleteCmd = 0;
  m_bDbcsMode = 0;
  m_wDbcsFirst = 0;
  m_bDbcsPair = 0;
  return 0;
}

PRINTER* SCS::Printer() const { return m_pObjs ? m_pObjs->pPrinter : nullptr; }

// Kind 3 (after a code-page control) translates through the table that control chose.
BYTE SCS::Translate(BYTE host, BYTE kind) const {
  const CODE_PAGES* pages = m_pObjs ? CodePagesOf(m_pObjs->pSession) : nullptr;
  // Without code pages the host byte is returned untranslated.
  if (pages == nullptr) return host;
  return kind == 3 ? pages->TranslatePrintChar(host) : pages->TranslateHostChar(host, kind);
}

// Justify mode is the printer's: initial conditions and the end of a job switch it off there.
bool SCS::JustifyMode() const { return Printer()->JustifyOn() != 0; }

WORD SCS::FlushByMode() { return JustifyMode() ? Printer()->FlushBuf() : Printer()->FlushBufNoJustify(); }

WORD SCS::ProcessRxBuf(const BYTE* buf, WORD length, int preProcess) {
  if (buf == nullptr) length = 0;
  if (Printer() == nullptr) return 0;  // not initialised: nothing to print on
  // Declared here so that it lives as long as m_lpRxBuf may point into it. Walk sets that pointer
  // to null before the function returns.
  std::vector<BYTE> combined;
  const BYTE* data = buf;
  size_t total = length;
  if (m_bIncompleteCmd) {
    TRACE_DEBUG("m_bIncompleteCmd=1\r\n");
    m_bIncompleteCmd = 0;
    combined.resize(m_wKept + static_cast<size_t>(length));
    memcpy(combined.data(), tmpCmdBuf, m_wKept);
    if (length) memcpy(combined.data() + m_wKept, buf, length);
    TRACE_DEBUG("tmpCmdBuf = %x %x %x\r\n", tmpCmdBuf[0], tmpCmdBuf[1], tmpCmdBuf[2]);
    TRACE_DEBUG("k = %d   wBufLength = %d\r\n", m_wKept, length);
    m_wKept = 0;
    data = combined.data();
    total = combined.size();
  }
  m_lpRxBuf = total ? data : nullptr;
  m_dwRxLength = total;
  if (preProcess && m_dwRxLength) {
    const BYTE* p = m_lpRxBuf;
    size_t left = m_dwRxLength;
    PreProcessRxBuf(&p, &left);
    m_lpRxBuf = p;
    m_dwRxLength = left;
  }
  Walk();
  return 0;
}

void SCS::Walk() {
  while (m_dwRxLength != 0) {
    TRACE_DEBUG("[SCS] ProcessRxBuf - %d left %x\r\n", static_cast<int>(m_dwRxLength), *m_lpRxBuf);
    WORD rc = Dispatch();
    // An error does not stop the walk: the next byte is still taken, in whatever state the handler
    // left.
    Report(rc);
    ++m_lpRxBuf;
    --m_dwRxLength;
  }
  m_lpRxBuf = nullptr;
}

WORD SCS::Dispatch() {
  switch (m_wState) {
    case kStTransparent:
      return ProcStAtrn();
    case kSt28:
      return ProcStRx28();
    case kSt2B:
      return ProcStRx2B();
    case kSt34:
      return StRx34();
    default:
      return ProcStReset();
  }
}

// A failing control goes to the front end as the printer error text; a job the front end
// cancelled is not reported.
void SCS::Report(WORD rc) {
  if (rc == kScsOk || rc == kScsCancelled) return;
  char text[80];
  if (FeFormatMessage(m_hLangLib, kScsErrorMessage, text, sizeof text, static_cast<int>(rc)) <= 0)
    snprintf(text, sizeof text, "[SCS] ProcessRxBuf returns error: %d\n", rc);
  OutputDebugStringA(text);
  size_t n = strlen(text);
  // The line break is for the debug output only; the front end gets the text without it.
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = 0;
  Printer()->PrinterError(text);
}

void SCS::StartCollect(WORD state) {
  // The introducer is byte 0 of the collected control, so the offsets the handlers use count from
  // it.
  m_ucLineBuf[0] = *m_lpRxBuf;
  m_wLineCount = 1;
  m_wState = state;
}

WORD SCS::ProcStAtrn() {
  if (m_wLineCount < kLineBufSize) m_ucLineBuf[m_wLineCount++] = *m_lpRxBuf;
  // Byte 1 has just been stored or was there already. It counts the data after it, so a length of
  // 5 needs seven bytes in all; a full line buffer ends the control early.
  size_t need = static_cast<size_t>(m_ucLineBuf[1]) + 2;
  if (m_wLineCount < need && m_wLineCount < kLineBufSize) return kScsOk;
  // The length moves to byte 0 and byte 1 becomes 0, while the data stays where it is from byte 2
  // on.
  m_ucLineBuf[0] = m_ucLineBuf[1];
  m_ucLineBuf[1] = 0;
  m_wState = kStBase;
  return Printer()->PutTransparent(m_ucLineBuf);
}

WORD SCS::ProcStRx28() {
  m_ucLineBuf[m_wLineCount++] = *m_lpRxBuf;
  if (m_wLineCount == 2 && m_ucLineBuf[1] != scs::kSecond28) return kScsMalformed;
  if (m_wLineCount < scs::kLen28) return kScsOk;
  // A complete control of this kind is consumed without a call to the printer.
  OutputDebugStringA("28??\r\n");
  m_wState = kStBase;
  return kScsOk;
}

WORD SCS::ProcStRx2B() {
  m_ucLineBuf[m_wLineCount++] = *m_lpRxBuf;
  if (m_wLineCount < 3) return kScsOk;
  BYTE cls = m_ucLineBuf[scs::kOff2BClass];
  size_t ll = m_ucLineBuf[scs::kOff2BLength];
  // The length byte counts itself, so a length of 1 means no parameters. These four classes accept
  // that and are complete after three bytes; the rest need length + 2 bytes and no fewer than
  // kMin2B.
  bool shortForm = ll == 1 && (cls == scs::kShf || cls == scs::kSvf || cls == scs::kSld || cls == scs::kSgea);
  if (!shortForm && (m_wLineCount < scs::kMin2B || m_wLineCount < ll + 2)) return kScsOk;
  WORD rc = Dispatch2B();
  // Set after the dispatch, so the next byte starts afresh whether or not the control succeeded.
  m_wState = kStBase;
  return rc;
}

WORD SCS::ProcStRx34() {
  m_ucLineBuf[m_wLineCount++] = *m_lpRxBuf;
  if (m_wLineCount < scs::kLen34) return kScsOk;
  WORD rc = Dispatch34();
  m_wState = kStBase;
  return rc;
}

// A X'34' control whose class byte is the last byte of the data keeps that byte for the
// next call, which walks it before its own data.
WORD SCS::StRx34() {
  // A count of 1 means that only the introducer is collected. The held buffer is left out, because
  // its end is not the end of the data.
  if (m_dwRxLength == 1 && m_wLineCount == 1 && m_nNested == 0) {
    TRACE_DEBUG("[SCS] (m_lpRxBuf < 2) \r\n");
    m_bIncompleteCmd = 1;
    // The byte is not added to m_ucLineBuf, and the state and count stay as they are, so in the
    // next call it is taken as the class byte once and not twice.
    tmpCmdBuf[0] = *m_lpRxBuf;
    m_wKept = 1;
    return kScsOk;
  }
  return ProcStRx34();
}

// Takes the whole controls at the start of the data into the held buffer; they run, in
// order, once data follows that is not such a control.
void SCS::PreProcessRxBuf(const BYTE** data, size_t* length) {
  WIRE_READER in(*data, *length);
  bool atBase = m_wState == kStBase;
  while (!in.AtEnd()) {
    BYTE b;
    in.Peek(b);
    size_t size;
    if (b == scs::kIntro28 || b == scs::kIntro34) {
      size = 3;
    } else if (b == scs::kIntro2B) {
      // The length is the third byte; without it the size of the control is unknown.
      if (in.Remaining() < 3) break;
      size = static_cast<size_t>(in.Rest()[scs::kOff2BLength]) + 2;
    } else if (b == scs::kNul) {
      size = 1;
    } else {
      break;
    }
    // A control that is cut off or would fill the held buffer stays in the data. The reader is
    // then not at its end, so the held controls run below and the rest follows them.
    if (size > in.Remaining() || m_wPreCount + size >= kPreBufSize) break;
    const BYTE* control = in.Rest();
    // Bytes that complete a control cut at the end of the previous data are no control.
    if (atBase && b == scs::kIntro2B && size >= scs::kMin2B && control[scs::kOff2BClass] == scs::kClassD2 &&
        control[scs::kOff2BType] == scs::kPpm)
      ProcPpm2(control);
    in.Bytes(m_ucPreBuf + m_wPreCount, size);
    m_wPreCount = static_cast<WORD>(m_wPreCount + size);
  }
  size_t taken = in.Offset();
  if (!in.AtEnd()) {
    if (m_wPreCount) {
      WORD count = m_wPreCount;
      // Emptied before the walk, which works from the copied count. ProcessRxBuf points m_lpRxBuf
      // back to the remaining data once this returns.
      m_wPreCount = 0;
      ++m_nNested;
      m_lpRxBuf = m_ucPreBuf;
      m_dwRxLength = count;
      Walk();
      --m_nNested;
    }
    *data += taken;
    *length -= taken;
    return;
  }
  *data = nullptr;
  *length = 0;
}

void SCS::Dump(DspDumpTarget* target) {
  TRACE_DEBUG("SCS::Dump( DspDumpTarget* )\r\n");
  if (target == nullptr) return;
  // There is something to write only during a walk, and then from the current byte to the end of
  // the data.
  if (m_lpRxBuf != nullptr) DspDumpWrite(m_lpRxBuf, static_cast<DWORD>(m_dwRxLength), 0);
}
