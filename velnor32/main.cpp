// Velnor32: the command line is the folder of the ODBC installer.
#include <string>

#include "plat/module.h"
#include "plat/sysversion.h"
#include "setup.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  velnor32::Options options;
  options.version = GetVersion();
  return velnor32::Run(GetModuleHandleA(nullptr), commandLine.c_str(), options);
}
