// Velnor32 run in-process against the scripted user interface.
#include "setup.h"

#include <filesystem>

#include "ctl3d.h"
#include "support.h"
#include "plat/testing.h"

namespace v32test {
namespace {

// One row of the table: the answers given in order, then the exit code, the exact trace and
// whether the driver entry must exist afterwards.
struct Flow {
  const char* name;
  std::vector<std::string> steps;
  int exitCode;
  const char* trace;
  bool installed;
};

// GoogleTest finds this overload by the parameter's type and prints the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const Flow& f, std::ostream* os) { *os << f.name; }

class SetupFlow : public SetupMachine, public ::testing::WithParamInterface<Flow> {};

TEST_P(SetupFlow, FollowsTheUsersAnswers) {
  const Flow& f = GetParam();
  // A step that the script parser refuses stops the test here, before a run with only part of its
  // answers.
  for (const std::string& step : f.steps) ASSERT_TRUE(plat::ScriptUi(step)) << step;
  EXPECT_EQ(RunSetup(kInstallerDir), f.exitCode);
  EXPECT_EQ(Trace(), f.trace);
  EXPECT_EQ(DriverValue("Driver") != "<missing>", f.installed);
  // Answers left over mean that the run ended before it asked everything the case expected.
  EXPECT_EQ(plat::PendingUiSteps(), 0u);
  EXPECT_FALSE(Ctl3dEnabled());
  // A run that installed nothing, and only such a run, reached the end with its mark.
  HKEY key = nullptr;
  // Opening the key, unlike creating it, cannot produce the mark that is being tested for.
  bool marked = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\NewKey", 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (marked) RegCloseKey(key);
  EXPECT_EQ(marked, f.exitCode == 0);
}

// The confirmation 1001 runs inside the welcome dialog 1000, which stays open meanwhile. After
// Back ("end 1001 1") the trace goes straight on with "press 1000 1", without a second "dialog
// 1000". A confirmed Exit returns 300 from the confirmation and a cancel returns 2, yet both end
// the welcome with 2. With no answer scripted, the dialog ends with -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFlow,
    ::testing::Values(Flow{"NextInstallsAndOpensTheAdministrator",
                           {"press 1 dialog=1000", "press 1 dialog=100"},
                           1,
                           "dialog 1000|press 1000 1|end 1000 1|dialog 100|press 100 1|end 100 1",
                           true},
                      Flow{"ExitThenBackThenNextInstalls",
                           {"press 2 dialog=1000", "press 1 dialog=1001", "press 1 dialog=1000", "press 1 dialog=100"},
                           1,
                           "dialog 1000|press 1000 2|dialog 1001|press 1001 1|end 1001 1|press 1000 1|end 1000 1|"
                           "dialog 100|press 100 1|end 100 1",
                           true},
                      Flow{"ExitConfirmedInstallsNothing",
                           {"press 2 dialog=1000", "press 300 dialog=1001"},
                           0,
                           "dialog 1000|press 1000 2|dialog 1001|press 1001 300|end 1001 300|end 1000 2",
                           false},
                      Flow{"CancelInTheConfirmationEndsTheWelcome",
                           {"press 2 dialog=1000", "cancel dialog=1001"},
                           0,
                           "dialog 1000|press 1000 2|dialog 1001|cancel 1001|end 1001 2|end 1000 2",
                           false},
                      Flow{"CancelInTheWelcomeAsksForConfirmation",
                           {"cancel dialog=1000", "press 300 dialog=1001"},
                           0,
                           "dialog 1000|cancel 1000|dialog 1001|press 1001 300|end 1001 300|end 1000 2",
                           false},
                      Flow{"NoAnswerInstallsNothing", {}, 0, "dialog 1000|unscripted|end 1000 -1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupMachine, WelcomeDialogShowsTheSetupTexts) {
  // Leaving through the confirmation shows both dialogs in one run and installs nothing, so
  // exactly two dialog events are expected.
  Script({"press 2 dialog=1000", "press 300 dialog=1001"});
  ASSERT_EQ(RunSetup(kInstallerDir), 0);
  std::vector<plat::UiEvent> shown = Events("dialog");
  // The count is asserted, not just expected, because the lines below index both elements.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Field("title"), "TQ/ODBC R/W Setup");
  for (const char* text : {"Welcome to the TQ/ODBC R/W Setup utility.", "&Next >", "E&xit",
                           "Choose Next to install or Exit to leave without installing TQ/ODBC R/W."})
    EXPECT_NE(shown[0].Line().find(text), std::string::npos) << text << " in " << shown[0].Line();
  for (const char* text : {"If you exit now, TQ/ODBC R/W will not be installed.", "< &Back",
                           "Choose Back to continue the TQ/ODBC R/W setup process or Exit to quit."})
    EXPECT_NE(shown[1].Line().find(text), std::string::npos) << text << " in " << shown[1].Line();
}

TEST_F(SetupMachine, SuccessfulRunLeavesTheDriverEntry) {
  Script({"press 1 dialog=1000", "press 1 dialog=100"});
  ASSERT_EQ(RunSetup(kInstallerDir), 1);
  EXPECT_EQ(DriverValue("Driver"), HostPathOnC("WINDOWS/SYSTEM") + "/TQODBC32.DLL");
  EXPECT_EQ(DriverValue("APILevel"), "1");
}

TEST_F(SetupMachine, FailedInstallationSkipsTheAdministrator) {
  // The driver file is missing from the program's folder while the INF still names it. The
  // installation therefore fails only after Next was pressed, and the trace must end with a
  // message box instead of dialog 100.
  std::filesystem::remove(HostPathOnC("SETUP/TQODBC32.DLL"));
  Script({"press 1 dialog=1000", "messagebox IDOK"});
  EXPECT_EQ(RunSetup(kInstallerDir), 0);
  EXPECT_EQ(Trace(), "dialog 1000|press 1000 1|end 1000 1|messagebox");
  EXPECT_NE(Events("messagebox")[0].Field("text").find("TQODBC32.DLL"), std::string::npos);
  EXPECT_EQ(DriverValue("Driver"), "<missing>");
}

TEST_F(SetupMachine, TheInstallerGetsTheInfFileBesideTheProgram) {
  // The INF of the current folder is not the one used.
  plat::testing::WriteHostFile(HostPathOnC("ODBC.INF"), "[ODBC Drivers]\nWrong=Installed\n[Wrong]\nDriver=X.DLL\n");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  Script({"press 1 dialog=1000", "press 1 dialog=100"});
  ASSERT_EQ(RunSetup(kInstallerDir), 1);
  // The exit code would be 1 with either INF, so only the absence of the "Wrong" entry shows which
  // one was read.
  EXPECT_EQ(DriverValue("Driver", "Wrong"), "<missing>");
}

// The installer folder as the command line gives it.
struct Folder {
  const char* name;
  const char* commandLine;
};

void PrintTo(const Folder& f, std::ostream* os) { *os << f.name; }

class SetupFolder : public SetupMachine, public ::testing::WithParamInterface<Folder> {};

TEST_P(SetupFolder, LoadsTheInstallerFromThatFolder) {
  Script({"press 1 dialog=1000", "press 1 dialog=100"});
  EXPECT_EQ(RunSetup(GetParam().commandLine), 1) << Trace();
}

// The spellings all name the same folder. They cover a final backslash, blanks around the path,
// and forward slashes with lower case, although the host folder is spelled ODBC.
INSTANTIATE_TEST_SUITE_P(Cases, SetupFolder,
                         ::testing::Values(Folder{"Plain", "C:\\ODBC"}, Folder{"FinalBackslash", "C:\\ODBC\\"},
                                           Folder{"Blanks", "  C:\\ODBC  "}, Folder{"Slashes", "c:/odbc/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An installer folder that does not serve: the user is told why, nothing is shown or installed.
struct Broken {
  const char* name;
  // Called after SetUp has put working files in place, with the host path of C:\ODBC, so each
  // function spoils just one thing.
  void (*prepare)(SetupMachine&, const std::string& folderHost);
  const char* commandLine;
  // Only a part of the message text, which is searched for and not compared as a whole.
  const char* told;
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class SetupBroken : public SetupMachine, public ::testing::WithParamInterface<Broken> {};

TEST_P(SetupBroken, TellsWhyAndEndsWithZero) {
  const Broken& b = GetParam();
  b.prepare(*this, HostPathOnC("ODBC"));
  Script({"messagebox IDOK"});
  EXPECT_EQ(RunSetup(b.commandLine), 0);
  EXPECT_EQ(Trace(), "messagebox");
  std::vector<plat::UiEvent> boxes = Events("messagebox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Field("text").find(b.told), std::string::npos) << boxes[0].Field("text");
  EXPECT_EQ(boxes[0].Field("caption"), "TQ/ODBC R/W Setup");
  EXPECT_EQ(DriverValue("Driver"), "<missing>");
  // A refused start must not leave a window of this class behind, because a later start takes such
  // a window for a running instance.
  EXPECT_EQ(FindWindowA("ODBCSETUP", nullptr), nullptr);
}

// Leaves the installer folder as it is, for the cases where the command line itself is at fault.
void Keep(SetupMachine&, const std::string&) {}
void Garbage(SetupMachine&, const std::string& folder) {
  // The file exists and begins like a Windows executable, so the run gets past the "not found"
  // check and fails on loading.
  plat::testing::WriteHostFile(folder + "/ODBCCP32.DLL", "MZ this is no library");
}
void WithoutFunctions(SetupMachine&, const std::string& folder) {
  // A real library under the installer's name loads without trouble, which moves the failure on to
  // the lookup of SQLInstallODBC.
  CopyFromBin("ODBCINT.DLL", folder + "/ODBCCP32.DLL");
}
// ODBCCP32.DLL itself stays intact, but it cannot initialize without the text library beside it.
// The load then fails with 1114, the Windows error for a failed DLL initialization.
void WithoutTexts(SetupMachine&, const std::string& folder) { std::filesystem::remove(folder + "/ODBCINT.DLL"); }

// A command line of blanks gets the same message as an empty one, so blanks are dropped before the
// folder is checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupBroken,
    ::testing::Values(
        Broken{"NoFolder", Keep, "", "needs the folder of the ODBC installer"},
        Broken{"BlankFolder", Keep, "   ", "needs the folder of the ODBC installer"},
        Broken{"MissingFolder", Keep, "C:\\NOWHERE", "C:\\NOWHERE\\ODBCCP32.DLL was not found."},
        Broken{"NotALibrary", Garbage, "C:\\ODBC", "C:\\ODBC\\ODBCCP32.DLL is not a library this system can load."},
        Broken{"NoFunctions", WithoutFunctions, "C:\\ODBC", "C:\\ODBC\\ODBCCP32.DLL has no function SQLInstallODBC."},
        Broken{"NoTextsLibrary", WithoutTexts, "C:\\ODBC", "C:\\ODBC\\ODBCCP32.DLL could not be loaded (error 1114)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupMachine, Win32sIsRefusedWithItsMessage) {
  Script({"messagebox IDOK"});
  // The value follows GetVersion: the top bit is set and the low byte, the major version, is 3.
  // The default kWindows95 has the top bit set too but major version 4, so the bit alone does not
  // make it Win32s.
  EXPECT_EQ(RunSetup(kInstallerDir, 0x80000003u), 0);
  EXPECT_EQ(Trace(), "messagebox");
  plat::UiEvent box = Events("messagebox").at(0);
  EXPECT_EQ(box.Field("text"), "Setup cannot install 32-bit drivers under Win32s.");
  EXPECT_EQ(box.Field("caption"), "TQ/ODBC R/W Setup");
  EXPECT_EQ(box.Field("style"), "0x30");  // MB_OK | MB_ICONWARNING
}

TEST_F(SetupMachine, WindowsNtIsNoWin32s) {
  Script({"press 2 dialog=1000", "press 300 dialog=1001"});
  EXPECT_EQ(RunSetup(kInstallerDir, 0x05650004u), 0);  // NT 4.0: the top bit is clear
  // Two dialogs show that the run got past the version check. The exit code could not tell, since
  // a refusal also gives 0.
  EXPECT_EQ(Events("dialog").size(), 2u);
}

// The test creates a window of the class that setup looks for, which makes its own process pass
// for a running instance.
TEST_F(SetupMachine, RunningInstanceIsBroughtForward) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ODBCSETUP";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND running = CreateWindowA("ODBCSETUP", "TQ/ODBC R/W Setup", WS_OVERLAPPEDWINDOW, 0, 0, 400, 250, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  // Minimized first, so that the restoring done by the second start can be observed.
  ShowWindow(running, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(running));
  EXPECT_EQ(RunSetup(kInstallerDir), 0);
  // No answers were scripted, so even a single dialog or message box would appear in the trace.
  EXPECT_EQ(Trace(), "");
  EXPECT_FALSE(IsIconic(running));  // restored
}

}  // namespace
}  // namespace v32test
