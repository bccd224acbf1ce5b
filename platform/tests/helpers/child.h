// Runs a helper program of the output folder with pipes on its stdin and stdout.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fresh_machine.h"

extern char** environ;

namespace plat::testing {

class Child {
 public:
  // env holds "NAME=value" entries that are added to (or replace) this process's environment.
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // args[0] is a name inside the output folder and is also passed on as argv[0]. An empty args
    // makes at() throw.
    std::string program = BinDir() + "/" + args.at(0);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      // Compares up to and including the '=': for TZ=UTC that is "TZ=", so TZDIR=/x is kept.
      for (const std::string& x : env)
        if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
      if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    // These arrays point into args and envs, whose strings must stay unchanged until execve.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The originals are closed after dup2; a leftover in[1] would keep the program from ever
      // seeing the end of its own input.
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execve(program.c_str(), argv.data(), envp.data());
      // Reached only when execve fails; Wait then returns 127.
      _exit(127);
    }
    // Without closing out[1] here, reading would never meet the end of the output.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }

  ~Child() {
    CloseInput();
    // Only a process not yet collected is killed, since the number of a collected one may belong
    // to another process.
    if (m_pid > 0 && m_status < 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }

  pid_t Pid() const { return m_pid; }

  // The next line of output, without its line end; false at the end or after the time-out.
  bool ReadLine(std::string* line, int timeoutMs = 15000) {
    // Fixed once, so all partial reads share a single time-out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Buffered text comes first, as one read may bring several lines.
      size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        *line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return true;
      }
      if (!Fill(deadline)) return false;
    }
  }

  // Everything written until the program closes its output.
  std::string ReadAll(int timeoutMs = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Fill(deadline)) {
    }
    std::string all;
    all.swap(m_buffer);
    return all;
  }

  void Write(const std::string& text) {
    // After a failed or short write the input is closed and later calls do nothing.
    if (m_in >= 0 && write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) CloseInput();
  }

  void CloseInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
  }

  // The exit code; -1 when the program was killed by a signal or did not end in time.
  int Wait(int timeoutMs = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_status < 0) {
      int status = 0;
      pid_t got = waitpid(m_pid, &status, WNOHANG);
      if (got == m_pid) {
        // 1000 lies outside the exit codes 0 to 255 and marks death by signal, while still
        // counting as collected.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
        break;
      }
      // m_status stays negative, so a later Wait or the destructor can still collect the process.
      if (std::chrono::steady_clock::now() > deadline) return -1;
      usleep(5000);
    }
    return m_status == 1000 ? -1 : m_status;
  }

 private:
  // Adds at most one read to m_buffer. End, error and time-out all return false.
  bool Fill(std::chrono::steady_clock::time_point deadline) {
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

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  // Negative until the process has been collected.
  int m_status = -1;
  std::string m_buffer;
};

}  // namespace plat::testing
