// A machine root of its own for a benchmark, removed at the end, and the benchmark's folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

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

// The folder the benchmark program stands in, beside the modules it loads ("." when unknown).
inline std::string BenchFolder() {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(self).parent_path().string() : ".";
}
