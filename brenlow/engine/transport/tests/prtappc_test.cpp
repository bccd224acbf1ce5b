// The printer conversation against the CPI-C library and the scripted partner: the start-up
// record, a job in records, the reply record and the termination.
#include <algorithm>
#include <sstream>

#include "../printer/tests/printer_fixture.h"
#include "appc_partner.h"
#include "child.h"
#include "transport/prtappc.h"

namespace brtest {
namespace {

// The partner's side of the start-up (the host's reply, with the system and device names,
// confirmed after a pause of pauseMs when given) and the start of a job.
std::string StartupAndJobStart(int pauseMs = 0) {
  return std::string("expect turn\n"
                     "send 12A0 8000 0560 0200 20 0000000000 e\"I902\" e\"S1      \" e\"PRT01     \"\n") +
         (pauseMs > 0 ? "wait " + std::to_string(pauseMs) + "\n" : "") +
         "confirm\n"
         "expect confirmed\n"
         "send 12A0 0000 04 0000 02 000000000000\n";
}
const std::string kStartupAndJobStart = StartupAndJobStart();

class PrtAppcTest : public PrinterTest {
 protected:
  void TearDown() override {
    delete m_pSession;
    m_pSession = nullptr;
    FeState().pConfig = nullptr;
    if (m_hCpic != nullptr) {
      CM_RETCODE rc = -1;
      ProcAs<TQ_CALL0>(GetProcAddress(m_hCpic, "tq_cleanup"))(&rc);
    }
    if (m_partner) m_partner->Wait(15000);
    m_partner.reset();
    if (m_hCpic != nullptr) FreeLibrary(m_hCpic);
    FeState().hCpic = nullptr;
    PrinterTest::TearDown();
  }

  // The partner with its script, the library started, and a printer session over it.
  void StartSession(const std::string& script, const char* system = "S1      ") {
    plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TQCPIC.INI"), PartnerSideInfo(5000));
    ASSERT_NO_FATAL_FAILURE(LaunchPartner(&m_partner, Root(), HostPathOnC("APPC/S1.SCK"), script, {}));
    ASSERT_NO_FATAL_FAILURE(StartCpicLibrary(&m_hCpic));

    delete m_pSession;
    m_Config = MakePrinterConfig(1, {TrayValues{}});
    SESSION_CONFIG* c = ConfigOf(m_Config.data());
    c->ucSessionNumber = 1;
    memcpy(c->szSystem, system, 8);
    memcpy(c->szMode, "QPCSUPP\0", 8);
    memcpy(c->szDevice, "PRT01     ", 10);
    m_Params = SESSION_PARAMS{m_hUs, 0, m_Config.data(), &m_View};
    FeState().bDirectPrinting = 0;
    FeState().pConfig = m_Config.data();  // the engine's copy says this is a printer session
    Take();
    m_pSession = new PRT_SESSION;
    m_wStart = m_pSession->Start(&m_Params);
  }

  // Waits until the front end has seen a message (at most 30 s: a loaded machine is slow).
  bool WaitFor(const std::string& line) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> hold(PrintLock());
        for (const auto& l : Printed().lines)
          if (l == line) return true;
      }
      Sleep(10);
    }
    return false;
  }

  std::vector<std::string> PartnerLog() {
    if (m_partner) m_partner->Wait(15000);
    std::vector<std::string> lines;
    std::istringstream in(plat::testing::ReadHostFile(Root() + "/partner.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  HMODULE m_hCpic = nullptr;
  std::unique_ptr<plat::testing::Child> m_partner;
  WORD m_wStart = 0xFFFF;
};

TEST_F(PrtAppcTest, StartUpJobInRecordsReplyAndTermination) {
  // The start-up reply (its length comes first), then a job: start, data in two records, end.
  StartSession(kStartupAndJobStart +
      "send 12A0 0000 04 0000 01 e\"FIRST\" 15 e\"SEC\"\n"
      "send 12A0 0000 04 0000 01 e\"OND\" 15\n"
      "send 12A0 0000 04 1800 01 000000000000 0C 00000000000000\n"
      "turn\n"
      "expect record 12A0 0102 04 0000 01\n"
      "expect turn\n"
      "expect rts\n"
      "turn\n"
      "expect record 12A0 4000 04 000000\n"
      "expect turn\n"
      "deallocate\n");
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitFor("printend"));
  ASSERT_TRUE(WaitFor("sysinfo 3 0"));
  Sleep(200);  // the reply record goes out
  PRTAPPC& conv = m_pSession->m_PrtAppc;
  EXPECT_EQ(conv.Connected(), 1);
  m_pSession->Stop();
  EXPECT_EQ(conv.State(), PRTAPPC::kReset);
  std::vector<std::string> log = Take();
  std::vector<std::string> printed;
  for (const auto& l : log)
    if (l.rfind("status", 0) != 0) printed.push_back(l);
  EXPECT_EQ(printed, (std::vector<std::string>{"sysinfo 2 'PRTQ01    '", "sysinfo 0 'S1      '",
                                               "sysinfo 1 'PRT01     '", "sysinfo 3 0", "printstart",
                                               "text x=360 y=0 hp=0 lm=360 'FIRST'", "vgrid 240",
                                               "text x=360 y=240 hp=0 lm=360 'SECOND'", "printend",
                                               "sysinfo 3 1"}));
  std::vector<std::string> partner = PartnerLog();
  bool sawStartup = false;
  for (const auto& l : partner) sawStartup = sawStartup || l.rfind("tq_setpip X'005D12F5", 0) == 0;
  EXPECT_TRUE(sawStartup);
  for (const auto& l : partner) EXPECT_EQ(l.find("unexpected"), std::string::npos) << l;
  EXPECT_EQ(m_partner->Wait(15000), 0);
}

// A job the front end refuses: its data is not printed, and the front end is told so once;
// the next job prints.
TEST_F(PrtAppcTest, ARefusedJobStartDropsTheJobAndSaysSo) {
  Printed().startAnswers = {1};
  StartSession(kStartupAndJobStart +
      "send 12A0 0000 04 0000 01 e\"LOST\" 15\n"
      "send 12A0 0000 04 0000 01 e\"LOST\" 15\n"
      "send 12A0 0000 04 1800 01 000000000000 0C 00000000000000\n"
      "wait 300\n"
      "send 12A0 0000 04 0000 02 000000000000\n"
      "send 12A0 0000 04 0000 01 e\"KEPT\" 15\n"
      "send 12A0 0000 04 1800 01 000000000000 0C 00000000000000\n"
      "wait 1000\n"
      "deallocate abend\n");
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitFor("printend"));
  std::vector<std::string> printed;
  for (const auto& l : Take())
    if (l.rfind("status", 0) != 0 && l.rfind("sysinfo 3", 0) != 0) printed.push_back(l);
  EXPECT_EQ(printed, (std::vector<std::string>{"sysinfo 2 'PRTQ01    '", "sysinfo 0 'S1      '",
                                               "sysinfo 1 'PRT01     '", "printstart",
                                               "sysinfo 65535 'The print job was not started: its data is not printed.'",
                                               "printstart", "text x=360 y=0 hp=0 lm=360 'KEPT'", "printend"}));
}

// A job the front end cancels while the host still sends: the reply that follows, even a
// receive or more later, is the error form, never the printed one.
TEST_F(PrtAppcTest, ACancelReachesTheHostInTheNextReply) {
  Printed().printAnswers = {-1};
  StartSession(kStartupAndJobStart +
      "send 12A0 0000 04 0000 01 e\"GONE\" 15\n"
      "send 12A0 0000 04 1800 01 000000000000 0C 00000000000000\n"
      "wait 300\n"
      "turn\n"
      "expect record 12A0 0102 08 8000 01 08110200\n"
      "expect turn\n"
      "deallocate\n");
  ASSERT_EQ(m_wStart, 0);
  int exit = m_partner->Wait(15000);
  std::string log;
  for (const auto& l : PartnerLog()) log += l + "\n";
  EXPECT_EQ(exit, 0) << log;
}

// The host's confirmation of the start-up reply comes a while after the reply itself: the
// worker waits for it instead of taking its absence for a failure.
TEST_F(PrtAppcTest, AStartupConfirmationThatComesLateIsWaitedFor) {
  StartSession(StartupAndJobStart(400) +
      "send 12A0 0000 04 0000 01 e\"LATE\" 15\n"
      "send 12A0 0000 04 1800 01 000000000000 0C 00000000000000\n"
      "wait 1000\n"
      "deallocate abend\n");
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitFor("printend"));
  std::vector<std::string> printed;
  for (const auto& l : Take()) {
    if (l.rfind("status", 0) != 0) printed.push_back(l);
    if (l == "printend") break;  // the partner's abnormal end follows
  }
  EXPECT_EQ(printed, (std::vector<std::string>{"sysinfo 2 'PRTQ01    '", "sysinfo 0 'S1      '",
                                               "sysinfo 1 'PRT01     '", "sysinfo 3 0", "printstart",
                                               "text x=360 y=0 hp=0 lm=360 'LATE'", "printend"}));
}

// A configured system "*" is the one OpenSession resolved for printer sessions: the
// conversation goes to it.
TEST_F(PrtAppcTest, ASystemNameStartingWithAStarIsTheResolvedSystem) {
  lstrcpynA(FeState().szRouterSystem, "S1", sizeof FeState().szRouterSystem);
  StartSession(StartupAndJobStart() + "wait 1000\ndeallocate abend\n", "*DEFAULT");
  FeState().szRouterSystem[0] = 0;
  ASSERT_EQ(m_wStart, 0);
  ASSERT_TRUE(WaitFor("sysinfo 3 0"));  // started up with the partner of S1
  std::vector<std::string> partner = PartnerLog();
  EXPECT_NE(std::find(partner.begin(), partner.end(), "cmspln \"S1\" 2"), partner.end());
}

TEST_F(PrtAppcTest, StartupRecordFields) {
  StartSession("expect turn\nwait 1000\ndeallocate\n");
  PRTAPPC& conv = m_pSession->m_PrtAppc;
  ASSERT_EQ(m_wStart, 0);
  for (int i = 0; i < 200 && conv.State() != PRTAPPC::kReceive; ++i) Sleep(10);
  struct Case {
    BYTE session, model;
    WORD result;
    BYTE letter, digit;
  } cases[] = {{1, 1, 0, 0xE2, 0xF1}, {9, 1, 0, 0xE2, 0xF9}, {10, 2, 0, 0xE3, 0xF1}, {18, 3, 0, 0xE3, 0xF9},
               {27, 0, 0, 0xE4, 0xF9}, {36, 1, 0, 0xE5, 0xF9}, {0, 1, 13, 0, 0}, {37, 1, 13, 0, 0}, {1, 4, 13, 0, 0}};
  for (const auto& c : cases) {
    ConfigOf(m_Config.data())->ucSessionNumber = c.session;
    ConfigOf(m_Config.data())->ucPrinterModel = c.model;
    BYTE record[93];
    WORD length = 0;
    ASSERT_EQ(conv.BuildStartupRecord(record, &length), c.result) << int(c.session) << " " << int(c.model);
    if (c.result != 0) continue;
    EXPECT_EQ(length, 93);
    EXPECT_EQ(record[89], c.letter) << int(c.session);
    EXPECT_EQ(record[90], c.digit) << int(c.session);
    static const BYTE kTypes[4][4] = {{0xF5, 0xF2, 0xF2, 0xF4}, {0xF5, 0xF2, 0xF1, 0xF9}, {0xF5, 0xF5, 0xF5, 0xF3},
                                      {0xF5, 0xF5, 0xF5, 0xF3}};
    EXPECT_EQ(memcmp(record + 31, kTypes[c.model], 4), 0) << int(c.model);
    EXPECT_EQ(record[68], c.model == 0 ? 0x00 : 0xC1);
    EXPECT_EQ(memcmp(record + 21, "\xD7\xD9\xE3\xF0\xF1\x40\x40\x40\x40\x40", 10), 0);  // PRT01
  }
  memset(ConfigOf(m_Config.data())->szDevice, 0, 10);
  memset(ConfigOf(m_Config.data())->szMsgQueue, 0, 10);
  ConfigOf(m_Config.data())->ucSessionNumber = 1;
  ConfigOf(m_Config.data())->ucPrinterModel = 1;
  BYTE record[93];
  WORD length = 0;
  ASSERT_EQ(conv.BuildStartupRecord(record, &length), 0);
  EXPECT_EQ(memcmp(record + 21, std::string(10, '\0').data(), 10), 0);
  EXPECT_EQ(memcmp(record + 69, "\xD8\xE2\xE8\xE2\xD6\xD7\xD9\x40\x40\x40", 10), 0);  // QSYSOPR
  char name[20];
  EXPECT_EQ(conv.GetStateName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Receive");  // the receive is posted
  EXPECT_EQ(conv.GetStateName(name, 4), 12);
}

}  // namespace
}  // namespace brtest
