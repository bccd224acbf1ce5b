// The half-session inside an LU session over the node, against the scripted SNA host: the
// host plays a script of session-level steps and checks every answer it gets.
#include <string>
#include <vector>

#include "host_fixture.h"
#include "link_driver.h"
#include "lu/node_session.h"
#include "sna/half_session.h"

namespace {

// An LU session that hands every PIU to its half-session and answers what is left to it
// positively; data whose RU begins with 0xFF it refuses with 08 02 (component busy); data
// that begins with 0xEE it answers with a chain of its own that ends the bracket.
class HS_SESSION : public NODE_LU_SESSION, public HS_SERVICES {
 public:
  WORD Open(LU_OPEN_BLOCK block) override {
    m_pLink = reinterpret_cast<LINK_DRIVER*>(block.dwLinkDriver);
    sna::HS_PARAMETERS p = {1,
                            block.dwShortResponse,
                            block.dwModule,
                            block.dwFrontEnd,
                            block.dwActivation & 0xFF,
                            static_cast<BYTE>(block.dwActivation >> 8)};
    hs.Init(this, p);
    Last() = this;
    return 0;
  }
  void Receive(SNA_PIU* pPiu) override {
    WORD r = hs.Receive(pPiu);
    results.push_back(r);
    if ((r & 0xFF00) == sna::HS_CALLER_ANSWERS) {
      BYTE b = 0;
      bool bData = (r & sna::HS_KIND_MASK) == sna::KIND_LU_LU_FMD && pPiu->GetRU(&b, 0);
      if (bData && b == 0xFF)
        hs.SendNegativeResponse(sna::SENSE_COMPONENT_BUSY);
      else
        hs.SendPositiveResponse();
      if (bData && b == 0xEE) Reply();
    }
    delete pPiu;
  }
  void Close() override {}
  void Poll(DWORD) override {}
  DWORD PrintDone() override { return 0; }
  DWORD OpenPrintReady() override { return 0; }
  void SetCommStatus(WORD) override {}
  void ResetToInactive() override { hs.Reset(); }
  DWORD GetState() const override { return hs.GetSessionState() == sna::HS_BOUND ? LU_STATE_BOUND : LU_STATE_INACTIVE; }
  bool CanClose() const override { return true; }
  void SignalCloseRequest() override {}
  void ReportLuAddress(BYTE) override {}

  WORD Send(SNA_PIU* pPiu) override { return m_pLink->SendPIU(pPiu); }
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override {
    m_pLink->GetFrameLimits(pdwSize, pdwChaining);
  }
  bool LoadText(UINT, char*, int) override { return false; }
  void TextLine(DWORD, const char* psz) override { lines.push_back(psz); }

  // The last chain of the bracket (its first element carries EB), in two elements; the
  // half-session adds chain and RH bits.
  void Reply() {
    const BYTE first[] = {0x2C, 0, 0, 0, 0, 0, 0x00, 0, sna::RH2_END_BRACKET, 0xC1, 0xC2};
    const BYTE last[] = {0x2C, 0, 0, 0, 0, 0, sna::RH0_END_CHAIN, 0, 0x00, 0xC3};
    hs.SendData(new SNA_PIU(first, sizeof first));
    hs.SendData(new SNA_PIU(last, sizeof last));
  }

  static NODE_LU_SESSION* Make(BYTE) { return new HS_SESSION; }
  static HS_SESSION*& Last() {
    static HS_SESSION* p = nullptr;
    return p;
  }

  sna::HALF_SESSION hs;
  std::vector<WORD> results;
  std::vector<std::string> lines;

 private:
  LINK_DRIVER* m_pLink = nullptr;
};

struct SCRIPT_CASE {
  const char* pszName;
  const char* pszScript;
  std::vector<WORD> lastResults;  // the session's last result words, oldest first
};

class HalfSessionHostTest : public vorintest::HostNodeTest, public ::testing::WithParamInterface<SCRIPT_CASE> {
 protected:
  void SetUp() override {
    HostNodeTest::SetUp();
    SetLuSessionFactory(&HS_SESSION::Make);
    HS_SESSION::Last() = nullptr;
  }
  void TearDown() override {
    if (m_node) m_node->CloseLU(m_desc.ucLuNumber);
    SetLuSessionFactory(nullptr);
    HostNodeTest::TearDown();
  }
  // The host with the script, the node, and the LU at address 2 opened on it.
  HS_SESSION* Open(const std::string& script) {
    StartHost(script);
    OpenNode(0x20, 2, 0xFF);
    if (::testing::Test::HasFatalFailure()) return nullptr;
    m_desc.ucSlot = 0;
    m_desc.ucLuNumber = 1;
    m_desc.ucLocalAddr = 2;
    m_desc.ucLuType = 3;
    EXPECT_EQ(m_node->OpenLU(0x100, &m_desc, 0), NODE_LU_OPEN);
    return HS_SESSION::Last();
  }

  LU_DESCRIPTOR m_desc = {};
};

TEST_P(HalfSessionHostTest, TheHostGetsTheAnswersItExpects) {
  const SCRIPT_CASE& c = GetParam();
  HS_SESSION* pSession = Open(std::string("actpu\nactlu 2\n") + c.pszScript);
  ASSERT_NE(pSession, nullptr);
  EXPECT_EQ(RunUntilHostEnds(), 0) << HostLog();
  const std::vector<WORD>& r = pSession->results;
  ASSERT_GE(r.size(), c.lastResults.size());
  EXPECT_EQ(std::vector<WORD>(r.end() - c.lastResults.size(), r.end()), c.lastResults);
}

TEST_F(HalfSessionHostTest, TheLuSendsWhenGivenTheDirection) {
  HS_SESSION* pSession = Open(
      "actpu\nactlu 2\nbind 2 lutype=1\nsdt 2\n"
      "data 2 hex=EE chain=only bb er cd\n"  // the LU may send
      "await 2 data\n"
      "await 2 data\n"  // its last element asks for a definite response: the host answers
      "idle 300\n"
      "data 2 text=NEXT chain=only bb er\n"  // between brackets again
      "idle 300\n");
  ASSERT_NE(pSession, nullptr);
  EXPECT_EQ(RunUntilHostEnds(), 0) << HostLog();
  EXPECT_EQ(pSession->hs.GetLuLuSequence(), 2);
  EXPECT_EQ(pSession->hs.GetSendChainState(), sna::CHAIN_BETWEEN);
  ASSERT_FALSE(pSession->results.empty());
  EXPECT_EQ(pSession->results.back(), 0x101);
  EXPECT_EQ(pSession->hs.GetBracketState(), sna::BRACKET_IN);
  EXPECT_FALSE(pSession->hs.GetFlags() & sna::HS_AWAIT_RESPONSE);
  EXPECT_NE(HostLog().find("data from 02 came"), std::string::npos) << HostLog();
}

const SCRIPT_CASE CASES[] = {
    {"BindParameters",
     "bind 2 lutype=1 fm=5 expect=-08350002\n"
     "bind 2 lutype=1 ts=5 expect=-08350003\n"
     "bind 2 lutype=2 fm=4 expect=-08350002\n"
     "bind 2 lutype=3 rusize=81 expect=-0835000A\n"
     "bind 2 lutype=1 rusize=82 expect=-0835000A\n"
     "bind 2 lutype=4 fm=9\n"  // an LU type the check does not examine
     "bind 2 lutype=1 expect=-0805\n"
     "unbind 2\n"
     "bind 2 lutype=3\n"
     "sdt 2\n"
     "sdt 2 expect=-200A\n"
     "unbind 2\n"
     "unbind 2 expect=-8009\n",
     {0x305, 0x20A, 0x105, 0x216, 0x316, 0x20A, 0x30A}},
    {"BindBeforeActivationAndSdtBeforeBind",
     "dactlu 2\n"
     "bind 2 lutype=1 expect=-8009\n"
     "actlu 2\n"
     "sdt 2 expect=-8005\n"
     "data 2 text=EARLY bb expect=-8005\n",
     {0x305, 0x203, 0x316, 0x301}},
    {"ChainInBracketsWithDefiniteAndExceptionResponses",
     "bind 2 lutype=1\n"
     "sdt 2\n"
     "data 2 text=\"FIRST \" chain=first bb er\n"
     "data 2 text=\"MIDDLE \" chain=middle er\n"
     "data 2 text=LAST chain=last\n"  // definite: the LU answers it
     "data 2 text=END chain=only er eb\n"
     "data 2 text=NOBRACKET chain=first er expect=-080B\n"
     "data 2 text=REST chain=last er\n"  // the rest of the refused chain, absorbed
     "data 2 text=A chain=first bb er\n"
     "data 2 hex=FF chain=middle er expect=-0802\n"  // refused by the LU mid-chain
     "data 2 text=C chain=last expect=none\n"        // absorbed: never answered
     "data 2 text=D chain=only er eb\n"
     "data 2 text=E chain=middle er expect=-2002\n"
     "data 2 text=F chain=only bb\n"
     "data 2 text=G chain=only eb\n",
     {0x101, 0x101, 0x2FF, 0x101, 0x301, 0x101, 0x101}},
    {"PacingAnsweredOnExceptionOnlyData",
     "bind 2 lutype=1 pacing=1\n"
     "sdt 2\n"
     "data 2 text=ONE chain=only bb er pacing\n"
     "await 2 pacing\n"
     "data 2 text=TWO chain=only er pacing\n"
     "await 2 pacing\n"
     "data 2 text=THREE chain=only er eb pacing\n"
     "await 2 pacing\n"
     "data 2 text=FOUR chain=only bb eb pacing\n",  // definite: its response carries the indicator
     {0x101, 0x101, 0x101, 0x101}},
    {"ClearAndUnbindMidChain",
     "bind 2 lutype=1\n"
     "sdt 2\n"
     "data 2 text=A chain=first bb er\n"
     "clear 2\n"
     "data 2 text=B chain=only bb expect=-2005\n"
     "sdt 2\n"
     "data 2 text=C chain=only bb\n"
     "data 2 text=D chain=first er\n"
     "unbind 2\n"
     "data 2 text=E chain=only bb expect=-8005\n",
     {0x206, 0x301, 0x216, 0x101, 0x101, 0x20A, 0x301}},
    {"SequenceNumbersTakenAsTheyCome",
     "bind 2 lutype=1\n"
     "sdt 2\n"
     "data 2 text=A chain=only bb seq=100\n"
     "data 2 text=B chain=only seq=100\n"  // the same number again
     "data 2 text=C chain=only seq=7\n"    // a number going back
     "data 2 text=D chain=only eb seq=65535\n"
     "data 2 text=E chain=only bb er\n"  // and on from there, wrapping to 0
     "idle 300\n",
     {0x101, 0x101, 0x101, 0x101, 0x101}},
    {"DataFlowControlRequests",
     "bind 2 lutype=1\n"
     "sdt 2\n"
     "dfc 2 lustat hex=00010000\n"
     "dfc 2 lustat chain=first expect=-400B\n"
     "dfc 2 chase er expect=-4006\n"
     "dfc 2 cancel expect=-2002\n"
     "dfc 2 bid\n"
     "data 2 text=AFTERBID chain=only bb er\n"
     "dfc 2 bid expect=-0813\n"
     "data 2 text=END chain=only er eb\n"
     "dfc 2 shutd\n"
     "await 2 shutc\n",
     {0x20F, 0x30F, 0x3FF, 0x30D, 0x10B, 0x101, 0x30B, 0x101, 0x218}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, HalfSessionHostTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<SCRIPT_CASE>& i) { return std::string(i.param.pszName); });

}  // namespace
