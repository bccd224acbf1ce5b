// Per-system entries of kind 15: the host's TN5250 address from the front end's automation
// server (RVAUTO.DLL through OLE32.DLL), its host entries read bounded, and the link gone with
// the session.
#include "automation/fe_ole.h"
#include "automation/host_entry.h"
#include "open_session_fixture.h"

namespace brtest {
namespace {

constexpr const char* kHosts = "Software\\RV\\Automation\\Hosts\\FE.auto";

// A host entry's bytes: the name to its zero byte (13 bytes), the port, the address and its zero.
std::vector<BYTE> HostBytes(const std::string& system, WORD port, const std::string& address) {
  std::vector<BYTE> b(13, 0);
  memcpy(b.data(), system.data(), std::min<size_t>(system.size(), 13));
  b.push_back(static_cast<BYTE>(port & 0xFF));
  b.push_back(static_cast<BYTE>(port >> 8));
  b.insert(b.end(), address.begin(), address.end());
  b.push_back(0);
  return b;
}

class AutomationRouteTest : public OpenSessionTest {
 protected:
  void SetUp() override {
    OpenSessionTest::SetUp();
    HMODULE server = LoadLibraryA("RVAUTO.DLL");
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(plat::ProcAs<HRESULT(WINAPI*)()>(GetProcAddress(server, "DllRegisterServer"))(), S_OK);
    FreeLibrary(server);
    Configure(kKindDisplay, "AS400A");
    AddSystemEntry("AS400A", "auto", Entry(1, 15));
    Double("cpic_double.dll");
    Double("telnet_double.dll");
  }
  void Host(const std::string& name, const std::vector<BYTE>& bytes) { SetValue(kHosts, name, REG_BINARY, bytes); }
  void Fault(const std::string& fault) {
    SetValue("Software\\RV\\Automation", "Fault", REG_SZ, std::vector<BYTE>(fault.begin(), fault.end() + 1));
  }
  static void SetValue(const char* path, const std::string& name, DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The host and port TL_InitSession was given, or "" when it was not called.
  std::string InitSessionTarget() {
    std::string journal = TelnetJournal();
    size_t at = journal.find("TL_InitSession ");
    if (at == std::string::npos) return "";
    size_t end = journal.find(" 01 ", at);
    return journal.substr(at + 15, end - at - 15);
  }
};

// Entries that are too short or unterminated, or name another system, are passed over; the
// first for the configured system gives the address; the link lives while the session does.
TEST_F(AutomationRouteTest, FirstMatchingEntryAfterBadOnes) {
  Host("1", HostBytes("OTHER", 23, "10.0.0.1"));
  Host("2", {'A', 'S', '4', '0', '0', 'A', 0});
  Host("3", std::vector<BYTE>(40, 'A'));
  std::vector<BYTE> unterminated = HostBytes("AS400A", 23, "10.0.0.2");
  unterminated.pop_back();
  Host("4", unterminated);
  Host("5", HostBytes("AS400A", 23, std::string(64, 'h')));
  Host("6", HostBytes("AS400A", 5250, "10.9.8.7"));
  Host("7", HostBytes("AS400A", 23, "10.0.0.3"));
  // The start's status is the TN5250 transport's; a failed start goes on with the next
  // position, and with none left the open ends with 101.
  int rc = Open();
  EXPECT_TRUE(rc == 0 || rc == kOpenNoSystem) << rc;
  EXPECT_EQ(InitSessionTarget(), "10.9.8.7 5250");
  EXPECT_EQ(FeState().ucTransport, kTransportTn5250);
  EXPECT_EQ(FeState().wTelnetPort, 5250);
  if (FeState().bSessionOpen) {
    EXPECT_NE(FeState().pOle, nullptr);
    EXPECT_NE(GetModuleHandleA("RVAUTO.DLL"), nullptr);
  }
  EXPECT_EQ(CloseSession(), rc == 0 ? kCloseOk : kCloseNotOpen);
  EXPECT_EQ(OleLoadedServerCount(), 0u);
  ExpectNothingLeft();
}

// A server that answers with the wrong kinds, knows no entry for the system, or is not
// registered at all ends the open with 4; the close then unloads what the open loaded.
TEST_F(AutomationRouteTest, ServerFailuresRefuseTheOpen) {
  struct {
    const char* name;
    const char* fault;
    bool registered;
    bool entry;
  } cases[] = {
      {"host list not an object", "HostListNotDispatch", true, true},
      {"entry data a string", "EntryDataNotArray", true, true},
      {"no entry for the system", "", true, false},
      {"no server registered", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fault(c.fault);
    if (c.entry) Host("1", HostBytes("AS400A", 23, "10.0.0.1"));
    if (!c.registered) RegDeleteKeyA(HKEY_CLASSES_ROOT, "RV.Application.1\\CLSID");
    Double("cpic_double.dll");
    Double("telnet_double.dll");
    EXPECT_EQ(Open(), kOpenRefused);
    EXPECT_EQ(InitSessionTarget(), "");
    EXPECT_EQ(FeState().pOle, nullptr);
    EXPECT_EQ(CloseSession(), kCloseOk);
    EXPECT_EQ(OleLoadedServerCount(), 0u);
    ExpectNothingLeft();
    RegDeleteKeyA(HKEY_CURRENT_USER, kHosts);
  }
}

// A telnet session the library refuses goes on with the next position.
TEST_F(AutomationRouteTest, RefusedTelnetSessionTriesTheNextEntry) {
  Host("1", HostBytes("AS400A", 23, "10.0.0.1"));
  AddSystemEntry("AS400A", "appc", Entry(2, 1));
  Export<void(CDECL*)(int)>(Double("telnet_double.dll"), "Double_SetInitSessionResult")(-101);
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(FeState().ucTransport, kTransportAppc);
  EXPECT_NE(CpicJournal().find("tq_startsystemviainstance \"AS400A  \" \"FE.appc\""), std::string::npos);
  EXPECT_EQ(CloseSession(), kCloseOk);
  ExpectNothingLeft();
}

TEST(HostEntry, BoundedReading) {
  struct {
    const char* name;
    std::vector<BYTE> bytes;
    bool ok;
    const char* system;
    const char* host;
    WORD port;
  } cases[] = {
      {"an entry", HostBytes("S1", 0x1234, "h.example"), true, "S1      ", "h.example", 0x1234},
      {"a name of eight", HostBytes("ABCDEFGH", 23, "h"), true, "ABCDEFGH", "h", 23},
      {"a name of nine", HostBytes("ABCDEFGHI", 23, "h"), false, "", "", 0},
      {"a name filling its 13 bytes", HostBytes("ABCDEFGHIJKLM", 23, "h"), false, "", "", 0},
      {"no address", HostBytes("S1", 23, ""), false, "", "", 0},
      {"an address of 63", HostBytes("S1", 23, std::string(63, 'a')), true, "S1      ", nullptr, 23},
      {"an address of 64", HostBytes("S1", 23, std::string(64, 'a')), false, "", "", 0},
      {"shorter than its fields", std::vector<BYTE>(15, 0), false, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HOST_ENTRY entry{};
    ASSERT_EQ(ParseHostEntry(c.bytes.data(), c.bytes.size(), &entry), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::string(entry.szSystem, 8), c.system);
    EXPECT_EQ(std::string(entry.szHost), c.host ? c.host : std::string(63, 'a'));
    EXPECT_EQ(entry.wPort, c.port);
  }
  std::vector<BYTE> unterminated = HostBytes("S1", 23, "host");
  unterminated.pop_back();
  HOST_ENTRY entry{};
  EXPECT_FALSE(ParseHostEntry(unterminated.data(), unterminated.size(), &entry)) << "read past the array";
  // Only a one-dimensional array of bytes is read.
  SAFEARRAY* words = SafeArrayCreateVector(VT_I4, 0, 8);
  EXPECT_FALSE(ReadHostEntry(words, &entry));
  SafeArrayDestroy(words);
}

class FeOleTest : public EngineTest {};

TEST_F(FeOleTest, WatcherNeedsAName) {
  FE_OLE unnamed(nullptr, "");
  EXPECT_EQ(unnamed.StartWatch(), 0);
  EXPECT_EQ(unnamed.Thread(), nullptr);
  FE_OLE named(nullptr, "FE.auto");
  EXPECT_EQ(named.StartWatch(), 1);
  EXPECT_NE(named.Thread(), nullptr);
  EXPECT_EQ(named.StartWatch(), 0) << "one watcher at a time";
  named.Release();
  EXPECT_EQ(named.Thread(), nullptr);
}

}  // namespace
}  // namespace brtest
