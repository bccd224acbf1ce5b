/*
 * Runs the trace channels against a C: drive mapped to a host folder and reads back the files they
 * leave. The tests choose sinks through registry values, call InitTraces, write lines and then
 * look at the file, the captured debugger output or a recording trace. As the channels are global
 * pointers that stay set after StopAllTraces, tests that need a fresh choice null them first. The
 * dump thread and the exception filter are tried with real processes, since one is signalled from
 * outside and the other ends its process.
 */
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "engine_fixture.h"
#include "plat/debug.h"
#include "plat/registry.h"
#include "plat/sync.h"
#include "plat/timefn.h"

namespace brtest {
namespace {

class TraceTest : public EngineTest {
 protected:
  // Ends the dump thread and flushes even when a test stopped early, before the base class takes
  // its surroundings away.
  void TearDown() override {
    StopAllTraces();
    EngineTest::TearDown();
  }
  // Must match the name Level3Trace builds: the process id in hexadecimal, without leading zeros.
  static std::string CacheFile() {
    char name[64];
    snprintf(name, sizeof name, "Brenlow dll %x.trc", static_cast<unsigned>(GetCurrentProcessId()));
    return name;
  }
  std::string ReadC(const std::string& relative) {
    std::string path = HostPathOnC(relative);
    // A missing file and an empty one mean different things in these tests, so the missing one
    // gets a text of its own.
    if (!std::filesystem::exists(path)) return "<missing>";
    return plat::testing::ReadHostFile(path);
  }
};

enum class Sink { None, Disk, Monitor, Cache };

// Tells the sinks apart by their class at run time. An object of another class, such as a
// RecordingTrace, counts as None.
Sink KindOf(TraceBase* channel) {
  if (channel == nullptr) return Sink::None;
  if (dynamic_cast<Level1Trace*>(channel)) return Sink::Disk;
  if (dynamic_cast<Level2Trace*>(channel)) return Sink::Monitor;
  if (dynamic_cast<Level3Trace*>(channel)) return Sink::Cache;
  return Sink::None;
}

TEST_F(TraceTest, RegistryValuesChooseTheSinks) {
  struct {
    const char* debug;
    const char* error;
    Sink debugSink, errorSink;
  } cases[] = {
      {"Absolute Trace To Disk", "Trace To Debug Monitor", Sink::Disk, Sink::Monitor},
      {"Trace To Debug Monitor", "Cache In Buffer Flush Buffer To Disk", Sink::Monitor, Sink::Cache},
      {"absolute trace to disk", "Trace to Debug Monitor", Sink::None, Sink::None},
      {"", "Nothing", Sink::None, Sink::None},
  };
  // The third row differs from the real names only in case and must choose nothing, because the
  // values are compared exactly.
  for (const auto& c : cases) {
    SetHklmText(kTraceKey, "Debug", c.debug);
    SetHklmText(kTraceKey, "Error", c.error);
    // InitTraces fills only channels that are null, and StopAllTraces leaves these two set, so
    // without this line the second row would keep the first row's sinks.
    g_pDebugTrace = g_pErrorTrace = nullptr;
    InitTraces();
    EXPECT_EQ(KindOf(g_pDebugTrace), c.debugSink) << c.debug;
    EXPECT_EQ(KindOf(g_pErrorTrace), c.errorSink) << c.error;
    StopAllTraces();
  }
}

TEST_F(TraceTest, DebugAndErrorShareOneCache) {
  SetHklmText(kTraceKey, "Debug", kSinkCache);
  SetHklmText(kTraceKey, "Error", kSinkCache);
  InitTraces();
  ASSERT_NE(g_pDebugTrace, nullptr);
  EXPECT_EQ(g_pDebugTrace, g_pErrorTrace);
  TRACE_DEBUG("debug line\r\n");
  TRACE_ERROR("error line\r\n");
  // The file is there and empty, not missing: the cache creates it when constructed and writes to
  // it only on a flush.
  EXPECT_EQ(ReadC(CacheFile()), "");  // nothing is written before a flush
  StopAllTraces();
  std::string text = ReadC(CacheFile());
  EXPECT_NE(text.find("] debug line\r\n"), std::string::npos);
  EXPECT_NE(text.find("] error line\r\n"), std::string::npos);
  EXPECT_NE(text.find("Stopping all traces\r\n"), std::string::npos);
}

TEST_F(TraceTest, NoTraceKeyLeavesTheChannelsEmptyYetStartsTheDumpThread) {
  InitTraces();
  EXPECT_EQ(g_pDebugTrace, nullptr);
  EXPECT_EQ(g_pErrorTrace, nullptr);
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kTraceDumpEvent);
  EXPECT_NE(event, nullptr);
  if (event) CloseHandle(event);
  StopAllTraces();
  // The name disappears with its last handle, so a failed open shows that the thread's events were
  // really closed.
  EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, kTraceDumpEvent), nullptr);
}

// Every file under a folder with its size.
std::map<std::string, uintmax_t> FilesUnder(const std::string& folder) {
  // A missing folder gives an empty map, and a folder counts with size 0, so comparing two maps
  // also finds a new empty folder.
  std::map<std::string, uintmax_t> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  return files;
}

// Without the Trace key the engine's lines go nowhere: no file on C:, no debugger line. The
// exception filter is still put in place; it runs in a process of its own because it ends it.
TEST_F(TraceTest, NoTraceKeyWritesNothingAnywhereYetInstallsTheExceptionFilter) {
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/keep.txt"), "x");
  // Taken after keep.txt is written, so the file is in both listings and the comparison is not
  // between two empty ones.
  auto before = FilesUnder(HostPathOnC(""));
  {
    plat::DebugCapture debug;
    InitTraces();
    TRACE_DEBUG("debug line\r\n");
    TRACE_ERROR("error line\r\n");
    StopAllTraces();
    EXPECT_EQ(debug.Text(), "");
  }
  EXPECT_EQ(g_pDebugTrace, nullptr);
  EXPECT_EQ(g_pErrorTrace, nullptr);
  EXPECT_EQ(g_pWarningTrace, nullptr);
  EXPECT_EQ(FilesUnder(HostPathOnC("")), before);

  // InitTraces starts a thread, and a plain fork would copy a process with threads. This style
  // runs the test program anew for the child instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handler set first is the one InitTraces saves as the previous one, so std::terminate goes
  // to the filter and from there to the lambda. The recording trace is static because a terminate
  // handler is a plain function and can't capture. Exit code 7 means one line and one flush were
  // seen, 1 that they were not.
  EXPECT_EXIT(
      {
        static RecordingTrace error;
        std::set_terminate([] {
          // Reached through the filter: it wrote its line to the Error channel and flushed it.
          bool wrote = error.lines == std::vector<std::string>{"EXCEPTION - in bralto.exe CLOSING trace\r\n"};
          // Leaves at once, without running exit handlers or static destructors in a process that
          // is already terminating.
          _exit(wrote && error.flushes == 1 ? 7 : 1);
        });
        InitTraces();
        g_pErrorTrace = &error;  // a channel to see the filter's line by
        std::terminate();
      },
      ::testing::ExitedWithCode(7), "");
}

// The registry asks for the front end's objects: they are installed as given, null ones too.
TEST_F(TraceTest, SetupTracesInstallsNullFrontEndObjects) {
  RecordingTrace previous;
  SetHklmText(kTraceKey, "Use front end trace handlers", "yes");
  // With an object in each channel beforehand, a null afterwards can only come from SetupTraces.
  // It also shows whether the old object is told anything, which it must not be.
  g_pDebugTrace = g_pErrorTrace = g_pWarningTrace = &previous;
  EXPECT_EQ(SetupTraces(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(g_pDebugTrace, nullptr);
  EXPECT_EQ(g_pErrorTrace, nullptr);
  EXPECT_EQ(g_pWarningTrace, nullptr);
  EXPECT_TRUE(previous.lines.empty());
  // Only the objects given take the channels; the debug one alone hears of it.
  RecordingTrace error;
  EXPECT_EQ(SetupTraces(nullptr, &error, nullptr), 1);
  EXPECT_EQ(g_pDebugTrace, nullptr);
  EXPECT_EQ(g_pErrorTrace, &error);
  EXPECT_TRUE(error.lines.empty());
  g_pErrorTrace = nullptr;  // the object goes with this scope
}

TEST_F(TraceTest, CacheFlushesAtItsThresholdAndCutsLongLines) {
  Level3Trace* cache = new Level3Trace("C:\\Brenlow dll");
  std::string line(100, 'x');
  line += "\r\n";
  while (cache->Used() <= Level3Trace::kPrintFlushAt) cache->Print("%s", line.c_str());
  // The threshold is tested at the start of Print, so even the line that crossed it is still only
  // in the buffer.
  EXPECT_EQ(ReadC(CacheFile()), "");
  DWORD before = cache->Used();
  // This call finds the buffer over the threshold, writes it out and then adds its own line to the
  // empty buffer. The file therefore has exactly the bytes used before.
  cache->Print("after the threshold\r\n");
  std::string text = ReadC(CacheFile());
  EXPECT_EQ(text.size(), before);
  // What is left is one line: 21 characters of text and a prefix of at most 24, so 45 at the most.
  EXPECT_LT(cache->Used(), 64u);
  cache->Print("%s", std::string(500, 'y').c_str());
  DWORD used = cache->Used();
  cache->Flush();
  text = ReadC(CacheFile());
  // The last bytes of the file, as many as were in the buffer: the short line and then the cut
  // one.
  std::string tail = text.substr(text.size() - used);
  // The search starts at 1 to pass over the short line's own prefix at 0 and find where the long
  // line begins.
  size_t cut = tail.find("[TID", 1);
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(tail.size() - cut, Level3Trace::kLineMax);
  // The limit counts the prefix as well, and a cut line loses its end, so no line break follows
  // it.
  EXPECT_EQ(tail.back(), 'y');
  delete cache;
}

TEST_F(TraceTest, AnotherProcessSignalsTheDumpEvent) {
  SetHklmText(kTraceKey, "Debug", kSinkCache);
  InitTraces();
  TRACE_DEBUG("cached line\r\n");
  EXPECT_EQ(ReadC(CacheFile()), "");
  std::string helper = plat::testing::BinDir() + "/brenlow_dump_signal";
  ASSERT_EQ(std::system(helper.c_str()), 0);
  std::string text;
  // The helper has ended, but the dump happens on the engine's own thread, so the file is polled
  // for up to 200 times 20 ms, four seconds.
  for (int i = 0; i < 200; ++i) {
    text = ReadC(CacheFile());
    // The dump thread writes this line just before it flushes, so once it is in the file the lines
    // cached earlier are there too.
    if (text.find("DUMPING - Trace\r\n") != std::string::npos) break;
    Sleep(20);
  }
  EXPECT_NE(text.find("] cached line\r\n"), std::string::npos);
  EXPECT_NE(text.find("] DUMPING - Trace\r\n"), std::string::npos);
}

TEST_F(TraceTest, DiskSinkWritesLinesAndDumps) {
  Level1Trace disk;
  EXPECT_EQ(ReadC("ZODORA.TRC"), "");
  EXPECT_EQ(disk.Print("line %d\r\n", 1), 1);
  BYTE data[20];
  // Bytes 3 to 5 are a capital, a small letter and a digit; the others, from 0x80 up, must show as
  // dots. Twenty bytes make one full line and a rest of four, which this sink prints without
  // characters.
  for (int i = 0; i < 20; ++i) data[i] = static_cast<BYTE>(i == 3 ? 'A' : i == 4 ? 'z' : i == 5 ? '7' : 0x80 + i);
  disk.Dump(data, 20);
  EXPECT_EQ(ReadC("ZODORA.TRC"),
            "line 1\r\n"
            "80 81 82 41 7a 37 86 87 88 89 8a 8b 8c 8d 8e 8f\t...Az7..........\r\n"
            "90 91 92 93 \r\n");
  // Print opens only a file that exists, so once it is removed the line is lost and the result is
  // 0; the file is not made again.
  std::filesystem::remove(HostPathOnC("ZODORA.TRC"));
  EXPECT_EQ(disk.Print("lost\r\n"), 0);
}

TEST_F(TraceTest, MonitorSinkPrefixesAndExpandsWideStrings) {
  plat::DebugCapture capture;
  Level2Trace monitor;
  monitor.Print("plain %s\r\n", "text");
  char prefix[64];
  snprintf(prefix, sizeof prefix, "PID %x TID %x ", static_cast<unsigned>(GetCurrentProcessId()),
           static_cast<unsigned>(GetCurrentThreadId()));
  EXPECT_EQ(capture.Text(), std::string(prefix) + "plain text\r\n");
  capture.Clear();
  const WCHAR wide[] = {'W', 'i', 'd', 'e', 'X', 0};
  monitor.Print("name %.*S end", 4, wide);
  // A format with %.*S gets no process prefix, and the precision of 4 stops before the X.
  EXPECT_EQ(capture.Text(), "name [[4] Wide] end");
  capture.Clear();
  monitor.Print("name %.*S end", 0, wide);
  // Only the start is compared: with a length of 0, the number and a blank are all this test
  // fixes.
  EXPECT_EQ(capture.Text().substr(0, 8), "name [0 ");
  capture.Clear();
  BYTE data[3] = {1, 'B', 2};
  monitor.Dump(data, 3);
  EXPECT_EQ(capture.Text(), std::string(prefix) + "01 42 02 \r\n");
}

TEST_F(TraceTest, ErrorLogIsWrittenOnlyWhenItExists) {
  // Without the file nothing is logged, and the call must not create it.
  EXPECT_EQ(ErrorLogPrint("first %d\r\n", 1), 0);
  EXPECT_EQ(ReadC("NPERROR.RMX"), "<missing>");
  plat::testing::WriteHostFile(HostPathOnC("NPERROR.RMX"), "");
  EXPECT_EQ(ErrorLogPrint("second %d\r\n", 2), 1);
  SetHklmText(kTraceKey, "Debug", kSinkDisk);
  SetupDebugTrace();
  EXPECT_EQ(ReadC("NPERROR.RMX"), "second 2\r\nZODORA - Installed Absolute Disk Trace\r\n");
}

TEST_F(TraceTest, CacheDumpsIntoItsBuffer) {
  Level3Trace* cache = new Level3Trace("C:\\Brenlow dll");
  BYTE data[18];
  // Eighteen bytes make a full line and a rest of two. Unlike the disk sink, the cache also prints
  // the characters of the rest, here q and a dot for 0x01.
  for (int i = 0; i < 18; ++i) data[i] = static_cast<BYTE>('a' + i);
  data[17] = 0x01;
  cache->Dump(data, 18);
  cache->Flush();
  EXPECT_EQ(ReadC(CacheFile()),
            "61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70\tabcdefghijklmnop\r\n"
            "71 01 \tq.\r\n");
  delete cache;
}

TEST_F(TraceTest, PrintableOrDot) {
  EXPECT_EQ(PrintableOrDot('A'), 'A');
  EXPECT_EQ(PrintableOrDot('z'), 'z');
  EXPECT_EQ(PrintableOrDot('0'), '0');
  // Blanks and punctuation become dots too, although they could be printed.
  EXPECT_EQ(PrintableOrDot(' '), '.');
  EXPECT_EQ(PrintableOrDot('-'), '.');
  EXPECT_EQ(PrintableOrDot(0xC1), '.');
}

}  // namespace
}  // namespace brtest
