#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "plat/ini.h"
#include "plat/testing.h"
#include "setup.h"

extern char** environ;

namespace v32test {

const char* const kInf =
    "[ODBC Drivers]\n"
    "TQ/ODBC R/W=Installed\n"
    "\n"
    "[TQ/ODBC R/W]\n"
    "Driver=TQODBC32.DLL\n"
    "Setup=TQSETUP.DLL\n"
    "APILevel=1\n"
    "ConnectFunctions=YYN\n";

void CopyFromBin(const std::string& name, const std::string& toHost) {
  std::filesystem::create_directories(std::filesystem::path(toHost).parent_path());
  std::filesystem::copy_file(plat::testing::BinDir() + "/" + name, toHost,
                             std::filesystem::copy_options::overwrite_existing);
}

void SetupMachine::SetUp() {
  FreshMachine::SetUp();
  plat::SetUiBackend(plat::UiBackend::Scripted);
  plat::ClearUi();
  CopyFromBin("ODBCINT.DLL", HostPathOnC("ODBC/ODBCINT.DLL"));
  CopyFromBin("ODBCCP32.DLL", HostPathOnC("ODBC/ODBCCP32.DLL"));
  CopyFromBin("TQSETUP.DLL", HostPathOnC("SETUP/TQSETUP.DLL"));
  plat::testing::WriteHostFile(HostPathOnC("SETUP/TQODBC32.DLL"), "the driver");
  WriteInf(kInf);
}

void SetupMachine::WriteInf(const std::string& text) {
  plat::testing::WriteHostFile(HostPathOnC("SETUP/ODBC.INF"), text);
}

void SetupMachine::Script(std::initializer_list<std::string> steps) {
  for (const std::string& step : steps) ASSERT_TRUE(plat::ScriptUi(step)) << step;
}

std::string SetupMachine::Trace() const {
  std::string trace;
  for (const plat::UiEvent& e : plat::UiEvents()) {
    std::string line;
    if (e.kind == "dialog")
      line = "dialog " + e.Field("id");
    else if (e.kind == "press")
      line = "press " + e.Field("dialog") + " " + e.Field("control");
    else if (e.kind == "cancel" || e.kind == "close")
      line = e.kind + " " + e.Field("dialog");
    else if (e.kind == "end")
      line = "end " + e.Field("dialog") + " " + e.Field("result");
    else if (e.kind == "messagebox" || e.kind == "unscripted")
      line = e.kind;
    else
      continue;
    trace += (trace.empty() ? "" : "|") + line;
  }
  return trace;
}

std::vector<plat::UiEvent> SetupMachine::Events(const std::string& kind) const {
  std::vector<plat::UiEvent> found;
  for (const plat::UiEvent& e : plat::UiEvents())
    if (e.kind == kind) found.push_back(e);
  return found;
}

int SetupMachine::RunSetup(const std::string& commandLine, DWORD version) {
  velnor32::Options options;
  options.programPath = kProgramPath;
  options.version = version;
  return velnor32::Run(GetModuleHandleA(nullptr), commandLine.c_str(), options);
}

std::string SetupMachine::DriverValue(const std::string& key, const std::string& driver) {
  char value[1024] = {};
  GetPrivateProfileStringA(driver.c_str(), key.c_str(), "<missing>", value, sizeof value, "C:\\WINDOWS\\ODBCINST.INI");
  return value;
}

Child Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            bool pipes) {
  Child child;
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& setting : env)
      replaced |= entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = args;
  std::string programCopy = program;
  argv.push_back(programCopy.data());
  for (std::string& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (pipes) {
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) child.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    close(inPipe[0]);
    close(outPipe[1]);
    child.in = inPipe[1];
    child.out = outPipe[0];
  }
  return child;
}

int WaitFor(Child& child, int timeoutSeconds) {
  if (child.in >= 0) close(child.in), child.in = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (child.pid > 0) {
    pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      child.pid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child.pid = -1;
  if (child.out >= 0) close(child.out), child.out = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadUntil(Child& child, const std::string& text, int timeoutSeconds) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{child.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace v32test
