// The program appc_host as it is started by hand: its command line, a bad script, no client.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class AppcHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/appc-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir + "/" + name) << text; }
  std::string Read(const std::string& name) {
    std::stringstream ss;
    ss << std::ifstream(m_dir + "/" + name).rdbuf();
    return ss.str();
  }

  // Runs appc_host with the arguments, its standard error into "stderr"; returns its exit code.
  int Run(std::vector<std::string> args) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    args.insert(args.begin(), (fs::path(self).parent_path() / "appc_host").string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (m_dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  EXPECT_NE(Read("stderr").find("usage: appc_host"), std::string::npos);
}

TEST_F(AppcHost, NoAllocationWithinTheIdleTime) {
  Write("s.scr", "accept\n");
  EXPECT_EQ(Run({"--listen", m_dir + "/sock", "--script", m_dir + "/s.scr", "--log", m_dir + "/log", "--idle-ms", "100"}), 1);
  EXPECT_EQ(Read("log"), "- no allocation within 100 ms\n");
  EXPECT_FALSE(fs::exists(m_dir + "/sock")) << "the socket is removed on the way out";
}

}  // namespace
