// Page format controls: tab stops and the indent level.
#include "../engine/callback.h"
#include "../engine/trace.h"
#include "printer.h"

WORD PRINTER::SetHorizontalTabs(BYTE count, BYTE unit, const BYTE* entries) {
  TRACE_DEBUG("PRINTER::SetHorizontalTabs(\r\n");
  if (count > kTabMax) count = kTabMax;
  m_ucTabCount = count;
  if (count == 0 || entries == nullptr) return kPrtOk;
  for (BYTE i = 0; i < count; ++i) {
    const BYTE* entry = entries + 3 * i;
    WORD v = static_cast<WORD>((entry[1] << 8) | entry[2]);
    m_wTabs[i] = unit == 1 ? static_cast<WORD>(v / 24 * 24) : static_cast<WORD>(m_wCD * (v - 1));
  }
  return kPrtOk;
}

WORD PRINTER::SetIndentLevel(BYTE level) {
  TRACE_DEBUG("PRINTER::SetIndentLevel( BYTE ucLevel )\r\n");
  if (level > m_ucTabCount || level > kTabMax) return kPrtBadParameter;
  m_ucIndentLevel = level;
  for (BYTE i = 0; i < level; ++i) HorizontalTab();
  return kPrtOk;
}

WORD PRINTER::SetLineSpacing(BYTE spacing) {
  TRACE_DEBUG("PRINTER::SetLineSpacing( BYTE ucLS )\r\n");
  if (m_ucHostLSFlag == 0) {
    TRACE_ERROR("[PRINTER] m_ucHostLSFlag = 0\r\n");
    return kPrtOk;
  }
  if (spacing != 2 && spacing != 3 && spacing != 4 && spacing != 6) return kPrtBadParameter;
  m_ucLineSpacing = spacing;
  return kPrtOk;
}

// Selects the tray the front end answers; the page set-up stays as it is.
WORD PRINTER::SetTray(BYTE tray, BYTE quality) {
  TRACE_DEBUG("PRINTER::SetTray( BYTE ucTrayNum, BYTE ucQuality=%d )\r\n", quality);
  m_ucQuality = quality;
  if (tray == 0 || tray > kTrayMax) return kPrtOk;
  BYTE answer = static_cast<BYTE>(FE_SetTray(tray));
  m_ucTrayNum = answer >= 1 && answer <= kTrayMax ? static_cast<BYTE>(answer - 1) : 0;
  return kPrtOk;
}

WORD PRINTER::SetFeed(BYTE feed) {
  TRACE_DEBUG("PRINTER::SetFeed( BYTE ucPaperFeed )\r\n");
  FE_SetPaperFeed(feed);
  return kPrtOk;
}
