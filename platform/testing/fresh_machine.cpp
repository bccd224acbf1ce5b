/*
 * Gives a test its own temporary root folder and offers helpers for host files. SetUp sets the
 * environment before it resets the platform's state, and TearDown resets that state again before
 * it deletes the folder.
 */
#include "fresh_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plat/machine.h"
#include "plat/testing.h"

namespace plat::testing {

std::string BinDir() {
  const char* dir = getenv("SUITE_BIN_DIR");
  if (dir && *dir) return dir;
  char self[4096];
  // readlink writes no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  return std::filesystem::path(self).parent_path().string();
}

void FreshMachine::SetUp() {
  char tmpl[] = "/tmp/platform-test-XXXXXX";
  char* made = mkdtemp(tmpl);
  ASSERT_NE(made, nullptr);
  m_strRoot = made;
  setenv("PLATFORM_ROOT", m_strRoot.c_str(), 1);
  unsetenv("PLATFORM_COMPUTERNAME");
  plat::ResetMachineForTests();
}

void FreshMachine::TearDown() {
  plat::ResetMachineForTests();
  std::error_code ec;
  // The error_code form does not throw when a removal fails; the root is empty if mkdtemp failed
  // in SetUp.
  if (!m_strRoot.empty()) std::filesystem::remove_all(m_strRoot, ec);
}

std::string FreshMachine::HostPathOnC(const std::string& relative) const {
  return m_strRoot + "/drive_c/" + relative;
}

void WriteHostFile(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  ASSERT_TRUE(out.good()) << path;
  out << contents;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace plat::testing
