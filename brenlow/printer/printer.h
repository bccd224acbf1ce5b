// The page composer: the page model in twips, the line being composed, the print job, and
// every print action sent to the front end through the callback wrappers.
#pragma once

#include <cstddef>

#include "../engine/records.h"

class DspDumpTarget;

#pragma pack(push, 1)
// One tray's record inside the printer part of the configuration record (little-endian,
// twips unless said). Only the fields the printer reads are named.
struct TRAY_RECORD {
  BYTE reserved0[200];
  WORD wPageWidth;          // 200
  WORD wPageLength;         // 202
  WORD wLeftMargin;         // 204
  WORD wRightUnprintable;   // 206
  WORD wTopMargin;          // 208
  WORD wBottomUnprintable;  // 210
  BYTE reserved212[2];
  WORD wVarEntries;         // 214: variable entries after the fixed part
  BYTE reserved216[2];
  BYTE ucCpiMode;           // 218: 1 host, 2 scaled, 3 the tray's own pitch
  BYTE ucCpi;               // 219
  BYTE ucLpiMode;           // 220
  BYTE ucLpi;               // 221
  BYTE ucLineSpacingMode;   // 222: 0 the host may set the line spacing
  BYTE ucLineSpacing;       // 223: half lines, 0 means 2
  BYTE reserved224;
  BYTE ucPaperFlag;         // 225: ask the front end for the printable width and length
  BYTE ucHostOrientation;   // 226: the host's controls decide the orientation
  BYTE ucInitOrientation;   // 227
  BYTE ucCOR;               // 228: computer output reduction
  BYTE reserved229[7];
  WORD wLeftOffset;         // 236: left unprintable offset of the printer
  WORD wTopOffset;          // 238: top unprintable offset of the printer
  BYTE reserved240[60];
  BYTE ucLocalOrientation;  // 300: 1 portrait, 2 landscape
};
#pragma pack(pop)
static_assert(offsetof(TRAY_RECORD, wPageWidth) == 200);
static_assert(offsetof(TRAY_RECORD, wBottomUnprintable) == 210);
static_assert(offsetof(TRAY_RECORD, wVarEntries) == 214);
static_assert(offsetof(TRAY_RECORD, ucCpiMode) == 218);
static_assert(offsetof(TRAY_RECORD, ucLineSpacing) == 223);
static_assert(offsetof(TRAY_RECORD, ucPaperFlag) == 225);
static_assert(offsetof(TRAY_RECORD, ucCOR) == 228);
static_assert(offsetof(TRAY_RECORD, wLeftOffset) == 236);
static_assert(offsetof(TRAY_RECORD, wTopOffset) == 238);
static_assert(offsetof(TRAY_RECORD, ucLocalOrientation) == 300);
static_assert(sizeof(TRAY_RECORD) == 301);

// Pitch and line-density modes of a tray.
constexpr BYTE kCpiHost = 1;
constexpr BYTE kCpiScale = 2;
constexpr BYTE kCpiUseCpi = 3;

// Printer models of the configuration record.
constexpr BYTE kModel5224 = 0;
constexpr BYTE kModel5219 = 1;
constexpr BYTE kModel5553 = 2;

// Attribute bits of a line character.
constexpr BYTE kAttrOverstrike = 0x80;
constexpr BYTE kAttrUnderscore = 0x40;
constexpr BYTE kAttrEmphasis = 0x20;
constexpr BYTE kAttrSuperscript = 0x10;
constexpr BYTE kAttrSubscript = 0x08;
// Class bytes of a line character.
constexpr BYTE kClassPrintable = 0;
constexpr BYTE kClassJustifiable = 2;
constexpr BYTE kClassBlank = 4;
constexpr BYTE kClassFiller = 8;
constexpr BYTE kClassInserted = 0x20;

// Results of the printer's operations.
constexpr WORD kPrtOk = 0;
constexpr WORD kPrtBadParameter = 1;
constexpr WORD kPrtFrontEndError = 4;
constexpr WORD kPrtNoTabStop = 5;
constexpr WORD kPrtNoRecord = 12;
constexpr WORD kPrtCancelled = 25;

constexpr size_t kLineMax = 256;
constexpr size_t kTabMax = 84;
constexpr size_t kTrayMax = 3;
constexpr DWORD kNoLastPosition = 0x7FFFFFFF;

#pragma pack(push, 1)
// The records of the print messages; valid only during the callback.
struct PrintLineMargin {  // wParam of WC_PRINTTEXT
  DWORD dwHorPos;
  DWORD dwLeftMargin;
};
struct PrintLine {  // lParam of WC_PRINTTEXT
  DWORD dwX;
  DWORD dwY;
  DWORD dwCount;
  const BYTE* pText;
};
struct PrintLineAttr {  // lParam of WC_PRINTLINE
  DWORD dwX;
  DWORD dwY;
  DWORD dwCount;
  const BYTE* pText;
  const BYTE* pAttr;
  WORD wLineDistance;
  BYTE ucOsChar;
};
#pragma pack(pop)
static_assert(sizeof(PrintLineMargin) == 8);
static_assert(sizeof(PrintLine) == 16);
static_assert(sizeof(PrintLineAttr) == 23);
static_assert(offsetof(PrintLineAttr, wLineDistance) == 20);

class PRINTER {
 public:
  PRINTER();
  ~PRINTER();
  PRINTER(const PRINTER&) = delete;
  PRINTER& operator=(const PRINTER&) = delete;

  // ---- configuration and page model (printer.cpp) ----
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Takes a new configuration record; 12 (the old copy kept) when it is not usable.
  WORD SetConfig(const BYTE* record);
  void SetConfigData();
  void ResetConfigData();
  void ResetStatusValues();
  void SetCDandLD();
  void Dump(DspDumpTarget* target);
  const BYTE* ConfigCopy() const { return m_pConfig; }
  const TRAY_RECORD* Tray() const { return m_pTray[m_ucTrayNum]; }
  const TRAY_RECORD* TrayAt(size_t i) const { return m_pTray[i]; }

  WORD GetLeftMargin() const;
  WORD GetTopMargin() const;
  WORD GetMPP() const { return m_wMPP; }
  WORD GetMPL() const { return m_wMPL; }
  WORD GetCurrentX() const;
  WORD GetCurrentY() const { return m_wCurY; }
  WORD GetLineY() const { return m_wBegY; }
  // Distances of columns and lines in twips, not cut to 16 bits: a caller compares them with
  // the page's limits before it moves.
  DWORD XCol2XTwips(BYTE col) const;
  DWORD XColsToTwips(BYTE n) const { return static_cast<DWORD>(n) * m_wCD; }
  DWORD YLinesToTwips(BYTE n) const { return static_cast<DWORD>(n) * m_wLD; }
  DWORD LinesToTwips(BYTE n) const;

  // ---- line composition and output (lines.cpp) ----
  WORD PutChar(BYTE ch);
  WORD PutJustifiableSpace();
  WORD PutRequiredSpace();
  WORD PutNothing(BYTE) { return kPrtOk; }
  WORD PutNothing2() { return kPrtOk; }
  WORD FlushBufNoJustify();
  WORD CarriageReturn();
  WORD NewLine();
  WORD ReqNewLine();
  WORD LineFeed();
  WORD FormFeed();
  WORD Backspace();
  WORD UnitBackspace();
  WORD WordUnderscore();
  WORD HorizontalTab();
  WORD IndentTab();
  WORD SetCurrentX(WORD x, BYTE col);
  WORD SetCurrentY(WORD y);
  WORD Superscript();
  WORD Subscript();
  WORD BeginUnderscore(BYTE bypass);
  WORD EndUnderscore();
  WORD BeginOverstrike(BYTE ch, BYTE bypass);
  WORD EndOverstrike();
  WORD BeginEmphasis();
  WORD EndEmphasis();
  WORD ReleaseLeftMargin();
  WORD PutTransparent(const BYTE* record);
  WORD Bell();

  // ---- justification (justify.cpp) ----
  WORD SetJustifyMode(BYTE mode, BYTE percent);
  WORD JustifyTextField(WORD horPos, BYTE percent);
  WORD FlushBuf();

  // ---- page format (page_format.cpp) ----
  WORD SetHorizontalTabs(BYTE count, BYTE unit, const BYTE* entries);
  WORD SetIndentLevel(BYTE level);
  WORD SetLineSpacing(BYTE spacing);
  WORD SetTray(BYTE tray, BYTE quality);
  WORD SetFeed(BYTE feed);
  WORD SetInitialConditions(BYTE mode);
  WORD SetHorizontalMargins(WORD lm, WORD rm);
  WORD SetVerticalMargins(WORD tm, WORD bm);
  WORD SetMPP(BYTE mpp);
  WORD SetMPL(BYTE mpl);
  WORD SPPS(WORD width, WORD depth);
  WORD SetTextOrientation(BYTE type);
  WORD SetTray2(BYTE tray);

  // ---- pitch and line density (pitch.cpp) ----
  WORD SetCPI(BYTE cpi);
  WORD SetLD(BYTE ld);
  WORD SetSingleLineDistance(WORD ld);
  WORD SetFID(WORD fid, WORD width, BYTE type);
  void DirectLinkSetting(WORD cpi, WORD lpi, WORD width, WORD length, WORD orientation, WORD fontId, WORD drawer,
                         WORD quality);

  // ---- jobs and printer errors (jobs.cpp) ----
  void PrintStart();
  int IsPrintStarted() const;
  void PrintEnd();
  void PrintCancel();
  void PrinterError(const char* text);
  void SetSystemInfo(const BYTE* systemName, const BYTE* deviceName, const BYTE* messageQueue);

  // Read and written by the interpreter (the font control sets the host pitch).
  BYTE ucHostCPI = 10;
  BYTE ucHostLPI = 6;

  // State the tests and the dump read.
  WORD CD() const { return m_wCD; }
  WORD LD() const { return m_wLD; }
  BYTE JustifyOn() const { return m_ucJustifyOn; }
  WORD LineLength() const { return m_wLineLen; }
  BYTE TrayNum() const { return m_ucTrayNum; }
  BYTE LineSpacing() const { return m_ucLineSpacing; }
  BYTE IndentLevel() const { return m_ucIndentLevel; }
  BYTE TabCount() const { return m_ucTabCount; }
  WORD Tab(size_t i) const { return m_wTabs[i]; }
  WORD RightMargin() const { return m_wRM; }
  WORD HostPageWidth() const { return m_wHostPageWidth; }
  WORD HostPageLength() const { return m_wHostPageLength; }
  BYTE CORFlag() const { return m_ucCORFlag; }
  WORD BottomMargin() const { return m_wBM; }
  BYTE Orientation() const { return m_ucOrientation; }
  BYTE PrinterType() const { return m_ucprtType; }
  const char* SystemName() const { return m_szSystemName; }
  const char* DeviceName() const { return m_szDeviceName; }
  const char* MessageQueue() const { return m_szMessageQueue; }

 private:
  // printer.cpp
  BYTE* CopyConfig(const BYTE* record) const;
  void LocateTrays();
  void LoadTray();
  BYTE AskOrientation(BYTE orientation);
  // lines.cpp
  BYTE CurrentAttr() const;
  WORD Append(BYTE ch, BYTE attr, BYTE cls);
  WORD AppendFiller(BYTE attr);
  void MarkWord();
  void CountWord();
  void ReturnCarriage();
  void AdvanceLine();
  WORD PrintAnswer(LRESULT answer);
  void ResetBold();
  // justify.cpp
  void DropTrailingBlanks();
  void Spread(WORD start, unsigned extra);
  // page_format.cpp
  void ResendPitch(unsigned cpi, unsigned lpi, bool reduce);
  // pitch.cpp
  void AskCD(BYTE cpi);
  void AskLD(BYTE lpi);

  BYTE m_ucTrayNum = 0;
  const TRAY_RECORD* m_pTray[kTrayMax] = {};
  char m_szSystemName[9] = {};
  char m_szDeviceName[11] = {};
  char m_szMessageQueue[11] = {};
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  BYTE m_ucPrtOpened = 0;
  BYTE m_ucLineText[kLineMax] = {};
  BYTE m_ucLineAttr[kLineMax] = {};
  BYTE m_ucLineClass[kLineMax] = {};
  WORD m_wLineLen = 0;
  WORD m_wJustifyStart = 0;
  DWORD m_bInWord = 0;
  WORD m_wJustifyWordCount = 0;
  BYTE m_bLinePrinted = 0;
  WORD m_wJustifyX = 0;
  WORD m_wJustifyBegX = 0;
  BYTE m_ucJustifyPercent = 0;
  BYTE m_ucJustifyOn = 0;
  BYTE m_ucprtType = 3;
  WORD m_wWordX = 0;
  WORD m_wWordIndex = 0;
  BYTE m_ucTabCount = 0;
  WORD m_wTabs[kTabMax] = {};
  BYTE m_ucTabIndex = 0;
  BYTE m_ucSuperLevel = 0;
  BYTE m_ucSubLevel = 0;
  WORD m_wPrinterPageWidth = 0;
  WORD m_wHostPageWidth = 0;
  WORD m_wPrinterPageLength = 0;
  WORD m_wHostPageLength = 0;
  WORD m_wLM = 0;
  WORD m_wRM = 0;
  WORD m_wTM = 0;
  WORD m_wBM = 0;
  WORD m_wLD = 240;
  BYTE m_ucHostLSFlag = 0;
  BYTE m_ucLineSpacing = 2;
  WORD m_wCD = 144;
  BYTE m_bReleaseLM = 0;
  WORD m_wMPP = 0;
  WORD m_wMPL = 0;
  BYTE m_ucIndentLevel = 0;
  BYTE m_ucHostOrientationFlag = 0;
  BYTE m_ucOrientation = 0;
  BYTE m_ucCORFlag = 0;
  WORD m_wBegX = 0;
  WORD m_wBegY = 0;
  WORD m_wCurX = 0;
  WORD m_wCurY = 0;
  BYTE m_ucHorPos = 0;
  BYTE m_bUnderscore = 0;
  BYTE m_ucUnderscoreBypass = 0;
  BYTE m_bEmphasis = 0;
  BYTE m_bOverstrike = 0;
  BYTE m_ucOsChar = 0;
  BYTE m_ucOverstrikeBypass = 0;
  BYTE m_ucPaperFlag = 0;
  BYTE m_ucQuality = 0;
  DWORD m_bTraySwitched = 0;
  DWORD m_dwBoldCount = 0;
  DWORD m_dwLastX = kNoLastPosition;
  DWORD m_dwLastY = kNoLastPosition;
  DWORD m_bSPPSMode = 0;
  WORD m_wHostTM = 0;
  BYTE m_ucLastLine[kLineMax] = {};
};
