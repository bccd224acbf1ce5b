/*
 * Starts a program with posix_spawn and exchanges text with it over two pipes. Output passes from
 * the pipe through Fill into m_buffer, where the read methods take it, so they can be mixed on one
 * child without losing text. A read sets one deadline on entry, and its repeated fills share it.
 * Wait closes the input before it polls for the end, so all writing has to come earlier.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "fresh_machine.h"

extern char** environ;

namespace plat::testing {

namespace {
// Kept in m_status for a death by signal: beyond the exit codes 0 to 255, yet not negative, so the
// child still counts as reaped.
constexpr int kSignalled = 1000;

std::chrono::steady_clock::time_point After(int timeoutMs) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}
}  // namespace

Child::Child(const std::vector<std::string>& args, const ChildSetup& setup) {
  const std::vector<std::string>& env = setup.env;
  bool pipes = setup.pipes;
  std::string program = args.at(0).find('/') == std::string::npos ? BinDir() + "/" + args.at(0) : args.at(0);
  std::vector<std::string> environment;
  // Inherited entries that a setting replaces are dropped, so no name appears twice. The
  // comparison includes the '=': "PATH=x" replaces "PATH=/bin" but leaves "PATHEXT=y".
  for (char** e = setup.ownEnvironment ? nullptr : environ; e && *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& setting : env)
      replaced |= entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // argv and envp point into these strings, so neither vector may change before the spawn.
  std::vector<std::string> argCopy = args;
  std::vector<char*> argv, envp;
  for (std::string& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipes) {
    // Close-on-exec keeps the parent's pipe ends out of the program, while the copies made by dup2
    // at 0 and 1 stay open. A program that inherited in[1] would never see the end of its own
    // input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      for (int fd : {in[0], in[1], out[0], out[1]})
        if (fd >= 0) close(fd);
      return;
    }
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    // The parent gives up the program's ends; with out[1] still open here, reading would never
    // reach the end of output.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
}

Child::~Child() {
  CloseInput();
  // A negative m_status means not yet reaped. After reaping, the id may belong to another process
  // and must not be killed.
  if (m_pid > 0 && m_status < 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
}

bool Child::ReadLine(std::string* line, int timeoutMs) {
  auto deadline = After(timeoutMs);
  for (;;) {
    size_t nl = m_buffer.find('\n');
    if (nl != std::string::npos) {
      *line = m_buffer.substr(0, nl);
      m_buffer.erase(0, nl + 1);
      return true;
    }
    if (!Fill(deadline)) return false;
  }
}

std::string Child::ReadAll(int timeoutMs) {
  auto deadline = After(timeoutMs);
  while (Fill(deadline)) {
  }
  std::string all;
  all.swap(m_buffer);
  return all;
}

std::string Child::ReadUntil(const std::string& text, int timeoutMs) {
  auto deadline = After(timeoutMs);
  while (m_buffer.find(text) == std::string::npos && Fill(deadline)) {
  }
  std::string got;
  got.swap(m_buffer);
  return got;
}

bool Child::Write(const std::string& text) {
  if (m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size())) return true;
  CloseInput();
  return false;
}

void Child::CloseInput() {
  if (m_in >= 0) close(m_in);
  m_in = -1;
}

int Child::Wait(int timeoutMs) {
  CloseInput();
  auto deadline = After(timeoutMs);
  while (m_status < 0 && m_pid > 0) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_status < 0 || m_status == kSignalled ? -1 : m_status;
}

// Appends one chunk of at most 4096 bytes; false at the end of output, on an error or past the
// deadline.
bool Child::Fill(std::chrono::steady_clock::time_point deadline) {
  if (m_out < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{m_out, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = read(m_out, buf, sizeof buf);
  if (n <= 0) return false;
  m_buffer.append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace plat::testing
