/*
 * Drives the engine through its exports in the order a front end needs: SetLanguage, Initialize,
 * SetConfig, SetParameters, OpenSession and Terminate, and checks the result codes of calls made
 * in and out of that order. Each test builds an engine folder around a configuration library and
 * then loads the engine from it. The configuration is either config.dll, in one test filled
 * through its own editing functions, or a fake steered by environment variables. No SNA node is
 * present, so an OpenSession that passes the earlier checks ends with 10. Inquire hands its
 * records to a callback, which gathers them in a vector shared by the tests.
 */
#include <cstring>
#include <string>
#include <vector>

#include "vorin_fixture.h"
#include "plat/testing.h"

namespace {

using vorintest::kFrontEndVersion;
using vorintest::RecordCallback;
using vorintest::VorinTest;

// The callback gets no context argument, so its records have to go to a global. Successive Inquire
// calls append to it.
std::vector<INQUIRE_RECORD> gInquired;
// Stores a copy, so the tests need not rely on the engine's record after the callback returns.
void WINAPI RecordInquire(INQUIRE_RECORD* record) { gInquired.push_back(*record); }

class LifecycleTest : public VorinTest {
 protected:
  // The vector outlives the fixture object; without the clear, one test's records would count in
  // the next one's size checks.
  void SetUp() override {
    VorinTest::SetUp();
    gInquired.clear();
  }

  // Configures LUs 3 and 200 as printers through config.dll's editing functions.
  void ConfigureThroughConfigDll() {
    // Needs the engine folder to exist already, since the library is loaded from there by its full
    // path.
    std::string path = plat::ToWinPath(m_strFolder + "/config.dll");
    HMODULE h = LoadLibraryA(path.c_str());
    ASSERT_NE(h, nullptr);
    // The functions are found by ordinal, so these numbers and signatures must agree with the
    // library's export table; a wrong signature would not show at compile time.
    auto getOrg = plat::ProcAs<UINT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPBYTE, DWORD*, DWORD*)>(
        GetProcAddress(h, MAKEINTRESOURCE(6)));
    auto write = plat::ProcAs<UINT(WINAPI*)(LPCSTR, LPCSTR, const BYTE*, DWORD, DWORD)>(
        GetProcAddress(h, MAKEINTRESOURCE(11)));
    auto load = plat::ProcAs<UINT(WINAPI*)(const BYTE*)>(GetProcAddress(h, MAKEINTRESOURCE(8)));
    auto save = plat::ProcAs<UINT(WINAPI*)(void*)>(GetProcAddress(h, MAKEINTRESOURCE(10)));
    ASSERT_TRUE(getOrg && write && load && save);
    char own[64];
    DWORD ownLen = sizeof own;
    ASSERT_TRUE(GetComputerNameA(own, &ownLen));
    char data[16];
    DWORD len = sizeof data, type = 0;
    getOrg(own, "CurrentVersion", "Startup", "Manual", reinterpret_cast<LPBYTE>(data), &len, &type);
    // The length leaves out the terminating zero: "Printer" is written with 7. A failed assertion
    // returns from the lambda only, so the test is marked failed but the later writes still run.
    auto put = [&](const char* key, const char* name, const char* text) {
      ASSERT_EQ(write(key, name, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)), REG_SZ), 0u);
    };
    put("LU3", "LUType", "Printer");
    put("LU3", "LUModelNo", "4");
    put("LU200", "LUType", "Printer");
    put("LU200", "LUHostCountry", "Germany (273)");
    BYTE flags[254] = {};
    // The index is the LU number itself, so the array covers 0 to 253. Both LUs written above need
    // their flag set before the save.
    flags[3] = flags[200] = 1;
    load(flags);
    ASSERT_EQ(save(nullptr), 0u);
    FreeLibrary(h);
  }
};

TEST_F(LifecycleTest, AFrontEndRunsTheEngineFromLoadToTerminate) {
  MakeEngineFolder("config.dll");
  ConfigureThroughConfigDll();
  LoadEngine();

  EXPECT_EQ(m_e.SetLanguage("DE"), 0u);
  char release[40];
  // The release text has 27 characters and a zero, 28 bytes in all. The filler at index 28 shows
  // that nothing is written past them, which is why other tests pass buffers of just 28.
  memset(release, '#', sizeof release);
  ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_STREQ(release, "XxXxXxXx.20X.00Print Server");
  EXPECT_EQ(release[28], '#');
  EXPECT_EQ(m_e.SetLanguage("US"), 1u);

  EXPECT_EQ(m_e.Inquire(&RecordInquire), 1u);  // not configured yet
  ASSERT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 0u);
  ASSERT_EQ(m_e.Inquire(&RecordInquire), 0u);
  ASSERT_EQ(gInquired.size(), 2u);
  EXPECT_EQ(gInquired[0].ucLuNumber, 3);
  EXPECT_EQ(gInquired[0].ucLuType, 3);
  EXPECT_EQ(gInquired[0].ucModel, 4);
  // Session names are padded with blanks to eight characters, so exactly eight are compared: SESS3
  // gets three blanks, SESS200 one.
  EXPECT_EQ(std::string(gInquired[0].szSessName, 8), "SESS3   ");
  EXPECT_EQ(gInquired[0].ucInUse, 0);
  EXPECT_EQ(gInquired[0].wZero, 0);
  EXPECT_EQ(gInquired[1].ucLuNumber, 200);
  EXPECT_EQ(std::string(gInquired[1].szSessName, 8), "SESS200 ");

  EXPECT_EQ(m_e.OpenSession(3, 0x1234, 0), 1u);  // no SetParameters yet
  ASSERT_EQ(m_e.SetParameters(0x4321), 0u);
  // LU 254 is not configured and gets 9, unlike the 10 that a configured LU gets when the link
  // fails.
  EXPECT_EQ(m_e.OpenSession(254, 0x1234, 0), 9u);
  // Without an SNA node the link cannot open; nothing is left open.
  EXPECT_EQ(m_e.OpenSession(3, 0x1234, 0), 10u);
  EXPECT_EQ(m_e.CloseSession(3), 4u);
  EXPECT_EQ(m_e.QueryCloseAll(1), 2u);
  m_e.IdleProcess();

  ASSERT_EQ(m_e.Terminate(), 0u);
  EXPECT_EQ(m_e.Terminate(), 1u);
  // The engine's record copies went with Terminate: no session can open on them.
  EXPECT_EQ(m_e.OpenSession(3, 0x1234, 0), 1u);
  // A new Initialize is accepted, and the engine needs SetConfig again.
  ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_EQ(m_e.OpenSession(3, 0x1234, 0), 1u);
  ASSERT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 0u);
  EXPECT_EQ(m_e.OpenSession(3, 0x1234, 0), 10u);
  EXPECT_EQ(m_e.Terminate(), 0u);
  // The failed opens are told by their result codes alone: no callback came and no user interface
  // event was raised.
  EXPECT_TRUE(vorintest::gCalls.empty());
  EXPECT_TRUE(plat::UiEvents().empty());
}

TEST_F(LifecycleTest, InitializeChecksTheFrontEndVersionAndTheLanguage) {
  MakeEngineFolder("config.dll");
  LoadEngine();
  struct Case {
    const char* version;
    DWORD result;
  } cases[] = {
      {"FrontEnd 1.0 0x", 1},  // a letter at 14
      {"FrontEnd 1.0 x0", 1},
      {"FrontEnd 1.0 0", 1},   // too short to hold the level
      {"", 1},
      {"FrontEnd 1.0 00", 0},
  };
  // The level is the two digits at 13 and 14. The release text is filled in even when the version
  // is refused. The accepted version must stay last, because it leaves the engine initialised and
  // a further Initialize would answer 2.
  for (const Case& c : cases) {
    char release[28];
    memset(release, 0, sizeof release);
    EXPECT_EQ(m_e.Initialize(c.version, release, &RecordCallback), c.result) << c.version;
    EXPECT_STREQ(release, "XxXxXxXx.20X.00Print Server") << c.version;
  }
  char untouched[28];
  memset(untouched, '#', sizeof untouched);
  // An engine already initialised answers 2 before it touches the caller's buffer.
  EXPECT_EQ(m_e.Initialize(kFrontEndVersion, untouched, &RecordCallback), 2u);
  EXPECT_EQ(untouched[0], '#');
  EXPECT_EQ(m_e.Terminate(), 0u);

  // Letters with no library behind them: the language library fails to load.
  EXPECT_EQ(m_e.SetLanguage("XX"), 0u);
  char release[28];
  EXPECT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 2u);
  // The failed Initialize left nothing to terminate, so the language can still be changed below.
  EXPECT_EQ(m_e.Terminate(), 1u);
  // SetLanguage checks only the form of the name, as XX above shows; whether a library exists
  // comes out at Initialize.
  EXPECT_EQ(m_e.SetLanguage(""), 1u);
  EXPECT_EQ(m_e.SetLanguage("D"), 1u);
  EXPECT_EQ(m_e.SetLanguage("../"), 1u);
  EXPECT_EQ(m_e.SetLanguage("de"), 0u);  // names are found without regard to case
  EXPECT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_NE(GetModuleHandleA(plat::ToWinPath(m_strFolder + "/VORINDDE.DLL").c_str()), nullptr);
  EXPECT_EQ(GetModuleHandleA(plat::ToWinPath(m_strFolder + "/VORINDUS.DLL").c_str()), nullptr);
  EXPECT_EQ(m_e.SetLanguage("US"), 1u);  // too late: nothing changes
  ASSERT_EQ(m_e.Terminate(), 0u);
  EXPECT_EQ(GetModuleHandleA(plat::ToWinPath(m_strFolder + "/VORINDDE.DLL").c_str()), nullptr);
  // The language choice outlasts Terminate: the German library is loaded again without another
  // SetLanguage.
  EXPECT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_NE(GetModuleHandleA(plat::ToWinPath(m_strFolder + "/VORINDDE.DLL").c_str()), nullptr);
}

TEST_F(LifecycleTest, SetConfigRefusesBadCallsBeforeLoadingAnything) {
  MakeEngineFolder("config.dll");
  LoadEngine();
  EXPECT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 1u);  // not initialised
  char release[28];
  ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_EQ(m_e.SetConfig(1, "xPRINTSRV"), 1u);
  EXPECT_EQ(m_e.Inquire(&RecordInquire), 1u);  // nothing was loaded
  EXPECT_EQ(m_e.SetConfig(0, nullptr), 1u);
  // The longest name taken is 79 characters, counting the first one, which is not passed on to the
  // configuration library.
  EXPECT_EQ(m_e.SetConfig(0, std::string(80, 'n').c_str()), 1u);
  EXPECT_EQ(m_e.SetConfig(0, std::string(79, 'n').c_str()), 0u);
}

TEST_F(LifecycleTest, AMissingOrBrokenConfigurationLibraryFailsWithThree) {
  struct Case {
    const char* file;
    const char* mode;
  } cases[] = {
      {"", ""},
      {"garbage", ""},
      {"fakeconfig.dll", "size-fails"},
      {"fakeconfig.dll", "read-fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.mode);
    MakeEngineFolder(c.file);
    setenv("FAKE_CONFIG", c.mode, 1);
    LoadEngine();
    char release[28];
    ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
    EXPECT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 3u);
    EXPECT_EQ(m_e.Inquire(&RecordInquire), 1u);
    // config.dll is not kept loaded after a failure.
    EXPECT_EQ(GetModuleHandleA("config.dll"), nullptr);
    ASSERT_EQ(m_e.Terminate(), 0u);
    // Each round takes the engine down by hand: terminate, unload, clear the handle so that no
    // stale one remains, then remove the folder so the next case starts with its own library.
    FreeLibrary(m_e.hModule);
    m_e.hModule = nullptr;
    std::filesystem::remove_all(m_strFolder);
  }
}

TEST_F(LifecycleTest, TheConfigurationLibraryGetsTheNameWithoutItsFirstCharacter) {
  MakeEngineFolder("fakeconfig.dll");
  setenv("FAKE_CONFIG_NAME", "PRINTSRV", 1);
  LoadEngine();
  char release[28];
  ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  // Without its first character this name becomes RINTSRV, which the fake refuses; xPRINTSRV
  // becomes the expected PRINTSRV.
  EXPECT_EQ(m_e.SetConfig(0, "PRINTSRV"), 3u);
  EXPECT_EQ(m_e.SetConfig(0, "xPRINTSRV"), 0u);
  EXPECT_EQ(GetModuleHandleA("config.dll"), nullptr);
}

TEST_F(LifecycleTest, ADemonstrationConfigurationHasNoSessionRecords) {
  MakeEngineFolder("fakeconfig.dll");
  setenv("FAKE_CONFIG", "demo", 1);
  LoadEngine();
  char release[28];
  ASSERT_EQ(m_e.Initialize(kFrontEndVersion, release, &RecordCallback), 0u);
  EXPECT_EQ(m_e.SetConfig(0, "xDEMO"), 0u);
  ASSERT_EQ(m_e.Inquire(&RecordInquire), 0u);
  // The odd numbers from 1 to 253 make 127.
  EXPECT_EQ(gInquired.size(), 127u);  // the fake's odd LUs carry a local address
  // The link record was copied although there is no session record: a session gets as far
  // as opening the link.
  ASSERT_EQ(m_e.SetParameters(1), 0u);
  EXPECT_EQ(m_e.OpenSession(1, 0x10, 0), 10u);
}

TEST_F(LifecycleTest, ExportsWithoutANodeAnswerAsTheEngineWithNoSession) {
  MakeEngineFolder("config.dll");
  LoadEngine();
  // The probe form (only the return code given) with no session open.
  struct Probe {
    WORD in, out;
  } probes[] = {{0, 0}, {1, 1}, {77, 77}, {254, 254}, {255, 500}, {300, 500}};
  // Values up to 254 come back unchanged and larger ones become 500. 300 matters because cut to a
  // byte it would be 44 and pass as valid.
  for (const Probe& p : probes) {
    WORD rc = p.in;
    m_e.HllapiEntry(1, nullptr, nullptr, nullptr, &rc, nullptr);
    EXPECT_EQ(rc, p.out) << p.in;
  }
  // A call of a function without a node.
  WORD function = 1, length = 0, rc = 0;
  char data[8] = {};
  DWORD extra = 0;
  m_e.HllapiEntry(1, &function, data, &length, &rc, &extra);
  EXPECT_EQ(rc, 10);
  // There is no result to check here; the call just has to return.
  m_e.HllapiEntry(1, &function, data, &length, nullptr, &extra);  // no pointer to write
  EXPECT_EQ(m_e.SendKey(3, 0x41), 1u);
  EXPECT_EQ(m_e.PrintDone(3, 12345), 1u);
  EXPECT_EQ(m_e.OpenPrintReady(3), 1u);
  EXPECT_EQ(m_e.CloseSession(3), 4u);
  EXPECT_EQ(m_e.QueryCloseAll(0), 2u);
  FTP_STATUS status{22, 0, 100, 0, "x"};
  EXPECT_EQ(m_e.FtpCallback(3, 0x80, 0, &status), 1u);
  EXPECT_EQ(m_e.LinkDriverCallback(0, 2, 5, "hello"), 0xFFFF);
  EXPECT_EQ(m_e.LinkDriverCallback(0, 3, 5, "hello"), 0);
  BYTE block[16];
  memset(block, 0xAB, sizeof block);
  m_e.emul_api_entry(block);
  EXPECT_EQ(block[0], 0xAB);
  // The rows run in order and build on each other. For kind 1, action 0 without a record fails
  // with 3 but leaves the trace started, so action 2 answers 1; after action 1 it answers 2.
  struct Case {
    DWORD kind, action, result;
  } diag[] = {{0, 0, 3}, {0, 1, 0}, {0, 2, 2}, {1, 0, 3}, {1, 2, 1}, {1, 1, 0}, {1, 2, 2}, {2, 0, 3}, {2, 1, 0}, {2, 2, 2}, {2, 9, 3},
              {0, 9, 0}, {3, 0, 3}};
  for (const Case& c : diag) EXPECT_EQ(m_e.Diagnostic(c.kind, c.action, nullptr), c.result) << c.kind << c.action;
}

}  // namespace
