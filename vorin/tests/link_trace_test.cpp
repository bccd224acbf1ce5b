// The link trace through the Diagnostic export over the link driver test double: every frame
// the driver delivered or took reaches the trace writer with its direction, from the start to
// the stop, across sessions; a start that fails stays counted until a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "engine_state.h"
#include "export_results.h"
#include "trace_reader.h"
#include "vorin_exports.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Actpu(BYTE snf) { return {0x2D, 0, 0, 1, 0, snf, 0x6B, 0x80, 0, 0x11, 0x01, 0x05}; }
Bytes ActpuResponse(BYTE snf) { return {0x2D, 0, 1, 0, 0, snf, 0xEB, 0x80, 0, 0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}; }

constexpr uint32_t kIn = 1, kOut = 2;

class LinkTraceTest : public vorintest::EngineTest {
 protected:
  void Host(const Bytes& frame, int lengthField = -1) { m_fake->rx.push_back({frame, lengthField}); }
  fennixtest::TRACE Read(const std::string& path) {
    std::vector<BYTE> bytes = ReadBytes(path);
    fennixtest::TRACE trace;
    std::string error;
    EXPECT_TRUE(fennixtest::ReadTrace(bytes, trace, error)) << error;
    return trace;
  }
};

TEST_F(LinkTraceTest, EveryFrameEitherWayFromStartToStop) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string path = Root() + "/link.trc";
  OFSTRUCT ofs = Created(path);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &ofs), VR_DIAG_NOT_STARTED);
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &ofs), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &ofs), VR_DIAG_STARTED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &ofs), VR_DIAG_ALREADY_STARTED);

  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  Host(Actpu(1));
  ::IdleProcess();
  m_fake->sendAnswers = {LINK_SEND_BUSY};  // the response waits in the queue, then goes
  Host(Actpu(2));
  ::IdleProcess();
  m_fake->sendAnswers = {7};  // refused on the direct path: traced all the same
  Host(Actpu(3));
  ::IdleProcess();
  Host({0x2D, 0}, 4);            // shorter than a header: traced, then dropped
  Host(Actpu(4), 0xFFFF);        // a length past the buffer: neither traced nor taken
  ::IdleProcess();  // each bad frame ends a poll
  ::IdleProcess();
  EXPECT_TRUE(m_fake->rx.empty());
  // The trace stays through the last close and the next open.
  ASSERT_EQ(::CloseSession(1), VR_OK);
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  Host(Actpu(5));
  ::IdleProcess();
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_STOP, &ofs), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &ofs), VR_DIAG_NOT_STARTED);
  Host(Actpu(6));
  ::IdleProcess();
  EXPECT_EQ(m_fake->tx.size(), 4u);

  fennixtest::TRACE trace = Read(path);
  EXPECT_EQ(trace.strApplication, VORIN_RELEASE_TEXT);
  EXPECT_EQ(trace.strComment, VORIN_IDENT_TEXT);
  EXPECT_EQ(trace.strInterface, "link release name");
  const std::vector<std::pair<uint32_t, Bytes>> expected = {
      {kIn, Actpu(1)}, {kOut, ActpuResponse(1)}, {kIn, Actpu(2)}, {kOut, ActpuResponse(2)}, {kIn, Actpu(3)},
      {kOut, ActpuResponse(3)}, {kIn, {0x2D, 0}}, {kIn, Actpu(5)}, {kOut, ActpuResponse(5)},
  };
  std::string got;
  for (const auto& p : trace.packets) got += std::to_string(p.dwFlags) + ":" + std::to_string(p.frame.size()) + " ";
  ASSERT_EQ(trace.packets.size(), expected.size()) << got;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(trace.packets[i].dwFlags, expected[i].first) << i;
    EXPECT_EQ(trace.packets[i].frame, expected[i].second) << i;
  }
}

TEST_F(LinkTraceTest, TerminateStopsTheTrace) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string path = Root() + "/link.trc";
  OFSTRUCT ofs = Created(path);
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &ofs), VR_OK);
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  Host(Actpu(1));
  ::IdleProcess();
  ASSERT_EQ(::CloseSession(1), VR_OK);
  ASSERT_EQ(::Terminate(), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &ofs), VR_DIAG_NOT_STARTED);
  EXPECT_EQ(Read(path).packets.size(), 2u);
}

struct StartFailure {
  const char* name;
  const char* writer;  // the file of the output folder that becomes fennix.dll; "" none
  bool bOpenable;      // the front end's file can be opened again
};

class LinkTraceStartTest : public LinkTraceTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(LinkTraceStartTest, AFailedStartStaysCountedUntilAStop) {
  const StartFailure& c = GetParam();
  std::filesystem::remove(m_strFolder + "/fennix.dll");
  if (*c.writer) std::filesystem::copy_file(plat::testing::BinDir() + "/" + c.writer, m_strFolder + "/fennix.dll");
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  OFSTRUCT bad = c.bOpenable ? Created(Root() + "/bad.trc") : Unopenable();
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &bad), VR_DIAG_FAILED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &bad), VR_DIAG_STARTED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &bad), VR_DIAG_ALREADY_STARTED);
  Host(Actpu(1));
  ::IdleProcess();  // nothing is traced, and nothing breaks
  EXPECT_EQ(m_fake->tx.size(), 1u);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_STOP, &bad), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_QUERY, &bad), VR_DIAG_NOT_STARTED);
  if (c.bOpenable) {
    EXPECT_EQ(std::filesystem::file_size(Root() + "/bad.trc"), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(Root() + "/no"));

  // With the writer in place and a file that opens, the next start works.
  if (std::string(c.writer) != "fennix.dll")
    std::filesystem::copy_file(plat::testing::BinDir() + "/fennix.dll", m_strFolder + "/fennix.dll",
                               std::filesystem::copy_options::overwrite_existing);
  const std::string path = Root() + "/good.trc";
  OFSTRUCT good = Created(path);
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_START, &good), VR_OK);
  Host(Actpu(2));
  ::IdleProcess();
  ASSERT_EQ(::Diagnostic(VR_DIAG_LINK_TRACE, VR_DIAG_STOP, &good), VR_OK);
  EXPECT_EQ(Read(path).packets.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Failures, LinkTraceStartTest,
                         ::testing::Values(StartFailure{"NoWriter", "", true},
                                           StartFailure{"WriterWithoutItsEntries", "vorinftp.dll", true},
                                           StartFailure{"FileNotReopened", "fennix.dll", false}),
                         [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

}  // namespace
