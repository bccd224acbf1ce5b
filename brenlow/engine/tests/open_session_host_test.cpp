// An APPC display session opened by OpenSession against the scripted host in another
// process: the start-up record goes out, the host's response is taken, and CloseSession ends
// the conversation with the termination record and leaves nothing behind.
#include <algorithm>

#include "../../display/oia.h"
#include "../transport/tests/appc_partner.h"
#include "open_session_fixture.h"

namespace brtest {
namespace {

// This fixture joins two bases by hand: the partner process from APPC_PARTNER_TEST and the engine
// preparation from OpenSessionTest, whose static helpers it calls without deriving from it.
class OpenAgainstHostTest : public APPC_PARTNER_TEST {
 protected:
  void SetUp() override {
    APPC_PARTNER_TEST::SetUp();
    OpenSessionTest::PrepareEngine();
    FeState().hLangDll = m_hUs;
    lstrcpynA(FeState().szCpicPath, "tqcpic.dll", MAX_PATH);
    // Counted before a session exists, so that ExpectNothingLeftAfter can tell whether closing it
    // left a thread behind.
    m_nThreadsBefore = OpenSessionTest::ThreadCount();
  }
  void TearDown() override {
    // A test that stopped at an ASSERT leaves its session open, so it is closed before the
    // configuration and the language library it was opened with are dropped.
    CloseSession();
    delete[] FeState().pConfig;
    FeState().pConfig = nullptr;
    FeState().hLangDll = nullptr;
    APPC_PARTNER_TEST::TearDown();
  }
  int m_nThreadsBefore = 0;
  FE_VIEW m_View = {};
};

TEST_F(OpenAgainstHostTest, StartupExchangedThenClosed) {
  // The host pads its names with 40, the EBCDIC blank: S1SYS plus three makes 8 characters, DSP01
  // plus five makes 10. The view must later show the host's device name but the configured system,
  // S1, not S1SYS.
  StartPartner(
      "expect turn\n"
      "send 12A0 0000 04 00 00 00 000000000000 e\"I902\" e\"S1SYS\" 40*3 e\"DSP01\" 40*5\n"
      "confirm\nexpect confirmed\nexpect rts\nturn\nexpect record 12A0400004000000\nexpect turn\ndeallocate\n",
      kKindDisplay, 5000, false);
  // A fatal failure inside a helper returns only from that helper, so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  memcpy(ConfigOf(m_Config.data())->szSystem, "S1      ", 8);
  ASSERT_EQ(SetConfig(m_Config.data()), 0);
  ASSERT_EQ(OpenSession(RecordingCallback, &m_View), 0);
  EXPECT_EQ(FeState().ucTransport, kTransportAppc);
  ASSERT_NE(m_View.pOia, nullptr);
  EXPECT_EQ(std::string(m_View.pOia->szSystem, 8), "S1      ");
  EXPECT_EQ(std::string(m_View.pOia->szDevice, 10), "DSP01     ");
  // The session-started text may come after OpenSession has returned, so it is awaited for up to
  // 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500; ++i) {
    auto& texts = Log().texts;
    if (std::find(texts.begin(), texts.end(), "I902: Session started.") != texts.end()) break;
    Sleep(10);
  }
  EXPECT_EQ(Statuses(), (std::vector<std::string>{
                            "3:Code page map file DSPCP037.MAP - ERR 1 could not be read; the built-in table is used.",
                            "2:Connected to the host system.", "2:I902: Session started."}));

  EXPECT_EQ(CloseSession(), kCloseOk);
  EXPECT_EQ(PartnerExit(), 0) << "the host's script went otherwise";
  auto log = PartnerLog();
  auto pip = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("tq_setpip X'", 0) == 0; });
  ASSERT_NE(pip, log.end());
  EXPECT_NE(pip->find("' 241"), std::string::npos) << *pip;
  OpenSessionTest::ExpectNothingLeftAfter(m_nThreadsBefore);
}

}  // namespace
}  // namespace brtest
