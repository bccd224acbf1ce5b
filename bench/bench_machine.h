// A machine root of its own for a benchmark, removed at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "plat/testing.h"
#include "plat/win32.h"

struct BenchMachine {
  BenchMachine() {
    char tmpl[] = "/tmp/plat-bench-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("PLATFORM_ROOT", root.c_str(), 1);
    plat::ResetMachineForTests();
  }
  ~BenchMachine() {
    plat::ResetMachineForTests();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
};
