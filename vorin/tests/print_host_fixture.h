// Test support for the printer LU end to end: VORIN.dll loaded from a folder with config.dll,
// LU 1 configured as a printer through config.dll's editing functions, the scripted SNA host
// in another process, and a test front end that records every message, answers job starts
// as told and acknowledges print buffers at once, late, or never.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child.h"
#include "host_fixture.h"
#include "plat/testing.h"
#include "vorin_fixture.h"

namespace vorintest {

struct PRINT_MSG {
  DWORD dwMsg, wParam;  // for 0x507 the front end's answer
  std::string strData;  // a print buffer's data, a text line
};

// The test front end: one per process, the engine's callback.
struct PRINT_FRONT_END {
  std::vector<PRINT_MSG> messages;
  std::deque<DWORD> startAnswers;  // answers to 0x507 in turn; 0 once used up
  int nPrintDoneDelayMs = 0;       // -1: never
  bool bDoneOwed = false;
  DWORD dwBufferTick = 0;

  static PRINT_FRONT_END& The() {
    static PRINT_FRONT_END fe;
    return fe;
  }
  static LRESULT WINAPI Callback(DWORD, DWORD msg, DWORD w, DWORD l) {
    PRINT_FRONT_END& fe = The();
    PRINT_MSG m{msg, w, {}};
    if ((msg == 0x508 || msg == 0x50F) && l) {
      const BYTE* p = reinterpret_cast<const BYTE*>(l);
      m.strData.assign(reinterpret_cast<const char*>(p + 2), p[0] | (p[1] << 8));
      fe.bDoneOwed = true;
      fe.dwBufferTick = GetTickCount();
    } else if (msg == 0x505 && l) {
      m.strData = reinterpret_cast<const char*>(l);
    }
    if (msg == 0x507 && !fe.startAnswers.empty()) {
      m.wParam = fe.startAnswers.front();
      fe.startAnswers.pop_front();
    } else if (msg == 0x507) {
      m.wParam = 0;
    }
    fe.messages.push_back(m);
    return msg == 0x507 ? m.wParam : 0;
  }
  // The print job messages as a line: "507/0 508 509/0" (0x507 with the answer, 0x509 with
  // its wParam).
  std::string Jobs() const {
    std::string s;
    for (const PRINT_MSG& m : messages) {
      char one[16] = {};
      if (m.dwMsg == 0x507 || m.dwMsg == 0x509) {
        snprintf(one, sizeof one, "%X/%u", m.dwMsg, m.wParam);
      } else if (m.dwMsg == 0x508 || m.dwMsg == 0x50F) {
        snprintf(one, sizeof one, "%X", m.dwMsg);
      } else {
        continue;
      }
      if (!s.empty()) s += ' ';
      s += one;
    }
    return s;
  }
  // The text of every print buffer, in order.
  std::string Printed() const {
    std::string s;
    for (const PRINT_MSG& m : messages)
      if (m.dwMsg == 0x508 || m.dwMsg == 0x50F) s += m.strData;
    return s;
  }
  bool ShowedText(const std::string& part) const {
    for (const PRINT_MSG& m : messages)
      if (m.dwMsg == 0x505 && m.strData.find(part) != std::string::npos) return true;
    return false;
  }
};

class PrinterHostTest : public VorinTest {
 protected:
  static constexpr DWORD kLu = 1;
  static constexpr DWORD kHandle = 0x5150;

  void SetUp() override {
    VorinTest::SetUp();
    PRINT_FRONT_END::The() = PRINT_FRONT_END{};
    MakeEngineFolder("config.dll");
    std::filesystem::copy_file(plat::testing::BinDir() + "/DRVAB.DLL", m_strFolder + "/DRVAB.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    m_log = Root() + "/host.log";
  }
  void TearDown() override {
    if (m_e.hModule && m_bOpen) m_e.CloseSession(kLu);
    if (m_e.hModule) m_e.Terminate();
    m_host.reset();
    VorinTest::TearDown();
  }

  // LU 1 a printer, with more values of its key (name, text).
  void Configure(const std::vector<std::pair<const char*, const char*>>& values = {}) {
    std::string path = plat::ToWinPath(m_strFolder + "/config.dll");
    HMODULE h = LoadLibraryA(path.c_str());
    ASSERT_NE(h, nullptr);
    auto write = plat::ProcAs<UINT(WINAPI*)(LPCSTR, LPCSTR, const BYTE*, DWORD, DWORD)>(
        GetProcAddress(h, MAKEINTRESOURCE(11)));
    auto load = plat::ProcAs<UINT(WINAPI*)(const BYTE*)>(GetProcAddress(h, MAKEINTRESOURCE(8)));
    auto save = plat::ProcAs<UINT(WINAPI*)(void*)>(GetProcAddress(h, MAKEINTRESOURCE(10)));
    auto getOrg = plat::ProcAs<UINT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPBYTE, DWORD*, DWORD*)>(
        GetProcAddress(h, MAKEINTRESOURCE(6)));
    ASSERT_TRUE(getOrg && write && load && save);
    // Names the machine whose settings the editing functions change.
    char own[64], data[16];
    DWORD ownLen = sizeof own, len = sizeof data, type = 0;
    ASSERT_TRUE(GetComputerNameA(own, &ownLen));
    getOrg(own, "CurrentVersion", "Startup", "Manual", reinterpret_cast<LPBYTE>(data), &len, &type);
    auto put = [&](const char* name, const char* text) {
      ASSERT_EQ(write("LU1", name, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)), REG_SZ), 0u);
    };
    put("LUType", "Printer");
    for (const auto& [name, text] : values) put(name, text);
    BYTE flags[254] = {};
    flags[kLu] = 1;
    load(flags);
    ASSERT_EQ(save(nullptr), 0u);
    FreeLibrary(h);
  }

  // The host on the script, then the engine with LU 1 open (the word given to OpenSession
  // a display's screen view).
  void Start(const std::string& script, DWORD dwUser = 0) {
    ASSERT_NO_FATAL_FAILURE(StartSnaHost(Root(), script, {"--log", m_log}, m_host));
    ASSERT_NO_FATAL_FAILURE(LoadEngine());
    char release[40];
    ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &PRINT_FRONT_END::Callback), 0u);
    ASSERT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 0u);
    ASSERT_EQ(m_e.SetParameters(1), 0u);
    ASSERT_EQ(m_e.OpenSession(kLu, kHandle, dwUser), 0u);
    m_bOpen = true;
  }

  // The front end's loop until the host has played its script: the host's exit code. The
  // function runs after every pass.
  int Run(const std::function<void()>& eachPass = {}) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread waiter([&] {
      rc = m_host->Wait(60000);
      done = true;
    });
    PRINT_FRONT_END& fe = PRINT_FRONT_END::The();
    while (!done) {
      m_e.IdleProcess();
      if (fe.bDoneOwed && fe.nPrintDoneDelayMs >= 0 &&
          GetTickCount() - fe.dwBufferTick >= static_cast<DWORD>(fe.nPrintDoneDelayMs)) {
        fe.bDoneOwed = false;
        EXPECT_EQ(m_e.PrintDone(kLu, 0), 0u);
      }
      if (eachPass) eachPass();
      usleep(500);
    }
    waiter.join();
    for (int i = 0; i < 20; ++i) m_e.IdleProcess();
    return rc;
  }

  std::string HostLog() const { return plat::testing::ReadHostFile(m_log); }

  std::unique_ptr<plat::testing::Child> m_host;
  std::string m_log;
  bool m_bOpen = false;
};

// The host's opening: the LU's address, the PU and the LU activated, a BIND of LU type 1
// with the options given, data traffic started.
inline std::string Opening(const std::string& bindOptions = "") {
  return "assign 1=2\nactpu\nidle 100\nactlu 2\nbind 2 lutype=1 " + bindOptions + "\nsdt 2\n";
}

// The same with LU 1 a display: the configuration double serves its display set, and the
// variables a test adds to it are gone at the end.
class DisplayHostFixture : public PrinterHostTest {
 protected:
  void SetUp() override {
    PrinterHostTest::SetUp();
    MakeEngineFolder("fakeconfig.dll");
    setenv("FAKE_CONFIG", "display", 1);
  }
  void TearDown() override {
    PrinterHostTest::TearDown();
    for (const char* v : {"FAKE_CONFIG", "FAKE_LOGON", "FAKE_PLU", "FAKE_MODE"}) unsetenv(v);
  }
};

}  // namespace vorintest
