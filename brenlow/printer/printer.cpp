/*
 * Keeps a private, adjusted copy of the printer configuration record and derives the page model
 * from its trays: margins, page limits, distances and orientation, in twips where they are
 * lengths. Init and SetConfig both copy the record, find the trays in the copy, load the current
 * tray and then reset the line state, and each step reads what the one before it stored.
 * Orientation, pitch and density are put to the front end through the FE_ calls, and its answers
 * are what the model stores. The getters and column conversions at the end read that shared state.
 */
#include "printer.h"

#include <cstring>
#include <new>

#include "../engine/callback.h"
#include "../engine/codes.h"
#include "../engine/trace.h"

namespace {

// Built from single bytes because a record's fields can lie at odd offsets.
WORD ReadLe16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The distance of a pitch or density in twips, with the fallback for 0.
WORD TwipsPer(BYTE perInch, WORD fallback) { return perInch != 0 ? static_cast<WORD>(1440 / perInch) : fallback; }

}  // namespace

PRINTER::PRINTER() { TRACE_DEBUG("PRINTER::PRINTER( void )\r\n"); }

PRINTER::~PRINTER() {
  TRACE_DEBUG("PRINTER::~PRINTER( void )\r\n");
  delete[] m_pConfig;
}

// A heap copy of a printer record whose trays lie wholly inside it, converted to
// printable-area coordinates; null when the record is too short or its trays run past it.
BYTE* PRINTER::CopyConfig(const BYTE* record) const {
  // The size is the first four bytes of the record. It is checked before the header fields are
  // read, so a short record is refused first.
  DWORD size;
  memcpy(&size, record, sizeof size);
  if (size < kPrinterConfigMin) return nullptr;
  const SESSION_CONFIG* config = reinterpret_cast<const SESSION_CONFIG*>(record);
  // A 5224 counts as one tray whatever its tray count says, a 5219 can have three, and the other
  // models stop at two.
  size_t trays = 1;
  if (config->ucPrinterModel != kModel5224 && config->ucTrayCount > 1) ++trays;
  if (config->ucPrinterModel == kModel5219 && config->ucTrayCount > 2) ++trays;
  size_t fixed = config->wTrayLocate[0];
  size_t entry = config->wTrayLocate[1];
  size_t offset = config->wPrinterPartOffset;
  size_t starts[kTrayMax];
  for (size_t i = 0; i < trays; ++i) {
    // Both the named record and the configured fixed length must fit before this tray's entry
    // count is read, because that count gives the start of the next tray.
    if (offset + sizeof(TRAY_RECORD) > size || offset + fixed > size) return nullptr;
    starts[i] = offset;
    // With a fixed part of 301 bytes and 3 entries of 10 bytes, the next tray starts 331 bytes
    // further on.
    offset += ReadLe16(record + offset + offsetof(TRAY_RECORD, wVarEntries)) * entry + fixed;
  }
  BYTE* copy = new (std::nothrow) BYTE[size];
  if (copy == nullptr) return nullptr;
  memcpy(copy, record, size);
  // Coordinates move from the paper's edge to the printable area's edge. A left margin of 1440
  // with an offset of 360 becomes 1080, and a margin inside the offset becomes 0. The right
  // unprintable width grows by the same 360, so that page width minus this width is still the
  // right limit in the new coordinates. Only the copy changes, so the caller's record keeps its
  // own values.
  for (size_t i = 0; i < trays; ++i) {
    TRAY_RECORD* tray = reinterpret_cast<TRAY_RECORD*>(copy + starts[i]);
    tray->wLeftMargin = tray->wLeftMargin > tray->wLeftOffset ? tray->wLeftMargin - tray->wLeftOffset : 0;
    tray->wRightUnprintable = static_cast<WORD>(tray->wRightUnprintable + tray->wLeftOffset);
    tray->wTopMargin = tray->wTopMargin > tray->wTopOffset ? tray->wTopMargin - tray->wTopOffset : 0;
    tray->wBottomUnprintable = static_cast<WORD>(tray->wBottomUnprintable + tray->wTopOffset);
  }
  return copy;
}

// The tray pointers point into m_pConfig, so this must run after each replacement of that buffer.
// It makes the same walk as CopyConfig, which has already checked the offsets.
void PRINTER::LocateTrays() {
  const SESSION_CONFIG* config = reinterpret_cast<const SESSION_CONFIG*>(m_pConfig);
  size_t fixed = config->wTrayLocate[0];
  size_t entry = config->wTrayLocate[1];
  size_t offset = config->wPrinterPartOffset;
  const TRAY_RECORD* first = reinterpret_cast<const TRAY_RECORD*>(m_pConfig + offset);
  // Slots without a tray of their own keep the first tray, so Tray() gives a usable record for any
  // index below kTrayMax.
  for (auto& tray : m_pTray) tray = first;
  size_t trays = 1;
  if (config->ucPrinterModel != kModel5224 && config->ucTrayCount > 1) ++trays;
  if (config->ucPrinterModel == kModel5219 && config->ucTrayCount > 2) ++trays;
  for (size_t i = 1; i < trays; ++i) {
    offset += m_pTray[i - 1]->wVarEntries * entry + fixed;
    m_pTray[i] = reinterpret_cast<const TRAY_RECORD*>(m_pConfig + offset);
  }
}

WORD PRINTER::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRINTER::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr || params->pConfig == nullptr) return kStsNullOrNoMemory;
  objs->pPrinter = this;
  m_pObjs = objs;
  delete[] m_pConfig;
  m_pConfig = CopyConfig(params->pConfig);
  if (m_pConfig == nullptr) return kStsNullOrNoMemory;
  LocateTrays();
  ucHostCPI = 10;
  ucHostLPI = 6;
  m_ucTrayNum = 0;
  // Must come before ResetStatusValues, which starts the print position at the margins loaded
  // here.
  SetConfigData();
  ResetStatusValues();
  return 0;
}

WORD PRINTER::SetConfig(const BYTE* record) {
  TRACE_DEBUG("PRINTER::SetConfig( BYTE* )\r\n");
  if (record == nullptr) return kStsNullOrNoMemory;
  // The new copy is made before the old one is released, so a refused record leaves the present
  // configuration in force. The tray number is kept as well.
  BYTE* copy = CopyConfig(record);
  if (copy == nullptr) return kStsNullOrNoMemory;
  delete[] m_pConfig;
  m_pConfig = copy;
  LocateTrays();
  ResetConfigData();
  ResetStatusValues();
  SetCDandLD();
  return 0;
}

BYTE PRINTER::AskOrientation(BYTE orientation) {
  return static_cast<BYTE>(FE_SetOrientation(orientation));
}

void PRINTER::SetConfigData() {
  TRACE_DEBUG("PRINTER::SetConfigData( void )\r\n");
  LoadTray();
}

// The page set-up of the current tray (the steps of a first load and of a tray change).
void PRINTER::LoadTray() {
  const TRAY_RECORD* tray = Tray();
  m_ucPaperFlag = tray->ucPaperFlag;
  m_wPrinterPageWidth = tray->wPageWidth;
  m_wPrinterPageLength = tray->wPageLength;
  m_wMPP = tray->wPageWidth;
  m_wMPL = tray->wPageLength;
  m_wLM = tray->wLeftMargin;
  m_wTM = tray->wTopMargin;
  // Right and bottom margins are positions, not widths: a page 12240 wide with 720 unprintable
  // gives 11520.
  m_wRM = static_cast<WORD>(tray->wPageWidth - tray->wRightUnprintable);
  m_wBM = static_cast<WORD>(tray->wPageLength - tray->wBottomUnprintable);
  // 10 characters and 6 lines per inch: 1440 / 10 and 1440 / 6.
  m_wCD = 144;
  m_wLD = 240;
  m_ucHostLSFlag = tray->ucLineSpacingMode == 0 ? 1 : 0;
  m_ucLineSpacing = tray->ucLineSpacing != 0 ? tray->ucLineSpacing : 2;
  m_ucHostOrientationFlag = tray->ucHostOrientation;
  m_ucOrientation = tray->ucInitOrientation;
  m_ucCORFlag = tray->ucCOR;
  if (m_ucCORFlag) m_ucOrientation = AskOrientation(2);
  // Runs after the reduction's landscape request, so the tray's local orientation wins when the
  // host has no say.
  if (m_ucHostOrientationFlag == 0) m_ucOrientation = AskOrientation(tray->ucLocalOrientation);
}

// Applies a new record to a running session: unlike LoadTray, it keeps the distances unless
// reduction is newly switched on, and adds the host's top margin to the tray's.
void PRINTER::ResetConfigData() {
  TRACE_DEBUG("PRINTER::ResetConfigData( )\r\n");
  const TRAY_RECORD* tray = Tray();
  m_ucPaperFlag = tray->ucPaperFlag;
  WORD w = tray->wPageWidth;
  WORD l = tray->wPageLength;
  // Under active reduction the page lies sideways: a 12240 by 15840 page is taken as 15840 wide.
  if (m_ucCORFlag && w < l) {
    w = tray->wPageLength;
    l = tray->wPageWidth;
  }
  m_wPrinterPageWidth = w;
  m_wPrinterPageLength = l;
  m_wLM = tray->wLeftMargin;
  m_wRM = static_cast<WORD>(w - tray->wRightUnprintable);
  m_wBM = static_cast<WORD>(l - tray->wBottomUnprintable);
  m_wTM = static_cast<WORD>(m_wHostTM + tray->wTopMargin);
  m_ucHostLSFlag = tray->ucLineSpacingMode == 0 ? 1 : 0;
  m_ucLineSpacing = tray->ucLineSpacing != 0 ? tray->ucLineSpacing : 2;
  m_ucHostOrientationFlag = tray->ucHostOrientation;
  // With reduction already active, its orientation, pitch and page limits stay as they are.
  if (m_ucCORFlag) return;
  m_ucCORFlag = tray->ucCOR;
  if (m_ucCORFlag) {
    m_ucOrientation = AskOrientation(2);
    // Distances are turned back into pitches, so 144 and 240 are sent as 10 and 6. A zero distance
    // is passed as 0 instead of being divided by.
    ResendPitch(m_wCD ? 1440u / m_wCD : 0, m_wLD ? 1440u / m_wLD : 0, true);
    // The flag was off above, so w and l are still unswapped and are crossed here.
    m_wMPP = l;
    m_wMPL = w;
    return;
  }
  if (m_ucHostOrientationFlag == 0) m_ucOrientation = AskOrientation(tray->ucLocalOrientation);
  m_wMPP = w;
  m_wMPL = l;
}

void PRINTER::ResetStatusValues() {
  TRACE_DEBUG("PRINTER::ResetStatusValues( )\r\n");
  m_wLineLen = 0;
  m_wJustifyStart = 0;
  m_bInWord = 0;
  m_wJustifyWordCount = 0;
  m_bLinePrinted = 0;
  m_wJustifyX = 0;
  m_wJustifyBegX = 0;
  m_ucJustifyPercent = 0;
  m_ucJustifyOn = 0;
  m_ucprtType = 3;
  m_wWordX = 0;
  m_wWordIndex = 0;
  m_ucTabCount = 0;
  m_ucTabIndex = 0;
  m_ucSuperLevel = 0;
  m_ucSubLevel = 0;
  m_bReleaseLM = 0;
  m_ucIndentLevel = 0;
  // The position starts at the margins, so these must already be set. Tray, distances and
  // reduction are left alone.
  m_wBegX = m_wLM;
  m_wBegY = m_wTM;
  m_wCurX = m_wLM;
  m_wCurY = m_wTM;
  m_ucHorPos = 0;
  m_bUnderscore = 0;
  m_ucUnderscoreBypass = 0;
  m_bEmphasis = 0;
  m_bOverstrike = 0;
  m_ucOsChar = 0;
  m_ucOverstrikeBypass = 0;
  m_ucQuality = 0;
}

void PRINTER::SetCDandLD() {
  TRACE_DEBUG("PRINTER::SetCDandLD ()\r\n");
  const TRAY_RECORD* tray = Tray();
  BYTE cpi;
  BYTE lpi;
  if (tray->ucCpiMode == kCpiUseCpi) {
    TRACE_DEBUG("PRINTER::SetCDandLD - CPI_USECPI\r\n");
    cpi = tray->ucCpi;
    lpi = tray->ucLpi;
  } else if (tray->ucCpiMode == kCpiScale) {
    TRACE_DEBUG("PRINTER::SetCDandLD - CPI_SCALE\r\n");
    cpi = ucHostCPI;
    lpi = ucHostLPI;
  } else {
    // In the remaining modes the distances stay as they were.
    return;
  }
  WORD cd = static_cast<WORD>(FE_SetCPI(cpi));
  // An answer of 0 means no distance was given, and the tray's own pitch is used: 12 gives 120
  // twips, as does a pitch of 0.
  m_wCD = cd != 0 ? cd : TwipsPer(tray->ucCpi, 120);
  TRACE_DEBUG("PRINTER::SetCDandLD 1- m_wCD=%d,  [tray]cpi=%d\r\n", m_wCD, tray->ucCpi);
  WORD ld = static_cast<WORD>(FE_SetLPI(lpi));
  m_wLD = ld != 0 ? ld : TwipsPer(tray->ucLpi, 240);
  TRACE_DEBUG("PRINTER::SetCDandLD 2- m_wCD=%d,  [tray]lpi=%d\r\n", m_wLD, tray->ucLpi);
}

void PRINTER::Dump(DspDumpTarget*) { TRACE_DEBUG("PRINTER::Dump( MEMORY_DUMP *pDump )\r\n"); }

WORD PRINTER::GetLeftMargin() const {
  TRACE_DEBUG("PRINTER::GetLeftMargin - returns m_wLM %d\r\n", m_wLM);
  return m_wLM;
}

WORD PRINTER::GetTopMargin() const {
  TRACE_DEBUG("PRINTER::GetTopMargin - returns m_wTM %d\r\n", m_wTM);
  return m_wTM;
}

WORD PRINTER::GetCurrentX() const {
  TRACE_DEBUG("PRINTER::GetCurrentX - returns m_wCurX %d\r\n", m_wCurX);
  return m_wCurX;
}

DWORD PRINTER::XCol2XTwips(BYTE col) const {
  TRACE_DEBUG("PRINTER::XCol2XTwips ENTER ucCol %d m_wCD %d\r\n", col, m_wCD);
  // Columns count from 1: at 144 twips column 1 is at 0 and column 11 at 1440. Column 0 is treated
  // like column 1.
  DWORD twips = col ? static_cast<DWORD>(col - 1) * m_wCD : 0;
  TRACE_DEBUG("PRINTER::XCol2XTwips EXIT ConversionInTwips %d\r\n", static_cast<int>(twips));
  return twips;
}

DWORD PRINTER::LinesToTwips(BYTE n) const {
  const TRAY_RECORD* tray = Tray();
  WORD d = m_wLD;
  if (tray->ucLpi != 0) {
    d = static_cast<WORD>(1440 / tray->ucLpi);
    if (d == 0) d = 240;
  }
  return n ? static_cast<DWORD>(n - 1) * d : 0;
}
