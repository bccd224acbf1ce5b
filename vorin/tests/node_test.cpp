#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dispatcher.h"
#include "engine_state.h"
#include "link_fixture.h"
#include "recording_session.h"
#include "sna/sna_piu.h"
#include "sna_node.h"

namespace {

using vorintest::Frame;
using vorintest::RECORDING_SESSION;
typedef std::vector<BYTE> Bytes;

// Host frames: requests from the SSCP (OAF 0) or the host's LU (OAF 1).
Bytes Actpu(BYTE type = 0x01) { return Frame({0x2D, 0, 0, 1, 0, 1}, {0x6B, 0x80, 0}, {0x11, type, 0x05}); }
Bytes Dactpu() { return Frame({0x2D, 0, 0, 1, 0, 2}, {0x6B, 0x80, 0}, {0x12, 0x01}); }
Bytes Actlu(BYTE daf) { return Frame({0x2D, 0, daf, 0, 0, 3}, {0x6B, 0x80, 0}, {0x0D, 0x01, 0x01}); }
Bytes Dactlu(BYTE daf) { return Frame({0x2D, 0, daf, 0, 0, 4}, {0x6B, 0x80, 0}, {0x0E}); }
Bytes Data(BYTE daf, BYTE b) { return Frame({0x2C, 0, daf, 1, 0, 5}, {0x03, 0x80, 0}, {b}); }
Bytes Notify(BYTE addr, BYTE status) {
  return Frame({0x2C, 0, 0, addr, 0, 0}, {0x0B, 0x80, 0}, {0x81, 0x06, 0x20, 0x0C, 0x06, status, 0, 1, 0, 0, 0});
}

class NodeTest : public vorintest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    DispatcherInit(nullptr);
    SetLuSessionFactory(&RECORDING_SESSION::Make);
    RECORDING_SESSION::NextOpenResult() = 0;
  }
  void TearDown() override {
    CloseAll();
    m_node.reset();
    SetLuSessionFactory(nullptr);
    DispatcherTerm();
    LinkTest::TearDown();
  }
  void CloseAll() {
    if (!m_node) return;
    for (LU_DESCRIPTOR& d : m_desc) {
      if (NODE_LU_SESSION* p = m_node->FindSession(d.ucLuNumber)) {
        static_cast<RECORDING_SESSION*>(p)->bCanClose = true;
        m_node->CloseLU(d.ucLuNumber);
      }
    }
  }
  void OpenNode(BYTE type = 0x23, DWORD shortResponse = 1) {
    LINK_OPEN_BLOCK b = Block(type);
    b.dwShortResponse = shortResponse;
    m_node = std::make_unique<SNA_NODE>(nullptr, nullptr);
    ASSERT_EQ(m_node->Open(b, m_linkRecord, nullptr, nullptr), 0);
  }
  LU_DESCRIPTOR& Desc(BYTE slot, BYTE number, BYTE addr) {
    LU_DESCRIPTOR& d = m_desc[slot];
    d.ucSlot = slot;
    d.ucLuNumber = number;
    d.ucLocalAddr = addr;
    d.ucLuType = 3;
    d.ucEndPrintTimer = 1;
    return d;
  }
  RECORDING_SESSION* OpenLu(BYTE slot, BYTE number, BYTE addr) {
    LU_DESCRIPTOR& d = Desc(slot, number, addr);
    EXPECT_EQ(m_node->OpenLU(0x100 + number, &d, 0x55), NODE_LU_OPEN);
    return static_cast<RECORDING_SESSION*>(m_node->FindSession(number));
  }
  void Host(const Bytes& f) { m_fake->rx.push_back({f}); }
  // Runs the node's idle task, as IdleProcess does.
  void Idle() { DispatcherIdle(); }
  void Activate() {
    Host(Actpu());
    Idle();
    ASSERT_TRUE(m_node->IsPuActive());
    m_fake->tx.clear();
  }

  std::unique_ptr<SNA_NODE> m_node;
  LU_DESCRIPTOR m_desc[CFG_LU_COUNT] = {};
  BYTE m_linkRecord[24] = {};
};

TEST_F(NodeTest, OpenRunsTheDriversOpenEntriesAndRegistersThePoll) {
  std::strcpy(TheEngine().szConfigName, "xPRINTERS");
  OpenNode();
  EXPECT_EQ(m_fake->nOpens, 1);
  EXPECT_EQ(m_fake->nAfterOpen, 1);
  EXPECT_EQ(m_fake->nConfigure, 1);
  EXPECT_EQ(m_fake->strConfigName, "xPRINTERS");
  EXPECT_FALSE(m_node->IsPuActive());
  m_fake->handles.clear();
  Idle();
  EXPECT_FALSE(m_fake->handles.empty());  // the poll reads the status
  TheEngine().szConfigName[0] = 0;

  // A failed open leaves nothing registered.
  m_node.reset();
  m_fake->wOpenResult = 3;
  SNA_NODE node(nullptr, nullptr);
  LINK_OPEN_BLOCK b = Block(0x23);
  EXPECT_EQ(node.Open(b, nullptr, nullptr, nullptr), 3);
  m_fake->handles.clear();
  Idle();
  EXPECT_TRUE(m_fake->handles.empty());
}

TEST_F(NodeTest, ThePuAnswersActpuAndDactpuAndNothingElse) {
  const Bytes actpuRsp = Frame({0x2D, 0, 1, 0, 0, 1}, {0xEB, 0x80, 0}, {0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
  const Bytes dactpuRsp = Frame({0x2C, 0, 1, 0, 0, 2}, {0xEB, 0x80, 0}, {0x12, 0x01});
  struct Case {
    Bytes request;
    Bytes response;  // empty: none
    bool active;
    int resets;
  } cases[] = {
      {Actpu(), actpuRsp, true, 1},
      {Actpu(0x02), actpuRsp, true, 0},  // error recovery leaves the sessions as they are
      {Dactpu(), dactpuRsp, false, 1},
      {Frame({0x2D, 0, 0, 1, 0, 1}, {0x6B, 0x80, 0}, {0x13}), {}, false, 0},    // another PU request
      {Frame({0x2D, 0, 0, 1, 0, 1}, {0xEB, 0x80, 0}, {0x11, 0x01}), {}, false, 0},  // a response
      {Frame({0x2D, 0, 0, 1, 0, 1}, {0x6B, 0x80, 0}, {}), {}, false, 0},        // no RU
  };
  for (const Case& c : cases) {
    OpenNode();
    RECORDING_SESSION* s = OpenLu(0, 1, 2);
    m_fake->tx.clear();
    Host(c.request);
    Idle();
    if (c.response.empty()) {
      EXPECT_TRUE(m_fake->tx.empty());
    } else {
      ASSERT_EQ(m_fake->tx.size(), 1u);
      EXPECT_EQ(m_fake->tx[0], c.response);
    }
    EXPECT_EQ(m_node->IsPuActive(), c.active);
    EXPECT_EQ(s->nResets, c.resets);
    CloseAll();
  }
}

TEST_F(NodeTest, FramesReachTheirSessionOnlyWhileThePuIsActiveOnePerPoll) {
  OpenNode();
  RECORDING_SESSION* a = OpenLu(0, 1, 2);
  RECORDING_SESSION* b = OpenLu(1, 2, 3);
  Host(Data(2, 0xA1));  // before ACTPU: dropped, and the poll goes on
  Host(Actpu());
  Host(Data(2, 0xA2));
  Host(Data(2, 0xA3));
  Host(Data(3, 0xB1));
  Idle();
  ASSERT_EQ(a->received.size(), 1u);
  EXPECT_EQ(a->received[0], Data(2, 0xA2));
  EXPECT_EQ(m_fake->rx.size(), 2u);
  Idle();
  ASSERT_EQ(a->received.size(), 2u);
  EXPECT_EQ(a->received[1], Data(2, 0xA3));
  EXPECT_TRUE(b->received.empty());
  Idle();
  ASSERT_EQ(b->received.size(), 1u);
  // Each session saw its frames' arrival and the end-print checks.
  EXPECT_NE(std::find(a->polls.begin(), a->polls.end(), LU_POLL_FRAME_RECEIVED), a->polls.end());
  EXPECT_NE(std::find(b->polls.begin(), b->polls.end(), LU_POLL_END_PRINT_CHECK), b->polls.end());

  Host(Dactpu());
  Host(Data(2, 0xA4));
  Idle();
  EXPECT_EQ(a->received.size(), 2u);
  EXPECT_TRUE(m_fake->rx.empty());
}

TEST_F(NodeTest, TheActivationTableAnswersForLusWithoutASession) {
  const Bytes actluShort = Frame({0x2D, 0, 0, 9, 0, 3}, {0xEB, 0x80, 0}, {0x0D, 0x01, 0x01});
  const Bytes actluLong = Frame({0x2D, 0, 0, 9, 0, 3}, {0xEB, 0x80, 0},
                                {0x0D, 0x01, 0x01, 0, 0, 0, 0, 0, 0x0C, 0x06, 0x01, 0x00, 0x01, 0, 0, 0});
  const Bytes dactluRsp = Frame({0x2D, 0, 0, 9, 0, 4}, {0xEB, 0x80, 0}, {0x0E});
  struct Case {
    BYTE type;
    DWORD shortResponse;
    Bytes request;
    std::vector<Bytes> sent;
  } cases[] = {
      {0x23, 1, Actlu(9), {actluShort, Notify(9, 1)}},
      {0x20, 0, Actlu(9), {actluLong, Notify(9, 1)}},
      {0x51, 1, Actlu(9), {actluShort}},  // no NOTIFY on a link that keeps no activation
      {0x23, 1, Dactlu(9), {dactluRsp}},
      {0x23, 1, Data(9, 0xA0), {}},       // another request for an LU without a session
  };
  for (const Case& c : cases) {
    OpenNode(c.type, c.shortResponse);
    Activate();
    Host(c.request);
    Host(Data(0, 0));  // the poll goes on to the next frame
    Idle();
    EXPECT_TRUE(m_fake->rx.empty());
    EXPECT_EQ(m_fake->tx, c.sent) << int(c.type);
    m_node.reset();
  }
}

TEST_F(NodeTest, AnLuTheHostActivatedBeforeItsSessionIsNotifiedWhenItOpens) {
  OpenNode(0x23);
  Activate();
  Host(Actlu(9));
  Idle();
  m_fake->tx.clear();
  RECORDING_SESSION* s = OpenLu(0, 1, 9);
  EXPECT_EQ(m_fake->tx, std::vector<Bytes>{Notify(9, 3)});
  EXPECT_EQ(s->open.dwActivation, 0x0901u);
  EXPECT_EQ(m_fake->luOpened, std::vector<DWORD>{0});
  EXPECT_EQ(s->addresses, Bytes{9});
  EXPECT_EQ(m_desc[0].ucEndPrintTimer, 0);
  EXPECT_EQ(s->open.dwFrontEnd, 0x101u);
  EXPECT_EQ(s->open.dwUser, 0x55u);
  EXPECT_EQ(s->open.dwDescriptor, reinterpret_cast<DWORD>(&m_desc[0]));
  EXPECT_EQ(s->open.dwLinkDriver, reinterpret_cast<DWORD>(&m_node->Driver()));
  // An active session closing keeps its LU activated; DACTPU forgets every activation.
  s->dwState = LU_STATE_ACTIVE;
  EXPECT_EQ(m_node->CloseLU(1), NODE_CLOSED);
  EXPECT_TRUE(m_node->ActTable().IsActivated(9));
  Host(Dactpu());
  Idle();
  m_fake->tx.clear();
  s = OpenLu(0, 1, 9);
  EXPECT_TRUE(m_fake->tx.empty());
  EXPECT_EQ(s->open.dwActivation, 0x0900u);
}

TEST_F(NodeTest, AddressesTheLinkAssignsReachTheTableAndTheFrontEnd) {
  OpenNode(0x20);
  m_fake->wQuery = 1;
  RECORDING_SESSION* s = OpenLu(3, 7, 0xFF);
  EXPECT_TRUE(s->addresses.empty());  // nothing assigned yet
  EXPECT_EQ(s->open.dwActivation, 0xFF00u);
  EXPECT_EQ(s->commStatus, std::vector<WORD>{LINK_CODE_HOST_DOWN});
  Activate();
  m_fake->status.cMapFlags = 1;
  memset(m_fake->status.aucMap, 0xFF, sizeof m_fake->status.aucMap);
  m_fake->status.aucMap[3] = 0x22;
  Idle();
  EXPECT_EQ(s->addresses, Bytes{0x22});
  EXPECT_EQ(m_node->Table().GetReportedAddress(3), 0x22);
  m_fake->status.cMapFlags = 0;
  Host(Data(0x22, 0xC1));
  Idle();
  EXPECT_EQ(s->received.size(), 1u);

  // A session opened later in the slot gets the address the link reported.
  m_fake->wQuery = 0;
  EXPECT_EQ(m_node->CloseLU(7), NODE_CLOSED);
  Host(Dactpu());
  Idle();
  s = OpenLu(3, 7, 0xFF);
  EXPECT_EQ(s->addresses, Bytes{0x22});
  EXPECT_EQ(s->commStatus, std::vector<WORD>{LINK_CODE_LINK_DOWN});
}

TEST_F(NodeTest, AFrameForAnAddressTheLinkAssignsMeanwhileFindsItsSession) {
  OpenNode(0x20);
  RECORDING_SESSION* s = OpenLu(3, 7, 0xFF);
  Activate();
  // The map shows only in the status read after the frame arrived.
  m_fake->status.cMapFlags = 1;
  memset(m_fake->status.aucMap, 0xFF, sizeof m_fake->status.aucMap);
  m_fake->status.aucMap[3] = 0x22;
  m_fake->nMapFromCall = m_fake->nStatusCalls + 2;
  Host(Data(0x22, 0xC2));
  Host(Data(0x22, 0xC3));
  Idle();
  ASSERT_EQ(s->received.size(), 2u);  // found after the second read: the poll went on
  EXPECT_EQ(s->received[0], Data(0x22, 0xC2));
  ASSERT_FALSE(s->addresses.empty());  // every status that carries the map reports it
  EXPECT_EQ(s->addresses[0], 0x22);
}

TEST_F(NodeTest, TheSameLinkStatusIsBroadcastOnce) {
  OpenNode();
  RECORDING_SESSION* a = OpenLu(0, 1, 2);
  RECORDING_SESSION* b = OpenLu(1, 2, 3);
  a->commStatus.clear();
  b->commStatus.clear();
  const WORD codes[] = {0x777, 0x777, 0, 0x777, 0x888};
  for (WORD code : codes) {
    m_fake->status.wStatusCode = code;
    Idle();
  }
  // The first poll also saw the link come up, which the driver code overrides.
  m_fake->status.wStatusCode = 0;
  m_fake->status.ucLinkUp = 0;  // the link drops: every session hears of it once
  Idle();
  Idle();
  const std::vector<WORD> expected = {0x777, 0x777, 0x888, LINK_CODE_LINK_DOWN};
  EXPECT_EQ(a->commStatus, expected);
  EXPECT_EQ(b->commStatus, expected);
  EXPECT_EQ(m_fake->nResets, 1);
}

TEST_F(NodeTest, SessionsOpenAndCloseThroughTheTable) {
  OpenNode();
  RECORDING_SESSION* a = OpenLu(0, 1, 2);
  LU_DESCRIPTOR same = Desc(5, 1, 4);
  EXPECT_EQ(m_node->OpenLU(0, &same, 0), NODE_LU_FAILED);  // LU number 1 is open
  RECORDING_SESSION::NextOpenResult() = 1;
  LU_DESCRIPTOR& failing = Desc(6, 9, 8);
  EXPECT_EQ(m_node->OpenLU(0, &failing, 0), NODE_LU_FAILED);
  EXPECT_EQ(m_node->FindSession(9), nullptr);
  EXPECT_EQ(RECORDING_SESSION::All().size(), 1u);  // the failed one was deleted
  RECORDING_SESSION::NextOpenResult() = 0;
  SetLuSessionFactory(nullptr);  // no session of this kind
  EXPECT_EQ(m_node->OpenLU(0, &failing, 0), NODE_LU_FAILED);
  SetLuSessionFactory(&RECORDING_SESSION::Make);
  RECORDING_SESSION* b = OpenLu(1, 2, 3);

  EXPECT_EQ(m_node->CloseLU(42), NODE_NO_SESSION);
  a->bCanClose = false;
  EXPECT_EQ(m_node->CloseLU(1), NODE_CLOSE_INTERCEPTED);
  EXPECT_EQ(a->nCloseSignals, 1);
  EXPECT_EQ(a->nCloses, 0);
  a->bCanClose = true;
  EXPECT_EQ(m_node->CloseLU(1), NODE_CLOSED);
  EXPECT_EQ(m_fake->nCloses, 0);
  EXPECT_EQ(m_fake->luClosed, std::vector<DWORD>{0});
  EXPECT_EQ(b->nCloses, 0);
  EXPECT_EQ(m_node->CloseLU(2), NODE_CLOSED);  // the last one closes the link
  EXPECT_EQ(m_fake->nCloses, 1);
  EXPECT_TRUE(m_node->Table().IsEmpty());
  EXPECT_EQ(m_node->Table().GetAddress(1), 3);  // addresses stay recorded
}

TEST_F(NodeTest, BadFramesAreDroppedAndTheNextGoodOneStillArrives) {
  OpenNode();
  RECORDING_SESSION* s = OpenLu(0, 1, 2);
  Activate();
  struct Case {
    Bytes frame;
    int lengthField;
  } cases[] = {
      {{0x2C, 0, 2}, -1},                                  // shorter than the TH
      {{0x2C, 0, 2, 1, 0, 1, 0x03}, -1},                   // shorter than TH and RH
      {Data(2, 0xEE), 0xFFFF},                             // a length past the buffer
      {Data(2, 0xEE), 4},                                  // a length shorter than the TH
      {Data(0x40, 0xEE), -1},                              // an address without a session
      {Frame({0x2D, 0, 0x40, 0, 0, 1}, {0x6B, 0x80, 0}, {0x99}), -1},  // an unknown RU for it
      {Frame({0x2D, 0, 0x40, 0, 0, 1}, {0xEB, 0x80, 0}, {0x0D}), -1},  // a response, not a request
      {Frame({0x2D, 0, 0, 1, 0, 1}, {0x6B, 0x80, 0}, {0x77}), -1},     // an unknown PU request
  };
  for (const Case& c : cases) m_fake->rx.push_back({c.frame, c.lengthField});
  Host(Data(2, 0x01));
  for (int i = 0; i < 20 && !m_fake->rx.empty(); ++i) Idle();
  EXPECT_TRUE(m_fake->rx.empty());
  EXPECT_TRUE(m_fake->tx.empty());
  ASSERT_EQ(s->received.size(), 1u);
  EXPECT_EQ(s->received[0], Data(2, 0x01));
}

}  // namespace
