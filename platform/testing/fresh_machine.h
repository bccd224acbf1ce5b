// Test support: every test case runs on a machine of its own (a fresh root folder), so
// test programs that CTest runs in parallel never share registry files or named objects.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace plat::testing {

// Host path of the output folder that holds the deliverables, stand-ins and helper programs.
std::string BinDir();

// Creates a fresh root, points PLATFORM_ROOT (and, when given, PLATFORM_COMPUTERNAME) at it,
// and removes it again at the end of the test.
class FreshMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Root() const { return m_strRoot; }
  // Host path of a DOS path's place on this machine's drive C:, e.g. HostPath("WINDOWS/x.ini").
  std::string HostPathOnC(const std::string& relative) const;

 private:
  std::string m_strRoot;
};

// Writes a host file (creating folders) and reads one back; failures fail the test.
void WriteHostFile(const std::string& path, const std::string& contents);
std::string ReadHostFile(const std::string& path);

}  // namespace plat::testing
