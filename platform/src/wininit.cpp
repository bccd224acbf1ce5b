// The renames a restart of the system carries out: [rename] of "wininit.ini".
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/files.h"
#include "plat/ini.h"
#include "plat/machine.h"
#include "plat/paths.h"

namespace plat {

void ApplyStartupRenames() {
  char windows[MAX_PATH];
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  if (n == 0 || n >= sizeof windows) return;
  std::string ini = std::string(windows) + "\\wininit.ini";
  if (GetFileAttributesA(ini.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  std::vector<char> section(1 << 14);
  DWORD got;
  // A section cut short comes back with a length of two less than the buffer.
  while ((got = GetPrivateProfileSectionA("rename", section.data(), static_cast<DWORD>(section.size()),
                                          ini.c_str())) + 2 >= section.size() &&
         section.size() < (1u << 26))
    section.resize(section.size() * 2);
  for (const char* line = section.data(); line < section.data() + got && *line; line += strlen(line) + 1) {
    const char* eq = strchr(line, '=');
    if (eq == nullptr) continue;
    std::string target(line, eq);
    std::string source(eq + 1);
    if (source.empty()) continue;
    if (strcasecmp(target.c_str(), "NUL") == 0) {
      DeleteFileA(source.c_str());
    } else {
      MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  std::string bak = std::string(windows) + "\\wininit.bak";
  MoveFileExA(ini.c_str(), bak.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace plat
