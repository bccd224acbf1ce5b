// sna_host: plays a script as the SSCP and host application of an SNA link.
//
//   sna_host --listen ADDRESS [--log FILE] [--pcap FILE] [--accept-timeout MS] SCRIPT
//
// ADDRESS is unix:PATH or tcp:127.0.0.1:PORT; SCRIPT a file ("-" reads standard input).
// Exit codes: 0 the script ran as written, 1 a response was not the one expected, 2 bad
// usage or script, 3 the link could not be made or was lost.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host_link.h"
#include "pcap_writer.h"
#include "sna_host.h"
#include "sna_script.h"

using namespace snahost;

namespace {

int Usage(const char* why) {
  fprintf(stderr, "sna_host: %s\nusage: sna_host --listen ADDRESS [--log FILE] [--pcap FILE] [--accept-timeout MS] SCRIPT\n",
          why);
  return HOST_EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address, logPath, pcapPath, scriptPath;
  int acceptTimeout = 10000;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--listen" && more) {
      address = argv[++i];
    } else if (a == "--log" && more) {
      logPath = argv[++i];
    } else if (a == "--pcap" && more) {
      pcapPath = argv[++i];
    } else if (a == "--accept-timeout" && more) {
      acceptTimeout = atoi(argv[++i]);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage(("unknown option " + a).c_str());
    } else if (scriptPath.empty()) {
      scriptPath = a;
    } else {
      return Usage("more than one script");
    }
  }
  if (address.empty()) return Usage("no --listen address");
  if (scriptPath.empty()) return Usage("no script");

  std::stringstream text;
  if (scriptPath == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(scriptPath);
    if (!in) return Usage(("cannot read " + scriptPath).c_str());
    text << in.rdbuf();
  }
  std::vector<STEP> steps;
  SCRIPT_ERROR error;
  const size_t slash = scriptPath.find_last_of('/');
  const std::string folder = scriptPath == "-" || slash == std::string::npos ? "" : scriptPath.substr(0, slash);
  if (!ParseScript(text.str(), steps, error, folder)) {
    fprintf(stderr, "sna_host: %s:%d: %s\n", scriptPath.c_str(), error.nLine, error.strMessage.c_str());
    return HOST_EXIT_USAGE;
  }

  FILE* logFile = stderr;
  if (!logPath.empty()) {
    logFile = fopen(logPath.c_str(), "w");
    if (!logFile) return Usage(("cannot write " + logPath).c_str());
  }
  FRAME_LOG log(logFile);
  PCAP_WRITER pcap;
  if (!pcapPath.empty()) {
    if (!pcap.Open(pcapPath)) return Usage(("cannot write " + pcapPath).c_str());
    log.SetPcap(&pcap);
  }

  snalink::LINK_ADDRESS where;
  std::string why;
  if (!snalink::ParseAddress(address, where, why)) return Usage(why.c_str());
  HOST_LINK link;
  if (!link.Listen(where, why)) {
    log.Note("%s", why.c_str());
    return HOST_EXIT_LINK;
  }
  log.Note("listening on %s", address.c_str());
  if (!link.Accept(acceptTimeout)) {
    log.Note("no link station connected within %d ms", acceptTimeout);
    return HOST_EXIT_LINK;
  }
  log.Note("link up");
  if (!link.SendRecord(snalink::RECORD_HOST_SESSION, {1})) return HOST_EXIT_LINK;
  SNA_HOST host(link, log);
  int rc = host.Play(steps);
  link.Close();
  pcap.Close();
  if (logFile != stderr) fclose(logFile);
  return rc;
}
