// The SCS data a printer session receives, in records cut at arbitrary places, into the
// interpreter and the page composer over a front end that only checks what it is handed:
// every line within the line's 256 characters, every record read whole (a read past it is
// seen), the walk's state and held bytes within their buffers.
//
// Input: byte 0 chooses the configuration (bits 0-1 the model, 2-3 the tray's pitch mode, 4-5
// its density mode, 6 the paper flag, 7 a front end that answers with distances); byte 1 the
// cuts and the job boundaries between them; the rest is the data.
#include <cstring>
#include <string>
#include <vector>

#include "callback.h"
#include "fuzz_machine.h"
#include "lumvex.h"
#include "plat/win32.h"
#include "session.h"

namespace {

class FUZZ_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeParams(params);
    m_Objs.pSession = this;
    LoadCodePages(2);
    return 0;
  }
  void Stop() override {}

  SCS m_Scs;
  PRINTER m_Printer;
};

constexpr DWORD kConfigSize = 7572;
constexpr WORD kTrayOffset = 600;
constexpr WORD kTrayFixed = 400;

HMODULE g_hLanguage = nullptr;
FUZZ_SESSION* g_pSession = nullptr;
std::vector<BYTE> g_Config;
bool g_bAnswerDistances = false;

// Reads every byte the record of a message names, and checks its counts.
LRESULT CALLBACK NullFrontEnd(HWND, UINT code, WPARAM wParam, LPARAM lParam) {
  volatile BYTE sink = 0;
  switch (code) {
    case WC_PRINTTEXT: {
      auto* line = reinterpret_cast<const PrintLine*>(lParam);
      FUZZ_CHECK(line != nullptr && wParam != 0 && line->dwCount <= kLineMax);
      for (DWORD i = 0; i < line->dwCount; ++i) sink = sink + line->pText[i];
      break;
    }
    case WC_PRINTLINE: {
      auto* line = reinterpret_cast<const PrintLineAttr*>(lParam);
      FUZZ_CHECK(line != nullptr && line->dwCount <= kLineMax);
      for (DWORD i = 0; i < line->dwCount; ++i) sink = sink + line->pText[i] + line->pAttr[i];
      break;
    }
    case WC_TRANSPARENT: {
      auto* record = reinterpret_cast<const BYTE*>(lParam);
      FUZZ_CHECK(record != nullptr && record[1] == 0);
      for (DWORD i = 0; i < record[0] + 2u; ++i) sink = sink + record[i];
      break;
    }
    case WC_GRIDLINE: {
      auto* record = reinterpret_cast<const BYTE*>(lParam);
      FUZZ_CHECK(record != nullptr);
      for (DWORD i = 0; i < record[0]; ++i) sink = sink + record[i];
      break;
    }
    case WC_SYSTEMINFO:  // a name or an error text; 3 carries the session state
      if (wParam != 3) FUZZ_CHECK(strlen(reinterpret_cast<const char*>(lParam)) < 512);
      break;
    case WC_STATUS:
      FUZZ_CHECK(strlen(reinterpret_cast<const char*>(lParam)) < 512);
      break;
    case WC_SETCPI:
    case WC_SETLPI:
      if (g_bAnswerDistances && wParam != 0) return static_cast<LRESULT>(1440 / wParam);
      break;
    case WC_SETFONT:
      return g_bAnswerDistances ? static_cast<LRESULT>(lParam) : 0;
    default:
      break;
  }
  return 0;
}

// A printer record with three trays of the chosen modes.
void MakeConfig(BYTE choice) {
  g_Config.assign(kConfigSize, 0);
  SESSION_CONFIG* c = ConfigOf(g_Config.data());
  c->dwSize = kConfigSize;
  c->ucKind = kKindPrinter;
  memcpy(c->szHostCodePage, "037", 3);
  memcpy(c->szSecondCodePage, "273", 3);
  memcpy(c->szSystem, "AS400A  ", 8);
  memcpy(c->szDevice, "PRT01     ", 10);
  c->ucPrinterModel = (choice & 3) == 3 ? 1 : choice & 3;
  c->ucTrayCount = 3;
  c->wPrinterPartOffset = kTrayOffset;
  c->wTrayLocate[0] = kTrayFixed;
  c->wTrayLocate[1] = 10;
  for (int i = 0; i < 3; ++i) {
    auto* t = reinterpret_cast<TRAY_RECORD*>(g_Config.data() + kTrayOffset + i * kTrayFixed);
    t->wPageWidth = i == 2 ? 15840 : 12240;
    t->wPageLength = i == 2 ? 12240 : 15840;
    t->wLeftMargin = static_cast<WORD>(360 * (i + 1));
    t->wRightUnprintable = 360;
    t->ucCpiMode = static_cast<BYTE>(1 + ((choice >> 2) & 3) % 3);
    t->ucCpi = 10;
    t->ucLpiMode = static_cast<BYTE>(1 + ((choice >> 4) & 3) % 3);
    t->ucLpi = 6;
    t->ucLineSpacing = 2;
    t->ucPaperFlag = (choice >> 6) & 1;
    t->ucHostOrientation = 1;
    t->ucInitOrientation = 1;
    t->ucCOR = static_cast<BYTE>(i == 1);
    t->ucLocalOrientation = 1;
  }
}

void CheckState(const SCS& scs, const PRINTER& printer) {
  WORD state = scs.State();
  FUZZ_CHECK(state == SCS::kStBase || state == SCS::kStTransparent || state == SCS::kSt28 ||
             state == SCS::kSt2B || state == SCS::kSt34);
  FUZZ_CHECK(scs.PreCount() < SCS::kPreBufSize);
  FUZZ_CHECK(printer.LineLength() <= kLineMax);
  FUZZ_CHECK(printer.TabCount() <= kTabMax);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  g_hLanguage = LoadLibraryA("Brenlow.DUS");
  FUZZ_CHECK(g_hLanguage != nullptr);
  std::string table = fuzz::BesideProgram("LUMVEX.TBL");  // the double-byte tables the build made
  FUZZ_CHECK(bLoadDBCSTables(table.substr(0, table.size() - strlen("LUMVEX.TBL")).c_str()) == 0);
  MakeConfig(1);
  static FUZZ_SESSION session;
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config.data(), &view};
  session.Start(&params);
  g_pSession = &session;
  FE_SetCallback(NullFrontEnd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  MakeConfig(data[0]);
  g_bAnswerDistances = (data[0] & 0x80) != 0;
  fuzz::CUTS cuts(data[1]);
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config.data(), &view};
  SCS& scs = g_pSession->m_Scs;
  PRINTER& printer = g_pSession->m_Printer;
  // Every input starts from a fresh interpreter, composer and printer table.
  g_bPrintFailed = 0;
  g_bPrintCancelled = 0;
  printer.PrintEnd();
  FUZZ_CHECK(scs.Init(g_pSession->Objs(), &params) == 0);
  FUZZ_CHECK(printer.Init(g_pSession->Objs(), &params) == 0);
  LoadPrintCodePage(g_pSession, 2);
  printer.PrintStart();
  size_t at = 2;
  while (at < size) {
    size_t n = cuts.Cut(301, size - at);
    std::vector<BYTE> record(data + at, data + at + n);  // exactly the cut: a read past it is seen
    FUZZ_CHECK(scs.ProcessRxBuf(record.data(), static_cast<WORD>(n), 1) == 0);
    at += n;
    CheckState(scs, printer);
    if ((cuts.Last() >> 24) % 8 == 0) {  // a job ends between these records
      printer.PrintEnd();
      printer.PrintStart();
    }
  }
  printer.PrintEnd();
  CheckState(scs, printer);
  return 0;
}
