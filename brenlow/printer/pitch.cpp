// Pitch and line density: the controls that change them, and the attributes of a spooled
// file before direct printing. The front end answers the distance its printer really uses.
#include "../engine/callback.h"
#include "../engine/trace.h"
#include "printer.h"

namespace {

// A pitch or density printed at 70 %: scaled by 100 / 70, truncated to a byte.
BYTE Reduced(unsigned value) { return static_cast<BYTE>(value * 100 / 70); }
// The same, rounded up (the direct-print attributes).
WORD ReducedUp(WORD value) { return static_cast<WORD>(value * 100.0 / 70.0 + 0.99); }

}  // namespace

// WC_SETCPI with a pitch; its answer, when nonzero, is the character distance, and the line
// distance is asked for then.
void PRINTER::AskCD(BYTE cpi) {
  WORD cd = static_cast<WORD>(FE_SetCPI(cpi));
  if (cd == 0) return;
  m_wCD = cd;
  WORD ld = static_cast<WORD>(FE_SetLPI(0));
  if (ld != 0) m_wLD = ld;
}

// The mirror of AskCD for a line density.
void PRINTER::AskLD(BYTE lpi) {
  WORD ld = static_cast<WORD>(FE_SetLPI(lpi));
  if (ld == 0) return;
  m_wLD = ld;
  WORD cd = static_cast<WORD>(FE_SetCPI(0));
  if (cd != 0) m_wCD = cd;
}

WORD PRINTER::SetCPI(BYTE cpi) {
  TRACE_DEBUG("PRINTER::SetCPI( BYTE ucCPI = %d )\r\n", cpi);
  if (cpi == 0) return kPrtOk;
  BYTE pitch = cpi;
  switch (cpi) {
    case 10: case 11: case 12: case 13: case 15:
      break;
    case 255:
      pitch = 10;
      break;
    default:
      return kPrtBadParameter;
  }
  ucHostCPI = pitch;
  if (m_ucCORFlag) pitch = Reduced(pitch);
  AskCD(pitch);
  return kPrtOk;
}

// The density is a line distance in 1/72 inch. The host density is kept in lines per inch,
// as every other reader of it takes it, and the reduction scales lines per inch as it does
// for the other density controls.
WORD PRINTER::SetLD(BYTE ld) {
  TRACE_DEBUG("PRINTER::SetLD( BYTE ucLD = %d)\r\n", ld);
  if (ld == 0) ld = 12;
  BYTE lpi = static_cast<BYTE>(1440 / (ld * 20));
  ucHostLPI = lpi;
  if (m_ucCORFlag) lpi = Reduced(lpi);
  AskLD(lpi);
  return kPrtOk;
}

WORD PRINTER::SetSingleLineDistance(WORD ld) {
  TRACE_DEBUG("PRINTER::SetSingleLineDistance( WORD wLD = %d)\r\n", ld);
  if (Tray()->ucLpiMode == kCpiUseCpi) return kPrtOk;
  if (ld == 0 || (ld & 0x8000) != 0) return kPrtBadParameter;
  TRACE_DEBUG("PRINTER::SSLD - begin -  ucHostCPI =%d,  ucHostLPI=%d )\r\n", ucHostCPI, ucHostLPI);
  WORD lpi = static_cast<WORD>(1440 / ld);
  ucHostLPI = static_cast<BYTE>(lpi);
  if (m_ucCORFlag) lpi = Reduced(lpi);
  TRACE_DEBUG("PRINTER::SSLD after PrinterLpi- wTmp=%d\r\n", lpi);
  AskLD(static_cast<BYTE>(lpi));
  TRACE_DEBUG("PRINTER::SSLD - end - m_wCD=%d  m_wLD=%d\r\n", m_wCD, m_wLD);
  TRACE_DEBUG("PRINTER::SSLD - end - ucHostCPI =%d,  ucHostLPI=%d )\r\n", ucHostCPI, ucHostLPI);
  return kPrtOk;
}

WORD PRINTER::SetFID(WORD fid, WORD width, BYTE type) {
  TRACE_DEBUG("PRINTER::SetFID( WORD wFid=%d, WORD wWidth=%d, BYTE ucType=%d )\r\n", fid, width, type);
  TRACE_DEBUG("PRINTER::SetFID() 0- m_wCD = %d   m_wLD = %d\r\n", m_wCD, m_wLD);
  WORD d = static_cast<WORD>(FE_SetFont(fid, width));
  if (d == 0) return kPrtOk;
  if (m_ucCORFlag) {
    AskCD(Reduced(1440 / d));
  } else if (Tray()->ucCpiMode == kCpiScale) {
    m_wCD = d;
    WORD ld = static_cast<WORD>(FE_SetLPI(0));
    if (ld != 0) m_wLD = ld;
  } else {
    AskCD(static_cast<BYTE>(1440 / d));
  }
  TRACE_DEBUG("PRINTER::SetFID() end- m_wCD = %d   m_wLD = %d\r\n", m_wCD, m_wLD);
  return kPrtOk;
}

// A spooled file's pitch or density outside 1 to 1440 would give no usable distance: the
// defaults (10 and 6) are taken for it.
void PRINTER::DirectLinkSetting(WORD cpi, WORD lpi, WORD width, WORD length, WORD orientation, WORD fontId,
                                WORD drawer, WORD quality) {
  TRACE_DEBUG("PRINTER::DirectLinkSetting( )\r\n");
  if (cpi == 0 || cpi > 1440) cpi = 10;
  if (lpi == 0 || lpi > 1440) lpi = 6;
  m_wHostPageWidth = width;
  m_wHostPageLength = length;
  m_wMPP = width;
  m_wMPL = length;
  ucHostCPI = static_cast<BYTE>(cpi);
  ucHostLPI = static_cast<BYTE>(lpi);
  m_wCD = static_cast<WORD>(1440 / cpi);
  m_wLD = static_cast<WORD>(1440 / lpi);
  m_ucOrientation = static_cast<BYTE>(orientation);
  BYTE model = m_pConfig ? reinterpret_cast<const SESSION_CONFIG*>(m_pConfig)->ucPrinterModel : kModel5224;
  WORD highest = model == kModel5219 ? 3 : (model == 2 || model == 3) ? 2 : 1;
  if (drawer == 0 || drawer > highest) drawer = 1;
  FE_SetTray(drawer);
  m_ucTrayNum = static_cast<BYTE>(drawer - 1);
  m_ucQuality = static_cast<BYTE>(quality);
  if (fontId != 0) FE_SetFont(fontId, m_wCD);
  const TRAY_RECORD* tray = Tray();
  // The pitch and density sent; nonzero answers become the distances.
  auto send = [this](WORD sendCpi, WORD sendLpi) {
    WORD cd = static_cast<WORD>(FE_SetCPI(sendCpi));
    if (cd != 0) m_wCD = cd;
    WORD ld = static_cast<WORD>(FE_SetLPI(sendLpi));
    if (ld != 0) m_wLD = ld;
  };
  if (tray->ucHostOrientation == 0) {
    m_ucOrientation = AskOrientation(tray->ucLocalOrientation);
    send(cpi, lpi);
  } else if (orientation == 0) {
    if (length < width) {
      FE_SetOrientation(2);
      if (tray->ucCpiMode == kCpiScale)
        send(cpi, lpi);
      else
        send(ReducedUp(cpi), ReducedUp(lpi));
    } else {
      FE_SetOrientation(1);
      send(cpi, lpi);
    }
  } else if (orientation == 1 || orientation == 2) {
    FE_SetOrientation(orientation);
    send(cpi, lpi);
  } else if (orientation == 5) {
    FE_SetOrientation(2);
    send(ReducedUp(cpi), ReducedUp(lpi));
  }
  FE_SetTray(drawer);
  FE_SetPageWidth(width);
  FE_SetPageLength(length);
}
