// tn5250_host [--port N] [--script FILE] [--once] [--quiet]
// Listens on 127.0.0.1 (port 0: one the system picks), prints "port N" on a line of its own
// once it listens, and plays the script (the default script beside the program when none is
// named) to each client in turn; --once ends after the first client, --quiet logs nothing.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"

namespace {

std::string DefaultScript(const char* argv0) {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "tn5250_host.script";
}

int Usage() {
  fprintf(stderr, "usage: tn5250_host [--port N] [--script FILE] [--once] [--quiet]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  bool once = false;
  bool quiet = false;
  std::string scriptPath = DefaultScript(argv[0]);
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--port") && i + 1 < argc) {
      char* end = nullptr;
      long value = strtol(argv[++i], &end, 10);
      if (*end || value < 0 || value > 65535) return Usage();
      port = static_cast<int>(value);
    } else if (!strcmp(argv[i], "--script") && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (!strcmp(argv[i], "--once")) {
      once = true;
    } else if (!strcmp(argv[i], "--quiet")) {
      quiet = true;
    } else {
      return Usage();
    }
  }
  h5250::SCRIPT script;
  std::string error;
  if (!h5250::LoadScript(scriptPath, script, error)) {
    fprintf(stderr, "tn5250_host: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 1;
  }
  h5250::HOST host(std::move(script));
  if (quiet) host.SetLog([](const std::string&) {});
  int bound = host.Listen(port);
  if (bound < 0) {
    fprintf(stderr, "tn5250_host: cannot listen on port %d\n", port);
    return 1;
  }
  printf("port %d\n", bound);
  fflush(stdout);
  host.Serve(once);
  return 0;
}
