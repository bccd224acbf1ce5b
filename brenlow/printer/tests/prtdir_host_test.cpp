// Direct printing against the scripted network print server in another process, through
// the router-sockets library over loopback TCP.
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "child.h"
#include "nps_server.h"
#include "printer_fixture.h"

namespace brtest {
namespace {

constexpr char kDoblinKey[] = "SOFTWARE\\Doblin";
constexpr char kSystemKey[] = "SOFTWARE\\Doblin\\Systems\\S1";

// SCS data of lines of text, each ended by a new line.
std::string ScsHex(const std::vector<std::string>& lines) {
  std::string hex;
  char b[3];
  for (const auto& line : lines) {
    for (BYTE c : Ebcdic(line)) {
      snprintf(b, sizeof b, "%02X", c);
      hex += b;
    }
    hex += "15";
  }
  return hex;
}

class PrtDirHostTest : public PrinterTest {
 protected:
  void TearDown() override {
    StopSession();
    if (m_hDoblin != nullptr) {
      ProcAs<DOBLIN_CLEANUP>(GetProcAddress(m_hDoblin, "Cleanup"))();
      FreeLibrary(m_hDoblin);
    }
    m_hDoblin = nullptr;
    FeState().hDoblin = nullptr;
    FeState().dwListInterval = 0;
    g_bPrintFailed = 0;
    g_bPrintCancelled = 0;
    m_server.reset();
    PrinterTest::TearDown();
  }

  // The server with its script, the library's settings naming it, the library started.
  void StartServer(const std::string& script, DWORD replyTimeoutMs = 5000) {
    plat::testing::WriteHostFile(Root() + "/nps.scr", script);
    m_server = std::make_unique<plat::testing::Child>(
        std::vector<std::string>{"nps_host", "--script", Root() + "/nps.scr", "--log", Root() + "/nps.log",
                                 "--once", "--idle-ms", "20000"});
    ASSERT_GT(m_server->Pid(), 0);
    std::string line;
    ASSERT_TRUE(m_server->ReadLine(&line, 10000));
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    SetHklmText(kDoblinKey, "DefaultSystem", "S1");
    SetHklmDword(kDoblinKey, "ReplyTimeout", replyTimeoutMs);
    SetHklmDword(kSystemKey, "Kind", 15);
    SetHklmText(kSystemKey, "PrintServer", "127.0.0.1:" + line.substr(5));
    m_hDoblin = LoadLibraryA("doblin.dll");
    ASSERT_NE(m_hDoblin, nullptr);
    ASSERT_EQ(ProcAs<DOBLIN_CLEANUP>(GetProcAddress(m_hDoblin, "Startup"))(), 0);
    FeState().hDoblin = m_hDoblin;
  }

  // A direct-printing session of system S1 and device PRT01 listing every interval seconds.
  void StartSession(DWORD interval = 1) {
    delete m_pSession;
    m_Config = MakePrinterConfig(1, {TrayValues{}});
    SESSION_CONFIG* c = reinterpret_cast<SESSION_CONFIG*>(m_Config.data());
    c->ucSessionNumber = 1;
    memcpy(c->szSystem, "S1      ", 8);
    memcpy(c->szDevice, "PRT01     ", 10);
    memcpy(c->szMsgQueue, "PRTQ01    ", 10);
    m_Params = SESSION_PARAMS{m_hUs, 0, m_Config.data(), &m_View};
    FeState().bDirectPrinting = 1;
    FeState().pConfig = m_Config.data();
    FeState().dwListInterval = interval;
    Take();
    m_pSession = new PRT_SESSION;
    m_wStart = m_pSession->Start(&m_Params);
  }

  void StopSession() {
    if (m_pSession == nullptr) return;
    m_pSession->Stop();
    delete m_pSession;
    m_pSession = nullptr;
    FeState().pConfig = nullptr;
  }

  std::vector<std::string> ServerLog() {
    std::vector<std::string> lines;
    std::ifstream in(Root() + "/nps.log");  // none yet while the server starts
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }

  // Waits until the server has logged a line holding the text (at most 30 s).
  bool WaitServer(const std::string& text, int times = 1) {
    for (int i = 0; i < 3000; ++i) {
      if (Count(ServerLog(), text) >= times) return true;
      Sleep(10);
    }
    return false;
  }

  // Stops the session; the server then ends: its exit code.
  int ServerExit() {
    StopSession();
    return m_server ? m_server->Wait(15000) : -1;
  }

  // The texts printed, in order.
  std::vector<std::string> PrintedTexts(const std::vector<std::string>& log) {
    std::vector<std::string> texts;
    for (const auto& l : log) {
      size_t q = l.find('\'');
      if (l.rfind("text ", 0) == 0 && q != std::string::npos) texts.push_back(l.substr(q + 1, l.size() - q - 2));
    }
    return texts;
  }

  HMODULE m_hDoblin = nullptr;
  std::unique_ptr<plat::testing::Child> m_server;
  WORD m_wStart = 0xFFFF;
};

// The earliest ready SCS file is printed first (date, then time); a file held after
// printing stays as held, the other is deleted; held and non-SCS files are never printed.
TEST_F(PrtDirHostTest, PrintsReadyScsFilesEarliestFirstThenHoldsOrDeletes) {
  StartServer("device PRT01\n"
              "file LATER date=1261218 time=090000 save=*YES hex=" + ScsHex({"LATER"}) + "\n"
              "file EARLY date=1261218 time=085959 save=*NO hex=" + ScsHex({"EARLY"}) + "\n"
              "file OLDHELD status=*HELD date=1200101 hex=" + ScsHex({"HELD"}) + "\n"
              "file AFP type=*AFPDS date=1200101 hex=" + ScsHex({"AFP"}) + "\n");
  StartSession();
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitServer("held LATER"));
  std::vector<std::string> log = Take();
  EXPECT_EQ(PrintedTexts(log), (std::vector<std::string>{"EARLY", "LATER"}));
  EXPECT_EQ(Count(log, "printstart"), 2);
  EXPECT_EQ(Count(log, "printend"), 2);
  // The names and the connected state come before any job.
  std::vector<std::string> head;
  for (const auto& l : log) {
    if (l == "printstart") break;
    if (l.rfind("sysinfo", 0) == 0) head.push_back(l);
  }
  EXPECT_EQ(head, (std::vector<std::string>{"sysinfo 0 'S1'", "sysinfo 1 'PRT01'", "sysinfo 2 'PRTQ01    '",
                                            "sysinfo 3 0"}));
  EXPECT_EQ(ServerExit(), 0);
  std::vector<std::string> server = ServerLog();
  EXPECT_EQ(Count(server, "bad request"), 0);
  EXPECT_EQ(Count(server, "deleted EARLY"), 1);
  EXPECT_EQ(Count(server, "queue LATER *HELD"), 1);
  EXPECT_EQ(Count(server, "queue OLDHELD *HELD"), 1);
  EXPECT_EQ(Count(server, "queue AFP *READY"), 1);
  EXPECT_EQ(Count(server, "queue EARLY"), 0);
  EXPECT_EQ(Count(Take(), "sysinfo 3 1"), 1);
}

// A list that comes one reply a message, and a file whose data comes in replies larger than a
// receive: every line is printed once and in order.
TEST_F(PrtDirHostTest, ListAndDataInSeveralMessagesAreReassembled) {
  std::vector<std::string> lines;
  for (int i = 0; i < 320; ++i) {
    char b[80];
    snprintf(b, sizeof b, "LINE %04d %068d", i, 0);
    lines.push_back(b);
  }
  StartServer("list-per-message 1\nread-size 20000\n"
              "file OTHER status=*HELD\nfile SECOND status=*SAVED\n"
              "file BIG hex=" + ScsHex(lines) + "\n");
  StartSession();
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitServer("deleted BIG"));
  std::vector<std::string> texts = PrintedTexts(Take());
  EXPECT_EQ(texts, lines);
  EXPECT_EQ(ServerExit(), 0);
  std::vector<std::string> server = ServerLog();
  EXPECT_EQ(Count(server, "bad request"), 0);
  EXPECT_GE(Count(server, "< read "), 2);
}

// A job the front end refuses, or one whose printing fails, leaves the file on the queue; the
// next listing prints it and only then is it deleted.
TEST_F(PrtDirHostTest, ARefusedOrFailedJobLeavesTheFileQueued) {
  struct {
    const char* name;
    std::vector<LRESULT> startAnswers;
    std::vector<LRESULT> printAnswers;
    std::vector<std::string> texts;  // the refused line is offered too
  } cases[] = {{"refused job", {1, 1}, {}, {"ONLY"}}, {"failed printing", {}, {-1}, {"ONLY", "ONLY"}}};
  for (const auto& c : cases) {
    StartServer("file ONLY hex=" + ScsHex({"ONLY"}) + "\n");
    {
      std::lock_guard<std::mutex> hold(PrintLock());
      Printed().startAnswers = c.startAnswers;
      Printed().printAnswers = c.printAnswers;
    }
    StartSession();
    ASSERT_EQ(m_wStart, 0) << c.name;
    ASSERT_TRUE(WaitServer("deleted ONLY")) << c.name;
    std::vector<std::string> server = ServerLog();
    // Two passes: the first closes the file and leaves it, the second prints and deletes it.
    EXPECT_EQ(Count(server, "< close"), 2) << c.name;
    EXPECT_EQ(Count(server, "deleted ONLY"), 1) << c.name;
    EXPECT_EQ(PrintedTexts(Take()), c.texts) << c.name;
    EXPECT_EQ(ServerExit(), 0) << c.name;
    TearDown();
    SetUp();
  }
}

// Replies that cannot be used are refused: the file is neither read past nor lost, and the
// next listing prints it once.
TEST_F(PrtDirHostTest, BadRepliesAreRefusedAndTheFileIsPrintedLater) {
  const char* faults[] = {
      "fault list cp-zero",        "fault list total-short",      "fault list value-past",
      "fault attributes value-past", "fault attributes action=3",  "fault attributes cp-zero",
      "fault open cp-zero",        "fault open server=57348",     "fault read data-past",
      "fault read total-short",    "fault read rc=5",             "fault read cp-zero",
  };
  for (const char* fault : faults) {
    StartServer(std::string(fault) + "\nfile ONLY hex=" + ScsHex({"ONLY"}) + "\n");
    StartSession();
    ASSERT_EQ(m_wStart, 0) << fault;
    ASSERT_TRUE(WaitServer("deleted ONLY")) << fault;
    std::vector<std::string> server = ServerLog();
    EXPECT_EQ(Count(server, "fault "), 1) << fault;
    EXPECT_EQ(Count(server, "deleted ONLY"), 1) << fault;
    EXPECT_EQ(PrintedTexts(Take()), std::vector<std::string>{"ONLY"}) << fault;
    EXPECT_EQ(ServerExit(), 0) << fault;
    TearDown();
    SetUp();
  }
}

// A server that does not answer: the library gives up after its reply time-out, the front end
// is told, nothing is deleted, and the session stops at once.
TEST_F(PrtDirHostTest, AStallingServerIsGivenUpOn) {
  StartServer("fault read stall\nfile ONLY hex=" + ScsHex({"ONLY"}) + "\n", 800);
  StartSession();
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitServer("stalled read"));
  char text[512];
  ASSERT_GT(FeFormatMessage(m_hUs, 1005, text, sizeof text, 9), 0);
  std::string wanted = "status 3 '" + std::string(text) + "'";
  bool told = false;
  for (int i = 0; i < 500 && !told; ++i) {
    Sleep(10);
    std::lock_guard<std::mutex> hold(PrintLock());
    told = Count(Printed().lines, wanted) > 0;
  }
  EXPECT_TRUE(told) << wanted;
  DWORD before = GetTickCount();
  EXPECT_EQ(ServerExit(), 0);
  EXPECT_LT(GetTickCount() - before, 5000u);
  EXPECT_EQ(Count(ServerLog(), "deleted"), 0);
  EXPECT_EQ(Count(ServerLog(), "queue ONLY *READY"), 1);
}

// A list refused with a host message: the message as error status, the device-not-found box,
// the request to close, and the worker ends.
TEST_F(PrtDirHostTest, AListRefusedWithAHostMessageEndsTheSession) {
  StartServer("fault list list-error=\"CPF3303:Device not found\"\nfile ONLY hex=" + ScsHex({"ONLY"}) + "\n");
  StartSession();
  ASSERT_EQ(m_wStart, 0);
  bool closed = false;
  for (int i = 0; i < 1000 && !closed; ++i) {
    Sleep(10);
    std::lock_guard<std::mutex> hold(PrintLock());
    closed = Count(Printed().lines, "closesession") > 0;
  }
  ASSERT_TRUE(closed);
  std::vector<std::string> log = Take();
  EXPECT_EQ(Count(log, "status 3 'CPF3303 Device not found'"), 1);
  EXPECT_EQ(Count(log, "messagebox 48 'Error - The device name in the printer properties was not found on the "
                       "Host system: PRT01."),
            1);
  Sleep(300);
  EXPECT_EQ(Count(ServerLog(), "< list"), 1);  // the worker has ended
  EXPECT_EQ(ServerExit(), 0);
}

// With nothing ready the list is repeated after the interval; an interval of 0 lists again at once.
TEST_F(PrtDirHostTest, NothingReadyListsAgainAfterTheInterval) {
  StartServer("file ONLY status=*HELD\n");
  StartSession(0);
  ASSERT_EQ(m_wStart, 0);
  EXPECT_TRUE(WaitServer("< list", 5));
  EXPECT_EQ(ServerExit(), 0);
  EXPECT_EQ(Count(ServerLog(), "< attributes"), 0);
}

// Stopping while the worker waits out a long interval does not wait for the interval.
TEST_F(PrtDirHostTest, StoppingDuringTheIntervalReturnsAtOnce) {
  StartServer("file ONLY status=*HELD\n");
  StartSession(600);
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitServer("< list"));
  Sleep(100);
  DWORD before = GetTickCount();
  StopSession();
  EXPECT_LT(GetTickCount() - before, 2000u);
  EXPECT_EQ(m_server->Wait(15000), 0);
  EXPECT_EQ(Count(ServerLog(), "< list"), 1);
}

// The print settings of a spooled file's attributes.
TEST_F(PrtDirHostTest, PrintSettingsComeFromTheAttributes) {
  m_hDoblin = LoadLibraryA("doblin.dll");
  ASSERT_NE(m_hDoblin, nullptr);
  FeState().hDoblin = m_hDoblin;
  StartSession();  // the binding is made; the sign-on fails, so no worker runs
  PRTDIR& dir = m_pSession->m_PrtDir;
  struct {
    const char* name;
    nps::SPOOLED_FILE file;
    WORD width, length, orientation, cpi, font, quality;
  } cases[] = {
      {"columns and inches", {}, 19008, 15840, 1, 10, 11, 0},
      {"columns, another unit", {}, 7483, 6236, 1, 10, 11, 0},
      {"rotation 0x8700", {}, 19008, 15840, 2, 10, 11, 0},
      {"rotation 0xFFFF", {}, 19008, 15840, 2, 10, 11, 0},
      {"rotation 0x86FF", {}, 19008, 15840, 1, 10, 11, 0},
      {"twips as given", {}, 12240, 15840, 1, 12, 3, 1},
      {"pitch and density 0", {}, 19008, 15840, 1, 10, 11, 0},
  };
  cases[1].file.strUnit = "*CM";
  cases[2].file.dwRotation = 0x8700;
  cases[3].file.dwRotation = 0xFFFF;
  cases[4].file.dwRotation = 0x86FF;
  cases[5].file.strMethod = "*UOM";
  cases[5].file.uWidth = 12240;
  cases[5].file.uLength = 15840;
  cases[5].file.uCpi = 12;
  cases[5].file.strFont = "3";
  cases[5].file.strQuality = "*DRAFT";
  cases[6].file.uCpi = 0;
  cases[6].file.uLpi = 0;
  for (const auto& c : cases) {
    nps::Bytes record = nps::SERVER::AttributeReply(c.file);
    dir.GetDirectPrinterDefault(record.data(), record.size());
    const PRTDIR::DIRECT_SETTINGS& s = dir.Settings();
    EXPECT_EQ(s.wPageWidth, c.width) << c.name;
    EXPECT_EQ(s.wPageLength, c.length) << c.name;
    EXPECT_EQ(s.wOrientation, c.orientation) << c.name;
    EXPECT_EQ(s.wCpi, c.cpi) << c.name;
    EXPECT_EQ(s.wFontID, c.font) << c.name;
    EXPECT_EQ(s.wPrintQuality, c.quality) << c.name;
    EXPECT_EQ(s.wDrawer, 1) << c.name;
    m_pSession->m_Printer.PrintEnd();
  }
}

}  // namespace
}  // namespace brtest
