/*
 * Drives the engine's tracing from outside and compares what lands in files on the emulated C:
 * drive and in the captured debugger output, byte for byte. Two tests cover the free-text traces,
 * whose switches are files on C:. The others cover session traces, where a trace file object is
 * attached to a session directly or through Diagnostic and each Write adds one record. Sessions
 * and the front end state are shared with the engine through FeState, so the tests that set it put
 * it back before they delete the session.
 */
#include <cstdlib>
#include <filesystem>

#include "debuglog.h"
#include "engine_fixture.h"
#include "plat/debug.h"
#include "session.h"

namespace brtest {
namespace {

class DebugLogTest : public EngineTest {
 protected:
  // Gives a marker for an absent file, so that a file never created can be told from one created
  // empty.
  std::string ReadC(const std::string& relative) {
    std::string path = HostPathOnC(relative);
    if (!std::filesystem::exists(path)) return "<missing>";
    return plat::testing::ReadHostFile(path);
  }
};

TEST_F(DebugLogTest, DisplayTraceFollowsDisplayIni) {
  struct {
    // A null ini stands for no DISPLAY.INI at all; Debug=2 shows that a value other than 1 leaves
    // the trace off.
    const char* ini;
    bool on;
  } cases[] = {{nullptr, false}, {"[Debug]\r\nDebug=2\r\n", false}, {"[Debug]\r\nDebug=1\r\n", true}};
  for (const auto& c : cases) {
    std::filesystem::remove(HostPathOnC("DISPLAY.TRC"));
    std::filesystem::remove(HostPathOnC("DISPLAY.INI"));
    if (c.ini) plat::testing::WriteHostFile(HostPathOnC("DISPLAY.INI"), c.ini);
    // The old contents stay only for the case that is on, where they must be gone after the trace
    // starts. For the other cases the file is removed again, so finding it later would mean the
    // trace had created it.
    plat::testing::WriteHostFile(HostPathOnC("DISPLAY.TRC"), "old contents");
    if (!c.on) std::filesystem::remove(HostPathOnC("DISPLAY.TRC"));
    plat::DebugCapture debug;
    // The result is 1 whether the trace is on or off, so it can't be used to tell the two apart.
    EXPECT_EQ(DspTraceInit(0), 1);
    DspTrace("Start of Display Session");
    DspTrace("second\r\n");
    if (c.on) {
      EXPECT_EQ(ReadC("DISPLAY.TRC"), "Start of Display Session" "second\r\n");
      char prefix[40];
      // The thread id is padded to eight upper-case hex digits, which makes the prefix 21
      // characters long.
      snprintf(prefix, sizeof prefix, "[VELDA  ] : %.8lX ", static_cast<unsigned long>(GetCurrentThreadId()));
      // Each call gets its own prefix here but none in the file, and neither place gains a line
      // end that the caller didn't pass.
      EXPECT_EQ(debug.Text(), std::string(prefix) + "Start of Display Session" + prefix + "second\r\n");
    } else {
      EXPECT_EQ(ReadC("DISPLAY.TRC"), "<missing>");
      EXPECT_EQ(debug.Text(), "");
    }
  }
}

TEST_F(DebugLogTest, DebugPrintWithoutTheSwitchFileGoesToTheDebuggerOnly) {
  DebugLogLockCreate();
  plat::DebugCapture debug;
  DebugPrint("value %d", 5);
  // Without the switch file the text arrives as formatted, with no line feed added; with it, each
  // line ends in one.
  EXPECT_EQ(debug.Text(), "value 5");
  EXPECT_EQ(ReadC("TARVEX/ORVANE/UI/5250LU.DBG"), "<missing>");
}

// The switch file is looked for at the first debug line of the process, so this runs in a
// process of its own.
TEST_F(DebugLogTest, DebugPrintWithTheSwitchFileKeepsALog) {
  // An empty file is enough: it is its presence that counts.
  plat::testing::WriteHostFile(HostPathOnC("5250LU.LOG"), "");
  std::filesystem::create_directories(HostPathOnC("TARVEX/ORVANE/UI"));
  plat::testing::WriteHostFile(HostPathOnC("TARVEX/ORVANE/UI/5250LU.DBG"), "old log\n");
  // The threadsafe style starts the test program afresh for the child instead of just forking, so
  // a switch looked up by an earlier test isn't inherited. The child runs the lines above again,
  // which restores the old log before the first print.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which check failed: 1 for the debugger text, 2 for the log, 3 for both.
  EXPECT_EXIT(
      {
        DebugLogLockCreate();
        plat::DebugCapture debug;
        DebugPrint("first %s", "line");
        DebugPrint("second");
        bool shown = debug.Text() == "first line\nsecond\n";
        bool logged = ReadC("TARVEX/ORVANE/UI/5250LU.DBG") == "first line\nsecond\n";
        exit((shown ? 0 : 1) | (logged ? 0 : 2));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DebugLogTest, DataStreamRecordLayout) {
  std::vector<BYTE> config = MakeConfig(6000, 1);
  HMODULE us = LoadLibraryA("Brenlow.DUS");
  FE_VIEW view = {};
  SESSION_PARAMS params = {us, 0, config.data(), &view};
  APPC_DSP_SESSION* session = new APPC_DSP_SESSION;
  session->Start(&params);

  plat::testing::WriteHostFile(HostPathOnC("DS.TRC"), "");
  OFSTRUCT of = {};
  strcpy(of.szPathName, "C:\\DS.TRC");
  SessionTraceFile file;
  EXPECT_EQ(file.Attach(nullptr, session), 12);
  EXPECT_EQ(file.Attach(&of, nullptr), 12);
  ASSERT_EQ(file.Attach(&of, session), 0);
  BYTE data[20];
  // The letters repeat after nine bytes, so data[9] is 0xC1 again; three places are then
  // overwritten to get a lower-case letter, a zero and a blank.
  for (int i = 0; i < 20; ++i) data[i] = static_cast<BYTE>(0xC1 + i % 9);  // EBCDIC A to I
  data[1] = 0x85;  // e
  data[2] = 0x00;
  data[19] = 0x40;
  file.Write("RECEIVE", nullptr, "DATA", "0", nullptr, data, 20);
  std::string text = ReadC("DS.TRC");
  size_t stamp = text.find("TimeStamp=");
  ASSERT_NE(stamp, std::string::npos);
  // The null arguments leave out their State= and RTS= fields altogether, and Len= follows the
  // last field without a gap.
  EXPECT_EQ(text.substr(0, stamp), "Cmd=RECEIVE    Data=DATA    Status=0Len=20\r\n");
  size_t dump = text.find("\r\n\r\n", stamp);
  ASSERT_NE(dump, std::string::npos);
  // A line holds 16 bytes. Zero prints as a blank and one digit and shows as a dot. The second
  // line has 4 bytes, so 12 missing ones leave 12 * 3 = 36 blanks in the hex part and 12 in the
  // character part.
  EXPECT_EQ(text.substr(dump + 4),
            "0000  C1 85  0 C4 C5 C6 C7 C8 C9 C1 C2 C3 C4 C5 C6 C7    |Ae.DEFGHIABCDEFG|\r\n"
            "0010  C8 C9 C1 40" + std::string(36, ' ') + "    |HIA " + std::string(12, ' ') + "|\r\n\r\n");
  session->Stop();
  delete session;
  FreeLibrary(us);
}

TEST_F(DebugLogTest, DiagnosticAttachesThePrinterSession) {
  std::vector<BYTE> config = MakeConfig(7572, 2);
  PRT_SESSION* session = new PRT_SESSION;
  FeState().pSession = session;
  OFSTRUCT of = {};
  strcpy(of.szPathName, "C:\\DS.TRC");
  // Action 0 attaches, 1 detaches and 2 asks: 1 means a trace is attached, 2 that none is.
  EXPECT_EQ(Diagnostic(0, 2, nullptr), 2);
  EXPECT_EQ(Diagnostic(0, 0, &of), 0);
  EXPECT_EQ(Diagnostic(0, 2, nullptr), 1);
  ASSERT_NE(CurrentTraceFile(), nullptr);
  EXPECT_EQ(session->m_PrtAppc.TraceFile(), CurrentTraceFile());
  strcpy(of.szPathName, "C:\\OTHER.TRC");
  EXPECT_EQ(Diagnostic(0, 0, &of), 0);  // attached again with the new file
  EXPECT_STREQ(CurrentTraceFile()->FileInfo().szPathName, "C:\\OTHER.TRC");
  EXPECT_EQ(Diagnostic(0, 1, nullptr), 0);
  EXPECT_EQ(session->m_PrtAppc.TraceFile(), nullptr);
  EXPECT_EQ(Diagnostic(0, 2, nullptr), 2);
  struct {
    // Area 1 gives 0 even for action 77, while areas 0 and 2 refuse action 3 with a 3, as do the
    // areas 5 and -1.
    int area, action, expected;
  } table[] = {{0, 3, 3}, {1, 0, 0}, {1, 77, 0}, {2, 0, 0}, {2, 2, 0}, {2, 3, 3}, {5, 0, 3}, {-1, 0, 3}};
  for (const auto& t : table) EXPECT_EQ(Diagnostic(t.area, t.action, nullptr), t.expected) << t.area << "," << t.action;
  FeState().pSession = nullptr;
  delete session;
}

// Started by the front end while a display session is open: the records go to the file it
// named, after what the file held, with the session's display table for the characters.
TEST_F(DebugLogTest, DiagnosticTracesTheOpenDisplaySession) {
  std::vector<BYTE> config = MakeConfig(6000, 1);
  HMODULE us = LoadLibraryA("Brenlow.DUS");
  ASSERT_NE(us, nullptr);
  FE_VIEW view = {};
  SESSION_PARAMS params = {us, 0, config.data(), &view};
  APPC_DSP_SESSION* session = new APPC_DSP_SESSION;
  session->Start(&params);
  FeState().pSession = session;
  FeState().bSessionOpen = 1;

  plat::testing::WriteHostFile(HostPathOnC("TRACES/DSP.TRC"), "kept\r\n");
  OFSTRUCT of = {};
  of.cBytes = sizeof of;
  strcpy(of.szPathName, "C:\\TRACES\\DSP.TRC");
  ASSERT_EQ(Diagnostic(0, 0, &of), 0);
  SessionTraceFile* file = CurrentTraceFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Session(), session);
  EXPECT_EQ(Diagnostic(0, 2, nullptr), 1);
  const BYTE data[3] = {0xC1, 0x85, 0x15};  // A, e and a control code
  file->Write("RECEIVE", "READY", nullptr, nullptr, "1", data, 3);
  file->Write("SEND", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  std::string text = ReadC("TRACES/DSP.TRC");
  ASSERT_EQ(text.compare(0, 6, "kept\r\n"), 0) << text;
  size_t stamp = text.find("TimeStamp=");
  ASSERT_NE(stamp, std::string::npos);
  // Skips the 6 bytes of "kept" and its line end, which must still lead the file.
  EXPECT_EQ(text.substr(6, stamp - 6), "Cmd=RECEIVE    State=READY    RTS=1Len=3\r\n");
  size_t dump = text.find("\r\n\r\n", stamp);
  ASSERT_NE(dump, std::string::npos);
  // With every optional argument null and no data, the header is the command alone, without even a
  // Len= field.
  size_t second = text.find("Cmd=SEND    \r\nTimeStamp=", dump);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.substr(dump + 4, second - dump - 4),
            "0000  C1 85 15" + std::string(13 * 3, ' ') + "    |Ae." + std::string(13, ' ') + "|\r\n\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");  // no data: no dump lines

  // Detached while the session still exists; the session is stopped and deleted only afterwards,
  // and the language library it was given is freed last.
  EXPECT_EQ(Diagnostic(0, 1, nullptr), 0);
  EXPECT_EQ(CurrentTraceFile(), nullptr);
  EXPECT_EQ(Diagnostic(0, 2, nullptr), 2);
  FeState().bSessionOpen = 0;
  FeState().pSession = nullptr;
  session->Stop();
  delete session;
  FreeLibrary(us);
}

TEST_F(DebugLogTest, DumpTargetWritesNothing) {
  DspDumpTarget target;
  BYTE data[4] = {1, 2, 3, 4};
  EXPECT_EQ(target.Write(data, 4, 0), 0);
  EXPECT_EQ(DspDumpWrite(data, 4, 1), 0);
}

}  // namespace
}  // namespace brtest
