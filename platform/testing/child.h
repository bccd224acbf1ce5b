// A helper program that a test starts, with pipes on its standard input and output (or
// with the test's own), its environment the test's plus the given settings.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace plat::testing {

// How a helper program starts.
struct ChildSetup {
  // "NAME=value" entries added to (or replacing) this process's environment, or, with
  // ownEnvironment, the program's whole environment.
  std::vector<std::string> env;
  bool ownEnvironment = false;
  // Pipes on standard input and output; without them the program shares the test's.
  bool pipes = true;
  // The folder it starts in; empty: the test's.
  std::string cwd;
};

class Child {
 public:
  // args[0] names the program: a path, or a file of the output folder.
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 bool pipes = true)
      : Child(args, ChildSetup{env, false, pipes, {}}) {}
  Child(const std::vector<std::string>& args, const ChildSetup& setup);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The process id; -1 when the program could not be started.
  pid_t Pid() const { return m_pid; }

  // The next line of output, without its line end; false at the end or after the time-out.
  bool ReadLine(std::string* line, int timeoutMs = kTimeoutMs);
  // Everything written until the program closes its output.
  std::string ReadAll(int timeoutMs = kTimeoutMs);
  // Reads until the output holds the text, the output ends or the time-out passes: all read.
  std::string ReadUntil(const std::string& text, int timeoutMs = kTimeoutMs);

  // False, with the input closed, when the text could not be written whole.
  bool Write(const std::string& text);
  void CloseInput();

  // Closes the input and waits for the end: the exit code, or -1 when the program was killed
  // by a signal or did not end in time (it is killed when the Child goes).
  int Wait(int timeoutMs = kTimeoutMs);

  static constexpr int kTimeoutMs = 30000;

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_status = -1;
  std::string m_buffer;
};

}  // namespace plat::testing
