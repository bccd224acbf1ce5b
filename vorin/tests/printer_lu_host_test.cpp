// The printer LU end to end: VORIN.dll configured through config.dll, the scripted SNA host in
// another process sending SCS print jobs, and a test front end printing them. Each RU's output
// goes as a print buffer of its own, held line ends and form feeds as one before the output
// that follows them.
#include <ostream>
#include <string>
#include <vector>

#include "print_host_fixture.h"

namespace {

using vorintest::Opening;
using vorintest::PRINT_FRONT_END;
using vorintest::PrinterHostTest;

struct JOB_CASE {
  const char* pszName;
  std::vector<std::pair<const char*, const char*>> config;
  const char* pszBind;  // BIND options
  const char* pszScript;  // after the opening
  std::vector<DWORD> startAnswers;
  const char* pszJobs;
  const char* pszPrinted;
};
void PrintTo(const JOB_CASE& c, std::ostream* os) { *os << c.pszName; }

class PrinterJobTest : public PrinterHostTest, public ::testing::WithParamInterface<JOB_CASE> {};

TEST_P(PrinterJobTest, TheFrontEndGetsEachJobWhole) {
  const JOB_CASE& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Configure(c.config));
  PRINT_FRONT_END& fe = PRINT_FRONT_END::The();
  fe.startAnswers.assign(c.startAnswers.begin(), c.startAnswers.end());
  ASSERT_NO_FATAL_FAILURE(Start(Opening(c.pszBind) + c.pszScript));
  DWORD last = GetTickCount();
  EXPECT_EQ(Run([&] {
              // A busy printer tells the engine when it can take the job.
              if (GetTickCount() - last < 20) return;
              last = GetTickCount();
              m_e.OpenPrintReady(kLu);
            }),
            0)
      << HostLog();
  EXPECT_EQ(fe.Jobs(), c.pszJobs);
  EXPECT_EQ(fe.Printed(), c.pszPrinted);
}

const std::vector<std::pair<const char*, const char*>> kAtUnbind = {{"LUEndPrint", "Unbind"}};
const std::vector<std::pair<const char*, const char*>> kAtUnbindTimeout = {{"LUEndPrint", "Unbind"},
                                                                           {"LUEndPrintTimeout", "2"}};

INSTANTIATE_TEST_SUITE_P(
    Jobs, PrinterJobTest,
    ::testing::Values(
        JOB_CASE{"OneBracket", {}, "", "data 2 text=HELLO hex=15 chain=only bb eb\nidle 100\n", {}, "507/0 508 509/0",
                 "HELLO"},
        JOB_CASE{"SeveralChains", {}, "",
                 "data 2 text=AB chain=first bb\ndata 2 text=CD hex=15 chain=last\n"
                 "data 2 text=EF chain=first eb\ndata 2 hex=0C text=GH chain=last\nidle 100\n",
                 {}, "507/0 508 508 508 508 508 509/0", "ABCD\r\nEF\fGH"},
        JOB_CASE{"TwoBrackets", {}, "",
                 "data 2 text=ONE chain=only bb eb\ndata 2 text=TWO chain=only bb eb\nidle 100\n", {},
                 "507/0 508 509/0 507/0 508 509/0", "ONETWO"},
        JOB_CASE{"NothingPrinted", {}, "", "data 2 hex=1515 chain=only bb eb\nidle 100\n", {}, "507/0 509/1", ""},
        JOB_CASE{"EndsAtUnbind", kAtUnbind, "",
                 "data 2 text=ONE hex=15 chain=only bb eb\ndata 2 text=TWO chain=only bb eb\nidle 100\nunbind 2\n"
                 "idle 100\n",
                 {}, "507/0 508 508 508 509/0", "ONE\r\nTWO"},
        JOB_CASE{"EndsAtTheTimeOut", kAtUnbindTimeout, "",
                 "data 2 text=ONE chain=only bb eb\nidle 2500\ndata 2 text=TWO chain=only bb eb\nidle 100\n"
                 "unbind 2\nidle 100\n",
                 {}, "507/0 508 509/2 507/0 508 509/0", "ONETWO"},
        // The time-out ends only an open job: after its bracket it stays quiet.
        JOB_CASE{"TimeOutAfterTheBracket", {{"LUEndPrintTimeout", "1"}}, "",
                 "data 2 text=ONE chain=only bb eb\nidle 2600\n", {}, "507/0 508 509/0", "ONE"},
        JOB_CASE{"RefusedJob", {}, "",
                 "data 2 text=LOST chain=only bb eb expect=-0831\nawait 2 lustat\n"
                 "data 2 text=KEPT chain=only bb eb\nidle 100\n",
                 {1}, "507/1 507/0 508 509/0", "KEPT"},
        JOB_CASE{"BusyWithoutPacing", {}, "pacing=0",
                 "data 2 text=AGAIN chain=only bb eb expect=-0802\nidle 300\n", {2}, "507/2", ""},
        JOB_CASE{"BusyWithPacingHoldsTheData", {}, "pacing=3",
                 "data 2 text=HELD chain=only bb eb\ndata 2 text=NEXT chain=only bb eb\nidle 100\n", {2, 2},
                 "507/2 507/2 507/0 508 509/0 507/0 508 509/0", "HELDNEXT"}),
    [](const ::testing::TestParamInfo<JOB_CASE>& info) { return std::string(info.param.pszName); });

}  // namespace

namespace {

// The sample report as the front end receives it: CR LF line ends, the last one held back.
std::string AsPrinted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out.substr(0, out.size() - 2);
}

// A front end that takes its time over each print buffer gets every byte, in order, and the
// host's requests wait in the queue meanwhile.
TEST_F(PrinterHostTest, ASlowFrontEndLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  // Two pages of 60 lines of 100 characters.
  std::string report;
  for (int line = 0; line < 120; ++line) {
    if (line == 60) report += '\f';
    for (int c = 0; c < 100; ++c) report += static_cast<char>('A' + (line + c) % 26);
    report += '\n';
  }
  plat::testing::WriteHostFile(Root() + "/report.txt", report);
  PRINT_FRONT_END& fe = PRINT_FRONT_END::The();
  fe.nPrintDoneDelayMs = 30;
  ASSERT_NO_FATAL_FAILURE(Start(Opening() + "report 2 file=report.txt ru=200 chain=3\nidle 200\n"));
  EXPECT_EQ(Run(), 0) << HostLog();
  EXPECT_EQ(fe.Printed(), AsPrinted(report));
  const std::string jobs = fe.Jobs();
  EXPECT_EQ(jobs.substr(0, 6), "507/0 ");
  EXPECT_EQ(jobs.substr(jobs.size() - 6), " 509/0");
}

}  // namespace
