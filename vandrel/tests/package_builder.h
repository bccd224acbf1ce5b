// Test support: installers with a package appended, made from the built program, and runs
// of them as processes of a test's machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vandrel::testing {

std::string Le32(uint32_t value);

// The bytes of a cabinet that gcab makes from the files (name, contents); MSZIP when
// compress is set. workDir is a scratch host folder.
std::string GcabCabinet(const std::string& workDir, const std::vector<std::pair<std::string, std::string>>& files,
                        bool compress);

// The bytes of a one-folder cabinet with uncompressed data, written here so that member
// names are stored exactly as given (gcab tidies them).
std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files);

struct Package {
  std::string margin = std::string(48, '\xFD');
  std::string ini;
  // The header's length as written; the header's own length when unset.
  int64_t iniLength = -1;
  std::vector<std::string> cabinets;
  // Cabinet lengths as written (by index); the cabinet's own length otherwise.
  std::map<size_t, uint32_t> cabinetLengths;
  std::string trailer;
};

// Writes the built program with the package appended to hostPath, executable.
void WriteInstaller(const std::string& hostPath, const Package& package);

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> events;  // the user-interface events, one line each
  // Events of that kind ("messagebox", "text", "beep", ...).
  std::vector<std::string> Kind(const std::string& kind) const;
};

// Runs an installer on the machine at root with the scripted user interface (env may choose
// another), in hostCwd; its output goes to stdoutFile when one is given.
RunResult RunInstaller(const std::string& root, const std::string& program, const std::vector<std::string>& args,
                       const std::string& hostCwd, const std::vector<std::string>& script = {},
                       const std::map<std::string, std::string>& env = {}, const std::string& stdoutFile = "");

std::string ReadFileOrEmpty(const std::string& hostPath);

}  // namespace vandrel::testing
