// nps_host: the scripted network print server on loopback.
//
//   nps_host --script FILE [--port N] [--log FILE] [--once] [--idle-ms MS] [--pause-ms MS]
//
// Listens on 127.0.0.1 (port 0: any free port) and prints "port N" as its first line; serves
// connections one after the other (with --once only the first), each with the queue as the
// script left it, and ends when no connection comes within the idle time (default 30 s).
// Every request is checked and logged; at the end the queue is logged. Exit code 0 when
// every request was as the datastream fixes it, 1 when one was not, 2 for a bad command line
// or script, 3 when it could not listen.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "nps_server.h"

namespace {

struct OPTIONS {
  std::string strScript, strLog;
  long lPort = 0, lIdleMs = 30000, lPauseMs = 30;
  bool bOnce = false;
};

bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = strtol(text, &end, 10);
  return *text && *end == 0 && value >= 0 && value <= 3600000;
}

bool ParseOptions(int argc, char** argv, OPTIONS& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--once") {
      o.bOnce = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--script") o.strScript = v;
    else if (a == "--log") o.strLog = v;
    else if (a == "--port") { if (!Number(v, o.lPort) || o.lPort > 65535) return false; }
    else if (a == "--idle-ms") { if (!Number(v, o.lIdleMs)) return false; }
    else if (a == "--pause-ms") { if (!Number(v, o.lPauseMs)) return false; }
    else return false;
  }
  return !o.strScript.empty();
}

bool ReadAll(int fd, uint8_t* out, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = recv(fd, out + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const nps::Bytes& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void Serve(int fd, nps::SERVER& server, long pauseMs) {
  for (;;) {
    uint8_t head[4];
    if (!ReadAll(fd, head, sizeof head)) return;
    uint32_t total = nps::Get32(head);
    if (total < nps::kPrefix || total > 2000) {
      server.BadLength(total);
      return;
    }
    nps::Bytes request(total);
    memcpy(request.data(), head, 4);
    if (!ReadAll(fd, request.data() + 4, total - 4)) return;
    nps::ANSWER answer = server.Handle(request);
    if (answer.bClose) return;
    for (size_t i = 0; i < answer.groups.size(); ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      const nps::Bytes& g = answer.groups[i];
      server.Note("> " + std::to_string(g.size()) + " " +
                  nps::HexOf(g.data(), g.size() < 64 ? g.size() : 64));
      if (!SendAll(fd, g)) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OPTIONS o;
  if (!ParseOptions(argc, argv, o)) {
    fprintf(stderr, "usage: nps_host --script FILE [--port N] [--log FILE] [--once] [--idle-ms MS] [--pause-ms MS]\n");
    return 2;
  }
  std::ifstream in(o.strScript);
  std::stringstream text;
  text << in.rdbuf();
  nps::SCRIPT script;
  std::string error;
  if (!in || !nps::ParseScript(text.str(), script, error)) {
    fprintf(stderr, "nps_host: %s: %s\n", o.strScript.c_str(), in ? error.c_str() : "cannot be read");
    return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.lPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fprintf(stderr, "nps_host: cannot listen\n");
    return 3;
  }
  // The log exists before the port is told.
  std::ofstream log(o.strLog.empty() ? "/dev/stderr" : o.strLog);
  printf("port %d\n", ntohs(addr.sin_port));
  fflush(stdout);
  nps::SERVER server(std::move(script));
  server.SetSink([&log](const std::string& line) { log << line << std::endl; });
  for (;;) {
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(o.lIdleMs)) != 1) break;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    server.Note("connected");
    Serve(fd, server, o.lPauseMs);
    close(fd);
    server.Note("hung up");
    if (o.bOnce) break;
  }
  close(listener);
  for (const std::string& line : server.QueueLines()) log << line << std::endl;
  return server.BadRequests() ? 1 : 0;
}
