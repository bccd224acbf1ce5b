// The display transport against the scripted host in another process: the start-up exchange,
// records received in pieces, the AID reply and the turn, termination, and bad records.
#include <cstring>
#include <memory>

#include "appc_partner.h"
#include "callback.h"
#include "code_pages.h"
#include "codes.h"
#include "dspappc_test_support.h"
#include "transport/dspappc.h"

namespace brtest {
namespace {

using namespace dsp;

// The start-up response the host sends (after its 2-byte length): header, code, system, device.
std::string Response(const char* code) {
  return "12A0 0000 04 00 00 00 000000000000 e\"" + std::string(code) + "\" e\"S1SYS\" 40*3 e\"DSP01\" 40*5\n";
}
const char* const kAccept = "expect turn\n";

class DspHostTest : public APPC_PARTNER_TEST {
 public:
  void TearDown() override {
    m_pDsp.reset();
    APPC_PARTNER_TEST::TearDown();
  }

  void Start(const std::string& script, size_t chunk = 0) {
    StartPartner(script);
    if (HasFatalFailure()) return;
    ConfigureDisplay();
    ConfigOf(m_Config.data())->ucColour = 1;
    ASSERT_EQ(m_Pages.Load(0, m_Config.data(), m_hUs), 0);
    Statuses();  // the built-in table's notice
    m_Objs = SESSION_OBJS{};
    m_Objs.pReplyBuf = m_Reply;
    m_pStation = std::make_unique<COH_TEST_DOUBLE>(&m_Objs);
    m_pDsp = std::make_unique<DSPAPPC>();
    m_pDsp->SetStation(m_pStation.get());
    m_pDsp->SetCodePages(&m_Pages);
    m_pDsp->SetQualifiedLuName("APPN.S1LU");
    m_pDsp->SetReceiveChunk(chunk);
    m_pDsp->SetTerminationLimits(6, 50);
    m_Params = SESSION_PARAMS{m_hUs, 0, m_Config.data(), nullptr};
    ASSERT_EQ(m_pDsp->Init(&m_Objs, &m_Params), 0);
  }

  template <class F>
  bool WaitFor(F done, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      Sleep(10);
    }
    return done();
  }

  // The connected (0) and not-connected (-1) notices sent so far.
  std::vector<LPARAM> SessionNotices() {
    std::vector<LPARAM> out;
    for (const Message& m : Log().messages)
      if (m.code == WC_SYSTEMINFO && m.wParam == 3 && (m.lParam == 0 || m.lParam == -1)) out.push_back(m.lParam);
    return out;
  }

  // A key from the front end's thread: the AID stored, then the transport called with the
  // session lock held.
  WORD PressAid(BYTE aid) {
    m_Objs.pSessLock->Enter();
    m_pStation->SetAid(aid);
    WORD r = m_pDsp->SendAid();
    m_Objs.pSessLock->Leave();
    return r;
  }

  CODE_PAGES m_Pages;
  SESSION_OBJS m_Objs{};
  SESSION_PARAMS m_Params{};
  BYTE m_Reply[kReplyBufferSize] = {};
  std::unique_ptr<COH_TEST_DOUBLE> m_pStation;
  std::unique_ptr<DSPAPPC> m_pDsp;
};

// One screen's road: the start-up, a Put/Get record in three pieces handed over once and
// whole, the operator's AID reply, the turn back with an Invite, and the termination.
TEST_F(DspHostTest, RecordInPiecesAidReplyTurnAndTermination) {
  const std::string data = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
  Start(std::string(kAccept) + "send " + Response("I902") +
            "confirm\n"
            "expect confirmed\n"
            "send 12A0 0000 04 00 00 03 " + data + "\n"
            "turn\n"
            "expect record 12A0000004000003 0507F1\n"
            "expect turn\n"
            "send 12A0 0000 04 00 00 01\n"
            "turn\n"
            "expect record 12A0400004000000\n"
            "expect turn\n"
            "deallocate\n",
        16);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return m_pDsp->State() == ST_SEND_COMPETITION; })) << int(m_pDsp->State());
  auto calls = m_pStation->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Hex(calls[0].data), data);
  EXPECT_EQ(calls[0].opcode, 3);
  EXPECT_EQ(m_pDsp->Started(), 1);

  EXPECT_EQ(PressAid(11), 0);
  ASSERT_TRUE(WaitFor([&] { return m_pStation->Calls().size() == 2 && m_pDsp->State() == ST_SEND_COMPETITION; }));
  EXPECT_EQ(m_pStation->m_nAidReplies, 1);
  EXPECT_EQ(m_pStation->Calls()[1].data, "");
  EXPECT_EQ(m_pStation->Calls()[1].opcode, 1);
  EXPECT_EQ(m_pStation->GetAid(), 0xFE) << "the AID is reset once the reply went out";

  EXPECT_EQ(m_pDsp->Terminate(), 0);
  EXPECT_EQ(m_pDsp->State(), ST_IDLE);
  EXPECT_EQ(m_pDsp->SchedulerThread(), nullptr);
  EXPECT_EQ(m_Objs.pThreadMgr->UsedSlots(), 0);
  EXPECT_EQ(PartnerExit(), 0);

  STARTUP_CASE expected{1, "DSP01", true, 6, {nullptr}, "APPN.S1LU"};
  std::string pip = "tq_setpip X'" + Hex(ExpectedStartupRecord(expected)) + "' 241";
  auto log = PartnerLog();
  EXPECT_NE(std::find(log.begin(), log.end(), pip), log.end()) << pip;
  EXPECT_EQ(SessionNotices(), std::vector<LPARAM>{0});
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"2:Connected to the host system.", "2:I902: Session started."}));
}

// Each class of start-up response reaches the front end with its message and status type;
// a refused start-up leaves the state waiting and gives the not-connected notice.
TEST_F(DspHostTest, StartupResponseClasses) {
  struct {
    const char* code;
    const char* status;
    bool accepted;
  } cases[] = {
      {"I901", "2:I901: The virtual device has less function than the source device.", true},
      {"2703", "3:2703: The controller description was not found on the host.", false},
      {"8906", "3:8906: Session initiation failed.", false},
      {"I904", "3:I904: The host system is at an incompatible release.", false},
      {"X123", "3:Unknown start-up response from the host.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::string script = std::string(kAccept) + "send " + Response(c.code);
    script += c.accepted ? "confirm\nexpect confirmed\nexpect rts\nturn\nexpect record 12A0400004000000\n"
                           "expect turn\ndeallocate\n"
                         : "stall\n";
    Start(script);
    ASSERT_FALSE(HasFatalFailure());
    BYTE waitState = c.accepted ? ST_WAIT_FOR_DATA : ST_WAIT_FOR_STARTUP_RESPONSE;
    ASSERT_TRUE(WaitFor([&] { return m_pDsp->State() == waitState && SessionNotices().size() == 1; }))
        << int(m_pDsp->State());
    EXPECT_EQ(SessionNotices(), std::vector<LPARAM>{c.accepted ? 0 : -1});
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"2:Connected to the host system.", c.status}));
    EXPECT_EQ(m_pDsp->Started(), c.accepted ? 1 : 0);
    EXPECT_EQ(m_pDsp->Terminate(), 0);
    EXPECT_EQ(m_Objs.pThreadMgr->UsedSlots(), 0);
    if (c.accepted) {
      EXPECT_EQ(PartnerExit(), 0);
    }
    m_pDsp.reset();
    Close();
  }
}

// A host that never gives the turn back: the termination gives up, and the worker is stopped
// before the transport can be freed.
TEST_F(DspHostTest, TerminationThatTimesOutStopsTheWorker) {
  Start(std::string(kAccept) + "send " + Response("I902") + "confirm\nexpect confirmed\nexpect rts\nstall\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return m_pDsp->State() == ST_WAIT_FOR_DATA; }));
  EXPECT_EQ(m_pDsp->Terminate(), kStsTerminateFailed);
  EXPECT_EQ(m_pDsp->SchedulerThread(), nullptr);
  EXPECT_EQ(m_Objs.pThreadMgr->UsedSlots(), 0);
  m_pDsp.reset();
}

// Records whose header does not match what arrived are refused, never handed to the
// interpreter, and the host's deallocation after them ends the pass with no notice.
TEST_F(DspHostTest, BadRecordsThenTheHostDeallocates) {
  struct {
    const char* what;
    const char* record;
  } cases[] = {
      {"length past the data (the rest never comes)", "12A0 0000 04 00 00 03 0011223344556677"},
      {"length zero", "send-raw 0000 12A0 0000 04 00 00 03 00112233"},
      {"length shorter than the header", "send-raw 0006 12A0 0000 04 00 00 03 00112233"},
      {"prefix block past the record", "12A0 0000 04 00 80 03 40 0102"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string record = c.record;
    std::string step = record.rfind("send-raw", 0) == 0 ? record : "send-raw 0040 " + record;
    if (std::string(c.what).find("prefix") != std::string::npos) step = "send " + record;
    Start(std::string(kAccept) + "send " + Response("I902") + "confirm\nexpect confirmed\n" + step +
              "\ndeallocate\n",
          16);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return m_pDsp->RefusedRecords() == 1; }));
    EXPECT_EQ(PartnerExit(), 0);
    WaitFor([&] { return !SessionNotices().empty(); });
    EXPECT_TRUE(m_pStation->Calls().empty());
    EXPECT_EQ(SessionNotices(), std::vector<LPARAM>{0}) << "no notice after the host's deallocation";
    EXPECT_EQ(m_pStation->m_nScreenResets, 0) << "no clean-up after a normal deallocation";
    m_pDsp->Terminate();
    EXPECT_EQ(m_Objs.pThreadMgr->UsedSlots(), 0);
    m_pDsp.reset();
    Close();
  }
}

// The host's confirmation comes a while after the start-up response: the receive finds
// nothing and is posted again, and the accepted response still gives the connected notice.
TEST_F(DspHostTest, ConfirmationAfterTheResponseStillConnects) {
  Start(std::string(kAccept) + "send " + Response("I902") + "wait 300\nconfirm\nexpect confirmed\ndeallocate\n");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(PartnerExit(), 0);
  ASSERT_TRUE(WaitFor([&] { return !SessionNotices().empty(); }, 2000));
  EXPECT_EQ(SessionNotices(), std::vector<LPARAM>{0});
  EXPECT_EQ(m_pDsp->Started(), 1);
  m_pDsp->Terminate();
}

// While the host has the turn: an AID key with a read outstanding sends nothing; Attention
// asks for the turn and, once it comes, goes out as the bare header with flag byte 0x40.
TEST_F(DspHostTest, AttentionWhileTheHostHasTheTurn) {
  Start(std::string(kAccept) + "send " + Response("I902") +
        "confirm\nexpect confirmed\nexpect rts\nturn\nexpect record 0000000000400000\nexpect turn\ndeallocate\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return m_pDsp->State() == ST_WAIT_FOR_DATA; }));
  m_pStation->m_bReadRequest = 1;
  EXPECT_EQ(PressAid(11), 0);
  EXPECT_EQ(m_pStation->m_nAidReplies, 0);
  m_pStation->m_bReadRequest = 0;
  m_pDsp->SysReqAttnKey(kKeyAttention);
  EXPECT_EQ(PartnerExit(), 0);
  EXPECT_EQ(m_pStation->m_nAidReplies, 0);
  EXPECT_EQ(m_Objs.dwReplyLen, 0u);
}

}  // namespace
}  // namespace brtest
