// Vandrel: the knowledge-package installer. The command line is the arguments joined by
// blanks, as the program would have received it whole.
#include <string>

#include "vandrel.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return vandrel::VandrelMain(GetModuleHandleA(nullptr), commandLine.c_str());
}
