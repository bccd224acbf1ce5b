// tqteln32.dll loaded as the engine loads it (LoadLibrary, entry points by name, C calling
// convention), against tn5250_host in a process of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ebcdic.h"
#include "fresh_machine.h"
#include "host_process.h"
#include "plat/win32.h"
#include "screen_render.h"
#include "tl_errors.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The library is bound at run time, so no header checks these signatures: each must match its
// entry point's arguments and C calling convention, or the call runs on garbage.
typedef int(CDECL* INITSTACK)(const char*);
// Host name, port, session block, option list and its length come first. The tests show port 0, a
// length of 17 and a zero in the last number being refused.
typedef int(CDECL* INITSESSION)(const char*, WORD, BYTE*, BYTE*, int, int, int, int, HMODULE);
typedef int(CDECL* SESSIONCALL)(int);
typedef int(CDECL* DEVICETYPENAME)(int, BYTE*);
typedef int(CDECL* RECEIVE)(int, BYTE*, int, int*);
typedef int(CDECL* SEND)(int, const BYTE*, int, int);
typedef int(CDECL* SHUTDOWN)(void);

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The session block and option list the engine hands in.
struct SESSION_BLOCK {
  BYTE block[236] = {};
  BYTE options[3] = {0, 25, 24};
  explicit SESSION_BLOCK(const char* terminalType) {
    block[0] = 1;
    block[1] = 0xFF;
    block[2] = 1;
    // At most 44 characters go to bytes 3 to 46, so byte 47 keeps its zero from the initializer
    // and even a longer name stays terminated.
    strncpy(reinterpret_cast<char*>(block + 3), terminalType, 44);
  }
};
// The block crosses the call as a bare pointer without a length, so its size is pinned here.
static_assert(sizeof(SESSION_BLOCK::block) == 236);

// A test calls Host, then Connect, then takes records with Next and answers them with Reply. The
// helpers all work on m_session, while tests of the session numbers call the entry points
// directly.
class Telnet : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    m_module = LoadLibraryA("tqteln32.dll");
    ASSERT_NE(m_module, nullptr);
    // The lambda returns a value, so it can use only the non-fatal EXPECT; the failure message
    // names the entry point that was not found.
    auto bind = [&](const char* name) {
      FARPROC p = GetProcAddress(m_module, name);
      EXPECT_NE(p, nullptr) << name;
      return p;
    };
    InitStack = plat::ProcAs<INITSTACK>(bind("TL_InitStack"));
    InitSession = plat::ProcAs<INITSESSION>(bind("TL_InitSession"));
    DeviceTypeName = plat::ProcAs<DEVICETYPENAME>(bind("TL_GetDeviceTypeName"));
    OpenLink = plat::ProcAs<SESSIONCALL>(bind("TL_OpenLink"));
    StatusCheck = plat::ProcAs<SESSIONCALL>(bind("TL_StatusCheck"));
    Receive = plat::ProcAs<RECEIVE>(bind("TL_Receive"));
    Send = plat::ProcAs<SEND>(bind("TL_Send"));
    CloseLink = plat::ProcAs<SESSIONCALL>(bind("TL_CloseLink"));
    LastError = plat::ProcAs<SESSIONCALL>(bind("TL_GetLastError"));
    Break = plat::ProcAs<SESSIONCALL>(bind("TL_SendTelnetBreak"));
    Shutdown = plat::ProcAs<SHUTDOWN>(bind("TL_Shutdown"));
    // These are only looked up, to show that the library exports them; no test calls them.
    for (const char* name : {"TL_SendTelnetAbortOutput", "TL_SendTelnetIP", "TL_GetFunctionList", "TL_StatusDump"})
      bind(name);
    // Sessions need the sockets library first: without it InitSession answers TL_E_NO_STACK.
    ASSERT_EQ(InitStack("mirrant.dll"), 0);
  }

  // The order matters: Shutdown ends the sessions while the library's code is still loaded, and
  // the function pointers are dead after FreeLibrary. The host goes next, and its script is
  // removed only once nothing plays it.
  void TearDown() override {
    if (m_module) {
      Shutdown();
      FreeLibrary(m_module);
    }
    m_host.reset();
    h5250::testing::RemoveScript(m_script);
    FreshMachine::TearDown();
  }

  // Starts the host with the script and makes a session for it.
  void Host(const std::string& script) {
    // An empty script writes no file; the host gets an empty path and plays its default script.
    m_script = script.empty() ? std::string() : h5250::testing::WriteScript(script);
    m_host = std::make_unique<h5250::testing::HOST_PROCESS>(plat::testing::BinDir(), m_script);
    ASSERT_GT(m_host->Port(), 0);
    // This only sets the session up. The connection is made by Connect, so a test can try calls on
    // a link not yet opened.
    m_session = NewSession(m_host->Port());
    ASSERT_GE(m_session, 0);
  }

  // Returns the session number, or a negative error. The block is a local that is gone on return,
  // so the session must not need it afterwards.
  int NewSession(int port, const char* terminalType = "IBM-3179-2") {
    SESSION_BLOCK s(terminalType);
    return InitSession("127.0.0.1", static_cast<WORD>(port), s.block, s.options, 3, 0, 0, 4096, nullptr);
  }

  // Polls the link as the engine does until it has something (> 0) or fails (< 0); 0 when
  // nothing came within the time.
  int Poll(int milliseconds = 5000) {
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
      int r = StatusCheck(m_session);
      if (r != 0) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }

  // OpenLink may answer 0 while the connection is still being made; the poll then waits for it. A
  // positive answer means the link is up, not that a record is ready: CallsOutOfPlace still gets
  // TL_E_PENDING right after this, so Next polls for itself.
  void Connect() {
    int r = OpenLink(m_session);
    ASSERT_GE(r, 0) << LastError(m_session);
    if (r == 0) {
      ASSERT_GT(Poll(), 0) << LastError(m_session);
    }
  }

  // The next whole record.
  Bytes Next() {
    EXPECT_GT(Poll(), 0) << LastError(m_session);
    Bytes buffer(14336);
    // If Receive leaves this untouched, the -1 is clamped to 0 below and the test gets an empty
    // record instead of a resize to a huge size.
    int received = -1;
    int r = Receive(m_session, buffer.data(), static_cast<int>(buffer.size()), &received);
    EXPECT_EQ(r, 0) << LastError(m_session);
    buffer.resize(static_cast<size_t>(std::max(received, 0)));
    return buffer;
  }

  // Builds a reply record: ten header bytes, two position bytes, the key code, then for each field
  // 0x11, its row, its column and its EBCDIC text. Field data is passed as is, with no doubling of
  // 0xFF.
  void Reply(uint8_t aid, std::vector<std::pair<std::pair<int, int>, Bytes>> fields = {}) {
    Bytes r = {0, 0, 0x12, 0xA0, 0, 0, 4, 0, 0, 0x03, 1, 1, aid};
    for (const auto& f : fields) {
      r.push_back(0x11);
      r.push_back(static_cast<uint8_t>(f.first.first));
      r.push_back(static_cast<uint8_t>(f.first.second));
      r.insert(r.end(), f.second.begin(), f.second.end());
    }
    // The length is known only now and goes in high byte first, counting the whole record. A reply
    // without fields is 13 bytes, 00 0D; one with "QSECOFR" adds 3 + 7 and gives 23, 00 17.
    r[0] = static_cast<uint8_t>(r.size() >> 8);
    r[1] = static_cast<uint8_t>(r.size());
    ASSERT_EQ(Send(m_session, r.data(), static_cast<int>(r.size()), 0), 0) << LastError(m_session);
  }

  // Polls until the link fails; its error.
  int FailureAfter(int milliseconds = 5000) {
    // Records still waiting must be taken first: an unread one makes the poll positive and fails
    // the expectation.
    int r = Poll(milliseconds);
    EXPECT_LT(r, 0) << "the link did not fail";
    // With no session there is nowhere to keep an error, so the result itself is the answer.
    return r == TL_NO_SESSION ? r : LastError(m_session);
  }

  HMODULE m_module = nullptr;
  INITSTACK InitStack;
  INITSESSION InitSession;
  DEVICETYPENAME DeviceTypeName;
  SESSIONCALL OpenLink, StatusCheck, CloseLink, LastError, Break;
  RECEIVE Receive;
  SEND Send;
  SHUTDOWN Shutdown;
  std::unique_ptr<h5250::testing::HOST_PROCESS> m_host;
  std::string m_script;
  // Names no session until Host has made one.
  int m_session = -1;
};

TEST_F(Telnet, NegotiatesAndPlaysTheDefaultScript) {
  Host("");
  Connect();
  Bytes query = Next();
  // Ten header bytes and the seven of the query: the escape and command 04 F3, then a structured
  // field whose length 00 05 counts its own two bytes.
  ASSERT_EQ(query.size(), 17u);
  EXPECT_EQ(Bytes(query.begin() + 10, query.end()), (Bytes{0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00}));
  Reply(0x88);
  Bytes signOn = Next();
  // The length at the front counts itself, so it equals the size of what Receive delivered.
  EXPECT_EQ((static_cast<size_t>(signOn[0]) << 8) | signOn[1], signOn.size());
  EXPECT_EQ(Bytes(signOn.begin() + 2, signOn.begin() + 4), (Bytes{0x12, 0xA0}));
  EXPECT_TRUE(Contains(signOn, h5250::ToEbcdic("Sign On")));
  Reply(0xF1, {{{6, 53}, h5250::ToEbcdic("QSECOFR")}});
  // The name typed at row 6, column 53 comes back in the next screen, which shows that the field
  // reached the host whole.
  EXPECT_TRUE(Contains(Next(), h5250::ToEbcdic("Signed on as QSECOFR")));
  EXPECT_EQ(Break(m_session), 0);  // the host takes it and goes on
  Reply(0x33);
  EXPECT_TRUE(Contains(Next(), h5250::ToEbcdic("Sign On")));
  Reply(0x33);  // PF3 on the sign-on: the host ends the session
  EXPECT_EQ(FailureAfter(), TL_E_HOST_ENDED);
  EXPECT_EQ(CloseLink(m_session), 0);
  EXPECT_EQ(StatusCheck(m_session), TL_FAILED);
  // Closing has replaced TL_E_HOST_ENDED: the failed status check leaves the error of a link that
  // is not open.
  EXPECT_EQ(LastError(m_session), TL_E_NOT_CONNECTED);
}

TEST_F(Telnet, IacInTheDataBothWays) {
  // Telnet doubles a data byte of 0xFF on the wire. Screen a sends such bytes, and screen b shows
  // the field in brackets, so one script covers receiving and sending.
  Host(
      "screen a\n raw 2 2 FF C1 FF FF\n field f 3 2 10\n on enter goto b\nend\n"
      "screen b\n text 4 2 \"[{f}]\"\nend\n");
  Connect();
  Bytes a = Next();
  // The data is seen undoubled: one FF, then C1, then exactly two FF before the next 0x11. A pair
  // wrongly joined or left doubled would shift that last byte.
  EXPECT_TRUE(Contains(a, {0x11, 2, 2, 0xFF, 0xC1, 0xFF, 0xFF, 0x11}));
  Reply(0xF1, {{{3, 2}, {0xC2, 0xFF, 0xFF, 0xC3}}});
  Bytes b = Next();
  // Two FF bytes were typed and two come back between the brackets BA and BB, so both the doubling
  // and its removal were done.
  EXPECT_TRUE(Contains(b, {0x11, 4, 2, 0xBA, 0xC2, 0xFF, 0xFF, 0xC3, 0xBB})) << b.size();
}

TEST_F(Telnet, ARecordSplitOverManyTcpSegments) {
  const std::string text = "screen s\n pieces 80\n lines 1 2 24 \"a line of text {n} with a byte \xC3\xBF in it\"\nend\n";
  Host(text);
  Connect();
  Bytes record = Next();
  h5250::SCRIPT script;
  std::string error;
  ASSERT_TRUE(h5250::ParseScript(text, script, error)) << error;
  // The expected bytes are rendered here from the same script text, so a byte lost or repeated
  // where two pieces meet shows as a difference.
  EXPECT_EQ(record, h5250::RenderScreen(script.screens[0], {}));
}

TEST_F(Telnet, ARecordLargerThanTheCallersBufferComesInParts) {
  Host("screen s\n text 1 2 \"x\"\n after huge 10000\nend\n");
  Connect();
  // Takes the screen, so that the parts below belong to the large record alone.
  Next();
  ASSERT_GT(Poll(), 0);
  Bytes whole;
  int r;
  int parts = 0;
  do {
    BYTE buffer[4096];
    int received = 0;
    // The 10000 bytes come as 4096, 4096 and 1808. The first two calls fail with
    // TL_E_PARTIAL_RECORD yet fill the buffer, so the data is kept whatever the result.
    r = Receive(m_session, buffer, sizeof buffer, &received);
    whole.insert(whole.end(), buffer, buffer + received);
    ++parts;
    if (r != 0) {
      ASSERT_EQ(r, TL_FAILED);
      ASSERT_EQ(LastError(m_session), TL_E_PARTIAL_RECORD);
    }
  } while (r != 0 && parts < 10);
  EXPECT_EQ(parts, 3);
  ASSERT_EQ(whole.size(), 10000u);
  // Only the record's own header is there: the parts carry none, and joining them gives the record
  // back.
  EXPECT_EQ((whole[0] << 8) | whole[1], 10000);
  EXPECT_EQ(whole.back(), 0xC1);
}

TEST_F(Telnet, ARefusedConnection) {
  // Binding with port 0 lets the system pick a free port, getsockname reads it, and closing the
  // socket leaves a port that refuses connections.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size), 0);
  ::close(probe);  // nothing listens there now
  m_session = NewSession(ntohs(a.sin_port));
  ASSERT_GE(m_session, 0);
  int r = OpenLink(m_session);
  // The refusal may come at once from OpenLink or later through polling; either is accepted.
  if (r == 0) r = Poll();
  EXPECT_EQ(r, TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_REFUSED);
  EXPECT_EQ(StatusCheck(m_session), TL_FAILED);  // the link is gone
  EXPECT_EQ(LastError(m_session), TL_E_NOT_CONNECTED);
}

TEST_F(Telnet, AnAddressThatDoesNotResolve) {
  SESSION_BLOCK s("IBM-3179-2");
  // The top-level domain .invalid is reserved and never resolves. The name is accepted here and
  // looked up only by OpenLink, which fails without polling.
  m_session = InitSession("no-such-host.invalid", 23, s.block, s.options, 3, 0, 0, 4096, nullptr);
  ASSERT_GE(m_session, 0);
  EXPECT_EQ(OpenLink(m_session), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_BAD_ADDRESS);
}

// How the host ends the session, and the error the link reports for it.
struct ENDING_CASE {
  const char* name;
  const char* script;
  bool answer;  // send Enter after the first screen
  int error;
};

class Endings : public Telnet, public ::testing::WithParamInterface<ENDING_CASE> {};

TEST_P(Endings, ReachTheCallerAndCloseTheLink) {
  const ENDING_CASE& c = GetParam();
  Host(c.script);
  Connect();
  EXPECT_FALSE(Next().empty());
  if (c.answer) Reply(0xF1);
  // The screen has already been taken, so the next thing polled must be the failure itself.
  EXPECT_EQ(FailureAfter(10000), c.error) << c.name;
  // It stays failed, with no socket left behind, until closed.
  EXPECT_EQ(StatusCheck(m_session), TL_FAILED);
  EXPECT_EQ(CloseLink(m_session), 0);
  // The host served its one client and ends.
  EXPECT_EQ(m_host->WaitExit(10000), 0);
  // The session can be opened again after its close. The host has exited, so its port refuses,
  // whether at once or through the poll.
  EXPECT_EQ(OpenLink(m_session) == 0 ? Poll() : TL_FAILED, TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_REFUSED);
}

// An aborted connection gives TL_E_CONNECTION_LOST and an orderly end TL_E_HOST_ENDED. Records of
// 10000 bytes pass in an earlier test, while the 20000 here are over the limit.
const ENDING_CASE kEndings[] = {
    {"hang-up", "screen s\n text 1 2 \"x\"\n on enter hangup\nend\n", true, TL_E_CONNECTION_LOST},
    {"time-out", "screen s\n text 1 2 \"x\"\n after timeout\nend\n", false, TL_E_HOST_ENDED},
    {"idle time-out", "idle 200\nscreen s\n text 1 2 \"x\"\nend\n", false, TL_E_HOST_ENDED},
    {"data without end of record", "screen s\n text 1 2 \"x\"\n after flood\nend\n", false, TL_E_RECORD_TOO_LONG},
    {"a record over the limit", "screen s\n text 1 2 \"x\"\n after huge 20000\nend\n", false, TL_E_RECORD_TOO_LONG},
    // Arriving apart from the screen, the record's bytes reach the limit exactly at a read.
    {"a record over the limit, alone", "screen s\n text 1 2 \"x\"\n after stall 300\n after huge 20000\nend\n", false,
     TL_E_RECORD_TOO_LONG},
    {"garbage negotiation", "screen s\n text 1 2 \"x\"\n after garbage\nend\n", false, TL_E_NEGOTIATION},
};

// Test names may hold only letters, digits and underscores, so the cases are named by index and
// their readable names go into the failure message.
INSTANTIATE_TEST_SUITE_P(Cases, Endings, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(Telnet, ARecordCutShortIsDeliveredAsAPart) {
  Host("screen s\n lines 1 2 10 \"text for the record {n}\"\n after cut\nend\n");
  Connect();
  // The whole screen comes first and serves as the measure: the cut record after it is the first
  // half of the same bytes.
  Bytes whole = Next();
  ASSERT_GT(Poll(), 0);  // the part waits
  BYTE buffer[14336];
  int received = 0;
  EXPECT_EQ(Receive(m_session, buffer, sizeof buffer, &received), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_PARTIAL_RECORD);
  EXPECT_EQ(Bytes(buffer, buffer + received), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  // The end of the session is reported only after the part was delivered, so the bytes that did
  // arrive are not lost.
  EXPECT_EQ(FailureAfter(), TL_E_HOST_ENDED);
  EXPECT_EQ(Receive(m_session, buffer, sizeof buffer, &received), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_HOST_ENDED);
  // The count still held the size of the part, so 0 shows that a failing call clears it.
  EXPECT_EQ(received, 0);
}

TEST_F(Telnet, AClosePendingWhileTheHostTakesNothing) {
  Host("screen s\n text 1 2 \"x\"\n after stall 30000\nend\n");
  Connect();
  Next();
  Bytes record(16000, 0x40);
  // The length header must match the record: 16000 is 3E 80, that is 62 * 256 + 128.
  record[0] = 16000 >> 8;
  record[1] = 16000 & 0xFF;
  // Sending for a while, so the system's buffers too are as full as they get: at least a
  // second, and on a slow machine on until a record has been refused (at most 20 s).
  int sent = 0, refused = 0;
  auto start = std::chrono::steady_clock::now();
  auto busy = [&] {
    auto spent = std::chrono::steady_clock::now() - start;
    return spent < std::chrono::seconds(1) || (refused == 0 && spent < std::chrono::seconds(20));
  };
  while (busy()) {
    if (Send(m_session, record.data(), static_cast<int>(record.size()), 0) == 0) {
      ++sent;
      continue;
    }
    ++refused;
    // A full queue is the only refusal accepted; any other error means that the link itself
    // failed.
    ASSERT_EQ(LastError(m_session), TL_E_OUTPUT_FULL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(refused, 0) << "the output never filled after " << sent << " records";
  EXPECT_EQ(StatusCheck(m_session), 0);  // the link itself is still up
  // The first close refuses because output is still queued, and leaves the link as it is. The
  // second gives the output up and closes.
  EXPECT_EQ(CloseLink(m_session), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_CLOSE_PENDING);
  EXPECT_EQ(CloseLink(m_session), 0);
  EXPECT_EQ(StatusCheck(m_session), TL_FAILED);
}

TEST_F(Telnet, CallsOutOfPlace) {
  Host("screen s\n text 1 2 \"x\"\nend\n");
  BYTE buffer[64];
  // Any value but 0, so that the check below shows the failing call wrote the count.
  int received = 7;
  EXPECT_EQ(StatusCheck(m_session), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_NOT_CONNECTED);
  EXPECT_EQ(Send(m_session, buffer, 10, 0), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_NOT_CONNECTED);
  EXPECT_EQ(Receive(m_session, buffer, sizeof buffer, &received), TL_FAILED);
  EXPECT_EQ(received, 0);
  // Closing a link that was never opened succeeds, and the session can still be opened afterwards.
  EXPECT_EQ(CloseLink(m_session), 0);
  Connect();
  EXPECT_EQ(OpenLink(m_session), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_ALREADY_OPEN);
  EXPECT_EQ(Receive(m_session, nullptr, 10, &received), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(Receive(m_session, buffer, 0, &received), TL_FAILED);
  EXPECT_EQ(Send(m_session, buffer, 0, 0), TL_FAILED);
  EXPECT_EQ(LastError(m_session), TL_E_BAD_ARGUMENT);
  // Before the host's record arrives there is nothing to take.
  EXPECT_EQ(Receive(m_session, buffer, sizeof buffer, &received), TL_FAILED);
  // TL_E_PENDING and not TL_E_NOT_CONNECTED: the refused second open and the bad arguments left
  // the link up.
  EXPECT_EQ(LastError(m_session), TL_E_PENDING);
  // Session 0 is the only one made. Other numbers answer TL_NO_SESSION from LastError too, which
  // has no session to read from.
  for (int session : {-1, 5, 8, 1000}) {
    EXPECT_EQ(StatusCheck(session), TL_NO_SESSION);
    EXPECT_EQ(LastError(session), TL_NO_SESSION);
    EXPECT_EQ(OpenLink(session), TL_NO_SESSION);
  }
}

TEST_F(Telnet, SessionsAndTheStack) {
  SESSION_BLOCK good("IBM-3477-FC");
  SESSION_BLOCK other("IBM-3180-2");
  EXPECT_EQ(InitSession("127.0.0.1", 23, other.block, other.options, 3, 0, 0, 4096, nullptr), 0);
  // The result is the length of the terminal type: 10 for "IBM-3180-2", 11 for "IBM-3477-FC".
  EXPECT_EQ(DeviceTypeName(0, other.block + 1), 10);
  // A session not in use is taken over by the next one.
  EXPECT_EQ(InitSession("127.0.0.1", 23, good.block, good.options, 3, 0, 0, 4096, nullptr), 0);
  EXPECT_EQ(DeviceTypeName(0, good.block + 1), 11);
  EXPECT_EQ(DeviceTypeName(0, other.block + 1), TL_E_BAD_ARGUMENT);
  // One in use is not.
  Host("screen s\n text 1 2 \"x\"\nend\n");
  ASSERT_EQ(m_session, 0);
  Connect();
  EXPECT_EQ(InitSession("127.0.0.1", 23, good.block, good.options, 3, 0, 0, 4096, nullptr), 1);
  EXPECT_EQ(Poll(), 1);  // the screen waits on the first
  // Session 1 exists but was never opened, so it fails with TL_FAILED and not with TL_NO_SESSION.
  EXPECT_EQ(StatusCheck(1), TL_FAILED);

  // Each of these blocks differs from an accepted one in a single point, so each refusal has one
  // cause.
  SESSION_BLOCK noType("");
  SESSION_BLOCK badMark("IBM-3179-2");
  badMark.block[1] = 0xFE;
  SESSION_BLOCK badKind("IBM-3179-2");
  badKind.block[0] = 2;
  SESSION_BLOCK unterminated("IBM-3179-2");
  // The 45 bytes fill 3 to 47 and so overwrite the terminator that the constructor always leaves.
  memset(unterminated.block + 3, 'A', 45);
  SESSION_BLOCK control("IBM-3179-2");
  // Byte 5 is the third character of the name, the M of "IBM", turned into a control character.
  control.block[5] = 0x1B;
  for (SESSION_BLOCK* s : {&noType, &badMark, &badKind, &unterminated, &control})
    EXPECT_EQ(InitSession("127.0.0.1", 23, s->block, s->options, 3, 0, 0, 4096, nullptr), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(InitSession("", 23, good.block, good.options, 3, 0, 0, 4096, nullptr), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(InitSession(nullptr, 23, good.block, good.options, 3, 0, 0, 4096, nullptr), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(InitSession("h", 0, good.block, good.options, 3, 0, 0, 4096, nullptr), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(InitSession("h", 23, good.block, good.options, 17, 0, 0, 4096, nullptr), TL_E_BAD_ARGUMENT);
  EXPECT_EQ(InitSession("h", 23, good.block, good.options, 3, 0, 0, 0, nullptr), TL_E_BAD_ARGUMENT);

  // Shutdown ends every session; a second one finds no stack.
  EXPECT_EQ(Shutdown(), 0);
  EXPECT_EQ(StatusCheck(0), TL_NO_SESSION);
  EXPECT_EQ(Shutdown(), TL_FAILED);
  EXPECT_EQ(InitSession("127.0.0.1", 23, good.block, good.options, 3, 0, 0, 4096, nullptr), TL_E_NO_STACK);
  EXPECT_EQ(InitStack("no_such_library.dll"), TL_FAILED);
  EXPECT_EQ(InitStack(nullptr), TL_FAILED);
  // Neither the shutdown nor the failed attempts prevent a new start, and session numbers begin at
  // 0 again. TearDown then has a stack to shut down.
  EXPECT_EQ(InitStack("mirrant.dll"), 0);
  EXPECT_EQ(InitSession("127.0.0.1", 23, good.block, good.options, 3, 0, 0, 4096, nullptr), 0);
}

}  // namespace
