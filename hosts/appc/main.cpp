// appc_host: the scripted partner program of the CPI-C library.
//
//   appc_host --listen SOCKET --script FILE [--log FILE] [--count N] [--idle-ms MS]
//             [--timeout-ms MS] [--linger-ms MS] [--stall-ms MS]
//
// Listens on the Unix socket path (the side-information file names it for a system), serves
// N conversations (default 1) one after the other with the script, and exits: 0 when every
// step went as scripted, 1 when an expectation failed or no allocation came within the idle
// time (default 30 s), 2 for a bad command line or script, 3 after a "die" step.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "appc/wire.h"
#include "partner.h"
#include "script.h"

namespace {

struct OPTIONS {
  std::string strListen, strScript, strLog;
  long lCount = 1;
  long lIdleMs = 30000;
  appc::RUN_OPTIONS run;
};

bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = strtol(text, &end, 10);
  return *text && *end == 0 && value >= 0 && value <= 3600000;
}

bool ParseOptions(int argc, char** argv, OPTIONS& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    const char* value = argv[i + 1];
    long n = 0;
    if (name == "--listen") o.strListen = value;
    else if (name == "--script") o.strScript = value;
    else if (name == "--log") o.strLog = value;
    else if (!Number(value, n)) return false;
    else if (name == "--count") o.lCount = n;
    else if (name == "--idle-ms") o.lIdleMs = n;
    else if (name == "--timeout-ms") o.run.iTimeoutMs = int(n);
    else if (name == "--linger-ms") o.run.iLingerMs = int(n);
    else if (name == "--stall-ms") o.run.iStallMs = int(n);
    else return false;
  }
  return argc % 2 == 1 && !o.strListen.empty() && !o.strScript.empty() && o.lCount > 0;
}

// Binds under a temporary name and renames it into place once listening, so a client that
// finds the path can connect.
int Listen(const std::string& path) {
  std::string temporary = path + ".new" + std::to_string(getpid());
  sockaddr_un address;
  int dirFd = -1;
  if (!appcwire::UnixAddress(temporary, address, dirFd)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(temporary.c_str());
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0 &&
            rename(temporary.c_str(), path.c_str()) == 0;
  if (dirFd >= 0) close(dirFd);
  if (!ok) {
    perror(path.c_str());
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  OPTIONS o;
  if (!ParseOptions(argc, argv, o)) {
    fprintf(stderr,
            "usage: appc_host --listen SOCKET --script FILE [--log FILE] [--count N] [--idle-ms MS]\n"
            "                 [--timeout-ms MS] [--linger-ms MS] [--stall-ms MS]\n");
    return 2;
  }
  std::ifstream in(o.strScript, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<appc::STEP> script;
  std::string error;
  size_t slash = o.strScript.rfind('/');
  std::string folder = slash == std::string::npos ? "." : o.strScript.substr(0, slash);
  if (!in.good() || !appc::ParseScript(text.str(), script, error, folder)) {
    fprintf(stderr, "%s: %s\n", o.strScript.c_str(), in.good() ? error.c_str() : "cannot be read");
    return 2;
  }
  FILE* logFile = o.strLog.empty() ? stdout : fopen(o.strLog.c_str(), "w");
  if (!logFile) {
    perror(o.strLog.c_str());
    return 2;
  }
  appc::LOG log(logFile);
  int listener = Listen(o.strListen);
  if (listener < 0) return 2;
  int status = 0;
  for (long served = 0; served < o.lCount; ++served) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, int(o.lIdleMs)) <= 0) {
      log.Line("- no allocation within " + std::to_string(o.lIdleMs) + " ms");
      status = 1;
      break;
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    appc::RUN_RESULT result = appc::ServeConversation(fd, script, log, o.run);
    if (result == appc::RUN_DIED) {
      unlink(o.strListen.c_str());
      _exit(3);
    }
    close(fd);
    if (result != appc::RUN_OK) status = 1;
  }
  close(listener);
  unlink(o.strListen.c_str());
  if (logFile != stdout) fclose(logFile);
  return status;
}
