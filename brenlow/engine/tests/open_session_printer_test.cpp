// A printer session's route through the router-sockets library: no connection, direct
// printing with its device claimed across processes, APPC printing; and the library kept.
#include "codes.h"
#include "open_session_fixture.h"
#include "session.h"

namespace brtest {
namespace {

class PrinterRouteTest : public OpenSessionTest {
 protected:
  HMODULE Router() { return Double("doblin_double.dll"); }
  void Kind(DWORD kind) { Export<void(CDECL*)(DWORD)>(Router(), "Double_SetConnectionKind")(kind); }
  std::string Connected() { return Export<const char*(CDECL*)()>(Router(), "Double_Connected")(); }
};

TEST_F(PrinterRouteTest, RouterAnswers) {
  struct {
    const char* name;
    const char* system;
    int startup;
    DWORD kind;
    std::string defaultSystem;  // the 16 bytes the library fills
    int rc;
    const char* connected;
  } cases[] = {
      {"no connection", "AS400A", 0, 0, "", kOpenNoConnection, "AS400A\n"},
      {"the library not ready", "AS400A", 5, 1, "", kOpenPrinterRouteFailed, ""},
      {"the default system when none is configured", "*", 0, 0, "PRT1", kOpenNoConnection, "PRT1\n"},
      {"no default system", " ", 0, 0, "", kOpenPrinterRouteFailed, ""},
      {"a default name without its terminator", "*", 0, 0, std::string(16, 'X'), kOpenPrinterRouteFailed, ""},
      {"a default name longer than a system name", "*", 0, 0, "NINECHARS", kOpenPrinterRouteFailed, ""},
      {"direct printing without a device", "AS400A", 0, 15, "", kOpenNoDevice, "AS400A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(kKindPrinter, c.system);
    if (std::string(c.name) == "direct printing without a device") memset(Config()->szDevice, ' ', 10);
    Export<void(CDECL*)(int)>(Router(), "Double_SetStartupResult")(c.startup);
    Export<void(CDECL*)(const char*, int)>(Router(), "Double_SetDefaultSystem")(
        c.defaultSystem.data(), static_cast<int>(c.defaultSystem.size()));
    Kind(c.kind);
    EXPECT_EQ(Open(), c.rc);
    EXPECT_EQ(Connected(), c.connected);
    EXPECT_EQ(FeState().pSession, nullptr);
    EXPECT_EQ(CloseSession(), kCloseNotOpen);
    // The router library stays until Terminate, which also forgets the system it settled.
    EXPECT_NE(FeState().hDoblin, nullptr);
    EXPECT_EQ(Terminate(), kFeOk);
    EXPECT_EQ(FeState().hDoblin, nullptr);
    FeState().bInitialized = 1;
    ExpectNothingLeft();
  }
}

// A device another process holds is refused after one message box naming system and device.
TEST_F(PrinterRouteTest, DeviceInUseIsRefusedWithItsMessage) {
  HANDLE other = CreateSemaphoreA(nullptr, 0, 1, "AS400ADSP01");
  ASSERT_NE(other, nullptr);
  Configure(kKindPrinter, "AS400A");
  Kind(16);
  EXPECT_EQ(Open(), kOpenDeviceTaken);
  EXPECT_EQ(Log().boxes, (std::vector<std::string>{
                                "48:Error - There already is a session connected to system AS400A with device name "
                                "DSP01.\n\nClick OK to Exit the session."}));
  EXPECT_EQ(FeState().hSessionNumber, nullptr);
  EXPECT_FALSE(NamedObjectExists("Session5P1"));
  CloseHandle(other);
  ExpectNothingLeft();
}

// Direct printing holds its device, number and data event exactly while the session is open;
// a start that fails lets go of all three.
TEST_F(PrinterRouteTest, DirectPrintingClaims) {
  Configure(kKindPrinter, "AS400A");
  Kind(15);
  int rc = Open();
  EXPECT_EQ(FeState().bDirectPrinting, 1);
  bool open = rc == 0;
  EXPECT_EQ(NamedObjectExists("AS400ADSP01"), open);
  EXPECT_EQ(NamedObjectExists("Session5P1"), open);
  EXPECT_EQ(NamedObjectExists("5250SessionNum1"), open);
  EXPECT_EQ(CloseSession(), open ? kCloseOk : kCloseNotOpen);
  EXPECT_FALSE(NamedObjectExists("AS400ADSP01"));
  ExpectNothingLeft();
}

// APPC printing loads the CPI-C library, which stays for later printer sessions.
TEST_F(PrinterRouteTest, AppcPrintingKeepsTheCpicLibrary) {
  Configure(kKindPrinter, "AS400A");
  Kind(1);
  int rc = Open();
  EXPECT_EQ(FeState().bDirectPrinting, 0);
  EXPECT_NE(FeState().hCpic, nullptr);
  EXPECT_NE(CpicJournal().find("tq_startup\n"), std::string::npos);
  EXPECT_EQ(CloseSession(), rc == 0 ? kCloseOk : kCloseNotOpen);
  EXPECT_NE(FeState().hCpic, nullptr);
  EXPECT_EQ(Terminate(), kFeOk);
  EXPECT_EQ(FeState().hCpic, nullptr);
  ExpectNothingLeft();
}

}  // namespace
}  // namespace brtest
