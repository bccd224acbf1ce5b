// The program Velnor32 run as a process of its own, as a person or another program starts it.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "odbc_readback.h"
#include "support.h"

namespace v32test {
namespace {

// Each test starts the copied program as a real child process and steers it through environment
// variables, since in-process calls cannot reach it. What a scripted child showed is read back
// from the events file, what it installed through odbcinst.
class Program : public SetupMachine {
 protected:
  void SetUp() override {
    SetupMachine::SetUp();
    // The program's own folder is C:\SETUP, where its ODBC.INF is.
    program_ = HostPathOnC("SETUP/Velnor32");
    CopyFromBin("Velnor32", program_);
    // The owner's rights are added to whatever mode the copy has, because without the execute bit
    // the child could not start.
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    events_ = Root() + "/events.txt";
  }
  std::vector<std::string> Scripted(const std::string& script) {
    // The counter gives each call its own script file, so two children of one test do not share
    // answers. The events file is the same for both.
    std::string file = Root() + "/script-" + std::to_string(scripts_++) + ".txt";
    plat::testing::WriteHostFile(file, script);
    return {"PLATFORM_UI=scripted", "PLATFORM_UI_SCRIPT=" + file, "PLATFORM_UI_EVENTS=" + events_,
            "LD_LIBRARY_PATH=" + plat::testing::BinDir()};
  }
  std::vector<std::string> Console() { return {"PLATFORM_UI=console", "LD_LIBRARY_PATH=" + plat::testing::BinDir()}; }
  // A child that showed nothing may leave no events file at all. That case reads as an empty
  // string, so a test can compare with "".
  std::string EventLines() {
    if (!std::filesystem::exists(events_)) return "";
    return plat::testing::ReadHostFile(events_);
  }

  std::string program_, events_;
  int scripts_ = 0;
};

TEST_F(Program, InstallsTheDriverAndEndsWithOne) {
  Child child({program_, "C:\\ODBC"}, Scripted("press 1 dialog=1000\npress 1 dialog=100\n"), false);
  ASSERT_GT(child.Pid(), 0);
  EXPECT_EQ(child.Wait(), 1);
  std::string events = EventLines();
  EXPECT_NE(events.find("dialog\tid=1000"), std::string::npos) << events;
  // The closing tab matters: without it "id=100" would also match the welcome dialog's "id=1000"
  // and the check would prove nothing.
  EXPECT_NE(events.find("dialog\tid=100\t"), std::string::npos) << events;
  std::string system = HostPathOnC("WINDOWS/SYSTEM");
  EXPECT_EQ(UnixOdbcDriverValue(WindowsFolderHost(), kDriver, "Driver"), system + "/TQODBC32.DLL");
  EXPECT_EQ(UnixOdbcDriverValue(WindowsFolderHost(), kDriver, "Setup"), system + "/TQSETUP.DLL");
}

// The folder is renamed to "ODBC FILES" and its name arrives as two arguments, "C:\ODBC" and
// "FILES". Only joining them with a blank finds the installer; C:\ODBC alone no longer exists, and
// the run would end with 0.
TEST_F(Program, ACommandLineWithBlanksIsOneFolder) {
  std::filesystem::rename(HostPathOnC("ODBC"), HostPathOnC("ODBC FILES"));
  Child child({program_, "C:\\ODBC", "FILES"}, Scripted("press 1 dialog=1000\npress 1 dialog=100\n"), false);
  EXPECT_EQ(child.Wait(), 1) << EventLines();
}

TEST_F(Program, AMissingInstallerFolderIsToldAndEndsWithZero) {
  Child child({program_, "C:\\NOWHERE"}, Scripted("messagebox IDOK\n"), false);
  EXPECT_EQ(child.Wait(), 0);
  std::string events = EventLines();
  // The events file doubles each backslash, and the C++ literal doubles it again. Four in the
  // source therefore stand for one in the message the user sees.
  EXPECT_NE(events.find("C:\\\\NOWHERE\\\\ODBCCP32.DLL was not found."), std::string::npos) << events;
  EXPECT_EQ(events.find("dialog\t"), std::string::npos) << events;
  EXPECT_EQ(UnixOdbcDriverValue(WindowsFolderHost(), kDriver, "Driver"), "<missing>");
}

TEST_F(Program, UnderWin32sItSaysSoAndInstallsNothing) {
  std::vector<std::string> env = Scripted("messagebox IDOK\n");
  // The child is a separate process, so the Windows version is set through its environment rather
  // than through an argument of Run.
  env.push_back("PLATFORM_WINVER=WIN32S");
  Child child({program_, "C:\\ODBC"}, env, false);
  EXPECT_EQ(child.Wait(), 0);
  std::string events = EventLines();
  EXPECT_NE(events.find("text=Setup cannot install 32-bit drivers under Win32s."), std::string::npos) << events;
  EXPECT_EQ(events.find("dialog\t"), std::string::npos) << events;
}

// A person at the console: every dialog's texts are printed and the answers typed.
constexpr const char* kPrompt = "Press a button";

TEST_F(Program, APersonAtTheConsoleSeesAndAnswersEachDialog) {
  Child child({program_, "C:\\ODBC"}, Console());
  ASSERT_GT(child.Pid(), 0);
  std::string out = child.ReadUntil(kPrompt);
  EXPECT_NE(out.find("Welcome to the TQ/ODBC R/W Setup utility."), std::string::npos) << out;
  EXPECT_NE(out.find("Choose Next to install or Exit to leave"), std::string::npos) << out;
  // The typed number is the button's control id, the same one that scripted steps press: 2 is Exit
  // in the welcome dialog, while Exit in the confirmation is 300.
  ASSERT_TRUE(child.Write("2\n"));  // Exit
  out = child.ReadUntil(kPrompt);
  EXPECT_NE(out.find("If you exit now, TQ/ODBC R/W will not be installed."), std::string::npos) << out;
  EXPECT_NE(out.find("Choose Back to continue"), std::string::npos) << out;
  ASSERT_TRUE(child.Write("1\n"));  // Back: the welcome dialog asks again
  out = child.ReadUntil(kPrompt);
  EXPECT_NE(out.find("Next"), std::string::npos) << out;
  ASSERT_TRUE(child.Write("1\n"));  // Next
  out = child.ReadUntil(kPrompt);
  EXPECT_NE(out.find("ODBC Data Source Administrator"), std::string::npos) << out;
  EXPECT_NE(out.find("Installed ODBC drivers: TQ/ODBC R/W"), std::string::npos) << out;
  ASSERT_TRUE(child.Write("1\n"));  // Close
  EXPECT_EQ(child.Wait(), 1);
}

TEST_F(Program, ASecondStartLeavesTheFirstInCharge) {
  Child first({program_, "C:\\ODBC"}, Console());
  ASSERT_GT(first.Pid(), 0);
  // Waiting for the prompt makes sure the first process has its dialog up before the second
  // starts. Otherwise the two could race, and either might end up in charge.
  std::string out = first.ReadUntil(kPrompt);
  ASSERT_NE(out.find("Welcome to"), std::string::npos) << out;

  // The scripted answer is there for the failing case: if the second start did show the welcome
  // dialog, it would be answered and leave events, and the check for an empty events file would
  // catch it.
  Child second({program_, "C:\\ODBC"}, Scripted("press 1 dialog=1000\n"), false);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(EventLines(), "");  // the second start showed nothing

  // The first one still waits for its user.
  ASSERT_TRUE(first.Write("2\n"));
  out = first.ReadUntil(kPrompt);
  ASSERT_NE(out.find("If you exit now"), std::string::npos) << out;
  ASSERT_TRUE(first.Write("300\n"));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(UnixOdbcDriverValue(WindowsFolderHost(), kDriver, "Driver"), "<missing>");
}

}  // namespace
}  // namespace v32test
