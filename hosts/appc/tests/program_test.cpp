// The program appc_host as it is started by hand: its command line, a bad script, no client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child.h"
#include "fresh_machine.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new folder for its script, socket, log and captured standard error, so that
// files left by one test cannot satisfy the checks of another.
class AppcHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/appc-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }
  std::string Read(const std::string& name) {
    std::stringstream ss;
    // A file that does not exist reads as an empty string, the same as an empty one.
    ss << std::ifstream(m_dir + "/" + name).rdbuf();
    return ss.str();
  }

  // Runs appc_host with the arguments; returns its exit code and keeps its standard error.
  int Run(std::vector<std::string> args) {
    // The shell is there only to redirect standard error. The program's path becomes $0 and the
    // test's arguments become $@, so they need no quoting, and exec replaces the shell, so the
    // exit code Wait returns is the program's own.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + m_dir + "/stderr\"",
                               plat::testing::BinDir() + "/appc_host"});
    plat::testing::Child child(args);
    return child.Wait();
  }

  std::string m_dir;
};

TEST_F(AppcHost, BadScriptIsRefusedBeforeListening) {
  Write("s.scr", "accept\nsend 1\n");
  EXPECT_EQ(Run({"--listen", m_dir + "/sock", "--script", m_dir + "/s.scr"}), 2);
  EXPECT_NE(Read("stderr").find("line 2: \"1\" is neither text nor an even number of hex digits"), std::string::npos)
      << Read("stderr");
  EXPECT_FALSE(fs::exists(m_dir + "/sock"));
}

TEST_F(AppcHost, BadCommandLineShowsTheUsage) {
  EXPECT_EQ(Run({"--listen", m_dir + "/sock"}), 2);
  EXPECT_EQ(Run({"--listen", m_dir + "/sock", "--script", m_dir + "/s.scr", "--count", "many"}), 2);
  // Each run truncates the stderr file, so this sees what the second run wrote.
  EXPECT_NE(Read("stderr").find("usage: appc_host"), std::string::npos);
}

TEST_F(AppcHost, NoAllocationWithinTheIdleTime) {
  Write("s.scr", "accept\n");
  EXPECT_EQ(Run({"--listen", m_dir + "/sock", "--script", m_dir + "/s.scr", "--log", m_dir + "/log", "--idle-ms", "100"}), 1);
  EXPECT_EQ(Read("log"), "- no allocation within 100 ms\n");
  EXPECT_FALSE(fs::exists(m_dir + "/sock")) << "the socket is removed on the way out";
}

}  // namespace
