// The ODBC installer stand-in, ODBCCP32.DLL over unixODBC, called as Velnor32 calls it.
#include <filesystem>

#include "odbc_readback.h"
#include "support.h"
#include "plat/testing.h"

namespace v32test {
namespace {

// These must match the signatures in setup.cpp. The functions are found by name at run time, so
// the compiler cannot notice a difference.
typedef BOOL(WINAPI* InstallFn)(HWND, LPCSTR, LPCSTR, LPCSTR);
typedef BOOL(WINAPI* ManageFn)(HWND);
typedef BOOL(WINAPI* ConfigFn)(HWND, WORD, LPCSTR, LPCSTR);

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Loads the installer in the order LoadInstaller uses and gives it a real owner window, so the
// functions can be called without running the setup program.
class Installer : public SetupMachine {
 protected:
  void SetUp() override {
    SetupMachine::SetUp();
    // The texts library has to come first; ODBCCP32.DLL refuses to load without it, as the last
    // test shows.
    texts_ = LoadLibraryA("C:\\ODBC\\ODBCINT.DLL");
    ASSERT_NE(texts_, nullptr);
    module_ = LoadLibraryA("C:\\ODBC\\ODBCCP32.DLL");
    ASSERT_NE(module_, nullptr) << GetLastError();
    install_ = Bind<InstallFn>("SQLInstallODBC");
    manage_ = Bind<ManageFn>("SQLManageDataSources");
    config_ = Bind<ConfigFn>("SQLConfigDataSource");
    ASSERT_TRUE(install_ && manage_ && config_);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "InstallerOwner";
    ASSERT_NE(RegisterClassA(&wc), 0);
    owner_ = CreateWindowA("InstallerOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when an ASSERT in SetUp has failed, so handles may still be
    // null here. The installer is freed before the texts library it needs.
    if (owner_) DestroyWindow(owner_);
    UnregisterClassA("InstallerOwner", nullptr);
    if (module_) FreeLibrary(module_);
    if (texts_) FreeLibrary(texts_);
    SetupMachine::TearDown();
  }
  template <class Fn>
  Fn Bind(const char* name) {
    // A missing function yields null, which the ASSERT in SetUp catches before a test can call it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  // The defaults repeat the call in WndProc: an empty source folder and no driver list, which
  // installs every driver in ODBC.INF from the folder of that file.
  BOOL Install(const char* drivers = nullptr, const char* source = "") {
    return install_(owner_, "C:\\SETUP\\ODBC.INF", source, drivers);
  }

  HMODULE texts_ = nullptr;
  HMODULE module_ = nullptr;
  InstallFn install_ = nullptr;
  ManageFn manage_ = nullptr;
  ConfigFn config_ = nullptr;
  HWND owner_ = nullptr;
};

TEST_F(Installer, InstallsEveryDriverOfTheFileIntoTheMachine) {
  ASSERT_TRUE(Install());
  // The entries hold host paths, so the expected values are built from the host form of the system
  // folder.
  std::string system = HostPathOnC("WINDOWS/SYSTEM");
  EXPECT_EQ(DriverValue("Driver"), system + "/TQODBC32.DLL");
  EXPECT_EQ(DriverValue("Setup"), system + "/TQSETUP.DLL");
  EXPECT_EQ(DriverValue("APILevel"), "1");
  EXPECT_EQ(DriverValue("ConnectFunctions"), "YYN");
  EXPECT_EQ(plat::testing::ReadHostFile(system + "/TQODBC32.DLL"), "the driver");
  // unixODBC itself finds the entry in the machine's files.
  EXPECT_EQ(UnixOdbcDriverValue(WindowsFolderHost(), kDriver, "Driver"), system + "/TQODBC32.DLL");
  EXPECT_EQ(Trace(), "");  // nothing asked, nothing told
}

TEST_F(Installer, ASecondInstallationCountsOneMoreUse) {
  ASSERT_TRUE(Install());
  ASSERT_TRUE(Install());
  // Installing again succeeds and raises the count from 1 to 2 instead of being refused.
  EXPECT_EQ(DriverValue("UsageCount"), "2");
}

TEST_F(Installer, InstallsOnlyTheDriversOfTheList) {
  WriteInf(
      "[ODBC Drivers]\nTQ/ODBC R/W=Installed\nOther=Installed\n"
      "[TQ/ODBC R/W]\nDriver=TQODBC32.DLL\n[Other]\nDriver=TQODBC32.DLL\nSQLLevel=0\n");
  // The list is a series of strings closed by an empty one. The written \0 and the literal's own
  // terminator provide the two zero bytes that end it.
  ASSERT_TRUE(Install("Other\0"));
  EXPECT_EQ(DriverValue("SQLLevel", "Other"), "0");
  // The other driver is valid and listed in the same file, so its absence shows that the list was
  // respected.
  EXPECT_EQ(DriverValue("Driver"), "<missing>");
}

TEST_F(Installer, TakesTheFilesFromTheSourceFolderWhenOneIsGiven) {
  // The text differs from the usual "the driver", which reveals which folder the file was copied
  // from.
  plat::testing::WriteHostFile(HostPathOnC("DISK1/TQODBC32.DLL"), "from disk 1");
  plat::testing::WriteHostFile(HostPathOnC("DISK1/TQSETUP.DLL"), "setup");
  ASSERT_TRUE(Install(nullptr, "C:\\DISK1"));
  EXPECT_EQ(plat::testing::ReadHostFile(HostPathOnC("WINDOWS/SYSTEM/TQODBC32.DLL")), "from disk 1");
}

// One broken setup and the words expected in the message. Tests are named after the first member,
// so it must be unique and usable in an identifier.
struct Failure {
  const char* name;
  const char* inf;      // null: no ODBC.INF at all; "": the usual one
  const char* drivers;  // the driver list passed
  const char* told;     // part of the message the user is shown
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class InstallerFailure : public Installer, public ::testing::WithParamInterface<Failure> {};

TEST_P(InstallerFailure, TellsTheUserAndInstallsNothing) {
  const Failure& f = GetParam();
  // Three cases: a text replaces ODBC.INF, null deletes it, and an empty string leaves the one the
  // fixture provides.
  if (f.inf && *f.inf)
    WriteInf(f.inf);
  else if (!f.inf)
    std::filesystem::remove(HostPathOnC("SETUP/ODBC.INF"));
  // The answer must be scripted before the call, because the message box opens and closes inside
  // it.
  Script({"messagebox IDOK"});
  EXPECT_FALSE(Install(f.drivers));
  std::vector<plat::UiEvent> boxes = Events("messagebox");
  // An ASSERT, since the lines below read boxes[0]. It also catches a failure reported twice.
  ASSERT_EQ(boxes.size(), 1u) << Trace();
  EXPECT_NE(boxes[0].Field("text").find(f.told), std::string::npos) << boxes[0].Field("text");
  EXPECT_EQ(boxes[0].Field("caption"), "ODBC Setup");
  EXPECT_EQ(boxes[0].Field("style"), "0x10");  // MB_OK | MB_ICONSTOP
  EXPECT_EQ(DriverValue("Driver"), "<missing>");
}

// ClimbingName resolves from C:\SETUP to C:\ODBC\ODBCCP32.DLL, and AbsoluteName gives that path
// outright. The fixture has loaded that very file, so it exists, and the refusal must come from
// the form of the name rather than from a missing file. MissingFile covers a well-formed name with
// nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerFailure,
    ::testing::Values(
        Failure{"NoFile", nullptr, nullptr, "C:\\SETUP\\ODBC.INF was not found"},
        Failure{"NoDrivers", "[Other]\nA=B\n", nullptr, "lists no ODBC drivers"},
        Failure{"NoSection", "[ODBC Drivers]\nTQ/ODBC R/W=Installed\n", nullptr, "has no section for the ODBC driver"},
        Failure{"NoDriverFile", "[ODBC Drivers]\nTQ/ODBC R/W=Installed\n[TQ/ODBC R/W]\nSetup=TQSETUP.DLL\n", nullptr,
                "names no driver file"},
        Failure{"MissingFile", "[ODBC Drivers]\nTQ/ODBC R/W=Installed\n[TQ/ODBC R/W]\nDriver=NOWHERE.DLL\n", nullptr,
                "C:\\SETUP\\NOWHERE.DLL of the ODBC driver TQ/ODBC R/W was not found"},
        Failure{"ClimbingName", "[ODBC Drivers]\nTQ/ODBC R/W=Installed\n[TQ/ODBC R/W]\nDriver=..\\ODBC\\ODBCCP32.DLL\n",
                nullptr, "is not valid"},
        Failure{"AbsoluteName", "[ODBC Drivers]\nTQ/ODBC R/W=Installed\n[TQ/ODBC R/W]\nDriver=C:\\ODBC\\ODBCCP32.DLL\n",
                nullptr, "is not valid"},
        Failure{"UnknownDriver", "", "Nobody\0", "has no ODBC driver named Nobody"}),
    [](const auto& info) { return std::string(info.param.name); });

// An invalid owner or a null file path returns FALSE with no box at all, unlike the failures
// above. The empty trace proves the silence.
TEST_F(Installer, RefusesAnInvalidOwnerWithoutAWord) {
  EXPECT_FALSE(install_(reinterpret_cast<HWND>(0x7777), "C:\\SETUP\\ODBC.INF", "", nullptr));
  EXPECT_FALSE(install_(owner_, nullptr, "", nullptr));
  EXPECT_FALSE(manage_(reinterpret_cast<HWND>(0x7777)));
  EXPECT_EQ(Trace(), "");
}

TEST_F(Installer, DataSourceRequestsReachTheDriversSetupLibrary) {
  // The driver must be installed first, since the request names it and its setup library is looked
  // up from that entry.
  ASSERT_TRUE(Install());
  EXPECT_TRUE(config_(owner_, 1 /* ODBC_ADD_DSN */, kDriver, "DSN=Sales\0"));
  EXPECT_EQ(UnixOdbcSourceDriver(WindowsFolderHost(), "Sales"), kDriver);
  // ODBC numbers its data source requests from 1 to 7, so 0 and 8 test just outside both ends.
  EXPECT_FALSE(config_(owner_, 0, kDriver, "DSN=Sales\0"));
  EXPECT_FALSE(config_(owner_, 8, kDriver, "DSN=Sales\0"));
  EXPECT_FALSE(config_(owner_, 1, "No Such Driver", "DSN=Other\0"));
  EXPECT_EQ(UnixOdbcSourceDriver(WindowsFolderHost(), "Other"), "<missing>");
}

TEST_F(Installer, AdministratorShowsDriversAndDataSourcesUntilClosed) {
  ASSERT_TRUE(Install());
  ASSERT_TRUE(config_(owner_, 1, kDriver, "DSN=Sales\0"));
  // The administrator is modal, so the press that closes it has to be waiting before manage_ is
  // called.
  Script({"press 1 dialog=100"});
  EXPECT_TRUE(manage_(owner_));
  // Shows one complete life of the dialog: it opens, button 1 is pressed, and it ends with result
  // 1.
  EXPECT_EQ(Trace(), "dialog 100|press 100 1|end 100 1");
  std::vector<plat::UiEvent> shown = Events("dialog");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Field("title"), "ODBC Data Source Administrator");
  std::string line = shown[0].Line();
  EXPECT_NE(line.find("Installed ODBC drivers: TQ/ODBC R/W"), std::string::npos) << line;
  EXPECT_NE(line.find("Data sources: Sales (TQ/ODBC R/W)"), std::string::npos) << line;
}

// Guards against a list cut to a fixed length. A driver name has 42 characters, so 400 of them
// with ", " between come to 400 * 42 + 399 * 2 = 17598 characters.
TEST_F(Installer, AdministratorListsEveryEntryOfLongLists) {
  std::string drivers, sources;
  for (int i = 0; i < 400; ++i) {
    // Numbers from 1000 to 1399 keep four digits, so no name is the beginning of another and a
    // search for the last entry cannot match an earlier one.
    std::string n = std::to_string(1000 + i);
    drivers += "[Driver number " + n + " with a long description]\nDriver=/x\n";
    sources += "[Source number " + n + " with a long name]\nDriver=D" + n + "\n";
  }
  // The files are written directly, which avoids 400 installations; the administrator reads its
  // lists from them.
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/odbcinst.ini"), drivers);
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/odbc.ini"), sources);
  Script({"press 1 dialog=100"});
  ASSERT_TRUE(manage_(owner_));
  std::string line = Events("dialog").at(0).Line();
  EXPECT_NE(line.find("Driver number 1000 with a long description, Driver number 1001"), std::string::npos);
  EXPECT_NE(line.find("Driver number 1399 with a long description"), std::string::npos);
  EXPECT_NE(line.find("Source number 1399 with a long name (D1399)"), std::string::npos)
      << line.substr(line.size() - 300);
}

TEST_F(Installer, AdministratorOfAnEmptyMachineSaysSo) {
  // Closes by cancelling rather than by the button, and manage_ still returns TRUE: how the dialog
  // is left does not count as failure.
  Script({"cancel dialog=100"});
  EXPECT_TRUE(manage_(owner_));
  std::string line = Events("dialog").at(0).Line();
  EXPECT_NE(line.find("Installed ODBC drivers: (none)"), std::string::npos) << line;
  EXPECT_NE(line.find("Data sources: (none)"), std::string::npos) << line;
}

// Runs on the base fixture because Installer would already have loaded ODBCINT.DLL. The error is
// one of initialisation, not of a missing file, so LoadFailure reports it with its number.
TEST_F(SetupMachine, InstallerWithoutItsTextsLibraryDoesNotLoad) {
  EXPECT_EQ(LoadLibraryA("C:\\ODBC\\ODBCCP32.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

}  // namespace
}  // namespace v32test
