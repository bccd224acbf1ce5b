// The print job: start, end and cancel, the printer error text and the host names.
#include <cstring>

#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../engine/trace.h"
#include "printer.h"

// The output target may refuse to open, and nothing is returned, so a caller learns the outcome
// from IsPrintStarted. Starting an open job again only resets the bold detection.
void PRINTER::PrintStart() {
  TRACE_DEBUG("PRINTER::PrintStart( void )\r\n");
  ResetBold();
  if (m_ucPrtOpened) {
    TRACE_DEBUG("[PRINTER] m_ucPrtOpened = 1");
    return;
  }
  if (FE_PrintStart() != 0) {
    m_ucPrtOpened = 0;
    return;
  }
  m_ucPrtOpened = 1;
  m_bTraySwitched = 0;
  SetCDandLD();
}

int PRINTER::IsPrintStarted() const {
  TRACE_DEBUG("PRINTER::IsPrintStarted( void )\r\n");
  return m_ucPrtOpened;
}

void PRINTER::PrintEnd() {
  TRACE_DEBUG("PRINTER::PrintEnd( void )\r\n");
  TRACE_DEBUG("PRINTER::PrintEnd() - m_ucPrtOpened=%d\r\n", m_ucPrtOpened);
  if (!m_ucPrtOpened) return;
  // The pending line has to go out while the job is still open at the front end.
  FlushBufNoJustify();
  FE_PrintEnd();
  m_ucPrtOpened = 0;
  m_bTraySwitched = 0;
  ResetStatusValues();
}

void PRINTER::PrintCancel() {
  TRACE_DEBUG("PRINTER::PrintCancel( void )\r\n");
  if (!m_ucPrtOpened) return;
  // Marked closed first: the flush below may be refused again, which would cancel once more.
  m_ucPrtOpened = 0;
  // After a refused line the buffer still holds that line, so it is offered to the front end a
  // second time here.
  FlushBufNoJustify();
  // A refused flush keeps its text; clearing the length stops it from leading the next job.
  m_wLineLen = 0;
  m_bTraySwitched = 0;
  ResetStatusValues();
}

void PRINTER::PrinterError(const char* text) {
  TRACE_DEBUG("PRINTER::PrinterError( LPSTR lpErrMsg )\r\n");
  if (text == nullptr) return;
  FE_PrinterError(text);
}

namespace {
// A host name in the printer table, blanks kept, zero-terminated.
void TranslateName(const CODE_PAGES* pages, const BYTE* name, size_t length, char* out) {
  // The output needs room for length + 1 characters. Without code pages the bytes are copied as
  // they are.
  for (size_t i = 0; i < length; ++i)
    out[i] = static_cast<char>(pages ? pages->TranslateHostChar(name[i], 2) : name[i]);
  out[length] = 0;
}
}  // namespace

// The names are read at fixed width, one byte less than each member's size, with no search for a
// terminator, so the caller must supply that many bytes. A null name leaves its member empty and
// the front end is not told.
void PRINTER::SetSystemInfo(const BYTE* systemName, const BYTE* deviceName, const BYTE* messageQueue) {
  TRACE_DEBUG("PRINTER::SetSystemInfo(LPSTR pszSystemName, LPSTR pszDeviceName, LPSTR pszMessageQueue)");
  const CODE_PAGES* pages = m_pObjs ? CodePagesOf(m_pObjs->pSession) : nullptr;
  memset(m_szSystemName, 0, sizeof m_szSystemName);
  if (systemName != nullptr) {
    TranslateName(pages, systemName, sizeof m_szSystemName - 1, m_szSystemName);
    FE_SetSystemName(m_szSystemName);
  }
  memset(m_szDeviceName, 0, sizeof m_szDeviceName);
  if (deviceName != nullptr) {
    TranslateName(pages, deviceName, sizeof m_szDeviceName - 1, m_szDeviceName);
    FE_SetDeviceName(m_szDeviceName);
  }
  memset(m_szMessageQueue, 0, sizeof m_szMessageQueue);
  if (messageQueue != nullptr) {
    TranslateName(pages, messageQueue, sizeof m_szMessageQueue - 1, m_szMessageQueue);
    FE_SetMessageQueue(m_szMessageQueue);
  }
}
