// Test support: a machine with the ODBC installer in C:\ODBC, the setup program's folder
// C:\SETUP with its ODBC.INF and the driver's files, and the scripted user interface.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "child.h"
#include "fresh_machine.h"
#include "plat/dialogs.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace v32test {

constexpr const char* kDriver = "TQ/ODBC R/W";
constexpr const char* kInstallerDir = "C:\\ODBC";
constexpr const char* kProgramPath = "C:\\SETUP\\Velnor32";
constexpr DWORD kWindows95 = 0xC0000004u;

// ODBC.INF with the one driver, its driver file and its setup library.
extern const char* const kInf;

class SetupMachine : public plat::testing::FreshMachine {
 protected:
  void SetUp() override;

  void WriteInf(const std::string& text);
  void Script(std::initializer_list<std::string> steps);
  // One line per shown dialog, button press, cancel, dialog end and message box:
  // "dialog 1000", "press 1000 2", "cancel 1001", "end 1001 2", "messagebox".
  std::string Trace() const;
  std::vector<plat::UiEvent> Events(const std::string& kind) const;
  // Velnor32 run in this process as the program C:\SETUP\Velnor32.
  int RunSetup(const std::string& commandLine, DWORD version = kWindows95);
  // A key of the driver's entry in the machine's ODBCINST.INI, or "<missing>".
  std::string DriverValue(const std::string& key, const std::string& driver = kDriver);
  std::string WindowsFolderHost() const { return HostPathOnC("WINDOWS"); }
};

// The output folder's copy of a file, copied to a host path.
void CopyFromBin(const std::string& name, const std::string& toHost);

// Helper programs run as plat::testing::Child.
using plat::testing::Child;

}  // namespace v32test
