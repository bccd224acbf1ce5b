// The fixture of the OpenSession tests (kept in a _test source so the test program builds it).
#include <filesystem>

#include "../../display/hllapi/server.h"
#include "open_session_fixture.h"
#include "session.h"

namespace brtest {

void OpenSessionTest::SetUp() {
  LanguageTest::SetUp();
  PrepareEngine();
  FeState().hLangDll = m_hUs;
  // Taken before a test calls SetConfig, which can start the HLLAPI server; the leftovers check
  // therefore allows for that thread separately.
  m_nThreadsBefore = ThreadCount();
}

void OpenSessionTest::PrepareEngine() {
  FE_STATE& s = FeState();
  // Sets the state directly without running Initialize, so a field the open comes to depend on has
  // to be added here too.
  s.bInitialized = 1;
  lstrcpynA(s.szRegistryRoot, kRoot, sizeof s.szRegistryRoot);
  lstrcpynA(s.szCpicPath, "cpic_double.dll", MAX_PATH);
  lstrcpynA(s.szTelnetPath, "telnet_double.dll", MAX_PATH);
  lstrcpynA(s.szMirrantPath, "mirrant.dll", MAX_PATH);
  lstrcpynA(s.szDoblinPath, "doblin_double.dll", MAX_PATH);
  SetInstName("FE.main");
}

void OpenSessionTest::TearDown() {
  // Comes first, while the configuration and libraries still exist. The result is ignored because
  // the test may have closed already.
  CloseSession();
  FeCloseForTerminate();
  FE_STATE& s = FeState();
  for (HMODULE* h : {&s.hCpic, &s.hTelnet, &s.hDoblin}) {
    if (*h != nullptr) FreeLibrary(*h);
    *h = nullptr;
  }
  // Separate from the engine's handles above: each LoadLibrary counts a reference, and both
  // holders must drop theirs before a double unloads.
  for (HMODULE m : m_Held) FreeLibrary(m);
  m_Held.clear();
  delete[] s.pConfig;
  s.pConfig = nullptr;
  s.dwConfigBlock = 0;
  // Borrowed from m_hUs in SetUp, so it is cleared here and not freed.
  s.hLangDll = nullptr;
  LanguageTest::TearDown();
}

void OpenSessionTest::Configure(BYTE kind, const char* system) {
  std::vector<BYTE> record = MakeConfig(kind == kKindDisplay ? 6000 : 7572, kind);
  SESSION_CONFIG* c = ConfigOf(record.data());
  // Blank-padded without a terminator: "R1" is stored as "R1" and six blanks, and a longer name is
  // cut at the field's size.
  memset(c->szSystem, ' ', sizeof c->szSystem);
  memcpy(c->szSystem, system, strnlen(system, sizeof c->szSystem));
  ASSERT_EQ(SetConfig(record.data()), 0);
}

HMODULE OpenSessionTest::Double(const char* name) {
  // Must be asked before LoadLibraryA, after which the module is loaded in any case. If the engine
  // already had it, the reset is skipped and its journal survives.
  HMODULE loaded = GetModuleHandleA(name);
  for (HMODULE held : m_Held)
    if (held == loaded) return loaded;
  HMODULE m = LoadLibraryA(name);
  EXPECT_NE(m, nullptr) << name;
  m_Held.push_back(m);
  // A double nobody had loaded starts from nothing.
  auto reset = plat::ProcAs<void(CDECL*)()>(GetProcAddress(m, "Double_Reset"));
  if (loaded == nullptr && reset != nullptr) reset();
  return m;
}

void OpenSessionTest::SetSystemList(const std::vector<std::string>& names) {
  // The whole table is passed whatever the number of names, with unused entries zero. Names go at
  // the start of 44-byte steps, the second at byte 44, blank-padded to eight.
  std::vector<BYTE> list(kSystemListEntries * sizeof(CPIC_SYSTEM_ENTRY), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    memset(&list[i * 44], ' ', 8);
    memcpy(&list[i * 44], names[i].data(), names[i].size());
  }
  Export<void(CDECL*)(const BYTE*, LONG)>(Double("cpic_double.dll"), "Double_SetSystemList")(
      list.data(), static_cast<LONG>(list.size()));
}

void OpenSessionTest::AddSystemEntry(const std::string& system, const std::string& name, std::vector<BYTE> data) {
  std::string path = std::string(kRoot) + "\\GlobalData\\Systems\\" + system;
  HKEY key;
  // Creates the key or opens an existing one, so repeated calls for one system add values side by
  // side.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

int OpenSessionTest::ThreadCount() {
  int n = 0;
  // Linux keeps one directory here per thread, so the calling thread is counted too.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

bool OpenSessionTest::NamedObjectExists(const std::string& name) {
  // The caller gives no kind, so all three are tried. Win32 named objects share one namespace, so
  // at most one of these opens and the early return leaks no handle.
  for (HANDLE h : {OpenEventA(SYNCHRONIZE, FALSE, name.c_str()), OpenSemaphoreA(SYNCHRONIZE, FALSE, name.c_str()),
                   OpenMutexA(SYNCHRONIZE, FALSE, name.c_str())}) {
    if (h != nullptr) {
      CloseHandle(h);
      return true;
    }
  }
  return false;
}

void OpenSessionTest::ExpectNothingLeft() {
  // Dropped first, or the module checks would find the test's own references. Function pointers
  // taken through Export are stale from here on.
  for (HMODULE m : m_Held) FreeLibrary(m);
  m_Held.clear();
  ExpectNothingLeftAfter(m_nThreadsBefore);
}

void OpenSessionTest::ExpectNothingLeftAfter(int threadsBefore) {
  FE_STATE& s = FeState();
  EXPECT_EQ(s.pSession, nullptr);
  EXPECT_EQ(s.bSessionOpen, 0);
  EXPECT_EQ(s.pOle, nullptr);
  EXPECT_EQ(s.hSessionNumber, nullptr);
  EXPECT_EQ(s.hInstanceName, nullptr);
  EXPECT_EQ(s.hDirectDataEvent, nullptr);
  for (const char* name : {"5250SessionNum1", "Session5D1", "Term5D1", "Session5P1", "Term5P1"})
    EXPECT_FALSE(NamedObjectExists(name)) << name;
  // Display libraries go with the session; the printer's stay until Terminate.
  if (s.hCpic == nullptr) {
    EXPECT_EQ(GetModuleHandleA("cpic_double.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("tqcpic.dll"), nullptr);
  }
  EXPECT_EQ(s.hTelnet, nullptr);
  EXPECT_EQ(GetModuleHandleA("telnet_double.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("tqteln32.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("RVAUTO.DLL"), nullptr);
  int threads = ThreadCount();
  // A thread can take a moment to disappear after the close, so this polls for up to 100 times 10
  // ms, about a second, before the count is judged.
  for (int i = 0; i < 100 && threads > threadsBefore + (HllapiServerRuns() ? 1 : 0); ++i) {
    Sleep(10);
    threads = ThreadCount();
  }
  // The HLLAPI server that SetConfig started runs until Terminate.
  EXPECT_LE(threads, threadsBefore + (HllapiServerRuns() ? 1 : 0));
}

}  // namespace brtest
