// GetConfigSize and ReadConfig over a fully configured print server.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_exports.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

// Fills a throwaway registry with one key of printer settings per LU, then times the size query
// and the full read together as one iteration. The registry is reached through the root named in
// PLATFORM_ROOT, so the root is set and the machine state reset before any key is written. All
// keys hold the same values, so the cost depends on the number of LUs and not on their content.
void SetText(HKEY hk, const char* name, const std::string& text) {
  // The length counts the closing null: "Printer" has 7 characters and is stored as 8 bytes.
  RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

void Configure() {
  const char* values[][2] = {
      {"LUType", "Printer"},        {"LUEndPrintTimeout", "30"},   {"LUPrtTopMargin", "1"},
      {"LUPrtBottomMargin", "66"},   {"LUPrtLeftMargin", "1"},       {"LUPrtRightMargin", "132"},
      {"LUPrtMaxLinesPage", "60"},   {"LUEndPrint", "End bracket"},  {"LUPrtNullToSpace", "No"},
      {"LUDSCMaxCharPerLine", "132"}, {"InsertCRLFforSCS", "1"},     {"InsertCRLFforDSC", "1"},
      {"Fonts_Controls", "0"},       {"LUPrintToDisk", "No"},        {"OEMPrintCodePage", "850"},
      {"InitializationFile", "C:\\init.prn"}, {"TerminationFile", "C:\\term.prn"},
      {"IgnoreHostMargins", "No"},   {"NovelTransparency", "No"},    {"LUHostCountry", "United States (037)"},
      {"LUModelNo", "2"},            {"LogonType", "Manual"},        {"LUOrPoolName", "POOL"},
  };
  for (int lu = 0; lu < CFG_LU_COUNT; ++lu) {
    HKEY hk;
    DWORD disposition;
    // Keys are numbered from zero, so the last one is LU followed by CFG_LU_COUNT - 1.
    std::string key = "Software\\Tarvex\\TQPrintServer\\LU" + std::to_string(lu);
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                    &hk, &disposition);
    for (auto& v : values) SetText(hk, v[0], v[1]);
    RegCloseKey(hk);
  }
}

void BM_ReadConfig(benchmark::State& state) {
  char root[] = "/tmp/config-bench-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so root has to be a writable array and not a
  // string literal.
  if (!mkdtemp(root)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("PLATFORM_ROOT", root, 1);
  plat::ResetMachineForTests();
  Configure();
  // ReadConfig is given bare pointers without lengths, so each array must have a record for every
  // LU before the call.
  std::vector<LU_CONFIG_RECORD> lu(CFG_LU_COUNT);
  std::vector<LU_AUX_RECORD> aux(CFG_LU_COUNT);
  std::vector<LU_PRINT_SETTINGS> prt(CFG_LU_COUNT);
  std::vector<BYTE> link(64), sess(CFG_SESS_LEN_NORMAL);
  char driver[260];
  for (auto _ : state) {
    WORD linkLen, sessLen;
    GetConfigSize(&linkLen, &sessLen);
    ReadConfig("xCFG", lu.data(), aux.data(), prt.data(), link.data(), sess.data(), driver);
    benchmark::DoNotOptimize(lu.data());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ReadConfig)->Unit(benchmark::kMillisecond);

}  // namespace
