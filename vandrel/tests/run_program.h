// Test support: runs a host program as a child process and waits for it.
#pragma once

#include <string>
#include <vector>

namespace vandrel::testing {

// Runs args[0] (searched on PATH) in cwd with the environment env ("NAME=value" each) and
// standard input from /dev/null; standard output goes to stdoutFile when one is given.
// The exit code, 128 + the signal for a killed program, -1 when it cannot be started.
int RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
               const std::string& stdoutFile = "");

// The environment of this process as "NAME=value" texts.
std::vector<std::string> OwnEnvironment();

}  // namespace vandrel::testing
