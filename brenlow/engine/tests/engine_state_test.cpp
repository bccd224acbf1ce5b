// Initialize, SetConfig and Terminate on the engine's own state.
#include <filesystem>

#include "engine_fixture.h"
#include "debuglog.h"
#include "lumvex.h"
#include "plat/ini.h"
#include "plat/registry.h"
#include "plat/sync.h"
#include "plat/user.h"
#include "../display/hllapi/hllapi.h"
#include "session.h"

namespace brtest {
namespace {

// Tests build their keys by adding backslash paths to this root. The slash in it is part of a key
// name, since only a backslash separates registry keys.
constexpr const char* kRoot = "SOFTWARE\\Tarvex\\TQ/Orvane";
// Fifteen characters, 16 bytes with the NUL, the size of the buffer Init gives Initialize for its
// answer.
constexpr const char* kVersion = "FRONTENDXX.1.00";

// Each test runs the engine's entry points against the process-wide FeState() and then looks at
// that state directly. A test that hangs a session, view, trace or module of its own on the state
// must take it off again before it ends, because TearDown may run Terminate on whatever is still
// there.
class EngineStateTest : public EngineTest {
 protected:
  // The tables go in after the base set-up and before any Init, since Initialize answers 4 when it
  // can't load them.
  void SetUp() override {
    EngineTest::SetUp();
    InstallDbcsTables();
  }
  // Ends the engine while the base class's set-up still stands. The check skips tests that never
  // initialized, ended the engine themselves or cleared the flag by hand.
  void TearDown() override {
    if (FeState().bInitialized) Terminate();
    EngineTest::TearDown();
  }
  // Hands on Initialize's result: 0 when it sets up, 4 when the engine is already initialized or
  // the double-byte tables fail. The version text written to the buffer is dropped.
  int Init() {
    char out[16];
    return Initialize(kVersion, out, kRoot);
  }
  // The folder keeps its last backslash, so a file name can be added directly: "Z:\a\b.exe" gives
  // "Z:\a\". With no backslash, npos + 1 wraps to 0 and the result is empty.
  static std::string OwnFolder() {
    char self[MAX_PATH];
    GetModuleFileNameA(FeState().hOwnModule, self, sizeof self);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1);
  }
};

// No modules key is written here, so all four paths must be the engine's own folder plus the
// default file name.
TEST_F(EngineStateTest, ModulePathsDefaultToTheEnginesFolder) {
  ASSERT_EQ(Init(), 0);
  std::string folder = OwnFolder();
  EXPECT_EQ(folder.substr(0, 3), "Z:\\");
  EXPECT_EQ(FeState().szCpicPath, folder + "tqcpic.dll");
  EXPECT_EQ(FeState().szTelnetPath, folder + "tqteln32.dll");
  EXPECT_EQ(FeState().szMirrantPath, folder + "mirrant.dll");
  EXPECT_EQ(FeState().szDoblinPath, folder + "doblin.dll");
  EXPECT_STREQ(FeState().szRegistryRoot, kRoot);
}

TEST_F(EngineStateTest, ModulePathsComeFromTheRegistry) {
  // The values have to be in place before Init, which is what reads them into the state.
  std::string key = std::string(kRoot) + "\\Sessions\\5250\\modules";
  SetHklmText(key, "TQCPIC", "C:\\STACK\\TQCPIC.DLL");
  SetHklmText(key, "DOBLIN", "D:\\ROUTER\\DOBLIN.DLL");
  SetHklmText(key, "MIRRANT", std::string(400, 'M'));  // longer than a path: not taken
  std::string longest = "C:\\" + std::string(255, 'T');  // 259 characters and the NUL: 260 bytes
  SetHklmText(key, "TQTELNET", longest);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(FeState().szTelnetPath, longest);
  EXPECT_STREQ(FeState().szCpicPath, "C:\\STACK\\TQCPIC.DLL");
  EXPECT_STREQ(FeState().szDoblinPath, "D:\\ROUTER\\DOBLIN.DLL");
  // The value of 400 letters is dropped whole: the default path shows here, not a cut-off copy.
  EXPECT_EQ(FeState().szMirrantPath, OwnFolder() + "mirrant.dll");
}

TEST_F(EngineStateTest, ListIntervalAndReconnectOption) {
  SetHklmDword(std::string(kRoot) + "\\RV\\Sessions\\AS/400 Printer\\DefaultData", "LipiTimer", 45);
  std::filesystem::create_directories(HostPathOnC("WINDOWS"));
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TN5250.INI"), "[TN5250]\r\nreconnect=yes\r\n");
  // Armed beforehand to show that Initialize disarms it, even when the same call turns the
  // reconnect option on.
  FeState().bReconnectArmed = 1;
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(FeState().dwListInterval, 45u);
  EXPECT_EQ(FeState().bReconnectOption, 1);
  EXPECT_EQ(IsReconnectArmed(), 0);
}

TEST_F(EngineStateTest, ReconnectOptionFollowsTn5250Ini) {
  // Y alone and a longer text that starts with yes both turn the option on. No, an empty value, a
  // yes in another section and a missing file leave it off.
  struct {
    const char* ini;  // null: no file
    int option;
  } cases[] = {{nullptr, 0},
               {"[TN5250]\r\nreconnect=No\r\n", 0},
               {"[TN5250]\r\nreconnect=\r\n", 0},
               {"[OTHER]\r\nreconnect=yes\r\n", 0},
               {"[TN5250]\r\nreconnect=Y\r\n", 1},
               {"[TN5250]\r\nreconnect=yes please\r\n", 1}};
  for (const auto& c : cases) {
    // Takes away the file of the case before, so that a null entry really runs without one.
    // Removing a file that isn't there is no error.
    std::filesystem::remove(HostPathOnC("WINDOWS/TN5250.INI"));
    if (c.ini) plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TN5250.INI"), c.ini);
    // Starts each case at 0, so a 1 can only come from this Init.
    FeState().bReconnectOption = 0;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(FeState().bReconnectOption, c.option) << (c.ini ? c.ini : "no file");
    // Needed inside the loop: without it the next case's Init would answer 4.
    ASSERT_EQ(Terminate(), 0);
  }
}

// The channels outlive Terminate: a later Initialize, and one that comes too early, find them
// set, set up none and start no dump thread.
TEST_F(EngineStateTest, LaterInitializeSetsUpNoTraces) {
  plat::testing::WriteHostFile(HostPathOnC("NPERROR.RMX"), "");
  SetHklmText(kTraceKey, "Debug", kSinkDisk);
  SetHklmText(kTraceKey, "Error", kSinkMonitor);
  // Judges the dump thread by its named event, which can be opened only while somebody holds it.
  // The handle is closed at once, or the probe itself would keep the event alive and later checks
  // would see a thread that has ended.
  auto dumpThreadRuns = [] {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kTraceDumpEvent);
    if (event) CloseHandle(event);
    return event != nullptr;
  };
  ASSERT_EQ(Init(), 0);
  TraceBase* debug = g_pDebugTrace;
  TraceBase* error = g_pErrorTrace;
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(dumpThreadRuns());
  ASSERT_EQ(Terminate(), 0);
  EXPECT_FALSE(dumpThreadRuns());
  const std::string log = plat::testing::ReadHostFile(HostPathOnC("NPERROR.RMX"));
  EXPECT_EQ(log, "ZODORA - Installing Debug Monitor Trace\r\nZODORA - Installed Absolute Disk Trace\r\n");
  // The first round follows a Terminate and succeeds; the second finds the engine initialized and
  // gets 4. Neither may replace the channel objects or add a line to the log.
  for (int expected : {0, 4}) {
    EXPECT_EQ(Init(), expected);
    EXPECT_EQ(g_pDebugTrace, debug);
    EXPECT_EQ(g_pErrorTrace, error);
    EXPECT_FALSE(dumpThreadRuns()) << expected;
    EXPECT_EQ(plat::testing::ReadHostFile(HostPathOnC("NPERROR.RMX")), log) << expected;
  }
}

TEST_F(EngineStateTest, SetConfigPatchesItsCopy) {
  ASSERT_EQ(Init(), 0);
  struct {
    const char* codePage;
    const char* charSet;
    char letter;
  } cases[] = {{"037", "697", 'K'}, {"290", "332", 'z'}, {"500", "697", 'A'}};
  for (const auto& c : cases) {
    std::vector<BYTE> record = MakeConfig(6000, 1, c.codePage);
    ConfigOf(record.data())->cHllapiName = c.letter;
    // Taken after the letter is set, so it is exactly what SetConfig receives.
    std::vector<BYTE> original = record;
    ASSERT_EQ(SetConfig(record.data()), 0);
    SESSION_CONFIG* copy = ConfigOf(FeState().pConfig);
    EXPECT_EQ(copy->cHllapiName, c.letter);
    EXPECT_EQ(HLLAPI::Letter(), c.letter);  // the letter HLLAPI serves
    // Four bytes, so the NUL after the three digits is compared too.
    EXPECT_EQ(memcmp(HLLAPI::HostCodePage(), c.codePage, 4), 0);
    HLLAPI::Stop();  // one server a process: the next record's letter starts a new one
    // Only the patched fields differ from the front end's record.
    struct {
      // The last entry covers a single byte, because SetConfig empties that name by setting its
      // first byte to NUL.
      size_t offset, size;
    } patched[] = {{offsetof(SESSION_CONFIG, szMode), 8}, {offsetof(SESSION_CONFIG, szKeyboardId), 3},
                   {offsetof(SESSION_CONFIG, szCharSet), 3}, {offsetof(SESSION_CONFIG, szLanguage), 2},
                   {offsetof(SESSION_CONFIG, szMsgQueueLib), 1}};
    std::vector<BYTE> unpatched(FeState().pConfig, FeState().pConfig + 6000);
    // Puts the front end's bytes back over the patched fields in a copy of the engine's block. If
    // the two records are then equal, SetConfig changed nothing outside the table, and a newly
    // patched field must be added to it.
    for (const auto& p : patched) memcpy(unpatched.data() + p.offset, original.data() + p.offset, p.size);
    EXPECT_TRUE(unpatched == original) << c.codePage;
    EXPECT_EQ(memcmp(copy->szMode, "QPCSUPP\0", 8), 0);
    EXPECT_EQ(memcmp(copy->szKeyboardId, "JKB", 3), 0);
    EXPECT_EQ(memcmp(copy->szLanguage, "US", 2), 0);
    EXPECT_EQ(copy->szMsgQueueLib[0], 0);
    // The character set follows from the code page: 037 and 500 give 697, 290 gives 332.
    EXPECT_EQ(memcmp(copy->szCharSet, c.charSet, 3), 0) << c.codePage;
    EXPECT_EQ(memcmp(copy->szDevice, "DSP01     ", 10), 0);
    // The front end's own record is untouched but for the short name.
    EXPECT_EQ(record, original);
  }
}

TEST_F(EngineStateTest, PrinterRecordDuringAPrinterSessionGoesToThePrinter) {
  ASSERT_EQ(Init(), 0);
  std::vector<BYTE> first = MakeConfig(7572, 2);
  ASSERT_EQ(SetConfig(first.data()), 0);
  PRT_SESSION* session = new PRT_SESSION;
  // Wired by hand, because the session is put into the state without OpenSession.
  session->Objs()->pPrinter = &session->m_Printer;
  FeState().pSession = session;
  FeState().bSessionOpen = 1;
  BYTE* block = FeState().pConfig;

  // Larger than the 7572 bytes of the first record and still accepted, since it goes to the
  // printer's own copy and the engine's block isn't written.
  std::vector<BYTE> next = MakeConfig(8000, 2);
  memcpy(ConfigOf(next.data())->szDevice, "PRT02     ", 10);
  EXPECT_EQ(SetConfig(next.data()), 0);
  EXPECT_EQ(FeState().pConfig, block);
  EXPECT_EQ(memcmp(ConfigOf(block)->szDevice, "DSP01", 5), 0);  // the engine's copy is kept
  ASSERT_NE(session->m_Printer.ConfigCopy(), nullptr);
  EXPECT_EQ(memcmp(ConfigOf(const_cast<BYTE*>(session->m_Printer.ConfigCopy()))->szDevice, "PRT02", 5), 0);

  std::vector<BYTE> shortRecord = MakeConfig(6000, 2);  // still too short for a printer
  EXPECT_EQ(SetConfig(shortRecord.data()), 3);

  // A display record while the printer session runs would move its copy: refused.
  std::vector<BYTE> display = MakeConfig(6000, 1);
  EXPECT_EQ(SetConfig(display.data()), 3);
  EXPECT_EQ(FeState().pConfig, block);

  // The session is taken off the state before it is deleted, so the Terminate in TearDown doesn't
  // meet a dead pointer.
  FeState().bSessionOpen = 0;
  FeState().pSession = nullptr;
  delete session;
}

TEST_F(EngineStateTest, DisplayRecordDuringADisplaySessionReplacesTheSameBlock) {
  ASSERT_EQ(Init(), 0);
  // This size sets the limit for the running session: 6050 bytes fit into the block of 6100 and
  // replace its content in place, while 6200 would need another block and get 3.
  std::vector<BYTE> first = MakeConfig(6100, 1);
  ASSERT_EQ(SetConfig(first.data()), 0);
  BYTE* block = FeState().pConfig;
  OIA_INDICATORS indicators = {};
  // Only the indicators are supplied; SetConfig must copy the new device and system names into
  // them.
  FE_VIEW view = {&indicators, nullptr, nullptr, nullptr, nullptr};
  APPC_DSP_SESSION* session = new APPC_DSP_SESSION;
  FeState().pSession = session;
  FeState().bSessionOpen = 1;
  FeState().pView = &view;

  std::vector<BYTE> next = MakeConfig(6050, 1);
  memcpy(ConfigOf(next.data())->szDevice, "DSP99     ", 10);
  memcpy(ConfigOf(next.data())->szSystem, "SYS2    ", 8);
  EXPECT_EQ(SetConfig(next.data()), 0);
  EXPECT_EQ(FeState().pConfig, block);
  EXPECT_EQ(memcmp(ConfigOf(block)->szDevice, "DSP99", 5), 0);
  EXPECT_EQ(memcmp(indicators.szDevice, "DSP99     ", 10), 0);
  EXPECT_EQ(memcmp(indicators.szSystem, "SYS2    ", 8), 0);

  std::vector<BYTE> larger = MakeConfig(6200, 1);  // larger than the block in use
  EXPECT_EQ(SetConfig(larger.data()), 3);

  // The view and its indicators are locals of this test, so the state must let go of them before
  // they end.
  FeState().pView = nullptr;
  FeState().bSessionOpen = 0;
  FeState().pSession = nullptr;
  delete session;
}

TEST_F(EngineStateTest, OemNoticeIsPostedToTheWindowOfTheDisplayRecord) {
  ASSERT_EQ(Init(), 0);
  WNDCLASSA cls = {};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = plat::ThisModule();
  cls.lpszClassName = "FrontEndWindow";
  ASSERT_NE(RegisterClassA(&cls), 0);
  HWND window = CreateWindowExA(0, "FrontEndWindow", "front end", 0, 0, 0, 10, 10, nullptr, nullptr,
                                plat::ThisModule(), nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<BYTE> record = MakeConfig(6000, 1);
  // The record holds the window as a 32-bit number, so the handle is narrowed on the way in.
  ConfigOf(record.data())->dwFrontEndWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window));
  ASSERT_EQ(SetConfig(record.data()), 0);
  EXPECT_EQ(FE_PostOemNotify(), 0);
  MSG msg;
  bool seen = false;
  // Empties the window's queue without waiting, so other messages ahead of the notice don't hide
  // it and a missing notice fails the test instead of hanging it.
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    if (msg.message == WC_HLLAPI && msg.wParam == 0 && msg.lParam == 0) seen = true;
  }
  EXPECT_TRUE(seen);
  DestroyWindow(window);
}

TEST_F(EngineStateTest, SetInstNameKeeps255Characters) {
  // 300 letters are cut to 255, leaving room for the NUL in 256 bytes. A null name, tried last,
  // clears the earlier one instead of keeping it.
  SetInstName(std::string(300, 'N').c_str());
  EXPECT_EQ(strlen(FeState().szInstName), 255u);
  SetInstName("A.B");
  EXPECT_STREQ(FeState().szInstName, "A.B");
  SetInstName(nullptr);
  EXPECT_STREQ(FeState().szInstName, "");
}

TEST_F(EngineStateTest, TerminateBeforeInitialize) {
  RecordingTrace debug;
  g_pDebugTrace = &debug;
  EXPECT_EQ(Terminate(), 1);
  EXPECT_EQ(Terminate(), 1);
  std::vector<std::string> expected = {"FE_API::Terminate - ENTER\r\n", "FE_API::Terminate - EXIT rc 1\r\n",
                                       "Stopping all traces\r\n"};
  // Two calls write three lines each; only the first three are compared. The second call's lines
  // also show that Terminate leaves the debug channel set.
  ASSERT_EQ(debug.lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(debug.lines.begin(), debug.lines.begin() + 3), expected);
  EXPECT_FALSE(DebugLogLockCreated());
  // The recorder is a local, so the global must be cleared before it goes out of scope.
  g_pDebugTrace = nullptr;
}

TEST_F(EngineStateTest, InitializeTwiceAndFailedTablesKeepOneLanguageLibrary) {
  // The engine's own module names the language library: Brenlow.dll gives Brenlow.DUS.
  HMODULE engine = LoadLibraryA("Brenlow.dll");
  ASSERT_NE(engine, nullptr);
  HMODULE savedOwn = FeState().hOwnModule;
  FeState().hOwnModule = engine;
  std::string tables = HostPathOnC("WINDOWS/LUMVEX.TBL");
  // With the table file moved away, Initialize fails only after it has loaded the language
  // library, which is the state the next Init has to cope with.
  std::filesystem::rename(tables, tables + ".away");
  EXPECT_EQ(Init(), 4);  // the double-byte tables fail; the language library stays loaded
  HMODULE language = FeState().hLangDll;
  ASSERT_NE(language, nullptr);
  std::filesystem::rename(tables + ".away", tables);
  ASSERT_EQ(Init(), 0);
  // The retry must take over the handle it finds. A second load would add a reference, and the
  // module would still be there after Terminate.
  EXPECT_EQ(FeState().hLangDll, language);
  EXPECT_EQ(Init(), 4);
  EXPECT_TRUE(DebugLogLockCreated());
  ASSERT_EQ(Terminate(), 0);
  EXPECT_FALSE(DebugLogLockCreated());
  // Loaded once, so the one FreeLibrary of Terminate unloads it.
  EXPECT_EQ(GetModuleHandleA("Brenlow.DUS"), nullptr);
  FeState().hOwnModule = savedOwn;
  FreeLibrary(engine);
}

// A transport library whose cleanup fails stops the tear-down with 16.
TEST_F(EngineStateTest, TerminateCleansUpTheTransportLibraries) {
  // The rows pin the order of the tear-down. A failure of 3 in hDoblin's library stops it before
  // the CPI-C library is touched; a status of 5 from the CPI-C library comes when the first is
  // already freed and leaves only hCpic set.
  struct {
    int doblinResult;
    LONG cpicStatus;
    int expected;
    bool doblinFreed, cpicFreed;
  } cases[] = {{0, 0, 0, true, true}, {3, 0, 16, false, false}, {0, 5, 16, true, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(Init(), 0);
    // The test keeps a reference of its own, so the doubles stay loaded after Terminate.
    HMODULE doblin = LoadLibraryA("doblin_double.dll");
    HMODULE cpic = LoadLibraryA("cpic_double.dll");
    // The second load adds the reference that Terminate gives back when it frees the library.
    ASSERT_EQ(LoadLibraryA("doblin_double.dll"), doblin);
    ASSERT_EQ(LoadLibraryA("cpic_double.dll"), cpic);
    ASSERT_NE(doblin, nullptr);
    ASSERT_NE(cpic, nullptr);
    ProcAs<void(CDECL*)(int)>(GetProcAddress(doblin, "Double_SetCleanupResult"))(c.doblinResult);
    ProcAs<void(CDECL*)(LONG)>(GetProcAddress(cpic, "Double_SetCleanupStatus"))(c.cpicStatus);
    // Still callable after Terminate, thanks to the test's own reference.
    auto cpicCalls = ProcAs<const char*(CDECL*)()>(GetProcAddress(cpic, "Double_Calls"));
    FeState().hDoblin = doblin;
    FeState().hCpic = cpic;
    EXPECT_EQ(Terminate(), c.expected);
    EXPECT_EQ(FeState().hDoblin == nullptr, c.doblinFreed);
    EXPECT_EQ(FeState().hCpic == nullptr, c.cpicFreed);
    EXPECT_EQ(std::string(cpicCalls()).find("tq_cleanup") != std::string::npos, c.doblinResult == 0);
    EXPECT_EQ(FeState().bInitialized, c.expected == 0 ? 0 : 1);
    // Where Terminate stopped with 16, the engine's reference is still held and is released here
    // in its place.
    if (FeState().hDoblin) FreeLibrary(FeState().hDoblin);
    if (FeState().hCpic) FreeLibrary(FeState().hCpic);
    ProcAs<void(CDECL*)(LONG)>(GetProcAddress(cpic, "Double_SetCleanupStatus"))(0);
    FeState().hDoblin = FeState().hCpic = nullptr;
    // After a 16 the flag is still 1, and the next case's Init would answer 4.
    FeState().bInitialized = 0;
    // Drops the last references, so the next case loads the doubles anew. The second case expects
    // no tq_cleanup in the call record, although the first one caused it.
    FreeLibrary(doblin);
    FreeLibrary(cpic);
  }
}

TEST_F(EngineStateTest, MessagesComeFromTheChosenLanguage) {
  // The test program is not named like the engine: load the libraries by their names.
  HMODULE us = LoadLibraryA("Brenlow.DUS");
  HMODULE de = LoadLibraryA("Brenlow.DDE");
  ASSERT_NE(us, nullptr);
  ASSERT_NE(de, nullptr);
  char text[256];
  EXPECT_GT(FeFormatMessage(us, 1012, text, sizeof text, 60, -7), 0);
  EXPECT_STREQ(text, "Conversation set-up failed at step 60, return code -7.");
  EXPECT_GT(FeFormatMessage(de, 1014, text, sizeof text, 10), 0);
  EXPECT_STREQ(text, "Die Transportbibliothek ist nicht verfuegbar (Code 10).");
  // An unknown id gives 0 and empties the buffer, which until then held the German sentence.
  EXPECT_EQ(FeFormatMessage(de, 9999, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  FreeLibrary(us);
  FreeLibrary(de);
}

TEST_F(EngineStateTest, CodePageTablesTranslateBothWays) {
  HMODULE us = LoadLibraryA("Brenlow.DUS");
  ASSERT_NE(us, nullptr);
  const char* latin[] = {"CP037", "CP273", "CP500"};  // each a permutation of ISO 8859-1
  for (const char* name : latin) {
    HRSRC res = FindResourceA(us, name, "CODEPAGE");
    ASSERT_NE(res, nullptr) << name;
    ASSERT_EQ(SizeofResource(us, res), 512u);
    const BYTE* table = static_cast<const BYTE*>(LockResource(LoadResource(us, res)));
    // The first 256 bytes go from host to PC, the second 256 back. Host 0x40 gives 0x20, and byte
    // 256 + 0x20 must give 0x40 again. This holds for all 256 codes only if no two host codes
    // share a PC code.
    for (int h = 0; h < 256; ++h) EXPECT_EQ(table[256 + table[h]], h) << name << " host " << h;
    EXPECT_EQ(table[0x40], ' ') << name;
    EXPECT_EQ(table[256 + '0'], 0xF0) << name;
  }
  HRSRC res = FindResourceA(us, "CP290", "CODEPAGE");
  ASSERT_NE(res, nullptr);
  // Only single codes are checked in this table, not the full round trip. The pointer leads into
  // the library's resource, so it may be used only until FreeLibrary.
  const BYTE* kana = static_cast<const BYTE*>(LockResource(LoadResource(us, res)));
  EXPECT_EQ(kana[0x81], 0xB1);        // katakana A, half-width in Shift-JIS
  EXPECT_EQ(kana[256 + 0xB1], 0x81);
  EXPECT_EQ(kana[0xC1], 'A');
  FreeLibrary(us);
}

TEST(LumvexTest, TablesLoadFromTheFolderAndConvert) {
  char bin[MAX_PATH];
  // The folder is passed with its closing backslash, like the missing one below.
  std::string win = plat::ToWinPath(plat::testing::BinDir()) + "\\";
  lstrcpynA(bin, win.c_str(), sizeof bin);
  EXPECT_NE(bLoadDBCSTables("C:\\NO_SUCH_FOLDER\\"), 0);
  ASSERT_EQ(bLoadDBCSTables(bin), 0);
  struct {
    // Each pair is checked in both directions: host 0x42C1 is the full-width A, 0x8260 in
    // Shift-JIS, and 0x8260 must lead back to 0x42C1.
    WORD host, pc;
  } pairs[] = {{0x4040, 0x8140}, {0x42C1, 0x8260}, {0x4281, 0x8281}, {0x4481, 0x82A0}, {0x4541, 0x88EA}};
  for (const auto& p : pairs) {
    EXPECT_EQ(wNHCToDBCS(p.host), p.pc) << std::hex << p.host;
    EXPECT_EQ(wDBCSToNHC(p.pc), p.host) << std::hex << p.pc;
  }
  // Zero is the answer for a code without a counterpart, in either direction; 0x0041 is the
  // single-byte A.
  EXPECT_EQ(wNHCToDBCS(0x0001), 0);  // not a double-byte code
  EXPECT_EQ(wDBCSToNHC(0x0041), 0);
}

}  // namespace
}  // namespace brtest
