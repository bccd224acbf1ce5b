// The conversation object against the CPI-C library, whose partner program runs in another
// process and records what reaches it.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "appc_partner.h"
#include "codes.h"
#include "engine_fixture.h"
#include "plat/debug.h"
#include "transport/pu_api.h"
#include "transport/thread_mgr.h"

namespace brtest {
namespace {

namespace fs = std::filesystem;

// One answer of a receive.
struct PIECE {
  LONG data;
  std::string bytes;
  LONG status;
  bool operator==(const PIECE& o) const { return data == o.data && bytes == o.bytes && status == o.status; }
};
std::ostream& operator<<(std::ostream& out, const PIECE& p) {
  return out << "{" << p.data << ", \"" << p.bytes << "\", " << p.status << "}";
}

// A logical record: its 2-byte length first.
std::string Record(const std::string& data) {
  size_t ll = data.size() + 2;
  return std::string{char(ll >> 8), char(ll & 0xFF)} + data;
}

class ConversationTest : public APPC_PARTNER_TEST {
 public:
  void Close() {
    APPC_PARTNER_TEST::Close();
    memcpy(m_System, "S1      ", 8);
  }

  // The partner and the library, and the conversation object bound.
  void Open(const std::string& script, BYTE kind = kKindDisplay, int timeoutMs = 5000) {
    StartPartner(script, kind, timeoutMs);
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_Conv.Init(m_hUs, m_Config.data()), 0);
  }

  // Allocates to S1 as the display transport does.
  WORD Allocate(CM_RETCODE* rc, const std::string& init = std::string("\x00\x05\x12\xF5\x40", 5)) {
    LONG tpLen = 4, modeLen = 7, initLen = static_cast<LONG>(init.size()), sysLen = 8;
    return m_Conv.Allocate("0005", &tpLen, "QPCSUPP", &modeLen, reinterpret_cast<const BYTE*>(init.data()), &initLen,
                           m_System, &sysLen, rc);
  }

  WORD Send(const std::string& record, LONG* rts = nullptr) {
    LONG length = static_cast<LONG>(record.size()), ignored = 0;
    CM_RETCODE rc = -1;
    return m_Conv.SendData(reinterpret_cast<const BYTE*>(record.data()), &length, rts ? rts : &ignored, &rc);
  }

  // One immediate receive into a buffer of the given size (checked for overrun).
  WORD Receive(LONG size, PIECE* piece, CM_RETCODE* rc) {
    std::vector<BYTE> buffer(static_cast<size_t>(size) + 8, 0xEE);
    LONG requested = size, data = -1, received = 0, status = -1, rts = -1;
    WORD result = m_Conv.ReceiveImmediate(buffer.data(), &requested, &data, &received, &status, &rts, rc);
    for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "overrun";
    *piece = PIECE{data, std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(received)), status};
    return result;
  }

  // Receives until something other than "nothing to receive" comes (at most 5 s).
  WORD ReceiveNext(LONG size, PIECE* piece, CM_RETCODE* rc) {
    for (int i = 0; i < 500; ++i) {
      WORD result = Receive(size, piece, rc);
      if (result != 0 || *rc != CM_UNSUCCESSFUL) return result;
      Sleep(10);
    }
    return 0xFFFF;
  }

  char m_System[9] = "S1      ";
  PU_API m_Conv;
};

// The partner records the set-up calls and their values exactly as the conversation object
// made them, for a display and a printer session.
TEST_F(ConversationTest, PartnerRecordsTheSetUpSequence) {
  for (BYTE kind : {kKindDisplay, kKindPrinter}) {
    SCOPED_TRACE(kind);
    Open("expect deallocate abend\n", kind);
    CM_RETCODE rc = -1;
    ASSERT_EQ(Allocate(&rc), 0);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"2:Connected to the host system."});
    EXPECT_EQ(m_Conv.Deallocate(&rc), 0);
    std::vector<std::string> expected = {
        "tq_startsystem \"S1      \"",
        "cminit \"        \"",
        "cmssl 1",
        "cmsct 0",
        "cmstpn \"0005\" 4",
        "tq_getsystemlist",
        "cmscst 2",
        "cmscsu \"QUSER\" 5",
        "cmscsp (password) 6",
        "cmsmn \"QPCSUPP\" 7",
        "tq_setpip X'000512F540' 5",
        "tq_setrtnstatus 1 4",
        "cmspln \"S1\" 2",
        "cmsrt 1",
        "cmsf 0",
        "cmsptr 1",
        "cmspm 0",
        "cmsrc 0",
        "cmsst 0",
        "cmsdt 3",
        "cmallc",
        "> accept",
        "< deallocate abend",
    };
    if (kind == kKindPrinter) expected.erase(expected.begin() + 11);
    expected.push_back("< hung up");
    EXPECT_EQ(PartnerLog(), expected);
    EXPECT_EQ(PartnerExit(), 0);
    Close();
  }
}

// A worker of the thread manager receives what the partner sends: woken through the event the
// library signals, it takes each record (in pieces when longer than its buffer) and posts again.
struct RECEIVER {
  ConversationTest* test = nullptr;
  std::mutex lock;
  std::vector<PIECE> pieces;
  std::atomic<int> wakes{0};
  std::atomic<int> receiving{1};  // 0: the worker only counts its wake-ups
  std::atomic<DWORD> lastWait{0};
};

TEST_F(ConversationTest, SendReceiveTurnConfirmAndDeallocate) {
  Open("expect record 0102\n"
       "expect turn\n"
       "wait 400\n"
       "send 00112233445566778899AABBCCDDEEFF0102\n"
       "send \"LAST\"\n"
       "expect rts\n"
       "confirm\n"
       "expect confirmed\n"
       "turn\n"
       "expect record \"GO\"\n"
       "rts\n"
       "expect record \"BYE\"\n"
       "expect deallocate abend\n");
  CM_RETCODE rc = -1;
  ASSERT_EQ(Allocate(&rc), 0);
  ASSERT_EQ(Send(Record("\x01\x02")), 0);
  ASSERT_EQ(m_Conv.PrepareToReceive(&rc), 0);
  // The partner has the turn and sends nothing yet.
  PIECE piece;
  EXPECT_EQ(Receive(64, &piece, &rc), 0);
  EXPECT_EQ(rc, CM_UNSUCCESSFUL);
  EXPECT_EQ(piece, (PIECE{CM_NO_DATA_RECEIVED, "", CM_NO_STATUS_RECEIVED}));

  struct WORKER {
    static int CDECL Callback(void* user, DWORD waitResult, int repeat) {
      auto* r = static_cast<RECEIVER*>(user);
      if (!repeat) return 0;
      r->lastWait.store(waitResult);
      ++r->wakes;
      if (!r->receiving.load()) return 0;
      for (;;) {
        PIECE p;
        CM_RETCODE rc = -1;
        if (r->test->Receive(8, &p, &rc) != 0 || rc == CM_UNSUCCESSFUL) break;
        std::lock_guard<std::mutex> guard(r->lock);
        r->pieces.push_back(p);
        if (p.status != CM_NO_STATUS_RECEIVED) return 0;  // the turn or a confirmation: stop posting
      }
      CM_RETCODE rc = -1;
      r->test->m_Conv.PostOnReceive("Session5D1", &rc);
      return 0;
    }
  };
  RECEIVER receiver;
  receiver.test = this;
  THREAD_MGR mgr;
  const char* const names[] = {"Term5D1", "Session5D1"};
  THREAD_REC* rec = mgr.Register(WORKER::Callback, &receiver, 2, names, kThreadNoTimeout);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(mgr.Start(rec), 0);
  ASSERT_EQ(m_Conv.PostOnReceive("Session5D1", &rc), 0);
  auto pieces = [&] {
    std::lock_guard<std::mutex> guard(receiver.lock);
    return receiver.pieces;
  };
  for (int i = 0; i < 500 && pieces().size() < 4; ++i) Sleep(10);
  const std::string first = Record(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01\x02", 18));
  EXPECT_EQ(pieces(), (std::vector<PIECE>{{CM_INCOMPLETE_DATA_RECEIVED, first.substr(0, 8), 0},
                                          {CM_INCOMPLETE_DATA_RECEIVED, first.substr(8, 8), 0},
                                          {CM_COMPLETE_DATA_RECEIVED, first.substr(16), 0},
                                          {CM_COMPLETE_DATA_RECEIVED, Record("LAST"), 0}}));
  EXPECT_EQ(receiver.lastWait.load(), 1u);

  // Asking for the turn; the partner asks for a confirmation first.
  ASSERT_EQ(m_Conv.RequestToSend(&rc), 0);
  for (int i = 0; i < 500 && pieces().size() < 5; ++i) Sleep(10);
  ASSERT_EQ(pieces().size(), 5u);
  EXPECT_EQ(pieces()[4], (PIECE{CM_NO_DATA_RECEIVED, "", CM_CONFIRM_RECEIVED}));
  receiver.receiving.store(0);
  ASSERT_EQ(m_Conv.Confirmed(&rc), 0);
  ASSERT_EQ(ReceiveNext(64, &piece, &rc), 0);
  EXPECT_EQ(rc, CM_OK);
  EXPECT_EQ(piece.status, CM_SEND_RECEIVED);

  // With the turn, the partner's request to send wakes the worker through its post.
  int wakes = receiver.wakes.load();
  ASSERT_EQ(m_Conv.PostOnRtsReceive("Session5D1", &rc), 0);
  LONG rtsWithGo = 0;
  ASSERT_EQ(Send(Record("GO"), &rtsWithGo), 0);
  for (int i = 0; i < 500 && receiver.wakes.load() == wakes; ++i) Sleep(10);
  EXPECT_EQ(receiver.wakes.load(), wakes + 1);
  LONG rts = 0;
  ASSERT_EQ(Send(Record("BYE"), &rts), 0);
  // The request can already come back while GO is being sent.
  EXPECT_EQ(rts + rtsWithGo, 1);
  ASSERT_EQ(m_Conv.Deallocate(&rc), 0);
  mgr.Unregister(rec);

  EXPECT_EQ(PartnerExit(), 0);
  EXPECT_EQ(PartnerFrames(),
            (std::vector<std::string>{"> accept", "< record X'00040102'", "< turn",
                                      "> record X'001400112233445566778899AABBCCDDEEFF0102'",
                                      "> record X'00064C415354'", "< rts", "> confirm", "< confirmed", "> turn",
                                      "< record X'0004474F'", "> rts", "< record X'0005425945'", "< deallocate abend"}));
  EXPECT_EQ(Statuses(), std::vector<std::string>{"2:Connected to the host system."});
}

// The partner's normal deallocation is no failure; the conversation is gone afterwards.
TEST_F(ConversationTest, PartnerDeallocatesNormally) {
  Open("expect turn\nsend \"ONLY\"\ndeallocate\n");
  CM_RETCODE rc = -1;
  ASSERT_EQ(Allocate(&rc), 0);
  ASSERT_EQ(m_Conv.PrepareToReceive(&rc), 0);
  PIECE piece;
  ASSERT_EQ(ReceiveNext(64, &piece, &rc), 0);
  EXPECT_EQ(piece.bytes, Record("ONLY"));
  if (rc == CM_OK) {
    ASSERT_EQ(ReceiveNext(64, &piece, &rc), 0);
  }
  EXPECT_EQ(rc, CM_DEALLOCATED_NORMAL);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"2:Connected to the host system."});
  EXPECT_EQ(PartnerExit(), 0);
}

// A partner that dies mid-conversation ends it with the failure of the verb that meets it.
TEST_F(ConversationTest, PartnerThatDies) {
  struct {
    const char* name;
    const char* script;
    bool engineHasTurn;
    UINT message;
  } cases[] = {
      {"while it has the turn", "expect turn\nsend \"PART\"\ndie\n", false, kMsgReceiveFailed},
      {"while the engine has the turn", "accept\ndie\n", true, kMsgSendFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.script);
    CM_RETCODE rc = -1;
    ASSERT_EQ(Allocate(&rc), 0);
    Statuses();
    WORD result = 0;
    if (c.engineHasTurn) {
      PartnerExit();
      Sleep(200);
      LONG length = 6, rts = 0;
      result = m_Conv.SendData(reinterpret_cast<const BYTE*>("\x00\x06LOST"), &length, &rts, &rc);
    } else {
      ASSERT_EQ(m_Conv.PrepareToReceive(&rc), 0);
      PIECE piece;
      result = ReceiveNext(64, &piece, &rc);
      if (result == 0 && rc == CM_OK) {
        EXPECT_EQ(piece.bytes, Record("PART"));
        result = ReceiveNext(64, &piece, &rc);
      }
    }
    EXPECT_EQ(result, kStsConversationFailed);
    EXPECT_EQ(rc, 26);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(c.message, 26)});
    EXPECT_EQ(PartnerExit(), 3);
    Close();
  }
}

// One that never answers the allocation makes it fail within the library's time limit.
TEST_F(ConversationTest, PartnerThatNeverAcceptsTheAllocation) {
  Open("stall\n", kKindDisplay, 1500);
  CM_RETCODE rc = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Allocate(&rc), kStsAllocateFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(rc, 2);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgAllocateFailed, 2)});
}

// A side-information file that went bad stops the set-up at its first step, with the fault
// named on the debugger output.
TEST_F(ConversationTest, MalformedSideInformationStopsTheSetUp) {
  Open("expect deallocate abend\n");
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TQCPIC.INI"), "[Systems]\nS1\n");
  plat::DebugCapture debug;
  CM_RETCODE rc = -1;
  EXPECT_EQ(Allocate(&rc), kStsEntryMissing);
  EXPECT_EQ(rc, 20);
  EXPECT_EQ(Statuses(), std::vector<std::string>{"3:" + Text(kMsgConversationSetup, 10, 20)});
  EXPECT_NE(debug.Text().find("not of the form key=value"), std::string::npos) << debug.Text();
  m_partner.reset();  // it waits for an allocation that never comes
}

}  // namespace
}  // namespace brtest
