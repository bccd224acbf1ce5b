/*
 * Starts programs named in Win32 style as host processes. RunProgram finds the host file through
 * ProgramHostPath, gives it execute permission if it is an .exe, and spawns it, either waiting for
 * its exit code or leaving it detached. Failures are reported as false with the last error set.
 */
#include "plat/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plat/paths.h"
#include "plat/winerror.h"

extern char** environ;

namespace {

bool EndsWithExe(const std::string& s) {
  return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

bool HasFolder(const std::string& s) {
  // A colon counts too, so "C:A.EXE" is taken as a path and not searched for.
  return s.find_first_of("\\/:") != std::string::npos;
}

// The host path of the program: a path as given, a bare name in the system or Windows folder.
bool ProgramHostPath(const std::string& program, std::string& host) {
  if (HasFolder(program)) return plat::ToHostPath(program.c_str(), host);
  char dir[MAX_PATH];
  for (int pass = 0; pass < 2; ++pass) {
    // The system folder is tried before the Windows folder. A length of sizeof dir or more means
    // the text did not fit.
    UINT n = pass == 0 ? GetSystemDirectoryA(dir, sizeof dir) : GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) continue;
    std::string candidate = std::string(dir) + "\\" + program;
    struct stat st;
    // ToHostPath also succeeds for files that do not exist, hence the stat.
    if (plat::ToHostPath(candidate.c_str(), host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      return true;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

}  // namespace


// Runs the exit handlers and static destructors first. A waiting host process sees only the low 8
// bits, so 256 arrives as 0.
void WINAPI ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode)); }

namespace plat {

// The first argument names the program. exitCode is optional and is written only after a
// successful wait; without wait, true means just that the program was started.
bool RunProgram(const std::vector<std::string>& args, bool wait, DWORD* exitCode) {
  if (args.empty() || args[0].empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string host;
  if (!ProgramHostPath(args[0], host)) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(PlatErrnoToWin32(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (EndsWithExe(args[0]) && (st.st_mode & S_IXUSR) == 0) chmod(host.c_str(), st.st_mode | S_IXUSR);

  std::vector<char*> argv;
  // The program sees its host path as argument 0. The pointers borrow from host and args, which
  // must stay unchanged until the spawn.
  argv.push_back(const_cast<char*>(host.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (!wait) {
    // A program left on its own gets a session of its own, as a detached process.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  }
  pid_t pid;
  int rc;
  if (wait) {
    rc = posix_spawn(&pid, host.c_str(), nullptr, &attr, argv.data(), environ);
  } else {
    // Spawned through an intermediate child that ends at once, so the program is never a
    // zombie of this process.
    pid_t middle = fork();
    if (middle < 0) {
      posix_spawnattr_destroy(&attr);
      SetLastError(PlatErrnoToWin32(errno));
      return false;
    }
    if (middle == 0) {
      pid_t grandchild;
      int r = posix_spawn(&grandchild, host.c_str(), nullptr, &attr, argv.data(), environ);
      // _exit skips the exit handlers and buffered output copied from the parent, which would
      // otherwise run or be written twice.
      _exit(r == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    posix_spawnattr_destroy(&attr);
    // Only the exit status comes back from the intermediate child, so whatever made the spawn fail
    // is reported as a missing file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    return true;
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error number, so rc is converted here and not errno.
    SetLastError(PlatErrnoToWin32(rc));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      SetLastError(PlatErrnoToWin32(errno));
      return false;
    }
  }
  // A program ended by a signal has no exit status and is given 0xC0000005 instead.
  DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 0xC0000005u;
  if (exitCode) *exitCode = code;
  return true;
}

}  // namespace plat
