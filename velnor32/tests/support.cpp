/*
 * Builds the machine the tests run on, drives setup in-process and reads back the results. SetUp
 * lays out the installer and program folders and empties the user interface's state; a test then
 * queues answers with Script, calls RunSetup, and looks at the recorded events or the driver
 * entry. Answers must be queued before RunSetup, which returns only when setup has ended.
 */
#include "support.h"

#include <filesystem>

#include "plat/ini.h"
#include "plat/testing.h"
#include "setup.h"

namespace v32test {

const char* const kInf =
    "[ODBC Drivers]\n"
    "TQ/ODBC R/W=Installed\n"
    "\n"
    "[TQ/ODBC R/W]\n"
    "Driver=TQODBC32.DLL\n"
    "Setup=TQSETUP.DLL\n"
    "APILevel=1\n"
    "ConnectFunctions=YYN\n";

void CopyFromBin(const std::string& name, const std::string& toHost) {
  std::filesystem::create_directories(std::filesystem::path(toHost).parent_path());
  std::filesystem::copy_file(plat::testing::BinDir() + "/" + name, toHost,
                             std::filesystem::copy_options::overwrite_existing);
}

void SetupMachine::SetUp() {
  FreshMachine::SetUp();
  plat::SetUiBackend(plat::UiBackend::Scripted);
  // Queued answers and recorded events belong to the whole process, so those of an earlier test
  // would otherwise leak into this one.
  plat::ClearUi();
  CopyFromBin("ODBCINT.DLL", HostPathOnC("ODBC/ODBCINT.DLL"));
  CopyFromBin("ODBCCP32.DLL", HostPathOnC("ODBC/ODBCCP32.DLL"));
  CopyFromBin("TQSETUP.DLL", HostPathOnC("SETUP/TQSETUP.DLL"));
  // Plain text is enough here: installing copies the driver file and records its path without
  // loading it.
  plat::testing::WriteHostFile(HostPathOnC("SETUP/TQODBC32.DLL"), "the driver");
  WriteInf(kInf);
}

void SetupMachine::WriteInf(const std::string& text) {
  plat::testing::WriteHostFile(HostPathOnC("SETUP/ODBC.INF"), text);
}

void SetupMachine::Script(std::initializer_list<std::string> steps) {
  // In a helper, ASSERT_TRUE leaves only the helper. After a refused step the calling test is
  // marked as failed but still runs on.
  for (const std::string& step : steps) ASSERT_TRUE(plat::ScriptUi(step)) << step;
}

std::string SetupMachine::Trace() const {
  std::string trace;
  for (const plat::UiEvent& e : plat::UiEvents()) {
    std::string line;
    if (e.kind == "dialog")
      line = "dialog " + e.Field("id");
    else if (e.kind == "press")
      line = "press " + e.Field("dialog") + " " + e.Field("control");
    else if (e.kind == "cancel" || e.kind == "close")
      line = e.kind + " " + e.Field("dialog");
    else if (e.kind == "end")
      line = "end " + e.Field("dialog") + " " + e.Field("result");
    else if (e.kind == "messagebox" || e.kind == "unscripted")
      line = e.kind;
    else
      continue;
    // Events of other kinds were skipped above and so add no separator. Pressing Next in the
    // welcome dialog gives "dialog 1000|press 1000 1|end 1000 1".
    trace += (trace.empty() ? "" : "|") + line;
  }
  return trace;
}

std::vector<plat::UiEvent> SetupMachine::Events(const std::string& kind) const {
  std::vector<plat::UiEvent> found;
  for (const plat::UiEvent& e : plat::UiEvents())
    if (e.kind == kind) found.push_back(e);
  return found;
}

int SetupMachine::RunSetup(const std::string& commandLine, DWORD version) {
  velnor32::Options options;
  options.programPath = kProgramPath;
  options.version = version;
  return velnor32::Run(GetModuleHandleA(nullptr), commandLine.c_str(), options);
}

std::string SetupMachine::DriverValue(const std::string& key, const std::string& driver) {
  // A missing file, section or key yields the default "<missing>". Values longer than 1023
  // characters are cut to leave room for the final null.
  char value[1024] = {};
  GetPrivateProfileStringA(driver.c_str(), key.c_str(), "<missing>", value, sizeof value, "C:\\WINDOWS\\ODBCINST.INI");
  return value;
}

}  // namespace v32test
