// A test whose CPI-C partner program runs in another process with a script: the side
// information, the partner, and the library loaded and started; the partner's log read back.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "engine_fixture.h"
#include "bindings.h"
#include "engine_state.h"

namespace brtest {

// The CPI-C side information: system S1 served over C:\APPC\S1.SCK, with sign-on values and a
// call's time limit.
inline std::string PartnerSideInfo(int timeoutMs) {
  return "[TQCPIC]\nDefaultSystem=S1\nTimeout=" + std::to_string(timeoutMs) +
         "\n[Systems]\nS1=C:\\APPC\\S1.SCK\n"
         "[System S1]\nLUName=S1LU\nUserID=QUSER\nPassword=SECRET\n";
}

// Starts the partner program listening on socket with the script (kept in root beside the
// partner's log) and the options after the usual ones; returns once it listens.
inline void LaunchPartner(std::unique_ptr<plat::testing::Child>* partner, const std::string& root,
                          const std::string& socket, const std::string& script,
                          const std::vector<std::string>& options) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(socket).parent_path());
  plat::testing::WriteHostFile(root + "/partner.scr", script);
  std::vector<std::string> args{"appc_host", "--listen", socket, "--script", root + "/partner.scr", "--log",
                                root + "/partner.log", "--idle-ms", "15000", "--timeout-ms", "5000"};
  args.insert(args.end(), options.begin(), options.end());
  *partner = std::make_unique<plat::testing::Child>(args, std::vector<std::string>{}, false);
  ASSERT_GT((*partner)->Pid(), 0);
  for (int i = 0; i < 500 && !fs::exists(socket); ++i) Sleep(10);
  ASSERT_TRUE(fs::exists(socket)) << "the partner did not start";
}

// Loads the CPI-C library where the engine finds it, and starts it.
inline void StartCpicLibrary(HMODULE* library) {
  *library = LoadLibraryA("tqcpic.dll");
  ASSERT_NE(*library, nullptr);
  FeState().hCpic = *library;
  CM_RETCODE rc = -1;
  ProcAs<TQ_CALL0>(GetProcAddress(*library, "tq_startup"))(&rc);
  ASSERT_EQ(rc, CM_OK);
}

class APPC_PARTNER_TEST : public LanguageTest {
 public:
  void TearDown() override {
    Close();
    LanguageTest::TearDown();
  }

  // Cleans the library up and unloads it, and lets the partner end: ready for the next start.
  void Close() {
    if (m_hCpic != nullptr) {
      CM_RETCODE rc = -1;
      ProcAs<TQ_CALL0>(GetProcAddress(m_hCpic, "tq_cleanup"))(&rc);
    }
    PartnerExit();
    m_partner.reset();
    if (m_hCpic != nullptr) FreeLibrary(m_hCpic);
    m_hCpic = nullptr;
    FeState().hCpic = nullptr;
  }

  // The side information (system S1 served by the partner, with sign-on values), the partner
  // with its script, the library loaded and started (unless the engine loads it), and a
  // configuration of the kind.
  void StartPartner(const std::string& script, BYTE kind = kKindDisplay, int timeoutMs = 5000, bool load = true) {
    plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TQCPIC.INI"), PartnerSideInfo(timeoutMs));
    ASSERT_NO_FATAL_FAILURE(LaunchPartner(&m_partner, Root(), HostPathOnC("APPC/S1.SCK"), script,
                                          {"--linger-ms", "2000", "--stall-ms", "8000"}));
    m_Config = MakeConfig(6000, kind);
    if (!load) return;
    ASSERT_NO_FATAL_FAILURE(StartCpicLibrary(&m_hCpic));
  }

  // The display configuration the partner's side information serves: session 1 on system S1.
  void ConfigureDisplay() {
    SESSION_CONFIG* c = ConfigOf(m_Config.data());
    c->ucSessionNumber = 1;
    memcpy(c->szSystem, "S1      ", 8);
    memcpy(c->szMode, "QPCSUPP\0", 8);
    memcpy(c->szKeyboardId, "JKB", 3);
    memcpy(c->szCharSet, "697", 3);
  }

  int PartnerExit() { return m_partner ? m_partner->Wait(15000) : -1; }

  std::vector<std::string> PartnerLog() {
    PartnerExit();
    std::vector<std::string> lines;
    std::istringstream in(plat::testing::ReadHostFile(Root() + "/partner.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The lines of the partner's log from the first frame on.
  std::vector<std::string> PartnerFrames() {
    std::vector<std::string> frames;
    for (const std::string& line : PartnerLog())
      if (line.size() > 2 && (line[0] == '<' || line[0] == '>') && line[1] == ' ') frames.push_back(line);
    if (!frames.empty() && frames.back() == "< hung up") frames.pop_back();
    return frames;
  }

  HMODULE m_hCpic = nullptr;
  std::unique_ptr<plat::testing::Child> m_partner;
  std::vector<BYTE> m_Config;
};

}  // namespace brtest
