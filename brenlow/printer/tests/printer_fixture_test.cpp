// The printer tests' shared fixture (kept in a _test source so the test program builds it).
#include <cstdio>
#include <cstring>

#include "printer_fixture.h"

namespace brtest {

// Trays lie end to end from kTrayOffset, kTrayFixed bytes apart, so the third starts at
// kTrayOffset + 2 * kTrayFixed. ucTrayCount takes the length of the list even when the loop stops
// early, so with a small size the count can exceed the trays present.
std::vector<BYTE> MakePrinterConfig(BYTE model, const std::vector<TrayValues>& trays, DWORD size) {
  std::vector<BYTE> record = MakeConfig(size, kKindPrinter);
  SESSION_CONFIG* c = ConfigOf(record.data());
  c->ucPrinterModel = model;
  c->ucTrayCount = static_cast<BYTE>(trays.size());
  c->wPrinterPartOffset = kTrayOffset;
  c->wTrayLocate[0] = kTrayFixed;
  c->wTrayLocate[1] = kTrayEntry;
  // Ten bytes, padded with blanks; the literal's terminating zero is not copied.
  memcpy(c->szMsgQueue, "PRTQ01    ", 10);
  for (size_t i = 0; i < trays.size(); ++i) {
    size_t at = kTrayOffset + i * kTrayFixed;
    // Without this stop the loop would write a tray across the end of a record made with a small
    // size.
    if (at + sizeof(TRAY_RECORD) > record.size()) break;
    TRAY_RECORD* t = reinterpret_cast<TRAY_RECORD*>(record.data() + at);
    const TrayValues& v = trays[i];
    t->wPageWidth = v.width;
    t->wPageLength = v.length;
    t->wLeftMargin = v.leftMargin;
    t->wRightUnprintable = v.rightUnprintable;
    t->wTopMargin = v.topMargin;
    t->wBottomUnprintable = v.bottomUnprintable;
    // With no variable entries a tray takes up just its fixed part, which the kTrayFixed stride
    // relies on.
    t->wVarEntries = 0;
    t->ucCpiMode = v.cpiMode;
    t->ucCpi = v.cpi;
    t->ucLpiMode = v.lpiMode;
    t->ucLpi = v.lpi;
    t->ucLineSpacingMode = v.lineSpacingMode;
    t->ucLineSpacing = v.lineSpacing;
    t->ucPaperFlag = v.paperFlag;
    t->ucHostOrientation = v.hostOrientation;
    t->ucInitOrientation = v.initOrientation;
    t->ucCOR = v.cor;
    t->wLeftOffset = v.leftOffset;
    t->wTopOffset = v.topOffset;
    t->ucLocalOrientation = v.localOrientation;
  }
  return record;
}

// EBCDIC letters lie in three runs per case with gaps between them, so one offset from ASCII
// cannot serve. The third run starts at E2, not E1: "S1" becomes E2 F1. The result has no
// terminator.
std::vector<BYTE> Ebcdic(const std::string& text) {
  std::vector<BYTE> out;
  for (char ch : text) {
    // Characters outside the table below keep this value, so the output has as many bytes as the
    // text.
    BYTE b = 0x6F;  // '?'
    if (ch >= 'A' && ch <= 'I') b = static_cast<BYTE>(0xC1 + (ch - 'A'));
    else if (ch >= 'J' && ch <= 'R') b = static_cast<BYTE>(0xD1 + (ch - 'J'));
    else if (ch >= 'S' && ch <= 'Z') b = static_cast<BYTE>(0xE2 + (ch - 'S'));
    else if (ch >= 'a' && ch <= 'i') b = static_cast<BYTE>(0x81 + (ch - 'a'));
    else if (ch >= 'j' && ch <= 'r') b = static_cast<BYTE>(0x91 + (ch - 'j'));
    else if (ch >= 's' && ch <= 'z') b = static_cast<BYTE>(0xA2 + (ch - 's'));
    else if (ch >= '0' && ch <= '9') b = static_cast<BYTE>(0xF0 + (ch - '0'));
    else if (ch == ' ') b = 0x40;
    else if (ch == '.') b = 0x4B;
    else if (ch == ',') b = 0x6B;
    else if (ch == ':') b = 0x7A;
    else if (ch == '/') b = 0x61;
    else if (ch == '-') b = 0x60;
    out.push_back(b);
  }
  return out;
}

// Characters that are not hex digits are skipped, even between the two digits of a byte: "0F 1 A"
// gives 0F 1A. An odd digit left at the end is dropped.
std::vector<BYTE> Hex(const std::string& hex) {
  std::vector<BYTE> out;
  // Holds the high digit while its partner is awaited; -1 means none is pending, since 0 is a
  // valid digit.
  int nibble = -1;
  for (char ch : hex) {
    int v = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<BYTE>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Built on first use and shared by the callback and the tests. The accessor takes no lock, so
// while a worker may be printing the caller has to hold PrintLock().
PrintLog& Printed() {
  static PrintLog log;
  return log;
}

// Kept apart from the log so that assigning a fresh PrintLog does not touch the mutex. It is not
// recursive: calling Take() while holding it would deadlock.
std::mutex& PrintLock() {
  static std::mutex lock;
  return lock;
}

namespace {

std::string Chars(const BYTE* p, DWORD n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string HexOf(const BYTE* p, DWORD n) {
  std::string out;
  char b[4];
  for (DWORD i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02X", p[i]);
    out += b;
  }
  return out;
}

// Renders one message as the text the tests compare. What the pointers refer to is copied while
// the callback runs, so the log does not depend on the sender's buffers afterwards.
std::string Decode(UINT code, WPARAM wParam, LPARAM lParam) {
  char head[160];
  switch (code) {
    case WC_PRINTTEXT: {
      auto* margin = reinterpret_cast<const PrintLineMargin*>(wParam);
      auto* line = reinterpret_cast<const PrintLine*>(lParam);
      snprintf(head, sizeof head, "text x=%u y=%u hp=%u lm=%u '", static_cast<unsigned>(line->dwX),
               static_cast<unsigned>(line->dwY), static_cast<unsigned>(margin->dwHorPos),
               static_cast<unsigned>(margin->dwLeftMargin));
      return head + Chars(line->pText, line->dwCount) + "'";
    }
    case WC_PRINTLINE: {
      auto* line = reinterpret_cast<const PrintLineAttr*>(lParam);
      snprintf(head, sizeof head, "line x=%u y=%u ld=%u os=%u '", static_cast<unsigned>(line->dwX),
               static_cast<unsigned>(line->dwY), line->wLineDistance, line->ucOsChar);
      return head + Chars(line->pText, line->dwCount) + "' attr=" + HexOf(line->pAttr, line->dwCount);
    }
    case WC_TRANSPARENT: {
      // Byte 0 is the data length and the data starts at byte 2: {1, 0, 0xAA} becomes "transparent
      // 1 0 AA".
      auto* record = reinterpret_cast<const BYTE*>(lParam);
      return "transparent " + std::to_string(record[0]) + " " + std::to_string(record[1]) + " " +
             HexOf(record + 2, record[0]);
    }
    case WC_SYSTEMINFO:
      // For kind 3 lParam is a number; reading it as a string pointer, as for the other kinds,
      // would crash.
      if (wParam == 3) return "sysinfo 3 " + std::to_string(lParam);
      return "sysinfo " + std::to_string(wParam) + " '" + reinterpret_cast<const char*>(lParam) + "'";
    case WC_STATUS:
      return "status " + std::to_string(wParam) + " '" + reinterpret_cast<const char*>(lParam) + "'";
    case WC_GRIDLINE: {
      auto* record = reinterpret_cast<const BYTE*>(lParam);
      // Here byte 0 counts the whole record, itself included, so the dump starts at the record's
      // first byte. A null record leaves the number alone.
      return "grid " + std::to_string(wParam) + (record ? " " + HexOf(record, record[0]) : "");
    }
    case WC_MESSAGEBOX:
      return "messagebox " + std::to_string(wParam) + " '" + reinterpret_cast<const char*>(lParam) + "'";
    case WC_CLOSESESSION:
      return "closesession";
    default: {
      static const std::map<UINT, const char*> names = {
          {WC_PRINTSTART, "printstart"}, {WC_PRINTEND, "printend"},     {WC_FORMFEED, "formfeed"},
          {WC_SETFONT, "setfont"},       {WC_SETCPI, "setcpi"},         {WC_SETTRAY, "settray"},
          {WC_ORIENTATION, "orientation"}, {WC_BELL, "bell"},           {WC_SETLPI, "setlpi"},
          {WC_GETPAGEWIDTH, "getpagewidth"}, {WC_GETPAGELENGTH, "getpagelength"}, {WC_SETFEED, "setfeed"},
          {WC_SETPAGEWIDTH, "setpagewidth"}, {WC_SETPAGELENGTH, "setpagelength"}, {WC_VERTGRIDLINE, "vgrid"}};
      auto found = names.find(code);
      std::string name = found != names.end() ? found->second : "msg" + std::to_string(code);
      if (code == WC_SETFONT) return name + " " + std::to_string(wParam) + " " + std::to_string(lParam);
      if (code == WC_PRINTSTART || code == WC_PRINTEND || code == WC_FORMFEED || code == WC_BELL) return name;
      return name + " " + std::to_string(wParam);
    }
  }
}

}  // namespace

// Logs the message, then picks the answer in a fixed order: a queued one-time answer, the standing
// answer for the code, a distance worked out from the pitch or density (12 gives 1440 / 12 = 120),
// and last 0.
LRESULT CALLBACK PrintCallback(HWND, UINT code, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> hold(PrintLock());
  PrintLog& log = Printed();
  log.lines.push_back(Decode(code, wParam, lParam));
  std::vector<LRESULT>* queue = code == WC_PRINTSTART                          ? &log.startAnswers
                                : code == WC_PRINTTEXT || code == WC_PRINTLINE ? &log.printAnswers
                                                                               : nullptr;
  // A used-up queue falls through to the standing answers, so {2} affects one print message and
  // the next is answered normally.
  if (queue != nullptr && !queue->empty()) {
    LRESULT answer = queue->front();
    queue->erase(queue->begin());
    return answer;
  }
  auto found = log.answers.find(code);
  if (found != log.answers.end()) return found->second;
  // A printer that prints the pitch and density it is given.
  if ((code == WC_SETCPI || code == WC_SETLPI) && wParam != 0) return static_cast<LRESULT>(1440 / wParam);
  return 0;
}

void PrinterTest::SetUp() {
  EngineTest::SetUp();
  // Drops the lines and the scripted answers of the test before, since the log outlives each
  // fixture.
  Printed() = PrintLog{};
  m_hUs = LoadLibraryA("Brenlow.DUS");
  ASSERT_NE(m_hUs, nullptr);
  // Has to precede Open(), whose session start may already send messages.
  FE_SetCallback(PrintCallback);
  Open();
}

void PrinterTest::TearDown() {
  // The session was given m_hUs, so it goes before the library is freed.
  delete m_pSession;
  m_pSession = nullptr;
  FeState().bDirectPrinting = 0;
  FreeLibrary(m_hUs);
  EngineTest::TearDown();
}

// The session starts with direct printing, whose worker is not started: its interpreter and
// composer are ready and nothing else runs.
void PrinterTest::Open(const std::vector<BYTE>& config) {
  // The old session goes first because its parameters point into m_Config, which the next line
  // replaces.
  delete m_pSession;
  m_Config = config;
  m_Params = SESSION_PARAMS{m_hUs, 0, m_Config.data(), &m_View};
  FeState().bDirectPrinting = 1;
  m_pSession = new PRT_SESSION;
  m_pSession->Start(&m_Params);
  ASSERT_EQ(m_pSession->Objs()->pPrinter, &m_pSession->m_Printer);
  ASSERT_EQ(m_pSession->Objs()->pScs, &m_pSession->m_Scs);
  ASSERT_NE(m_pSession->Table(2), nullptr);
  // Start-up lines are dropped; scripted answers stay in force across Open().
  Printed().lines.clear();
}

void PrinterTest::Restart() {
  g_bPrintFailed = 0;
  g_bPrintCancelled = 0;
  ASSERT_EQ(Scs().Init(m_pSession->Objs(), &m_Params), 0);
  // Closes a job left open earlier; whatever this sends is cleared below.
  Printer().PrintEnd();
  ASSERT_EQ(Printer().Init(m_pSession->Objs(), &m_Params), 0);
  Printed().lines.clear();
}

// Starts from a fresh interpreter and printer, whereas NextJob() keeps the state the previous job
// left.
std::vector<std::string> PrinterTest::Job(const std::vector<std::vector<BYTE>>& records) {
  Restart();
  return NextJob(records);
}

std::vector<std::string> PrinterTest::NextJob(const std::vector<std::vector<BYTE>>& records) {
  Printer().PrintStart();
  for (const auto& r : records) Feed(r);
  // Prints text still pending in the line buffer, so it has to come before Take().
  Printer().PrintEnd();
  return Take();
}

std::vector<std::string> PrinterTest::Take() {
  // Copy and clear happen under one lock, so a line logged by another thread cannot fall between
  // them and be lost.
  std::lock_guard<std::mutex> hold(PrintLock());
  std::vector<std::string> out = Printed().lines;
  Printed().lines.clear();
  return out;
}

}  // namespace brtest
