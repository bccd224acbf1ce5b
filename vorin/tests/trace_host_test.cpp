// The engine, its link driver stand-in and the scripted SNA host in another process: the link
// trace holds every frame of the session both ways, the same frames the host captured on its
// side, and tshark (where installed) dissects them cleanly; a dump taken while the session
// is open holds the records, the driver's levels and the session's section.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "child.h"
#include "engine_fixture.h"
#include "engine_state.h"
#include "export_results.h"
#include "host_fixture.h"
#include "plat/testing.h"
#include "trace_reader.h"
#include "vorin_exports.h"

namespace {

using vorintest::RECORDING_SESSION;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

const char kScript[] =
    "assign 0=2 1=3\n"
    "actpu\n"
    "idle 200\n"
    "actlu 2\n"
    "actlu 3 expect=none\n"  // to the session, which records it and does not answer
    "idle 300\n"
    "dactlu 2\n"
    "dactpu\n";

class TraceHostTest : public vorintest::EngineTest {
 protected:
  TraceHostTest() { m_strDriver = "DRVAB.DLL"; }
  void SetUp() override {
    EngineTest::SetUp();
    plat::SetUiBackend(plat::UiBackend::Scripted);
    setenv("FAKE_CONFIG", "link", 1);
    setenv("FAKE_LINK_TYPE", "51", 1);
    m_pcap = Root() + "/host.pcap";
    ASSERT_NO_FATAL_FAILURE(vorintest::StartSnaHost(Root(), kScript, {"--log", Root() + "/host.log", "--pcap", m_pcap}, m_host));
  }
  void TearDown() override {
    EngineTest::TearDown();
    m_host.reset();
  }

  std::string m_pcap;
  std::unique_ptr<plat::testing::Child> m_host;
};

TEST_F(TraceHostTest, TheTraceHoldsEveryFrameBothWaysAndADumpShowsTheOpenSession) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string tracePath = Root() + "/link.trc", dumpPath = Root() + "/session.dmp";
  OFSTRUCT trace = Created(tracePath), dump = Created(dumpPath);
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &trace), VR_OK);
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  RECORDING_SESSION* session = Session(1);
  ASSERT_NE(session, nullptr);
  session->dumpBytes = {0x53, 0x01};

  std::atomic<bool> done{false};
  int rc = -1;
  std::thread waiter([&] {
    rc = m_host->Wait(20000);
    done = true;
  });
  DWORD dumpResult = 0xFFFF;
  for (int i = 0; i < 5000 && !done; ++i) {
    ::IdleProcess();
    if (dumpResult == 0xFFFF && !session->received.empty()) dumpResult = ::Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, &dump);
    usleep(2000);
  }
  waiter.join();
  EXPECT_EQ(rc, 0) << plat::testing::ReadHostFile(Root() + "/host.log");
  EXPECT_EQ(session->received.size(), 1u);  // the ACTLU for its address
  ASSERT_EQ(::CloseSession(1), VR_OK);
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_STOP, &trace), VR_OK);

  // The trace against what the host captured: the same frames in each direction, in order.
  std::vector<BYTE> traceBytes = ReadBytes(tracePath);
  std::vector<BYTE> hostBytes = ReadBytes(m_pcap);
  fennixtest::TRACE t;
  std::vector<fennixtest::HOST_FRAME> host;
  std::string error;
  ASSERT_TRUE(fennixtest::ReadTrace(traceBytes, t, error)) << error;
  ASSERT_TRUE(fennixtest::ReadHostCapture(std::vector<uint8_t>(hostBytes.begin(), hostBytes.end()), host, error)) << error;
  std::vector<std::vector<BYTE>> in, out, hostIn, hostOut;
  for (const auto& p : t.packets) (p.dwFlags == 1 ? in : out).push_back(p.frame);
  for (const auto& f : host) (f.bFromHost ? hostIn : hostOut).push_back(f.frame);
  EXPECT_EQ(in.size() + out.size(), t.packets.size());
  EXPECT_GE(in.size(), 5u);   // ACTPU, two ACTLUs, DACTLU, DACTPU
  EXPECT_GE(out.size(), 4u);  // their responses
  EXPECT_EQ(in, hostIn);
  EXPECT_EQ(out, hostOut);

  // The dump taken with the session open.
  ASSERT_EQ(dumpResult, VR_OK);
  std::string d = plat::testing::ReadHostFile(dumpPath);
  const char* sections[] = {"3270 DUMP FILE", "**LINK LINK CONFIGURATION RECORD", "**LINK SESS CONFIGURATION RECORD",
                            "***LINK DRV DATA", "***LINK DRV BUFF", RECORDING_SESSION::kDumpLabel};
  size_t at = 0;
  for (const char* s : sections) {
    size_t found = d.find(s, at);
    ASSERT_NE(found, std::string::npos) << s;
    at = found + strlen(s);
  }
  EXPECT_EQ(d.substr(at), "\x53\x01");
  EXPECT_EQ(d.substr(d.find("***LINK DRV DATA") + 16, 7), "SNALINK");  // the stand-in's own block
  EXPECT_EQ(d.find("**LINK DRV GCDAT"), std::string::npos);             // one level only

  if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  std::string fields = Capture("tshark -r '" + tracePath + "' -T fields -e frame.packet_flags_direction -e sna.th.daf 2>/dev/null");
  std::istringstream lines(fields);
  std::string line;
  size_t n = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(n, t.packets.size()) << fields;
    const fennixtest::PACKET& p = t.packets[n];
    char expected[32];
    snprintf(expected, sizeof expected, "0x%08x\t0x%04x", p.dwFlags, p.frame.size() > 2 ? p.frame[2] : 0);
    EXPECT_EQ(line, expected) << fields;
    ++n;
  }
  EXPECT_EQ(n, t.packets.size()) << fields;
  std::string verbose = Capture("tshark -r '" + tracePath + "' -V 2>/dev/null");
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("Expert Info (Error"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Systems Network Architecture"), std::string::npos) << verbose;
}

}  // namespace
