// The HLLAPI trace through Diagnostic kind 1: the header a start writes, a second start, a
// stop, the query, and a file that cannot be created.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"
#include "export_results.h"
#include "vorin_exports.h"

namespace {

// Binary mode keeps each CR LF as it stands in the file, so the header can be compared byte for
// byte. A file that does not open reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HllTraceTest : public vorintest::EngineTest {
 protected:
  // Stops the trace before the engine goes down. A start that failed still counts as started, and
  // a stop answers VR_OK even with no trace running, so this fits however a test ended.
  void TearDown() override {
    ::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_STOP, nullptr);
    vorintest::EngineTest::TearDown();
  }
};

TEST_F(HllTraceTest, StartWritesExactlyTheSixHeaderLines) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string path = Root() + "/hll.trc";
  OFSTRUCT ofs = Created(path);
  ASSERT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_START, &ofs), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_QUERY, nullptr), VR_DIAG_STARTED);
  const std::string text = ReadAll(path);
  std::string expect = std::string(26, ' ') + "Tarvex HLLAPI Trace V1.10\r\n";
  // The date and time lines take 16 characters each. Stopping here on a short file keeps the
  // substr calls below from throwing.
  ASSERT_GE(text.size(), expect.size() + 32);
  EXPECT_EQ(text.substr(0, expect.size()), expect);
  // Date and time: fixed shapes.
  const std::string date = text.substr(expect.size(), 16), time = text.substr(expect.size() + 16, 16);
  // Six characters of label, eight of date with slashes at 8 and 11, then CR LF at 14 make the 16.
  // The time line has the same layout with colons.
  EXPECT_EQ(date.substr(0, 6), "Date: ");
  EXPECT_EQ(date[8], '/');
  EXPECT_EQ(date[11], '/');
  EXPECT_EQ(date.substr(14), "\r\n");
  EXPECT_EQ(time.substr(0, 6), "Time: ");
  EXPECT_EQ(time[8], ':');
  EXPECT_EQ(time[11], ':');
  // The date and time change from run to run, so they are taken from the file itself. All the rest
  // must match exactly, with nothing after the column titles.
  expect += date + time;
  expect += std::string("Emulator Release Name: XxXxXxXx.20X\r\n");
  expect += std::string("Emulator Serial No: YyYyYyYyYyYy\r\n");
  expect += "\r\nCOUNT  HANDLE  FUNC    LEN     RC   STRING\r\n";
  EXPECT_EQ(text, expect);

  // A second start answers 1 and leaves the file as it is.
  OFSTRUCT again = ofs;
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_START, &again), VR_DIAG_ALREADY_STARTED);
  EXPECT_EQ(ReadAll(path), expect);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_STOP, nullptr), VR_OK);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_QUERY, nullptr), VR_DIAG_NOT_STARTED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_STOP, nullptr), VR_OK);
}

TEST_F(HllTraceTest, AFileThatCannotBeCreatedFailsAndStaysStartedUntilAStop) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  OFSTRUCT ofs = {};
  ofs.cBytes = sizeof(ofs);
  strcpy(ofs.szPathName, "C:\\no such folder\\hll.trc");
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_START, &ofs), VR_DIAG_FAILED);
  // The failed start holds the started state, so the next start is turned away without another try
  // at the file until a stop clears it.
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_QUERY, nullptr), VR_DIAG_STARTED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_START, &ofs), VR_DIAG_ALREADY_STARTED);
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_STOP, nullptr), VR_OK);
  // The retry after a stop, with no record at all, fails cleanly.
  EXPECT_EQ(::Diagnostic(VR_DIAG_HLLAPI_TRACE, VR_DIAG_START, nullptr), VR_DIAG_FAILED);
}

}  // namespace
