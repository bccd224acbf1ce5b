/*
 * Launches the host program as a child process with its standard output on a pipe, and learns the
 * listening port from the first line it prints. The constructor does both and leaves the port 0
 * when either step fails. WaitExit polls for the child's end, and the destructor terminates and
 * reaps a child that WaitExit has not reaped. Two free functions put script text into a temporary
 * file and delete it again.
 */
#include "host_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace h5250::testing {

HOST_PROCESS::HOST_PROCESS(const std::string& binDir, const std::string& scriptPath, bool quiet) {
  int out[2];
  if (pipe(out) != 0) return;
  std::string program = binDir + "/tn5250_host";
  std::vector<std::string> args = {program, "--once"};
  if (quiet) args.push_back("--quiet");
  if (!scriptPath.empty()) {
    args.push_back("--script");
    args.push_back(scriptPath);
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change until posix_spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end still open, a child that died before printing would give no end of
  // file, and the loop below would wait out its 10 seconds.
  close(out[1]);
  if (started != 0) {
    m_pid = -1;
    close(out[0]);
    return;
  }
  // The first line is "port N".
  std::string line;
  pollfd p = {out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char c[64];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  close(out[0]);
  if (sscanf(line.c_str(), "port %d", &m_port) != 1) m_port = 0;
}

int HOST_PROCESS::WaitExit(int milliseconds) {
  if (m_pid < 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The test comes after the body, so a limit of 0 still checks the child once.
  do {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // After reaping, the system may give the pid to another process; the flag keeps the
      // destructor from signalling it.
      m_reaped = true;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

HOST_PROCESS::~HOST_PROCESS() {
  if (m_pid < 0 || m_reaped) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
}

std::string WriteScript(const std::string& text) {
  char path[] = "/tmp/tn5250_scriptXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  size_t written = 0;
  while (written < text.size()) {
    // write may take only part of the text, so the loop goes on from the count written so far.
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

void RemoveScript(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}

}  // namespace h5250::testing
