// The TN5250 display transport over the telnet library against tn5250_host in another
// process: negotiation, the Query, screens arriving whole or in pieces, AID replies, IAC in
// data both ways, the link errors as the front end sees them, and a host that misbehaves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../../../display/tests/tn_station.h"
#include "callback.h"
#include "codes.h"
#include "dspappc_test_support.h"
#include "engine_fixture.h"
#include "engine_state.h"
#include "fresh_machine.h"
#include "host_process.h"
#include "transport/dsptn.h"
#include "transport/tnpu_api.h"

namespace brtest {
namespace {

using dsp::Ebcdic;

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// The front end is called from the scheduler and the poll thread while the test reads.
std::recursive_mutex g_LogLock;
LRESULT CALLBACK LockedCallback(HWND window, UINT code, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::recursive_mutex> guard(g_LogLock);
  return RecordingCallback(window, code, wParam, lParam);
}

// A port on loopback that nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

class Tn5250LinkTest : public LanguageTest {
 public:
  void SetUp() override {
    LanguageTest::SetUp();
    FE_SetCallback(LockedCallback);
    m_hTelnet = LoadLibraryA("tqteln32.dll");
    ASSERT_NE(m_hTelnet, nullptr);
    FeState().hTelnet = m_hTelnet;
    FeState().ucTransport = kTransportTn5250;
    ASSERT_EQ(ProcAs<TL_INITSTACK>(GetProcAddress(m_hTelnet, "TL_InitStack"))("mirrant.dll"), 0);
    m_Config = MakeConfig(6000, kKindDisplay);
    SESSION_CONFIG* c = ConfigOf(m_Config.data());
    c->ucSessionNumber = 7;
    memcpy(c->szSystem, "TARVEX01", 8);
  }
  void TearDown() override {
    m_pDsp.reset();
    m_pConv.reset();
    m_Station.Close();
    m_Host.reset();
    h5250::testing::RemoveScript(m_Script);
    ProcAs<TL_SHUTDOWN>(GetProcAddress(m_hTelnet, "TL_Shutdown"))();
    FeState().hTelnet = nullptr;
    FeState().ucTransport = 0;
    FeState().bReconnectOption = 0;
    SetReconnectArmed(0);
    FreeLibrary(m_hTelnet);
    LanguageTest::TearDown();
  }

  // The host with a script (empty: its own) and a telnet session for it, as OpenSession
  // leaves them.
  void Host(const std::string& script) {
    m_Script = script.empty() ? std::string() : h5250::testing::WriteScript(script);
    m_Host = std::make_unique<h5250::testing::HOST_PROCESS>(plat::testing::BinDir(), m_Script, true);
    ASSERT_GT(m_Host->Port(), 0);
    Session(m_Host->Port());
  }
  void Session(int port) {
    BYTE block[236] = {1, 0xFF, 1};
    strcpy(reinterpret_cast<char*>(block + 3), "IBM-3179-2");
    BYTE options[3] = {0, 25, 24};
    int session = ProcAs<TL_INITSESSION>(GetProcAddress(m_hTelnet, "TL_InitSession"))(
        "127.0.0.1", static_cast<WORD>(port), block, options, 3, 0, 0, 4096, nullptr);
    ASSERT_GE(session, 0);
    FeState().nTelnetSession = session;
    FeState().wTelnetPort = static_cast<WORD>(port);
  }

  // The transport started over the station; its result.
  WORD Start(BYTE model = 6, BYTE colour = 1) {
    EXPECT_TRUE(m_Station.Open(m_hUs, m_Config, model, colour, nullptr));
    m_pDsp = std::make_unique<DSPTN>();
    m_Station.m_Objs.pDspTransport = m_pDsp.get();
    m_pDsp->SetStation(&m_Station);
    m_pDsp->SetCodePages(&m_Station.m_Session.CodePages());
    return m_pDsp->Init(&m_Station.m_Objs, &m_Station.m_Params);
  }
  TNPU_API* Conv() { return static_cast<TNPU_API*>(m_Station.m_Objs.pConv); }

  template <class F>
  bool WaitFor(F done, int ms = 10000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      Sleep(10);
    }
    return done();
  }
  // The screen shows the text on the row and the transport waits for the operator.
  bool Shows(UINT row, const std::string& text) {
    return WaitFor([&] {
      std::lock_guard<std::recursive_mutex> guard(m_Station.m_Lock);
      return m_pDsp->State() == ST_SEND_COMPETITION && m_Station.Row(row).find(text) != std::string::npos;
    });
  }
  bool Press(BYTE key) { return m_Station.PressAid(m_pDsp.get(), key); }

  // The connected (0) and not-connected (-1) notices so far.
  std::vector<LPARAM> SessionNotices() {
    std::lock_guard<std::recursive_mutex> guard(g_LogLock);
    std::vector<LPARAM> out;
    for (const Message& m : Log().messages)
      if (m.code == WC_SYSTEMINFO && m.wParam == 3 && (m.lParam == 0 || m.lParam == -1)) out.push_back(m.lParam);
    return out;
  }
  int Count(UINT code) {
    std::lock_guard<std::recursive_mutex> guard(g_LogLock);
    int n = 0;
    for (const Message& m : Log().messages) n += m.code == code;
    return n;
  }
  // A status text of the type ("2:text").
  bool HasStatus(const std::string& typed) {
    std::lock_guard<std::recursive_mutex> guard(g_LogLock);
    size_t t = 0;
    for (const Message& m : Log().messages)
      if (m.code == WC_STATUS && std::to_string(m.wParam) + ":" + Log().texts.at(t++) == typed) return true;
    return false;
  }
  void ClearLog() {
    std::lock_guard<std::recursive_mutex> guard(g_LogLock);
    Log() = CallbackLog{};
  }
  // The session is over: the not-connected notice came and the link is closed.
  bool Ended() {
    return WaitFor([&] {
      auto n = SessionNotices();
      return !n.empty() && n.back() == -1 && Conv()->State() == LS_NO_LINK;
    });
  }

  HMODULE m_hTelnet = nullptr;
  std::string m_Script;
  std::unique_ptr<h5250::testing::HOST_PROCESS> m_Host;
  std::vector<BYTE> m_Config;
  TN_STATION m_Station;
  std::unique_ptr<DSPTN> m_pDsp;
  std::unique_ptr<TNPU_API> m_pConv;
};

// The whole road: connected before any host data, the Query answered, the sign-on screen,
// the user typed and Enter, the menu, PF3 back to the sign-on, and the link closed.
TEST_F(Tn5250LinkTest, SignOnMenuAndBack) {
  Host("");
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(Shows(1, "Sign On"));
  EXPECT_EQ(Conv()->State(), LS_MAY_SEND);
  EXPECT_FALSE(m_Station.m_Keyboard.IsLocked()) << "Read MDT Fields unlocks at the end of the record";
  // The connected notice came before the first repaint.
  std::unique_lock<std::recursive_mutex> logged(g_LogLock);
  auto& m = Log().messages;
  auto connected = std::find(m.begin(), m.end(), Message{WC_SYSTEMINFO, 3, 0});
  auto painted = std::find_if(m.begin(), m.end(), [](const Message& x) { return x.code == WC_SCREENSIZE; });
  ASSERT_NE(connected, m.end());
  EXPECT_LT(connected - m.begin(), painted - m.begin());
  EXPECT_EQ(std::string(m_Station.m_Oia.Indicators()->szDevice, 10), "TN5250- 7 ");
  EXPECT_EQ(std::string(m_Station.m_Oia.Indicators()->szSystem, 8), "TARVEX01");
  EXPECT_TRUE(HasStatus("2:" + Text(kMsgConnected, 0)));
  logged.unlock();

  // Enter with no user: the host shows the sign-on again.
  int before = m_Station.Records();
  ASSERT_TRUE(Press(0));
  ASSERT_TRUE(WaitFor([&] { return m_Station.Records() > before && m_pDsp->State() == ST_SEND_COMPETITION; }));
  ASSERT_TRUE(Shows(1, "Sign On"));

  m_Station.Type(1, Bytes(Ebcdic("QUSER")));
  ASSERT_TRUE(Press(0));
  ASSERT_TRUE(Shows(1, "Main Menu"));
  EXPECT_FALSE(m_Station.m_Keyboard.IsLocked());
  EXPECT_NE(m_Station.Row(23).find("Signed on as QUSER"), std::string::npos);
  ASSERT_TRUE(Press(13));  // PF3
  ASSERT_TRUE(Shows(1, "Sign On"));

  EXPECT_EQ(m_pDsp->Terminate(), 0);
  EXPECT_EQ(Conv()->State(), LS_NO_LINK);
  EXPECT_EQ(Conv()->PollThread(), nullptr);
}

// A screen sent in 40 TCP segments arrives whole; a wide screen switches the size.
TEST_F(Tn5250LinkTest, ScreenInManySegments) {
  Host("screen wide 27x132\n  pieces 40\n  lines 2 2 24 \"Row {n} of the list\"\n  text 27 100 \"END\"\n"
       "  on enter stay\nend\n");
  ASSERT_EQ(Start(2), 0);
  ASSERT_TRUE(Shows(27, "END"));
  EXPECT_EQ(m_Station.m_Screen.Columns(), 132u);
  for (UINT row = 2; row <= 25; ++row)
    EXPECT_NE(m_Station.Row(row).find("Row " + std::to_string(row - 1) + " of the list"), std::string::npos) << row;
  EXPECT_EQ(m_Station.Records(), 1);
}

// 0xFF bytes typed into a field go doubled on the wire and come back in the host's echo.
TEST_F(Tn5250LinkTest, IacInDataBothWays) {
  Host("screen echo 24x80\n  raw 3 2 FF C1 FF\n  field f 5 10 4\n  text 7 2 \"<{f}>\"\n  on enter stay\nend\n");
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(Shows(7, "<>"));
  const BYTE* row3 = m_Station.HostRow(3);
  EXPECT_EQ(std::vector<BYTE>(row3 + 1, row3 + 4), (std::vector<BYTE>{0xFF, 0xC1, 0xFF}));
  m_Station.Type(1, {0xFF, 0xFF, 0xC2});
  ASSERT_TRUE(Press(0));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> guard(m_Station.m_Lock);
    const BYTE* row7 = m_Station.HostRow(7);
    return row7[2] == 0xFF && row7[3] == 0xFF && row7[4] == 0xC2;
  }));
}

TEST_F(Tn5250LinkTest, ConnectionRefused) {
  Session(ClosedPort());
  EXPECT_EQ(Start(), kStsAllocateFailed);
  EXPECT_TRUE(HasStatus("3:" + Text(kMsgAllocateFailed, 11)));
  EXPECT_EQ(Conv()->State(), LS_NO_LINK);
  EXPECT_TRUE(SessionNotices().empty());
}

// The host times the session out while the operator holds the turn: its text, one reconnect
// notice, the not-connected notice, and the link closed.
TEST_F(Tn5250LinkTest, HostTimeout) {
  FeState().bReconnectOption = 1;
  SetReconnectArmed(1);
  Host("idle 2000\nscreen s 24x80\n  text 1 2 \"WAITING\"\n  on enter stay\nend\n");
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(Shows(1, "WAITING"));
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(HasStatus("3:TN5250 Session has been time out by the Host system"));
  EXPECT_TRUE(WaitFor([&] { return Count(WC_RECONNECT) == 1; }));
  Sleep(300);
  EXPECT_EQ(Count(WC_RECONNECT), 1);
  EXPECT_EQ(IsReconnectArmed(), 0);
}

// Host misdeeds after the first screen: each ends the session with the receive failure's
// text, the not-connected notice and a closed link; a record cut short is never shown.
TEST_F(Tn5250LinkTest, BadHostInputClosesTheLink) {
  struct CASE {
    const char* name;
    const char* action;
    UINT message;  // the failed verb's: the receive, or the turn given back while the host misbehaved
  } cases[] = {
      {"record cut short", "cut", kMsgReceiveFailed},
      {"endless data without end of record", "flood", kMsgPrepareToReceiveFailed},
      {"record beyond the library's limit", "huge 40000", kMsgPrepareToReceiveFailed},
      {"broken telnet command", "garbage", kMsgPrepareToReceiveFailed},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Host(std::string("screen s 24x80\n  text 1 2 \"FIRST\"\n  after ") + c.action +
         "\n  on enter stay\nend\n");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(HasStatus("3:" + Text(c.message, CM_UNSUCCESSFUL))) << ::testing::PrintToString(Log().texts);
    EXPECT_EQ(m_Station.Records(), 1) << "only the first screen is shown";
    m_pDsp->Terminate();
    m_pDsp.reset();
    m_Station.Close();
    m_Host.reset();
    ClearLog();
  }
}

// A server that answers the connection with a subnegotiation that never ends: the library
// gives up on it, and the session fails with a clear text and a closed link, whether at its
// start or just after.
TEST_F(Tn5250LinkTest, GarbageNegotiationClosesTheLink) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
  std::thread server([listener] {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::vector<BYTE> junk = {0xFF, 0xFD, 0x18, 0xFF, 0xFA, 0x18};
    junk.resize(200000, 'A');
    size_t sent = 0;
    while (sent < junk.size()) {
      ssize_t n = send(fd, junk.data() + sent, junk.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    Sleep(500);
    close(fd);
  });
  Session(ntohs(a.sin_port));
  WORD started = Start();
  EXPECT_TRUE(started == 0 || started == kStsPrepareToReceiveFailed) << started;
  EXPECT_TRUE(WaitFor([&] { return Conv()->State() == LS_NO_LINK; }));
  EXPECT_TRUE(HasStatus("3:" + Text(kMsgPrepareToReceiveFailed, CM_UNSUCCESSFUL)) ||
              HasStatus("3:" + Text(kMsgReceiveFailed, CM_UNSUCCESSFUL)));
  EXPECT_EQ(m_Station.Records(), 0);
  if (started == 0) {
    EXPECT_TRUE(Ended());
  }
  m_pDsp->Terminate();
  server.join();
  close(listener);
}

// A record the receive buffer cannot hold is let through and dropped; the session goes on.
TEST_F(Tn5250LinkTest, RecordLargerThanTheReceiveBufferIsDropped) {
  Host("screen s 24x80\n  text 1 2 \"FIRST\"\n  after huge 15000\n  on enter goto t\nend\n"
       "screen t 24x80\n  text 1 2 \"SECOND\"\n  on enter stay\nend\n");
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return m_pDsp->RefusedRecords() == 1 && m_pDsp->State() == ST_SEND_COMPETITION; }));
  EXPECT_NE(m_Station.Row(1).find("FIRST"), std::string::npos);
  EXPECT_EQ(m_Station.Records(), 1);
  ASSERT_TRUE(Press(0));
  ASSERT_TRUE(Shows(1, "SECOND"));
}

// The conversation object on its own against a host that reads nothing: output the system
// cannot take leaves the close pending. The host stalls far past the sending loop's 20 s and
// the close's drain: a stall that ended while a loaded machine was still sending let the
// close drain the queue.
TEST_F(Tn5250LinkTest, ClosePendingWhileTheHostReadsNothing) {
  Host("screen s 24x80\n  text 1 2 \"FIRST\"\n  after stall 600000\nend\n");
  m_pConv = std::make_unique<TNPU_API>();
  ASSERT_EQ(m_pConv->Init(m_hUs, m_Config.data()), 0);
  CM_RETCODE rc = -1;
  ASSERT_EQ(m_pConv->Allocate("", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rc), 0);
  EXPECT_EQ(rc, CM_OK);
  std::vector<BYTE> record(14000, 0x40);
  record[0] = 14000 >> 8;
  record[1] = 14000 & 0xFF;
  LONG length = static_cast<LONG>(record.size()), rts = 0;
  // Sending for at least a second, so the system's buffers are as full as they get, and on
  // until records have been refused for a while: the output then stays queued.
  int refused = 0;
  DWORD start = GetTickCount(), refusing = 0;
  // The loop ends right after a refusal, so the queue is full when the close comes.
  bool full = false;
  for (;;) {
    DWORD now = GetTickCount();
    if (now - start >= 20000) break;
    m_pConv->SetState(LS_MAY_SEND);
    if (m_pConv->SendData(record.data(), &length, &rts, &rc) != 0) {
      if (refused++ == 0 || refusing == 0) refusing = now;
      if (now - start >= 1000 && now - refusing >= 300) {
        full = true;
        break;
      }
      Sleep(5);
    } else {
      refusing = 0;
    }
  }
  ASSERT_TRUE(full);
  EXPECT_EQ(m_pConv->Deallocate(&rc), 0);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL);
  EXPECT_EQ(m_pConv->State(), LS_CLOSE_PENDING);
}

}  // namespace
}  // namespace brtest
