// A printer session's SCS and PRINTER over a recording front end that writes every message
// it is sent as one line of text (the records decoded while they are valid).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "session.h"

namespace brtest {

// One tray record's values (twips), as the front end fills them.
struct TrayValues {
  WORD width = 12240, length = 15840, leftMargin = 360, rightUnprintable = 360, topMargin = 0,
       bottomUnprintable = 0;
  BYTE cpiMode = 1, cpi = 10, lpiMode = 1, lpi = 6, lineSpacingMode = 0, lineSpacing = 2;
  BYTE paperFlag = 0, hostOrientation = 1, initOrientation = 1, cor = 0, localOrientation = 1;
  WORD leftOffset = 0, topOffset = 0;
};

constexpr WORD kTrayOffset = 600;
constexpr WORD kTrayFixed = 400;
constexpr WORD kTrayEntry = 10;

// A printer record with the given model and trays (each at kTrayOffset + i * kTrayFixed).
std::vector<BYTE> MakePrinterConfig(BYTE model, const std::vector<TrayValues>& trays, DWORD size = 7572);

// Text in code page 037 (letters, digits, blank and a little punctuation).
std::vector<BYTE> Ebcdic(const std::string& text);
std::vector<BYTE> Hex(const std::string& hex);
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts);

// What the front end saw, one line a message, and what it answers.
struct PrintLog {
  std::vector<std::string> lines;
  std::map<UINT, LRESULT> answers;  // by message; 0 when none is given
  std::vector<LRESULT> printAnswers;  // successive answers to WC_PRINTTEXT and WC_PRINTLINE
  std::vector<LRESULT> startAnswers;  // successive answers to WC_PRINTSTART
};
PrintLog& Printed();
// Held by the callback while it records: for tests that read the log while a worker prints.
std::mutex& PrintLock();
LRESULT CALLBACK PrintCallback(HWND, UINT code, WPARAM wParam, LPARAM lParam);

class PrinterTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new session on this record; the log is emptied.
  void Open(const std::vector<BYTE>& config);
  void Open(BYTE model = 1) { Open(MakePrinterConfig(model, {TrayValues{}})); }
  // The interpreter and composer back at their start, the log emptied.
  void Restart();
  void Feed(const std::vector<BYTE>& record) { Scs().ProcessRxBuf(record.data(), static_cast<WORD>(record.size()), 1); }
  // The log of a job made of these records, from a fresh start.
  std::vector<std::string> Job(const std::vector<std::vector<BYTE>>& records);
  // The log of a further job, the page set-up kept from the jobs before.
  std::vector<std::string> NextJob(const std::vector<std::vector<BYTE>>& records);
  std::vector<std::string> Take();

  SCS& Scs() { return m_pSession->m_Scs; }
  PRINTER& Printer() { return m_pSession->m_Printer; }

  HMODULE m_hUs = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  SESSION_PARAMS m_Params = {};
  PRT_SESSION* m_pSession = nullptr;
};

}  // namespace brtest
