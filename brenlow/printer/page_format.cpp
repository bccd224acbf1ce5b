// Page format controls: initial conditions, margins, limits, the presentation page size,
// orientation and reduction, tab stops, the indent level, line spacing, trays and feed.
#include "../engine/callback.h"
#include "../engine/trace.h"
#include "printer.h"

WORD PRINTER::SetHorizontalTabs(BYTE count, BYTE unit, const BYTE* entries) {
  TRACE_DEBUG("PRINTER::SetHorizontalTabs(\r\n");
  // Surplus stops are dropped without an error, which keeps the index within the kTabMax stops.
  if (count > kTabMax) count = kTabMax;
  m_ucTabCount = count;
  if (count == 0 || entries == nullptr) return kPrtOk;
  for (BYTE i = 0; i < count; ++i) {
    const BYTE* entry = entries + 3 * i;
    // The last two of an entry's three bytes are the position, high byte first. With unit 1 it is
    // rounded down to a multiple of 24, so 100 becomes 96; otherwise it is a column, and column 11
    // at a m_wCD of 120 becomes 1200. Stops are stored as positions, so a later pitch change does
    // not move them.
    WORD v = static_cast<WORD>((entry[1] << 8) | entry[2]);
    // Columns count from 1; a column 0 is the margin itself rather than a stop 65,536 - CD away.
    m_wTabs[i] = unit == 1 ? static_cast<WORD>(v / 24 * 24) : v == 0 ? 0 : static_cast<WORD>(m_wCD * (v - 1));
  }
  return kPrtOk;
}

WORD PRINTER::SetIndentLevel(BYTE level) {
  TRACE_DEBUG("PRINTER::SetIndentLevel( BYTE ucLevel )\r\n");
  // A level needs that many stops defined, so tabs must be set first. A refused level leaves the
  // old one in force.
  if (level > m_ucTabCount || level > kTabMax) return kPrtBadParameter;
  m_ucIndentLevel = level;
  for (BYTE i = 0; i < level; ++i) HorizontalTab();
  return kPrtOk;
}

WORD PRINTER::SetLineSpacing(BYTE spacing) {
  TRACE_DEBUG("PRINTER::SetLineSpacing( BYTE ucLS )\r\n");
  // Without the host flag the spacing is left alone and success is reported, even for a value that
  // would be refused below.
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
  // The quality is kept even when the tray number is out of range, because SPPS and
  // SetTextOrientation base their choice of orientation on it.
  m_ucQuality = quality;
  if (tray == 0 || tray > kTrayMax) return kPrtOk;
  BYTE answer = static_cast<BYTE>(FE_SetTray(tray));
  // The front end counts trays from 1 and m_ucTrayNum from 0, so an answer of 3 is stored as 2. An
  // answer out of range selects the first tray.
  m_ucTrayNum = answer >= 1 && answer <= kTrayMax ? static_cast<BYTE>(answer - 1) : 0;
  return kPrtOk;
}

WORD PRINTER::SetFeed(BYTE feed) {
  TRACE_DEBUG("PRINTER::SetFeed( BYTE ucPaperFeed )\r\n");
  FE_SetPaperFeed(feed);
  return kPrtOk;
}

namespace {
WORD Printable(WORD size, WORD unprintable) { return static_cast<WORD>(size - unprintable); }
WORD AtMost(WORD v, WORD limit) { return v < limit ? v : limit; }
// Raising the pitch by 100/70 shrinks the text to about 70 percent. Fractions are cut off: 10
// becomes 14 and 6 becomes 8.
BYTE Reduce(unsigned v) { return static_cast<BYTE>(v * 100 / 70); }
}  // namespace

// Sends the pitch and density again (reduced when asked) and takes the distances answered
// to the density and to a last, empty pitch.
void PRINTER::ResendPitch(unsigned cpi, unsigned lpi, bool reduce) {
  FE_SetCPI(reduce ? Reduce(cpi) : static_cast<BYTE>(cpi));
  WORD ld = static_cast<WORD>(FE_SetLPI(reduce ? Reduce(lpi) : static_cast<BYTE>(lpi)));
  WORD cd = static_cast<WORD>(FE_SetCPI(0));
  // An answer of 0 keeps the distance already in use, which also keeps later divisions by it
  // meaningful.
  if (cd != 0) m_wCD = cd;
  if (ld != 0) m_wLD = ld;
}

WORD PRINTER::SetInitialConditions(BYTE mode) {
  TRACE_DEBUG("PRINTER::SetInitialConditions( BYTE ucMode )\r\n");
  bool wp = mode == 1;
  if (m_ucHostOrientationFlag) m_ucOrientation = AskOrientation(wp ? 1 : 2);
  const TRAY_RECORD* tray = Tray();
  WORD w = Printable(tray->wPageWidth, tray->wRightUnprintable);
  WORD l = Printable(tray->wPageLength, tray->wBottomUnprintable);
  if (wp) {
    TRACE_DEBUG("PRINTER::SIC - 3812 - WP mode\r\n");
    // Distances are in 1/1440 inch, so the left margin starts 1.5 inches and the top margin 1 inch
    // inside the tray's own. The right and bottom limits are positions, capped at 7.5 and 10
    // inches; the other mode caps them at 13.2 and 11.
    m_wLM = static_cast<WORD>(tray->wLeftMargin + 2160);
    m_wRM = AtMost(w, 10800);
    m_wTM = static_cast<WORD>(tray->wTopMargin + 1440);
    m_wBM = AtMost(l, 14400);
  } else {
    TRACE_DEBUG("PRINTER::SIC - 3812 - DP mode\r\n");
    m_wLM = tray->wLeftMargin;
    m_wRM = AtMost(w, 19008);
    m_wTM = tray->wTopMargin;
    m_wBM = AtMost(l, 15840);
  }
  m_bReleaseLM = 0;
  // A tray without a density gets 240, which is 6 lines per inch; one without a pitch gets 120
  // below, which is 12 characters per inch. The test also prevents a division by zero.
  m_wLD = tray->ucLpi ? static_cast<WORD>(1440 / tray->ucLpi) : 240;
  m_ucLineSpacing = tray->ucLineSpacing ? tray->ucLineSpacing : 2;
  // The page limits start out equal to the bottom and right margins, so those must be set first.
  m_wMPL = m_wBM;
  m_wCD = tray->ucCpi ? static_cast<WORD>(1440 / tray->ucCpi) : 120;
  m_wMPP = m_wRM;
  m_ucTabCount = 0;
  m_ucIndentLevel = 0;
  m_ucJustifyOn = 0;
  m_ucJustifyPercent = 100;
  m_bUnderscore = 0;
  m_bOverstrike = 0;
  TRACE_DEBUG("Printer>> SetInitialConditions 3182 m_wLM[%5d] m_wRM[%5d] m_wTM[%5d] m_wBM[%5d]\r\n", m_wLM, m_wRM,
              m_wTM, m_wBM);
  TRACE_DEBUG("Printer>> LPI[%d] CPI[%5d] TrayNum[%d]\r\n", tray->ucLpi, tray->ucCpi, m_ucTrayNum);
  return kPrtOk;
}

// The left margin is relative to the tray's, the right one an absolute position.
WORD PRINTER::SetHorizontalMargins(WORD lm, WORD rm) {
  TRACE_DEBUG("PRINTER::SetHorizontalMargins - ENTER wLM %d wRM %d\r\n", lm, rm);
  // Both values are checked before either is stored, so a refused call changes nothing.
  if ((lm & 0x8000) || (rm & 0x8000)) return kPrtBadParameter;
  const TRAY_RECORD* tray = Tray();
  if (lm != 0) {
    // 0 leaves a margin alone and 1 selects the tray's own value. Other values are rounded down to
    // a multiple of 12, so 100 becomes 96 plus the tray's margin.
    m_wLM = lm == 1 ? tray->wLeftMargin : static_cast<WORD>(lm / 12 * 12 + tray->wLeftMargin);
    // While an indent level is active, the line start belongs to the indent and must not jump back
    // to the margin.
    if (m_ucIndentLevel == 0) m_wBegX = m_wLM;
  }
  if (rm == 0) return kPrtOk;
  // Equal figures would make the printable width 0. Limiting to that would pull the right margin
  // to 0, so no limit is applied.
  bool printable = tray->wPageWidth != tray->wRightUnprintable;
  WORD w = Printable(tray->wPageWidth, tray->wRightUnprintable);
  if (rm == 1) {
    if (printable) m_wRM = w;
    return kPrtOk;
  }
  m_wRM = static_cast<WORD>(rm / 12 * 12);
  if (printable) m_wRM = AtMost(m_wRM, w);
  return kPrtOk;
}

WORD PRINTER::SetVerticalMargins(WORD tm, WORD bm) {
  TRACE_DEBUG("PRINTER::SetVerticalMargins( WORD wTM=%d, WORD wBM=%d )\r\n", tm, bm);
  const TRAY_RECORD* tray = Tray();
  WORD roundedTop = static_cast<WORD>(tm / 15 * 15);
  if (tm != 0) {
    // 2184 steps of 15 make 32760, the largest multiple of 15 below 0x8000.
    if (tm / 15 > 2184) return kPrtBadParameter;
    m_wTM = static_cast<WORD>(roundedTop + tray->wTopMargin);
  }
  if (bm != 0) {
    if (bm / 15 > 2184) return kPrtBadParameter;
    m_wBM = static_cast<WORD>(bm / 15 * 15);
    if (tray->wPageLength != tray->wBottomUnprintable)
      m_wBM = AtMost(m_wBM, Printable(tray->wPageLength, tray->wBottomUnprintable));
  }
  m_wBegY = m_wTM;
  m_wHostTM = roundedTop;
  return kPrtOk;
}

// The host's value reaches the front end as the page width; the limit is the carriage width
// for the pitch, or what the front end answers.
WORD PRINTER::SetMPP(BYTE mpp) {
  TRACE_DEBUG("PRINTER::SetMPP - ucMPP=%d\r\n", mpp);
  if (mpp == 0) return kPrtOk;
  // 132 columns at 10 per inch give 144 * 132 = 19008. A host pitch of 0 gives a width of 0 and
  // avoids the division.
  m_wHostPageWidth = static_cast<WORD>((ucHostCPI ? 1440 / ucHostCPI : 0) * mpp);
  FE_SetPageWidth(m_wHostPageWidth);
  unsigned pitch = m_wCD ? 1440u / m_wCD : 0;
  // Pitch 10 is not listed and takes 136 cells: 144 * 136 = 19584. The pitch is derived from
  // m_wCD, the distance in effect, and not from the host's value used above.
  unsigned cells = pitch == 5 ? 66 : pitch == 12 ? 163 : pitch == 13 ? 181 : pitch == 15 ? 204 : 136;
  WORD w = static_cast<WORD>(m_wCD * cells);
  if (m_ucPaperFlag) {
    WORD answer = static_cast<WORD>(FE_GetPrintWidth(w));
    if (answer != 0) w = answer;
  }
  m_wMPP = static_cast<WORD>(w / 12 * 12);
  return kPrtOk;
}

WORD PRINTER::SetMPL(BYTE mpl) {
  TRACE_DEBUG("PRINTER::SetMPL( BYTE ucMPL )\r\n");
  if (mpl == 0) return kPrtOk;
  m_wHostPageLength = static_cast<WORD>((ucHostLPI ? 1440 / ucHostLPI : 0) * mpl);
  FE_SetPageLength(m_wHostPageLength);
  // Unlike the width limit in SetMPP, the length limit stays unchanged without the paper flag.
  // With it, 66 lines at a m_wLD of 240 ask for 15840, and the answer is rounded down to a
  // multiple of 15.
  if (m_ucPaperFlag) {
    WORD l = static_cast<WORD>(mpl * m_wLD);
    WORD answer = static_cast<WORD>(FE_GetPrintLength(l));
    if (answer != 0) l = answer;
    m_wMPL = static_cast<WORD>(l / 15 * 15);
  }
  return kPrtOk;
}

WORD PRINTER::SPPS(WORD width, WORD depth) {
  TRACE_DEBUG("PRINTER::SPPS( WORD wWidth=%d, WORD wDepth=%d )\r\n", width, depth);
  if ((width & 0x8000) || (depth & 0x8000)) return kPrtBadParameter;
  if (width == 0 && depth == 0) return kPrtOk;
  const TRAY_RECORD* tray = Tray();
  m_wHostPageWidth = width;
  m_wHostPageLength = depth;
  if (width != 0) {
    FE_SetPageWidth(width);
    if (m_ucPaperFlag) {
      WORD answer = static_cast<WORD>(FE_GetPrintWidth(width));
      // If the front end answers 0, the page width from an earlier call stays and the limit and
      // right margin are worked out from that.
      if (answer != 0) m_wPrinterPageWidth = answer;
      m_wMPP = static_cast<WORD>(m_wPrinterPageWidth / 12 * 12);
      m_wRM = static_cast<WORD>(m_wMPP - tray->wRightUnprintable);
    }
    // In scale mode the pitch is sent again after the new width, and the distance answered
    // replaces m_wCD. The depth branch does the same for the density.
    if (tray->ucCpiMode == kCpiScale) {
      WORD cd = static_cast<WORD>(FE_SetCPI(ucHostCPI));
      if (cd != 0) m_wCD = cd;
    }
  }
  if (depth != 0) {
    FE_SetPageLength(depth);
    if (m_ucPaperFlag) {
      WORD answer = static_cast<WORD>(FE_GetPrintLength(depth));
      if (answer != 0) m_wPrinterPageLength = answer;
      m_wMPL = static_cast<WORD>(m_wPrinterPageLength / 15 * 15);
      m_wBM = static_cast<WORD>(m_wMPL - tray->wBottomUnprintable);
    }
    if (tray->ucLpiMode == kCpiScale) {
      WORD ld = static_cast<WORD>(FE_SetLPI(ucHostLPI));
      if (ld != 0) m_wLD = ld;
    }
  }
  // With the paper flag set, the page size decides the orientation only after SetTextOrientation
  // with type 0 has set m_bSPPSMode. An orientation named by the host otherwise stands.
  if (m_ucPaperFlag && m_bSPPSMode == 0) return kPrtOk;
  WORD p = tray->wPageWidth;
  WORD q = tray->wPageLength;
  // On a tray of 12240 by 15840, a page of the same size asks for orientation 1 and one of 15840
  // by 12240 asks for 2.
  if (width <= p && depth <= q) {
    m_ucOrientation = AskOrientation(1);
  } else if (depth <= p && width <= q) {
    m_ucOrientation = AskOrientation(2);
  } else {
    // The page fits neither way round, so its longer side decides, and a square one keeps the
    // current orientation. The quality can then override this choice.
    if (depth < width)
      m_ucOrientation = AskOrientation(2);
    else if (width < depth)
      m_ucOrientation = AskOrientation(1);
    if (m_ucQuality >= 2) {
      m_ucOrientation = AskOrientation(1);
    } else if (m_ucQuality == 1 && depth < width) {
      m_ucOrientation = AskOrientation(2);
      // m_ucCORFlag, shared with SetTextOrientation, marks the pitch as already reduced; without
      // this test a second page would be shrunk again.
      if (m_ucCORFlag == 0 && (tray->ucCOR || (tray->ucCpiMode != kCpiScale && tray->ucCpiMode != kCpiUseCpi))) {
        m_ucCORFlag = 1;
        ResendPitch(m_wCD ? 1440u / m_wCD : 0, m_wLD ? 1440u / m_wLD : 0, true);
      } else {
        TRACE_DEBUG("PRINTER::SPPS 00 - CPI_SCALE ucCPI=%d ucLPI=%d\r\n", ucHostCPI, ucHostLPI);
      }
    }
  }
  // A page turned to landscape has its limits turned with it, whichever way the orientation
  // was chosen.
  if ((m_ucOrientation == 2 || m_ucOrientation == 4) && m_wMPP < m_wMPL) {
    WORD t = m_wMPP;
    m_wMPP = m_wMPL;
    m_wMPL = t;
  }
  return kPrtOk;
}

WORD PRINTER::SetTextOrientation(BYTE type) {
  TRACE_DEBUG("PRINTER::SetTextOrientation( BYTE ucType = %d )\r\n", type);
  const TRAY_RECORD* tray = Tray();
  // Without the host flag the requested type is ignored and the tray's local setting is used.
  if (m_ucHostOrientationFlag == 0) {
    m_ucOrientation = AskOrientation(tray->ucLocalOrientation);
    return kPrtOk;
  }
  if (type == 0 && m_ucQuality == 1) {
    TRACE_DEBUG("[PRINTER]::SetTextOrientation -  m_ucQuality = 1 from ppm\r\n");
    type = 5;
  }
  // Type 0 leaves the choice to the next SPPS call. A quality of 1 never gets here, as it has just
  // been turned into type 5.
  if (type == 0) {
    m_bSPPSMode = 1;
    if (tray->ucHostOrientation) m_ucCORFlag = 0;
    return kPrtOk;
  }
  m_bSPPSMode = 0;
  bool reduce = type == 5;
  m_ucOrientation = AskOrientation(reduce ? 2 : type);
  // The pitch is sent only on entering or leaving reduction; repeating the same type does not
  // scale it twice.
  if (reduce && !m_ucCORFlag) {
    m_ucCORFlag = 1;
    ResendPitch(ucHostCPI, ucHostLPI, true);
    m_wMPL = m_wPrinterPageLength;
    m_wMPP = m_wPrinterPageWidth;
  } else if (!reduce && m_ucCORFlag) {
    m_ucCORFlag = 0;
    // On leaving reduction, pitch and density each return to the host's value or the tray's, as
    // the tray's mode says.
    ResendPitch(tray->ucCpiMode == kCpiHost ? ucHostCPI : tray->ucCpi,
                tray->ucLpiMode == kCpiHost ? ucHostLPI : tray->ucLpi, false);
    m_wMPP = m_wPrinterPageWidth;
    m_wMPL = m_wPrinterPageLength;
  }
  return kPrtOk;
}

// Only the first tray change of a job reloads the page set-up; later ones only select.
WORD PRINTER::SetTray2(BYTE tray) {
  TRACE_DEBUG("PRINTER::SetTray2( BYTE ucTrayNum )\r\n");
  if (tray == 0 || tray > kTrayMax) return kPrtOk;
  BYTE previous = m_ucTrayNum;
  m_ucTrayNum = static_cast<BYTE>(tray - 1);
  FE_SetTray(tray);
  // The flag is set only after a real change, so selecting the tray already in use does not spend
  // the single reload. The new number is stored before LoadTray runs.
  if (m_bTraySwitched == 0 && m_ucTrayNum != previous) {
    LoadTray();
    ResetStatusValues();
    SetCDandLD();
    m_bTraySwitched = 1;
  }
  return kPrtOk;
}
