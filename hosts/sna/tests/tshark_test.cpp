// tshark (where installed) dissects every frame the host sends as SNA, without complaint,
// and reads back the header fields the host wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pcap_writer.h"
#include "sna_requests.h"

using namespace snahost;

namespace {

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// and a failed popen gives an empty string, so callers judge by the text alone.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Tshark, DissectsTheHostsFramesCleanly) {
  // The shell's lookup returns nonzero when there is no tshark, and the test is then skipped, not
  // failed.
  if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/sna-tshark-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string pcapPath = dir + "/frames.pcap";

  // Stands for a request from the other side, with its header bytes set by hand; only the positive
  // response built from it goes into the capture.
  PIU notify = MakeScRequest(0, 2, 0, {0x81, 0x06, 0x20, 0x0C, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00});
  notify.th0 = 0x2C;
  notify.rh0 = 0x0B;
  BIND_PARAMS lu1;
  BIND_PARAMS lu3;
  lu3.ucLuType = 3;
  const std::vector<PIU> frames = {
      MakeActpu(1, 1),
      MakeActlu(2, 2, 1),
      MakeScRequest(2, 1, 3, MakeBindRu(lu1)),
      MakeScRequest(3, 1, 4, MakeBindRu(lu3)),
      MakeScRequest(2, 1, 5, {RU_SDT}),
      MakeData(2, 1, 1, RH0_BEGIN_CHAIN, RH1_DR1 | RH1_EXCEPTION, RH2_BEGIN_BRACKET, ToEbcdic("HELLO")),
      MakeData(2, 1, 2, RH0_END_CHAIN, RH1_DR1, RH2_END_BRACKET, {0x15, 0x0C}),
      MakeScRequest(2, 1, 6, {RU_CLEAR}),
      MakeScRequest(2, 1, 7, {RU_UNBIND, 0x01}),
      MakeDactlu(2, 8),
      MakeDactpu(9),
      MakePositiveResponse(notify),
  };
  {
    // The inner block destroys the writer before tshark opens the file.
    PCAP_WRITER pcap;
    ASSERT_TRUE(pcap.Open(pcapPath));
    for (const PIU& p : frames) pcap.Write(EncodePiu(p), true);
  }
  // The order of the -e options must match the format string below, as each output line is
  // compared whole.
  std::string fields = Capture("tshark -r '" + pcapPath +
                           "' -T fields -E separator=, -e sna.th.daf -e sna.th.oaf -e sna.th.snf -e sna.rh.rri "
                           "-e sna.rh.ru_category 2>/dev/null");
  std::istringstream lines(fields);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    // Stops before an extra output line could index past the frames.
    ASSERT_LT(i, frames.size()) << fields;
    const PIU& p = frames[i];
    char expected[96];
    // The shift brings the category down to the small number tshark prints: 0x60 becomes 0x03.
    snprintf(expected, sizeof expected, "0x%04x,0x%04x,%u,%u,0x%02x", p.daf, p.oaf, p.snf, p.IsResponse() ? 1 : 0,
             p.Category() >> 5);
    EXPECT_EQ(line, expected) << "frame " << i;
    ++i;
  }
  // Catches frames for which tshark printed no line.
  EXPECT_EQ(i, frames.size()) << fields;
  std::string verbose = Capture("tshark -r '" + pcapPath + "' -V 2>/dev/null");
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("Expert Info (Error"), std::string::npos) << verbose;
  // The error_code overload keeps a failed cleanup from throwing.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
