// A display session's keys against the scripted APPC host in another process: the session's
// own interpreter, screen, keyboard and reply builders behind the transport, keys from the
// front end's thread while the scheduler worker runs.
#include <atomic>
#include <cstring>
#include <memory>

#include "callback.h"
#include "input_exports.h"
#include "session.h"
#include "transport/tests/appc_partner.h"

namespace brtest {
namespace {

std::atomic<int> g_keyQueueNotices{0};

// The front end: it counts the notices that keys wait; it answers them on its own thread.
LRESULT CALLBACK FrontEnd(HWND, UINT code, WPARAM, LPARAM) {
  if (code == WC_KEYQUEUE) ++g_keyQueueNotices;
  return 0;
}

std::string Response() {
  return "12A0 0000 04 00 00 00 000000000000 e\"I902\" e\"S1SYS\" 40*3 e\"DSP01\" 40*5\n";
}

// Clear Unit, then Write to Display: a 10-cell input field at row 2 and the cursor in it; the
// header's flag byte lets the keyboard go.
const char* const kScreen = "send 12A0 0000 04 10 00 03 0440 04110000 110201 1D4000200010 130202\nturn\n";

class DisplayKeysHostTest : public APPC_PARTNER_TEST {
 public:
  void TearDown() override {
    if (m_pSession != nullptr) {
      m_pSession->Stop();
      FeState().pSession = nullptr;
      m_pSession.reset();
    }
    FeState().bTypeAhead = 0;
    APPC_PARTNER_TEST::TearDown();
  }

  void Start(const std::string& script) {
    StartPartner("expect turn\nsend " + Response() + "confirm\nexpect confirmed\n" + script);
    if (HasFatalFailure()) return;
    FE_SetCallback(FrontEnd);
    g_keyQueueNotices = 0;
    ConfigureDisplay();
    ConfigOf(m_Config.data())->ucModel = 6;
    m_pSession = std::make_unique<APPC_DSP_SESSION>();
    m_pSession->m_DspAppc.SetTerminationLimits(6, 50);
    SESSION_PARAMS params{m_hUs, 0, m_Config.data(), &m_View};
    ASSERT_EQ(m_pSession->Start(&params), 0);
    FeState().pSession = m_pSession.get();
  }

  template <class F>
  bool WaitFor(F done, int ms = 8000) {
    for (int i = 0; i < ms / 5; ++i) {
      if (done()) return true;
      Sleep(5);
    }
    return done();
  }
  bool WaitForOperator() {
    return WaitFor([&] {
      return m_pSession->m_DspAppc.State() == ST_SEND_COMPETITION && !m_pSession->m_Keyboard.IsLocked();
    });
  }
  std::string Field(UINT count) const {
    return std::string(reinterpret_cast<const char*>(m_View.pDisplay) + 81, count);
  }
  void Type(const std::string& keys) {
    for (char c : keys) SendKey(static_cast<BYTE>(c));
  }

  FE_VIEW m_View = {};
  std::unique_ptr<APPC_DSP_SESSION> m_pSession;
};

TEST_F(DisplayKeysHostTest, EnterLocksTheKeyboardAndTheReplyReachesTheHost) {
  FeState().bTypeAhead = 1;
  Start(std::string(kScreen) +
        "expect record 12A0000004008003 060204F10000 0204F1 110202C1C2\n"
        "expect turn\n"
        "wait 400\n" +
        kScreen +
        "expect record 12A0000004008003 060204F10000 0204F1 110202C3C4\n"
        "expect turn\n"
        "expect rts\n"
        "turn\n"
        "expect record 12A0000004400000\n"
        "expect turn\n"
        "deallocate\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitForOperator());
  EXPECT_EQ(m_pSession->m_Screen.GetCursor(), 81u);
  Type("ab");
  EXPECT_EQ(Field(2), "AB");
  int sends = m_pSession->m_DspAppc.SendAidRequests();
  EXPECT_EQ(SendKey(kbd::Function(kbd::kEnter)), sk::kTaken);
  EXPECT_EQ(m_pSession->m_DspAppc.SendAidRequests(), sends + 1);
  EXPECT_EQ(m_pSession->m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_pSession->m_Oia.IsInputInhibited(), 1);

  // Typed while the host holds the keyboard: queued, replayed in order once it lets go.
  Type("cd");
  EXPECT_EQ(m_pSession->m_Keyboard.TypeAheadCount(), 2);
  EXPECT_EQ(m_pSession->m_Oia.GetKeysWaiting(), 1);
  ASSERT_TRUE(WaitFor([&] { return g_keyQueueNotices.load() > 0; }));
  ASSERT_TRUE(WaitForOperator());
  EXPECT_EQ(SendKey(kbd::kDummyKey), sk::kTaken);
  EXPECT_EQ(Field(2), "CD");
  EXPECT_EQ(m_pSession->m_Oia.GetKeysWaiting(), 0);
  SendKey(kbd::Function(kbd::kEnter));
  // Attention while the host has the turn and the keyboard is locked goes to the host at once.
  ASSERT_TRUE(WaitFor([&] { return m_pSession->m_DspAppc.State() == ST_WAIT_FOR_DATA; }));
  EXPECT_EQ(m_pSession->m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(SendKey(kKeyAttention), sk::kTaken);
  EXPECT_EQ(PartnerExit(), 0);
  EXPECT_EQ(m_pSession->m_Keyboard.IsTypeAheadEmpty(), 1);
}

// The front end's thread types, moves the cursor and presses Enter while the scheduler
// worker receives each new screen; the keys of a round that come while the host holds the
// keyboard wait in the queue and are drained when the front end is told.
TEST_F(DisplayKeysHostTest, FrontEndThreadAndWorkerTogether) {
  constexpr int kRounds = 25;
  std::string script = kScreen;
  for (int i = 0; i < kRounds; ++i) script += std::string("expect record 12A0000004008003 ...\nexpect turn\n") + kScreen;
  script += "expect record 12A0000004008003 ...\nexpect turn\ndeallocate\n";
  FeState().bTypeAhead = 1;
  Start(script);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitForOperator());
  int sent = 0;
  for (int round = 0; round <= kRounds; ++round) {
    SetCsrPos(0, 81);
    EXPECT_EQ(SendString("xy", 2, 81), sk::kTaken);
    Type("z");
    SetCsrPos(0, 1000);
    SetCsrPos(0, 83);
    EXPECT_EQ(SendKey(kbd::Function(kbd::kEnter)), sk::kTaken);
    ++sent;
    // Keys while the worker has the turn: queued or typed, never lost to an overrun.
    Type("qq");
    SendKey(kbd::Function(kbd::kReset));
    int notices = g_keyQueueNotices.load();
    if (round < kRounds) {
      ASSERT_TRUE(WaitFor([&] { return !m_pSession->m_Keyboard.IsLocked() || g_keyQueueNotices.load() > notices; }))
          << round;
      ASSERT_TRUE(WaitForOperator()) << round;
      SendKey(kbd::kDummyKey);
      EXPECT_EQ(m_pSession->m_Keyboard.IsTypeAheadEmpty(), 1) << round;
    }
  }
  EXPECT_EQ(PartnerExit(), 0);
  EXPECT_EQ(m_pSession->m_DspAppc.SendAidRequests() >= sent, true);
}

}  // namespace
}  // namespace brtest
