/*
 * Starts a host program through posix_spawnp, with its folder, input and optional output file set
 * up by file actions, and blocks until it ends. OwnEnvironment supplies a copy of this process's
 * variables in the form RunProgram takes.
 */
#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vandrel::testing {

int RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
               const std::string& stdoutFile) {
  std::vector<char*> argv, envp;
  // The pointers borrow the caller's strings, which outlive the spawn; both arrays must end in a
  // null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Actions run in the order added, so a relative stdoutFile is resolved against cwd.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!stdoutFile.empty()) posix_spawn_file_actions_addopen(&fa, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // A signal handled here can interrupt the wait, which is then repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  return env;
}

}  // namespace vandrel::testing
