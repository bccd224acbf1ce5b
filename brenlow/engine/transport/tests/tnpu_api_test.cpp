// The telnet conversation object over the telnet library double: its binding, the opening
// and its failures, each verb in a link state it refuses, the imitated turn, and the host's
// time-out seen by the poll thread.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "callback.h"
#include "codes.h"
#include "engine_fixture.h"
#include "engine_state.h"
#include "plat/sync.h"
#include "../../../display/oia.h"
#include "transport/dsptn.h"
#include "transport/tnpu_api.h"

namespace brtest {
namespace {

// Signatures of the double's own control exports, by which a test chooses what a TL_ function
// answers.
typedef void(CDECL* SET_RESULT)(const char* name, int result);
typedef void(CDECL* CLEAR_RESULTS)();

// The poll thread calls the front end while the test reads what it was sent.
std::mutex g_LogLock;
// The recording itself takes no lock here, so Count has to use the same mutex to read a list that
// is not being extended.
LRESULT CALLBACK LockedCallback(HWND window, UINT code, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(g_LogLock);
  return RecordingCallback(window, code, wParam, lParam);
}
int Count(UINT code) {
  std::lock_guard<std::mutex> guard(g_LogLock);
  int n = 0;
  for (const Message& m : Log().messages) n += m.code == code;
  return n;
}

// Binds a TNPU_API to the telnet double. A test scripts the TL_ answers with Result, opens with
// Allocate and then compares return codes, link state and the texts sent to the front end.
class TnpuApiTest : public LanguageTest {
 public:
  void SetUp() override {
    LanguageTest::SetUp();
    m_hDouble = LoadLibraryA("telnet_double.dll");
    ASSERT_NE(m_hDouble, nullptr);
    // Answers set by an earlier test must not reach this one.
    ProcAs<CLEAR_RESULTS>(GetProcAddress(m_hDouble, "Double_ClearResults"))();
    FeState().hTelnet = m_hDouble;
    m_Config = MakeConfig(6000, kKindDisplay);
    // Statuses hands over the texts gathered so far and starts afresh, so calling it and dropping
    // the result empties the list.
    Statuses();
  }
  void TearDown() override {
    // The conversation goes first: it is bound to entry points in the double, which must stay
    // loaded until it is destroyed.
    m_pConv.reset();
    SetReconnectArmed(0);
    FeState().bReconnectOption = 0;
    FeState().hTelnet = nullptr;
    FreeLibrary(m_hDouble);
    LanguageTest::TearDown();
  }
  void Result(const char* name, int result) {
    ProcAs<SET_RESULT>(GetProcAddress(m_hDouble, "Double_SetResult"))(name, result);
  }
  // Made on first use. After m_pConv.reset() the next call therefore gives a new, initialised
  // conversation with no link, which is how the loops below start each case.
  TNPU_API& Conv() {
    if (!m_pConv) {
      m_pConv = std::make_unique<TNPU_API>();
      EXPECT_EQ(m_pConv->Init(m_hUs, m_Config.data()), 0);
      m_pConv->SetConnectLimit(3, 1);
    }
    return *m_pConv;
  }
  WORD Allocate(CM_RETCODE* rc) {
    return Conv().Allocate("23", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, rc);
  }

  HMODULE m_hDouble = nullptr;
  std::vector<BYTE> m_Config;
  std::unique_ptr<TNPU_API> m_pConv;
};

TEST_F(TnpuApiTest, InitNeedsTheLibraryAndEveryEntryPoint) {
  // A local object is used because Conv() expects Init to succeed.
  TNPU_API conv;
  FeState().hTelnet = nullptr;
  EXPECT_EQ(conv.Init(m_hUs, m_Config.data()), kStsLibraryNotLoaded);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:" + Text(kMsgLibraryMissing, 10)}));
  // This library loads, but it lacks entry points that the conversation needs, which gives a
  // result and a number (15) different from those for no library at all (10).
  HMODULE other = LoadLibraryA("cpic_double.dll");
  FeState().hTelnet = other;
  EXPECT_EQ(conv.Init(m_hUs, m_Config.data()), kStsEntryMissing);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:" + Text(kMsgLibraryMissing, 15)}));
  EXPECT_FALSE(conv.Bound());
  // Verbs without a bound library say so.
  CM_RETCODE rc = 0;
  // The number in the message tells the verbs apart: 20 for Allocate, 50 for ReceiveImmediate and
  // 80 for PostOnReceive.
  EXPECT_EQ(conv.Allocate("23", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rc),
            kStsLibraryNotLoaded);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL);
  BYTE buffer[16];
  LONG length = sizeof buffer, data = 0, got = 0, status = 0, rts = 0;
  EXPECT_EQ(conv.ReceiveImmediate(buffer, &length, &data, &got, &status, &rts, &rc), kStsNoConversation);
  EXPECT_EQ(conv.PostOnReceive("Session5D1", &rc), kStsNoConversation);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:" + Text(kMsgLibraryMissing, 20),
                                                  "3:" + Text(kMsgLibraryMissing, 50),
                                                  "3:" + Text(kMsgLibraryMissing, 80)}));
  FreeLibrary(other);
}

// How the opening ends, by what TL_OpenLink and the status checks answer.
TEST_F(TnpuApiTest, OpeningTheLink) {
  struct CASE {
    const char* name;
    // What TL_OpenLink, TL_GetLastError and TL_StatusCheck answer. The fields after them are what
    // Allocate must make of it.
    int open, lastError, status;
    WORD result;
    CM_RETCODE rc;
    LONG state;
  } cases[] = {
      {"connected at once", 1, 0, 0, 0, CM_OK, LS_MAY_SEND},
      {"connecting, then connected", 0, 0, 1, 0, CM_OK, LS_MAY_SEND},
      {"pending, then connected", -1, -104, 1, 0, CM_OK, LS_MAY_SEND},
      {"connected by its error value", 0, -218, -1, 0, CM_OK, LS_MAY_SEND},
      {"refused", -1, -113, 0, kStsAllocateFailed, 11, LS_NO_LINK},
      {"stack failed", -1, -120, 0, kStsAllocateFailed, 11, LS_NO_LINK},
      {"bad argument", -1, -106, 0, kStsAllocateFailed, 10, LS_NO_LINK},
      {"no further error", -2, 0, 0, kStsAllocateFailed, 10, LS_NO_LINK},
      {"never connected", 0, 0, 0, kStsAllocateFailed, 2, LS_NO_LINK},
      {"failed while connecting", 0, -203, -1, kStsAllocateFailed, 1, LS_NO_LINK},
  };
  // The error value can decide where the other answers agree. With open 0 and status -1, error
  // -218 counts as connected while -203 fails with 1. With open -1, error -104 means still
  // pending, -113 and -120 give 11, and -106 gives 10.
  for (const CASE& c : cases) {
    m_pConv.reset();
    Result("TL_OpenLink", c.open);
    Result("TL_StatusCheck", c.status);
    Result("TL_GetLastError", c.lastError);
    CM_RETCODE rc = -1;
    WORD result = Allocate(&rc);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(Conv().State(), c.state) << c.name;
    std::vector<std::string> statuses = Statuses();
    ASSERT_FALSE(statuses.empty()) << c.name;
    // An opened link has a poll thread, and Deallocate must have ended it by the time it returns.
    if (c.result == 0) {
      EXPECT_EQ(statuses.back(), "2:" + Text(kMsgConnected, 0)) << c.name;
      EXPECT_NE(Conv().PollThread(), nullptr);
      EXPECT_EQ(Conv().Deallocate(&rc), 0);
      EXPECT_EQ(rc, CM_DEALLOCATED_NORMAL);
      EXPECT_EQ(Conv().PollThread(), nullptr);
    } else {
      // The failure text carries the same number that Allocate put in rc.
      EXPECT_EQ(statuses.back(), "3:" + Text(kMsgAllocateFailed, c.rc)) << c.name;
    }
    EXPECT_EQ(Conv().State(), LS_NO_LINK) << c.name;
    // Put back before the next round destroys this conversation, so that its end does not run
    // under this case's error.
    Result("TL_GetLastError", 0);
  }
}

// Each verb in a state it does not take: return code 25, the link failed, and its message
// (none for PostOnReceive; Deallocate tells only the debugger).
TEST_F(TnpuApiTest, VerbsInAWrongState) {
  // The wrapper gives verbs with different arguments one shape, so a single loop can check them
  // all.
  struct CASE {
    const char* name;
    std::function<WORD(TNPU_API&, CM_RETCODE*)> call;
    UINT message;  // 0: none to the front end
  } cases[] = {
      {"PrepareToReceive", [](TNPU_API& c, CM_RETCODE* rc) { return c.PrepareToReceive(rc); }, kMsgSendFailed},
      {"RequestToSend", [](TNPU_API& c, CM_RETCODE* rc) { return c.RequestToSend(rc); }, kMsgRequestToSendFailed},
      {"SendData",
       [](TNPU_API& c, CM_RETCODE* rc) {
         BYTE b[4] = {};
         LONG n = 4, rts = 0;
         return c.SendData(b, &n, &rts, rc);
       },
       kMsgSendFailed},
      {"PostOnReceive", [](TNPU_API& c, CM_RETCODE* rc) { return c.PostOnReceive("Session5D1", rc); }, 0},
      {"PostOnRtsReceive", [](TNPU_API& c, CM_RETCODE* rc) { return c.PostOnRtsReceive("Session5D1", rc); },
       kMsgPostOnRtsFailed},
      {"Deallocate", [](TNPU_API& c, CM_RETCODE* rc) { return c.Deallocate(rc); }, 0},
  };
  for (const auto& c : cases) {
    m_pConv.reset();
    CM_RETCODE rc = 0;
    // The conversation is initialised but has no link, a state in which these verbs are refused
    // with 0xFFFF.
    EXPECT_EQ(c.call(Conv(), &rc), 0xFFFF) << c.name;
    EXPECT_EQ(rc, 25) << c.name;
    std::vector<std::string> expected;
    if (c.message != 0) expected.push_back("3:" + Text(c.message, 25));
    EXPECT_EQ(Statuses(), expected) << c.name;
    // The resulting state is checked for the other verbs: a refused call moves the link to
    // LS_FAILED, so it is not without effect.
    if (std::string(c.name) != "Deallocate") {
      EXPECT_EQ(Conv().State(), LS_FAILED) << c.name;
    }
  }
  // Allocate twice, and for a printer session.
  m_pConv.reset();
  Result("TL_OpenLink", 1);
  CM_RETCODE rc = 0;
  ASSERT_EQ(Allocate(&rc), 0);
  // Drops the connected text, so the comparison below sees the refusal alone.
  Statuses();
  EXPECT_EQ(Allocate(&rc), 0xFFFF);
  EXPECT_EQ(rc, 25);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:" + Text(kMsgAllocateFailed, 25)}));
  m_pConv.reset();
  // Init was given a pointer into m_Config, so the old conversation is destroyed before the vector
  // is replaced. The next Allocate builds a new one from the printer configuration.
  m_Config = MakeConfig(7572, kKindPrinter);
  EXPECT_EQ(Allocate(&rc), 13);
  EXPECT_EQ(rc, 19);
}

// The turn as the state machine sees it: a record, then "send" with no data; an incomplete
// record continues; the host keeping the turn when it has data waiting.
TEST_F(TnpuApiTest, TheImitatedTurn) {
  Result("TL_OpenLink", 1);
  CM_RETCODE rc = -1;
  ASSERT_EQ(Allocate(&rc), 0);
  // Gives the turn away: the state goes from LS_MAY_SEND to LS_READY_TO_RECEIVE, in which a
  // receive is accepted.
  ASSERT_EQ(Conv().PrepareToReceive(&rc), 0);
  EXPECT_EQ(Conv().State(), LS_READY_TO_RECEIVE);
  BYTE buffer[64];
  // The outputs start at -1, so one that the call leaves unwritten does not pass for a result.
  LONG length = sizeof buffer, data = -1, got = -1, status = -1, rts = -1;
  EXPECT_EQ(Conv().ReceiveImmediate(buffer, &length, &data, &got, &status, &rts, &rc), 0);
  EXPECT_EQ(data, CM_COMPLETE_DATA_RECEIVED);
  EXPECT_EQ(status, CM_NO_STATUS_RECEIVED);
  EXPECT_EQ(Conv().State(), LS_RECORD_RECEIVED);
  // The second receive brings no data and reports the turn instead, moving the state from
  // LS_RECORD_RECEIVED to LS_MAY_SEND. A caller has to receive twice for each complete record
  // before it may send.
  EXPECT_EQ(Conv().ReceiveImmediate(buffer, &length, &data, &got, &status, &rts, &rc), 0);
  EXPECT_EQ(data, CM_NO_DATA_RECEIVED);
  EXPECT_EQ(status, CM_SEND_RECEIVED);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Conv().State(), LS_MAY_SEND);

  // Status 2 stands for waiting data. The verb still returns 0 and the refusal is in rc alone, so
  // a caller has to look at both.
  Result("TL_StatusCheck", 2);
  EXPECT_EQ(Conv().RequestToSend(&rc), 0);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL) << "the host has data waiting";
  Result("TL_StatusCheck", 0);
  EXPECT_EQ(Conv().RequestToSend(&rc), 0);
  EXPECT_EQ(rc, CM_OK);
  EXPECT_EQ(Conv().State(), LS_SENDING);

  ASSERT_EQ(Conv().PrepareToReceive(&rc), 0);
  // A receive of -1 is judged by the last error: -208 means that more of the record is to come and
  // leaves LS_PART_RECEIVED, while -203 below fails the conversation.
  Result("TL_Receive", -1);
  Result("TL_GetLastError", -208);
  EXPECT_EQ(Conv().ReceiveImmediate(buffer, &length, &data, &got, &status, &rts, &rc), 0);
  EXPECT_EQ(data, CM_INCOMPLETE_DATA_RECEIVED);
  EXPECT_EQ(Conv().State(), LS_PART_RECEIVED);
  Result("TL_GetLastError", -203);
  EXPECT_EQ(Conv().ReceiveImmediate(buffer, &length, &data, &got, &status, &rts, &rc), kStsConversationFailed);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL);
  EXPECT_EQ(Conv().State(), LS_FAILED);
  Statuses();
  // A null buffer gets its own code, 24, even though the link has already failed.
  EXPECT_EQ(Conv().ReceiveImmediate(nullptr, &length, &data, &got, &status, &rts, &rc), kStsNullOrNoMemory);
  EXPECT_EQ(rc, 24);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:" + Text(kMsgReceiveFailed, 24)}));
}

// While the engine holds the turn the poll thread finds the host gone: link state 2, the
// text, the scheduler's event set, and one reconnect notice.
TEST_F(TnpuApiTest, HostTimeoutSeenByThePollThread) {
  FeState().bReconnectOption = 1;
  SetReconnectArmed(1);
  // An auto-reset event under the name that is passed to PostOnRtsReceive, so the wait below sees
  // the signal meant for the scheduler.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Session5D1");
  Result("TL_OpenLink", 1);
  CM_RETCODE rc = -1;
  ASSERT_EQ(Allocate(&rc), 0);
  Statuses();
  Result("TL_StatusCheck", -1);
  Result("TL_GetLastError", -209);
  // Installed before the post, because from then on the poll thread may call the front end while
  // Count reads the log.
  FE_SetCallback(LockedCallback);
  ASSERT_EQ(Conv().PostOnRtsReceive("Session5D1", &rc), 0);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  // The notice may come later than the event, so it gets up to 5 s. The extra 300 ms gives a
  // second, unwanted notice time to show.
  for (int i = 0; i < 500 && Count(WC_RECONNECT) == 0; ++i) Sleep(10);
  Sleep(300);
  EXPECT_EQ(Conv().State(), LS_HOST_TIMEOUT);
  EXPECT_EQ(Count(WC_RECONNECT), 1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3:TN5250 Session has been time out by the Host system"}));
  // The double answers normally again, so a text found after Deallocate could come just from the
  // time-out already reported.
  Result("TL_StatusCheck", 0);
  Result("TL_GetLastError", 0);
  EXPECT_EQ(Conv().Deallocate(&rc), 0);
  EXPECT_EQ(Statuses(), std::vector<std::string>{}) << "the notice is owed only once";
  CloseHandle(event);
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// A link whose first receive cannot be prepared is closed, and the start fails with it: the
// front end is never told the session is connected.
TEST_F(TnpuApiTest, TransportStartFailsWhenTheFirstReceiveCannotBePrepared) {
  // The opening succeeds at once, and the failing status check then hits the first
  // PrepareToReceive, not the connection.
  Result("TL_OpenLink", 1);
  Result("TL_StatusCheck", -1);
  Result("TL_GetLastError", -205);
  FeState().ucTransport = kTransportTn5250;
  ConfigOf(m_Config.data())->ucSessionNumber = 3;
  SESSION_OBJS objs{};
  BYTE reply[kReplyBufferSize] = {};
  objs.pReplyBuf = reply;
  SESSION_PARAMS params{m_hUs, 0, m_Config.data(), nullptr};
  DSPTN dsp;
  EXPECT_EQ(dsp.Init(&objs, &params), kStsPrepareToReceiveFailed);
  EXPECT_EQ(dsp.Started(), 0);
  EXPECT_EQ(dsp.SchedulerThread(), nullptr);
  // Init has stored the conversation in objs, and it can still be examined after the failed start
  // while dsp exists.
  auto* conv = static_cast<TNPU_API*>(objs.pConv);
  EXPECT_EQ(conv->State(), LS_NO_LINK);
  EXPECT_EQ(conv->PollThread(), nullptr);
  std::vector<std::string> statuses = Statuses();
  // Here 28 is the number shown with the failed prepare.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "3:" + Text(kMsgPrepareToReceiveFailed, 28)),
            statuses.end());
  for (const Message& m : Log().messages) EXPECT_FALSE(m.code == WC_SYSTEMINFO && m.wParam == 3 && m.lParam == 0);
  // The double keeps a list of the calls it received. Finding TL_CloseLink there shows that the
  // link was really closed and not merely marked as gone.
  auto calls = ProcAs<const char*(CDECL*)()>(GetProcAddress(m_hDouble, "Double_Calls"));
  EXPECT_NE(std::string(calls()).find("TL_CloseLink"), std::string::npos);
  FeState().ucTransport = 0;
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// Connected over the double: the device name by session number, the connected notice, the
// scheduler started; the termination closes the link and stops both threads.
TEST_F(TnpuApiTest, TransportNamesTheDeviceBySessionNumber) {
  Result("TL_OpenLink", 1);
  FeState().ucTransport = kTransportTn5250;
  // One session number with a single digit and one with two, since the number fills two places in
  // the device name: 7 gives "TN5250- 7 " and 12 gives "TN5250-12 ".
  for (int session : {7, 12}) {
    ConfigOf(m_Config.data())->ucSessionNumber = static_cast<BYTE>(session);
    // The name fills an 8-byte field padded with zeros, so it is copied by length. The indicators
    // are expected to show it padded with blanks.
    memcpy(ConfigOf(m_Config.data())->szSystem, "SYS1\0\0\0\0", 8);
    SESSION_OBJS objs{};
    BYTE reply[kReplyBufferSize] = {};
    objs.pReplyBuf = reply;
    SESSION_PARAMS params{m_hUs, 0, m_Config.data(), nullptr};
    OIA oia;
    // In place before dsp.Init, because the start writes the device and system names into the
    // indicators.
    objs.pOia = &oia;
    oia.Init(&objs, &params);
    Statuses();
    // Declared last, so it is destroyed before the objects, parameters and reply buffer that it
    // was given.
    DSPTN dsp;
    ASSERT_EQ(dsp.Init(&objs, &params), 0) << session;
    EXPECT_EQ(std::string(oia.Indicators()->szDevice, 10), session == 7 ? "TN5250- 7 " : "TN5250-12 ");
    EXPECT_EQ(std::string(oia.Indicators()->szSystem, 8), "SYS1    ");
    EXPECT_EQ(dsp.Started(), 1);
    EXPECT_NE(dsp.SchedulerThread(), nullptr);
    EXPECT_NE(std::find(Log().messages.begin(), Log().messages.end(), Message{WC_SYSTEMINFO, 3, 0}),
              Log().messages.end());
    // Taken before Terminate so that the link state can be read afterwards.
    auto* conv = static_cast<TNPU_API*>(objs.pConv);
    EXPECT_EQ(dsp.Terminate(), 0);
    EXPECT_EQ(conv->State(), LS_NO_LINK);
    EXPECT_EQ(conv->PollThread(), nullptr);
    EXPECT_EQ(dsp.SchedulerThread(), nullptr);
    // No worker may be left in the thread manager once the transport has ended.
    EXPECT_EQ(objs.pThreadMgr->UsedSlots(), 0);
  }
  FeState().ucTransport = 0;
}

}  // namespace
}  // namespace brtest
