// 3270 printing: a presentation space through the page composer, position by position.
#include "../display/screen.h"
#include "../engine/lu_descriptor.h"
#include "printer.h"

namespace {
constexpr BYTE kEndOfMessage = 0x19;
}

void PRINTER::PrintScreen(SCREEN& screen) {
  const DWORD s = screen.GetBufferSize();
  const bool bNullToSpace = m_pSettings && m_pSettings->ucNullToSpace;
  // With ucNullToSpace set, a zero character counts as content, so only suppressed positions are
  // blank.
  auto blank = [&](DWORD p) {
    return screen.IsPrintSuppressed(p) || (screen.GetPrintChar(p) == 0 && !bNullToSpace);
  };
  for (DWORD p = 0; p < s; ++p) {
    if (LineBreaks()) {
      if (m_dwColumn > m_dwLineLength) NewLine();
      if (m_dwColumn == 0) {
        // When nothing printable is left, q reaches s and printing stops without trailing blank
        // lines. With a line length of 80, p at 0 and q at 200, p moves on to 160.
        DWORD q = p;
        while (q < s && blank(q)) ++q;
        if (q >= s) return Flush(prt::kFlushText);
        // Whole blank lines are left out.
        for (DWORD count = q - p; m_dwLineLength != 0 && count > m_dwLineLength; count -= m_dwLineLength)
          p += m_dwLineLength;
      }
    }
    const BYTE b = screen.GetPrintChar(p);
    PutChar(b);
    if (b == kEndOfMessage) {
      screen.SuppressFrom(p);
      break;
    }
  }
  Flush(prt::kFlushText);
}
