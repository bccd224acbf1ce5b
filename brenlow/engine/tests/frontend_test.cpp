// A front end's view of Brenlow.dll: loaded by name, its exports found by name and called
// with the conventions they are declared with.
#include <cstring>
#include <filesystem>

#include "engine_fixture.h"
#include "plat/debug.h"
#include "plat/registry.h"
#include "plat/user.h"

namespace brtest {
namespace {

// Drives Brenlow.dll through its exported functions alone and checks their result codes and side
// effects. The fixture lays out the double-byte table, loads the library and binds the exports to
// typed pointers, through which the tests then make their calls. The engine's state decides many
// results: SetConfig needs a successful Initialize, a second Initialize is refused until
// Terminate, and Terminate returns 1 when nothing is initialised. Other tests look at loaded
// modules, resources, window messages and trace output to see what a call did.
typedef int(CDECL* PFN_SETLANGUAGE)(const char*);
typedef int(CDECL* PFN_INITIALIZE)(const char*, char*, const char*);
typedef int(CDECL* PFN_SETCONFIG)(BYTE*);
typedef void(CDECL* PFN_SETINSTNAME)(const char*);
typedef int(CDECL* PFN_SETTYPEAHEAD)(int);
typedef int(CDECL* PFN_TERMINATE)(void);
typedef LRESULT(CDECL* PFN_SENDSESSIONSTATUS)(int, const char*);
// The only pointer type here with the WINAPI convention; the others are CDECL. On 32-bit x86 a
// mismatch would unbalance the stack.
typedef int(WINAPI* PFN_SETUPTRACES)(TraceBase*, TraceBase*, TraceBase*);
typedef int(CDECL* PFN_DIAGNOSTIC)(int, int, OFSTRUCT*);

constexpr const char* kRoot = "SOFTWARE\\Tarvex\\TQ/Orvane";
constexpr const char* kVersion = "FRONTENDXX.1.00";  // level "00" at positions 13 and 14

class FrontEndTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    std::filesystem::create_directories(HostPathOnC("WINDOWS"));
    // Initialize returns 4 without this table. The copy has no overwrite option, so it throws if
    // the file is already there.
    std::filesystem::copy_file(plat::testing::BinDir() + "/LUMVEX.TBL", HostPathOnC("WINDOWS/LUMVEX.TBL"));
    m_hEngine = LoadLibraryA("Brenlow.dll");
    ASSERT_NE(m_hEngine, nullptr) << GetLastError();
    Bind(m_pfnSetLanguage, "SetLanguage");
    Bind(m_pfnInitialize, "Initialize");
    Bind(m_pfnSetConfig, "SetConfig");
    Bind(m_pfnSetInstName, "SetInstName");
    Bind(m_pfnSetTypeAhead, "SetTypeAhead");
    Bind(m_pfnTerminate, "Terminate");
    Bind(m_pfnSendSessionStatus, "SendSessionStatus");
    Bind(m_pfnSetupTraces, "SetupTraces");
    Bind(m_pfnDiagnostic, "Diagnostic");
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the handle may still be null.
    if (m_hEngine) FreeLibrary(m_hEngine);
    FreshMachine::TearDown();
  }
  // The signature and convention come from the type of the member passed in. A missing export ends
  // only this call, and SetUp goes on binding, but the fatal failure keeps the test body from
  // running.
  template <class F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_hEngine, name)));
    ASSERT_NE(fn, nullptr) << name;
  }
  int Init(const char* version = kVersion) {
    // The engine's version, "VASKOXXX.100.00", has 15 characters and fills this buffer exactly
    // with its terminating zero.
    char out[16] = {};
    int rc = m_pfnInitialize(version, out, kRoot);
    // Stored whatever the result code, so that tests can check the version after a refused
    // Initialize too.
    m_strVersionOut = out;
    return rc;
  }

  HMODULE m_hEngine = nullptr;
  PFN_SETLANGUAGE m_pfnSetLanguage = nullptr;
  PFN_INITIALIZE m_pfnInitialize = nullptr;
  PFN_SETCONFIG m_pfnSetConfig = nullptr;
  PFN_SETINSTNAME m_pfnSetInstName = nullptr;
  PFN_SETTYPEAHEAD m_pfnSetTypeAhead = nullptr;
  PFN_TERMINATE m_pfnTerminate = nullptr;
  PFN_SENDSESSIONSTATUS m_pfnSendSessionStatus = nullptr;
  PFN_SETUPTRACES m_pfnSetupTraces = nullptr;
  PFN_DIAGNOSTIC m_pfnDiagnostic = nullptr;
  std::string m_strVersionOut;
};

TEST_F(FrontEndTest, InitializeSetConfigTerminate) {
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(m_strVersionOut, "VASKOXXX.100.00");
  std::vector<BYTE> config = MakeConfig(6000, 1);
  config[300] = 'K';  // not the fixture's letter
  EXPECT_EQ(m_pfnSetConfig(config.data()), 0);
  EXPECT_EQ(config[300], 'K');  // the short name the engine uses, written back
  m_pfnSetInstName("RV.B");
  EXPECT_EQ(m_pfnSetTypeAhead(1), 0);
  EXPECT_EQ(m_pfnTerminate(), 0);
  // The first Terminate ended the initialised state, so the second has nothing to end and reports
  // 1.
  EXPECT_EQ(m_pfnTerminate(), 1);
  EXPECT_EQ(Init(), 0);  // the engine may be initialised again
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, InitializeResultCodes) {
  char out[16] = {};
  // One pointer is null at a time, so each argument's own check is exercised.
  EXPECT_EQ(m_pfnInitialize(nullptr, out, kRoot), 4);
  EXPECT_EQ(m_pfnInitialize(kVersion, nullptr, kRoot), 4);
  EXPECT_EQ(m_pfnInitialize(kVersion, out, nullptr), 4);
  // The version must carry two digits at positions 13 and 14; the engine's version is given
  // back also when the test fails.
  const char* badVersions[] = {"FRONTENDXX.1.A0", "FRONTENDXX.1.0", "FRONTENDXX.1.0-", "", "SHORT"};
  // Counting from zero, the first has 'A' at position 13, the second ends at 14, and the third has
  // '-' at 14. The last two end before position 13.
  for (const char* bad : badVersions) {
    EXPECT_EQ(Init(bad), 1) << bad;
    EXPECT_EQ(m_strVersionOut, "VASKOXXX.100.00") << bad;
  }
  // Success here also proves that the refused calls left the engine uninitialised, since an
  // initialised one answers 4, as the next line shows.
  EXPECT_EQ(Init("FRONTENDXX.1.99"), 0);
  EXPECT_EQ(Init(), 4);  // already initialised
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, FailingDoubleByteTablesRefuseInitialize) {
  std::filesystem::remove(HostPathOnC("WINDOWS/LUMVEX.TBL"));
  EXPECT_EQ(Init(), 4);
  std::vector<BYTE> config = MakeConfig(6000, 1);
  EXPECT_EQ(m_pfnSetConfig(config.data()), 1);  // not initialised
  EXPECT_EQ(m_pfnTerminate(), 1);
  EXPECT_EQ(m_pfnTerminate(), 1);  // the debug-log lock is deleted once only
  // With the table back, Initialize succeeds in the same loaded library, so the earlier failure
  // leaves no lasting state.
  std::filesystem::copy_file(plat::testing::BinDir() + "/LUMVEX.TBL", HostPathOnC("WINDOWS/LUMVEX.TBL"));
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, SetConfigResultCodes) {
  std::vector<BYTE> display = MakeConfig(6000, 1);
  // The record is valid and is accepted in the table below; the 1 comes only from the missing
  // Initialize.
  EXPECT_EQ(m_pfnSetConfig(display.data()), 1);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(m_pfnSetConfig(nullptr), 3);
  // The sizes sit on both sides of the limits: kind 1 is refused at 5999 and accepted at 6000,
  // while kinds 2 and 3 are refused at 7571 and accepted at 7572. Hence 6000 is enough for kind 1
  // but not for kind 2.
  struct {
    DWORD size;
    BYTE kind;
    int expected;
  } cases[] = {{5999, 1, 3}, {6000, 1, 0}, {6000, 2, 3}, {7571, 2, 3}, {7572, 2, 0}, {7571, 3, 3}, {7572, 3, 0}};
  for (const auto& c : cases) {
    std::vector<BYTE> record = MakeConfig(c.size, c.kind);
    EXPECT_EQ(m_pfnSetConfig(record.data()), c.expected) << c.size << " kind " << int(c.kind);
  }
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, SetLanguageChoosesTheLanguageLibrary) {
  EXPECT_EQ(m_pfnSetLanguage(""), 1);
  EXPECT_EQ(m_pfnSetLanguage(nullptr), 1);
  EXPECT_EQ(m_pfnSetLanguage("DE"), 0);
  ASSERT_EQ(Init(), 0);
  // GetModuleHandleA neither loads a module nor adds a reference, so it shows what the engine
  // itself has loaded.
  EXPECT_NE(GetModuleHandleA("Brenlow.DDE"), nullptr);
  EXPECT_EQ(GetModuleHandleA("Brenlow.DUS"), nullptr);
  EXPECT_EQ(m_pfnSetLanguage("US"), 1);  // after Initialize nothing changes
  EXPECT_EQ(m_pfnTerminate(), 0);
  EXPECT_EQ(GetModuleHandleA("Brenlow.DDE"), nullptr);
  // Terminate makes the language selectable again; the same call returned 1 while the engine was
  // initialised.
  ASSERT_EQ(m_pfnSetLanguage("US"), 0);
  ASSERT_EQ(Init(), 0);
  EXPECT_NE(GetModuleHandleA("Brenlow.DUS"), nullptr);
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, TheDefaultLanguageIsUs) {
  ASSERT_EQ(Init(), 0);
  // This handle is borrowed from the engine, so the string must be read before Terminate.
  HMODULE us = GetModuleHandleA("Brenlow.DUS");
  ASSERT_NE(us, nullptr);
  char text[256];
  ASSERT_GT(LoadStringA(us, 1014, text, sizeof text), 0);
  // LoadStringA returns the raw resource text, so the %d is still in place.
  EXPECT_STREQ(text, "The transport library is not available (code %d).");
  EXPECT_EQ(m_pfnTerminate(), 0);
}

TEST_F(FrontEndTest, TheEngineCarriesItsOwnTextsAndTables) {
  char text[256];
  // Read from the engine's own module and without Initialize, so no language library is involved.
  ASSERT_GT(LoadStringA(m_hEngine, 1050, text, sizeof text), 0);
  EXPECT_NE(strstr(text, "%s"), nullptr);
  HRSRC res = FindResourceA(m_hEngine, "CP037", "CODEPAGE");
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(SizeofResource(m_hEngine, res), 512u);
}

// With no session there is no callback: the status reaches neither the callback nor the
// front end's window.
TEST_F(FrontEndTest, SendSessionStatusWithoutSessionSendsNothing) {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = plat::ThisModule();
  cls.lpszClassName = "StatusWindow";
  ASSERT_NE(RegisterClassA(&cls), 0);
  HWND window = CreateWindowExA(0, "StatusWindow", "front end", 0, 0, 0, 10, 10, nullptr, nullptr,
                                plat::ThisModule(), nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(Init(), 0);
  std::vector<BYTE> config = MakeConfig(6000, 1);
  // The record keeps the window handle in 32 bits, so the pointer goes through ULONG_PTR before it
  // is narrowed.
  ConfigOf(config.data())->dwFrontEndWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window));
  ASSERT_EQ(m_pfnSetConfig(config.data()), 0);
  // Capture starts after SetConfig, so only debug output from the status call onwards counts.
  plat::DebugCapture debug;
  EXPECT_EQ(m_pfnSendSessionStatus(2, "text"), 0);
  // PeekMessageA does not wait, so the loop below ends once no message for this window is queued.
  MSG msg;
  int queued = 0;
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) ++queued;
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(debug.Text(), "");
  EXPECT_EQ(m_pfnTerminate(), 0);
  DestroyWindow(window);
}

TEST_F(FrontEndTest, DiagnosticWithoutSession) {
  // The calls form a sequence and cannot be reordered: second argument 2 gives 2 while no object
  // exists and 1 after the call with 0 has left one, and the call with 1 brings the answer back to
  // 2.
  EXPECT_EQ(m_pfnDiagnostic(0, 2, nullptr), 2);
  OFSTRUCT of = {};
  EXPECT_EQ(m_pfnDiagnostic(0, 0, &of), 3);  // no session to attach to; the object stays
  EXPECT_EQ(m_pfnDiagnostic(0, 2, nullptr), 1);
  EXPECT_EQ(m_pfnDiagnostic(0, 1, nullptr), 0);
  EXPECT_EQ(m_pfnDiagnostic(0, 2, nullptr), 2);
  EXPECT_EQ(m_pfnDiagnostic(5, 0, nullptr), 3);
}

TEST_F(FrontEndTest, SetupTracesInstallsFrontEndChannelsWhenTheRegistrySaysSo) {
  RecordingTrace debug, error;
  // The result is 1 with or without the registry value, so only the recorded lines tell whether
  // the channels were installed.
  EXPECT_EQ(m_pfnSetupTraces(&debug, &error, nullptr), 1);
  EXPECT_TRUE(debug.lines.empty());
  SetHklmText(kTraceKey, "Use front end trace handlers", "");
  EXPECT_EQ(m_pfnSetupTraces(&debug, &error, nullptr), 1);
  ASSERT_EQ(debug.lines.size(), 1u);
  EXPECT_EQ(debug.lines[0], "Brenlow has installed trace handlers from front end\r\n");
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(m_pfnTerminate(), 0);
  ASSERT_GE(debug.lines.size(), 4u);
  EXPECT_EQ(debug.lines[1], "FE_API::Terminate - ENTER\r\n");
  // Checked from the end because other lines may come between ENTER and EXIT, as HLLAPI::Stop does
  // in the disk trace test.
  EXPECT_EQ(debug.lines[debug.lines.size() - 2], "FE_API::Terminate - EXIT rc 0\r\n");
  EXPECT_EQ(debug.lines.back(), "Stopping all traces\r\n");
  EXPECT_EQ(m_pfnTerminate(), 1);
  // The front end's channel still receives lines after the first Terminate has reported that all
  // traces stop.
  EXPECT_EQ(debug.lines[debug.lines.size() - 2], "FE_API::Terminate - EXIT rc 1\r\n");
}

TEST_F(FrontEndTest, RegistryChoosesTheEnginesOwnSinks) {
  SetHklmText(kTraceKey, "Debug", "Absolute Trace To Disk");
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(m_pfnTerminate(), 0);
  // The whole file is compared, so a line written by Initialize would fail the test as well.
  EXPECT_EQ(plat::testing::ReadHostFile(HostPathOnC("ZODORA.TRC")),
            "FE_API::Terminate - ENTER\r\nHLLAPI::Stop( void )\r\nFE_API::Terminate - EXIT rc 0\r\n"
            "Stopping all traces\r\n");
}

}  // namespace
}  // namespace brtest
