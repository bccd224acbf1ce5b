/*
 * Turns characters and page controls into output for the front end while tracking line and column.
 * PutChar applies due page, margin and wrap steps through Prepare; Byte and PutRaw fill one
 * buffer, which Flush hands to SendBlock. Flush keeps trailing blanks and line controls in m_held
 * until later output follows or they outgrow a buffer. StartJob arms the initialisation file for
 * the first Flush, and EndJob discards unflushed data, so callers flush before it. Line and column
 * count from 0, margins and channel lines from 1.
 */
#include "printer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "../engine/frontend.h"
#include "../engine/lu_descriptor.h"

namespace {

constexpr BYTE kCR = 0x0D, kLF = 0x0A, kFF = 0x0C, kBS = 0x08, kSpace = 0x20, kEndOfMessage = 0x19, kNL = 0x15;

bool IsTrailerByte(BYTE b) { return b == kCR || b == kLF || b == kFF || b == kSpace; }

// A setting's value, or the default it replaces; a set value becomes the new default.
DWORD PageValue(BYTE ucSetting, DWORD* pdwDefault) {
  // A set value outlasts its descriptor: after a bottom margin of 60, a later setting of 0 gives
  // 60 again, not the initial 66.
  if (ucSetting != 0) *pdwDefault = ucSetting;
  return *pdwDefault;
}

void CloseIfOpen(HANDLE* ph) {
  if (*ph != INVALID_HANDLE_VALUE) CloseHandle(*ph);
  *ph = INVALID_HANDLE_VALUE;
}

}  // namespace

PRINTER::PRINTER() {
  char from[256];
  for (int i = 0; i < 256; ++i) from[i] = static_cast<char>(i);
  CharToOemBuffA(from, reinterpret_cast<LPSTR>(m_aucAnsiToOem), sizeof m_aucAnsiToOem);
}

PRINTER::~PRINTER() { Close(); }

// The settings are kept as a pointer and read again by LineBreaks and SetLineLength, so they must
// outlive the printing. Null leaves the page defaults and opens no files.
void PRINTER::Open(LU_COMPONENTS components, const LU_DESCRIPTOR* pSettings, DWORD dwFrontEnd) {
  m_pSession = components.pSession;
  m_pSettings = pSettings;
  m_dwFrontEnd = dwFrontEnd;
  m_dwColumn = m_dwLine = 0;
  m_dwIndex = prt::kBufferStart;
  LoadSettings();
  Close();
  if (pSettings == nullptr) return;
  char oem[sizeof pSettings->szOemCodePage + 1];
  memcpy(oem, pSettings->szOemCodePage, sizeof pSettings->szOemCodePage);
  oem[sizeof oem - 1] = 0;
  LoadAnsiToOemTable(oem);
  // Mode 1 sends text through the OEM table as raw buffers; mode 0 sends text buffers and drops
  // raw ones. Printing to disk forces mode 1.
  m_ucRawMode = pSettings->ucPrintToDisk ? 1 : pSettings->ucFontsControls;
  m_ucIgnoreMargins = pSettings->ucIgnoreHostMargins;
  m_dwTransparency = pSettings->ucTransparency;
  m_hInitFile = OpenSettingFile(pSettings->szInitFile, sizeof pSettings->szInitFile);
  m_hTermFile = OpenSettingFile(pSettings->szTermFile, sizeof pSettings->szTermFile);
}

void PRINTER::Close() {
  CloseIfOpen(&m_hInitFile);
  CloseIfOpen(&m_hTermFile);
}

HANDLE PRINTER::OpenSettingFile(const char* pszName, DWORD cchName) {
  char name[MAX_PATH + 1];
  DWORD n = std::min<DWORD>(cchName, MAX_PATH);
  memcpy(name, pszName, n);
  name[n] = 0;
  if (name[0] == 0) return INVALID_HANDLE_VALUE;
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void PRINTER::LoadSettings() {
  const LU_DESCRIPTOR* s = m_pSettings;
  m_dwMaxLines = PageValue(s ? s->ucMaxLinesPage : 0, &m_dwDefMaxLines);
  m_dwTop = PageValue(s ? s->ucTopMargin : 0, &m_dwDefTop);
  m_dwBottom = PageValue(s ? s->ucBottomMargin : 0, &m_dwDefBottom);
  m_dwLeft = PageValue(s ? s->ucLeftMargin : 0, &m_dwDefLeft);
  m_dwLineLength = PageValue(s ? s->ucRightMargin : 0, &m_dwDefLineLength);
  memset(m_aucChannels, 0, sizeof m_aucChannels);
  memset(m_aucTabs, 0, sizeof m_aucTabs);
  m_ucFormatted = 0;
}

DWORD PRINTER::LoadAnsiToOemTable(LPCSTR pszPath) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (pszPath && pszPath[0]) h = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    char path[MAX_PATH + 16];
    HMODULE hFront = GetModuleHandleA("TQBASE.EXE");
    DWORD n = GetModuleFileNameA(hFront, path, MAX_PATH);
    if (n == 0 && hFront != nullptr) n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      path[n] = 0;
      char* slash = strrchr(path, '\\');
      char* at = slash ? slash + 1 : path;
      strcpy(at, "ANSI2OEM.CP");
      h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
  }
  if (h == INVALID_HANDLE_VALUE) return 0;
  BYTE table[256];
  DWORD got = 0;
  BOOL ok = ReadFile(h, table, sizeof table, &got, nullptr);
  CloseHandle(h);
  // Only a full 256-byte read replaces the table; after a failure the previous one stays in use.
  if (!ok || got != sizeof table) return 0;
  memcpy(m_aucAnsiToOem, table, sizeof table);
  return 1;
}

BYTE PRINTER::GetSetting1() const { return m_pSettings ? m_pSettings->ucNullToSpace : 0; }

bool PRINTER::LineBreaks() const {
  if (m_pSettings == nullptr) return false;
  if (m_ucLuType == prt::kLuTypeScs) return m_pSettings->ucCrLfScs != 0;
  if (m_ucLuType == prt::kLuType3270) return m_pSettings->ucCrLfDsc != 0;
  return false;
}

// ---- Jobs ----

DWORD PRINTER::StartJob() {
  m_dwIndex = prt::kBufferStart;
  if (m_pSession) m_pSession->SetPrintWait(1);
  DWORD answer = static_cast<DWORD>(FeStartPrintJob(m_dwFrontEnd, m_ucRawMode == 1));
  m_dwInitPending = 1;
  if (m_pSession) m_pSession->SetPrintWait(0);
  return answer;
}

void PRINTER::EndJob() {
  bool bPrinted = m_dwPrinted == 1;
  // The termination file follows only a job that produced a block; the initialisation file does
  // not count, as SendFile leaves m_dwPrinted alone. A trailer still held is dropped and never
  // reaches the front end.
  if (bPrinted) SendFile(m_hTermFile);
  m_dwPrinted = 0;
  m_held.clear();
  m_dwIndex = prt::kBufferStart;
  if (bPrinted) {
    FeEndPrintJob(m_dwFrontEnd);
  } else {
    FeEndPrintJobEmpty(m_dwFrontEnd);
  }
  m_dwColumn = m_dwLine = 0;
}

DWORD PRINTER::ReportError() {
  char text[256];
  if (m_pSession && m_pSession->LoadText(prt::kTextDataError, text, sizeof text)) FeShowText(m_dwFrontEnd, text);
  FeEndPrintJobEmpty(m_dwFrontEnd);
  return 1;
}

// ---- Sending ----

void PRINTER::SendBlock(BYTE* pBlock, DWORD n, bool bRaw) {
  // The zero fits behind a full block: 2 + 2996 is index 2998 of 3000. The length goes low byte
  // first, so 2996 (0x0BB4) is stored as B4 0B.
  pBlock[prt::kBufferStart + n] = 0;
  m_dwPrinted = 1;
  pBlock[0] = static_cast<BYTE>(n & 0xFF);
  pBlock[1] = static_cast<BYTE>((n >> 8) & 0xFF);
  BYTE* data = pBlock + prt::kBufferStart;
  if (bRaw && m_ucRawMode == 0) return;
  if (m_pSession) m_pSession->SetPrintWait(1);
  if (bRaw) {
    FePrintRawBuffer(m_dwFrontEnd, pBlock);
  } else if (m_ucRawMode == 1) {
    for (DWORD i = 0; i < n; ++i) data[i] = m_aucAnsiToOem[data[i]];
    FePrintRawBuffer(m_dwFrontEnd, pBlock);
  } else {
    FePrintBuffer(m_dwFrontEnd, static_cast<BYTE>(m_dwLineLength & 0xFF), static_cast<BYTE>(m_dwBottom & 0xFF), pBlock);
  }
}

// The first cb bytes of the held trailer go as text, in pieces no longer than a print
// buffer's data.
void PRINTER::SendHeld(size_t cb) {
  // A separate block is needed because m_aucBuffer may still hold the output that follows the
  // trailer. With cb at 7000 the pieces are 2996, 2996 and 1008 bytes.
  BYTE block[prt::kBufferSize];
  for (size_t at = 0; at < cb; at += prt::kMaxData) {
    DWORD n = static_cast<DWORD>(std::min<size_t>(prt::kMaxData, cb - at));
    memcpy(block + prt::kBufferStart, m_held.data() + at, n);
    SendBlock(block, n, false);
  }
  m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(cb));
}

void PRINTER::SendFile(HANDLE hFile) {
  if (hFile == INVALID_HANDLE_VALUE) return;
  DWORD size = SetFilePointer(hFile, 0, nullptr, FILE_END);
  if (size == INVALID_SET_FILE_POINTER) return;
  SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
  DWORD piece = std::min(size, prt::kMaxFilePiece);
  BYTE* block = new (std::nothrow) BYTE[prt::kBufferStart + piece + 1];
  if (block == nullptr) return;
  DWORD left = size;
  // A file of 100000 bytes goes as 65535 and 34465. The body runs once even for an empty file,
  // which sends a block of length 0.
  do {
    DWORD want = std::min(left, piece);
    DWORD got = 0;
    if (want > 0 && (!ReadFile(hFile, block + prt::kBufferStart, want, &got, nullptr) || got == 0)) break;
    block[0] = static_cast<BYTE>(got & 0xFF);
    block[1] = static_cast<BYTE>((got >> 8) & 0xFF);
    block[prt::kBufferStart + got] = 0;
    FePrintRawBuffer(m_dwFrontEnd, block);
    left -= got;
  } while (left > 0);
  delete[] block;
}

void PRINTER::Flush(DWORD dwMode) {
  if (m_dwInitPending) {
    SendFile(m_hInitFile);
    m_dwInitPending = 0;
  }
  DWORD n = m_dwIndex - prt::kBufferStart;
  if (n == 0) return;
  BYTE* data = m_aucBuffer + prt::kBufferStart;
  if (dwMode == prt::kFlushRaw) {
    // Raw data is not trimmed, since a byte equal to CR or a space can be part of it. The trailer
    // held from earlier text goes first to keep the order.
    SendHeld(m_held.size());
    SendBlock(m_aucBuffer, n, true);
    m_dwIndex = prt::kBufferStart;
    return;
  }
  // The bytes A B CR LF give n = 4 and k = 2, so AB is sent and CR LF held. With k at 0 the
  // trailer only grows.
  DWORD k = n;
  while (k > 0 && IsTrailerByte(data[k - 1])) --k;
  if (!m_held.empty() && k > 0) SendHeld(m_held.size());
  // The tail is copied before SendBlock writes its closing zero at data[k], over the tail's first
  // byte, and after the older trailer has gone out, or both would precede the text.
  if (n > k) m_held.insert(m_held.end(), data + k, data + n);
  if (k > 0) SendBlock(m_aucBuffer, k, false);
  // A trailer longer than a print buffer's data is printed up to its last buffer's worth.
  if (m_held.size() > prt::kMaxData) SendHeld(m_held.size() - prt::kMaxData);
  m_dwIndex = prt::kBufferStart;
}

// ---- The page model ----

void PRINTER::Byte(BYTE b) {
  if (m_dwIndex >= prt::kBufferLimit) Flush(prt::kFlushText);
  m_aucBuffer[m_dwIndex++] = b;
}

void PRINTER::PutRaw(BYTE b) {
  // Raw bytes do not move the line or column, so the top margin is made here as text. The text
  // flush holds these line feeds, and the next raw flush sends them ahead of the raw bytes.
  if (m_dwLine + 1 < m_dwTop) {
    Prepare();
    Flush(prt::kFlushText);
  }
  if (m_dwIndex >= prt::kBufferLimit) Flush(prt::kFlushRaw);
  m_aucBuffer[m_dwIndex++] = b;
}

void PRINTER::TopMarginStep() {
  while (m_dwLine + 1 < m_dwTop) {
    ++m_dwLine;
    Byte(kLF);
  }
}

void PRINTER::LeftMarginStep() {
  while (m_dwColumn + 1 < m_dwLeft) {
    ++m_dwColumn;
    Byte(kSpace);
  }
}

// The page ends at the bottom margin: a new sheet unless the bottom margin is a whole number
// of pages, where the page goes on without a form feed.
void PRINTER::PageEject() {
  // With 66 lines a page, a bottom margin of 60 needs a form feed, while 66 or 132 only restarts
  // the count. The zero test also guards the division.
  if (m_dwMaxLines == 0 || m_dwBottom % m_dwMaxLines != 0) {
    FormFeed();
  } else {
    m_dwLine = 0;
    TopMarginStep();
  }
}

void PRINTER::Prepare() {
  if (m_dwLine >= m_dwBottom) PageEject();
  TopMarginStep();
  // Strictly greater, where PutChar's test for a printed character includes equality: a full line
  // can still take its own CR without an extra line.
  if (LineBreaks() && m_dwLineLength != 0 && m_dwColumn > m_dwLineLength) NewLine();
  LeftMarginStep();
}

void PRINTER::LineFeed() {
  ++m_dwLine;
  if (m_dwLine < m_dwBottom) {
    Byte(kLF);
  } else if (m_dwMaxLines == 0 || m_dwBottom % m_dwMaxLines != 0) {
    FormFeed();
  } else {
    Byte(kLF);
    m_dwLine = 0;
    TopMarginStep();
  }
}

DWORD PRINTER::PutChar(BYTE b) {
  Prepare();
  switch (b) {
    case kBS:
      if (m_dwColumn > 0) --m_dwColumn;
      Byte(kBS);
      return 0;
    case kLF: LineFeed(); return 0;
    case kFF: FormFeed(); return 0;
    case kCR:
    case kNL:
      if (m_ucFormatted) {
        Byte(kSpace);
        ++m_dwColumn;
      } else if (b == kCR) {
        Byte(kCR);
        m_dwColumn = 0;
        LeftMarginStep();
      } else {
        NewLine();
      }
      return 0;
    case kEndOfMessage:
      if (!m_ucFormatted && m_dwColumn != 0) NewLine();
      return 0;
    default: break;
  }
  if (b == 0) b = kSpace;
  if (LineBreaks() && m_dwLineLength != 0 && m_dwColumn >= m_dwLineLength) NewLine();
  Byte(b);
  ++m_dwColumn;
  return 0;
}

void PRINTER::CarriageReturn() {
  PutChar(kCR);
  LeftMarginStep();
}

// Uses Byte and not PutChar, because Prepare calls this method and would be entered again.
void PRINTER::NewLine() {
  m_dwColumn = 0;
  Byte(kCR);
  LineFeed();
  LeftMarginStep();
}

void PRINTER::FormFeed() {
  Byte(kFF);
  m_dwColumn = m_dwLine = 0;
  TopMarginStep();
  LeftMarginStep();
}

void PRINTER::HorizontalTab() {
  DWORD target = 0;
  // Stop c is bit c & 7 of byte c >> 3. SCS stores a host's column 11 as stop 10 (byte 1, mask 4);
  // from column 3 that makes 7 spaces. Without a stop to the right, one space is sent.
  for (DWORD c = m_dwColumn + 1; c < prt::kTabBytes * 8; ++c) {
    if (m_aucTabs[c >> 3] & (1u << (c & 7))) {
      target = c;
      break;
    }
  }
  DWORD spaces = target > m_dwColumn ? target - m_dwColumn : 1;
  for (DWORD i = 0; i < spaces; ++i) PutChar(kSpace);
}

void PRINTER::NextChannel() {
  for (BYTE v : m_aucChannels) {
    if (v != 0 && static_cast<DWORD>(v) - 1 > m_dwLine) {
      for (DWORD n = v - 1 - m_dwLine; n > 0; --n) PutChar(kLF);
      return;
    }
  }
  PutChar(kLF);
}

void PRINTER::SkipToChannel(DWORD dwChannel) {
  if (dwChannel == 1) {
    Byte(kFF);
    m_dwColumn = m_dwLine = 0;
    TopMarginStep();
    return;
  }
  // Channels 1 to 12 only: any other number is a channel that has no line.
  DWORD v = (dwChannel >= 2 && dwChannel <= prt::kChannels) ? m_aucChannels[dwChannel - 1] : 0;
  if (v == 0) {
    PutChar(kLF);
  } else if (m_dwLine < v - 1) {
    // A channel line past the bottom margin is never reached: the skip ends where the page does.
    while (m_dwLine < v - 1) {
      // A page turn in LineFeed takes m_dwLine back, which is how the loop notices the page ended;
      // without this test it could run forever.
      DWORD dwBefore = m_dwLine;
      PutChar(kLF);
      if (m_dwLine <= dwBefore) break;
    }
  } else {
    Byte(kFF);
    m_dwColumn = m_dwLine = 0;
    for (DWORD i = 0; i < v; ++i) PutChar(kLF);
  }
}

// ---- Setters ----

void PRINTER::SetLineLength(DWORD dwValue) {
  if (m_ucIgnoreMargins) return;
  // An unformatted 3270 stream takes its line length from the descriptor, whatever the argument
  // says.
  if (m_ucLuType == prt::kLuType3270 && !m_ucFormatted && m_pSettings) {
    m_dwLineLength = m_pSettings->dwDscMaxCharPerLine;
  } else {
    m_dwLineLength = dwValue;
  }
}

void PRINTER::SetLeftMargin(DWORD dwValue) {
  if (!m_ucIgnoreMargins) m_dwLeft = dwValue;
}
void PRINTER::SetTopMargin(DWORD dwValue) {
  if (!m_ucIgnoreMargins) m_dwTop = dwValue;
}
void PRINTER::SetBottomMargin(DWORD dwValue) {
  if (!m_ucIgnoreMargins) m_dwBottom = dwValue;
}
void PRINTER::ClearTabs() { memset(m_aucTabs, 0, sizeof m_aucTabs); }
void PRINTER::SetTabStop(BYTE ucIndex, BYTE ucMask) {
  if (ucIndex < prt::kTabBytes) m_aucTabs[ucIndex] |= ucMask;
}
// ucLine counts from 1; 0 leaves the channel without a line, and NextChannel passes over it.
void PRINTER::SetChannel(DWORD dwIndex, BYTE ucLine) {
  if (dwIndex < prt::kChannels) m_aucChannels[dwIndex] = ucLine;
}
