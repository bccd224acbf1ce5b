// PRINTER: the page composer of an LU session. It keeps the page model (margins, page and
// line length, tab stops, vertical channels, line and column), turns characters and controls
// into ANSI text with CR, LF, FF and BS, collects it in a 3000-byte print buffer and hands
// each buffer to the front end (0x508 text, 0x50F raw). It starts and ends print jobs, sends
// the LU's initialisation and termination files raw and holds back line ends and form feeds
// at the end of a job's output until printable output follows them, a print buffer's
// worth at most.
#pragma once

#include <vector>

#include "lu_services.h"
#include "plat/win32.h"

struct LU_DESCRIPTOR;
class SCREEN;

namespace prt {
constexpr DWORD kBufferSize = 3000;
constexpr DWORD kBufferStart = 2;     // bytes 0 and 1 hold the data length
constexpr DWORD kBufferLimit = 2998;  // a byte at this index or later flushes first
constexpr DWORD kMaxData = kBufferLimit - kBufferStart;
constexpr DWORD kChannels = 12;
constexpr DWORD kTabBytes = 32;
// A file block's length field holds 16 bits: a longer file goes in pieces of this size.
constexpr DWORD kMaxFilePiece = 0xFFFF;
constexpr UINT kTextDataError = 14;
enum : BYTE { kLuTypeScs = 1, kLuType3270 = 3 };
enum : DWORD { kFlushText = 0, kFlushRaw = 1 };
}  // namespace prt

class PRINTER {
 public:
  PRINTER();
  ~PRINTER();
  PRINTER(const PRINTER&) = delete;
  PRINTER& operator=(const PRINTER&) = delete;

  // Binds the composer to the session's settings (a copy of its LU descriptor) and files.
  void Open(LU_COMPONENTS components, const LU_DESCRIPTOR* pSettings, DWORD dwFrontEnd);
  void Close();

  // The front end's answer: 0 start, 1 refuse, 2 busy.
  DWORD StartJob();
  void EndJob();
  DWORD ReportError();
  void Flush(DWORD dwMode);
  void LoadSettings();
  DWORD LoadAnsiToOemTable(LPCSTR pszPath);

  DWORD PutChar(BYTE b);
  void PutRaw(BYTE b);
  void CarriageReturn();
  void NewLine();
  void FormFeed();
  void HorizontalTab();
  void NextChannel();
  void SkipToChannel(DWORD dwChannel);
  // Prints a 3270 presentation space row by row (print_screen.cpp).
  void PrintScreen(SCREEN& screen);

  void SetLineLength(DWORD dwValue);
  void SetFormatted(BYTE ucValue) { m_ucFormatted = ucValue; }
  void SetLeftMargin(DWORD dwValue);
  void SetTopMargin(DWORD dwValue);
  void SetBottomMargin(DWORD dwValue);
  void SetMaxLines(DWORD dwValue) { m_dwMaxLines = dwValue; }
  void ClearTabs();
  void SetTabStop(BYTE ucIndex, BYTE ucMask);
  void SetChannel(DWORD dwIndex, BYTE ucLine);
  void SetLuType(BYTE ucType) { m_ucLuType = ucType; }
  void SetRawMode(BYTE ucMode) { m_ucRawMode = ucMode; }
  BYTE GetRawMode() const { return m_ucRawMode; }
  BYTE GetSetting1() const;
  DWORD GetTransparencyMode() const { return m_dwTransparency; }

  // The page model, for the tests and the data stream handlers.
  DWORD Line() const { return m_dwLine; }
  DWORD Column() const { return m_dwColumn; }
  DWORD MaxLines() const { return m_dwMaxLines; }
  DWORD TopMargin() const { return m_dwTop; }
  DWORD BottomMargin() const { return m_dwBottom; }
  DWORD LeftMargin() const { return m_dwLeft; }
  DWORD LineLength() const { return m_dwLineLength; }
  BYTE ChannelLine(DWORD dwIndex) const { return dwIndex < prt::kChannels ? m_aucChannels[dwIndex] : 0; }
  BYTE TabByte(DWORD dwIndex) const { return dwIndex < prt::kTabBytes ? m_aucTabs[dwIndex] : 0; }
  DWORD HeldLength() const { return static_cast<DWORD>(m_held.size()); }

 private:
  bool LineBreaks() const;
  void Prepare();
  void TopMarginStep();
  void LeftMarginStep();
  void LineFeed();
  void PageEject();
  void Byte(BYTE b);
  void SendBlock(BYTE* pBlock, DWORD n, bool bRaw);
  void SendHeld(size_t cb);
  void SendFile(HANDLE hFile);
  static HANDLE OpenSettingFile(const char* pszName, DWORD cchName);

  std::vector<BYTE> m_held;
  DWORD m_dwInitPending = 0;
  BYTE m_ucIgnoreMargins = 0;
  HANDLE m_hInitFile = INVALID_HANDLE_VALUE;
  HANDLE m_hTermFile = INVALID_HANDLE_VALUE;
  LU_SERVICES* m_pSession = nullptr;
  const LU_DESCRIPTOR* m_pSettings = nullptr;
  DWORD m_dwFrontEnd = 0;
  DWORD m_dwMaxLines = 0, m_dwTop = 0, m_dwBottom = 0, m_dwLeft = 0, m_dwLineLength = 0;
  DWORD m_dwDefMaxLines = 66, m_dwDefTop = 1, m_dwDefBottom = 66, m_dwDefLeft = 1, m_dwDefLineLength = 132;
  BYTE m_ucLuType = prt::kLuTypeScs;
  DWORD m_dwPrinted = 0;
  BYTE m_aucChannels[prt::kChannels] = {};
  BYTE m_aucTabs[prt::kTabBytes] = {};
  DWORD m_dwColumn = 0;
  DWORD m_dwLine = 0;
  BYTE m_ucFormatted = 0;
  DWORD m_dwIndex = prt::kBufferStart;
  BYTE m_aucBuffer[prt::kBufferSize] = {};
  BYTE m_aucAnsiToOem[256] = {};
  DWORD m_dwTransparency = 0;
  BYTE m_ucRawMode = 0;
};
