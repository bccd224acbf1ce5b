// The printer LU session in process: the rig's node and host requests, the recording front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lu_rig_test.h"
#include "../../display/screen.h"
#include "../../print/tests/print_fixture.h"
#include "plat/testing.h"
#include "../../engine/engine_state.h"

namespace {

using printtest::Messages;
using printtest::StartAnswer;
using prtrig::RIG;

class PrtLuSessionTest : public prtrig::LuRigTest<RIG> {
 protected:
  void Open(const LU_DESCRIPTOR& d = prtrig::Settings(), DWORD dwShort = 1) { ASSERT_EQ(m_rig.Open(m_hEngine, d, dwShort), 0); }
};

// The print job messages of the sequence, without the OIA's.
std::string Jobs() {
  std::string s;
  for (const auto& m : Messages()) {
    if (m.dwMsg == FE_OIA_CHANGED || m.dwMsg == FE_SHOW_TEXT || m.dwMsg == FE_LU_ASSIGNED) continue;
    char one[16];
    snprintf(one, sizeof one, m.dwMsg == FE_END_PRINT_JOB || m.dwMsg == FE_START_PRINT_JOB ? "%X/%u" : "%X", m.dwMsg,
             m.wParam);
    s += (s.empty() ? "" : " ") + std::string(one);
  }
  return s;
}

TEST_F(PrtLuSessionTest, StatesAreReportedAsTheHostMovesTheSession) {
  Open();
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_INACTIVE);
  m_rig.Deliver(m_rig.Actlu());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_ACTIVE);
  EXPECT_EQ(m_rig.pSession->GetPrevState(), LU_STATE_INACTIVE);
  // Link type 0x20 with the short response: the NOTIFY after ACTLU, straight to the link.
  const std::vector<BYTE> notify = {0x81, 0x06, 0x20, 0x0C, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(LastRu(), notify);
  EXPECT_EQ(m_rig.node.sent.back()[3], prtrig::kLuAddress);
  m_rig.Deliver(m_rig.Bind());
  m_rig.Deliver(m_rig.Sdt());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_BOUND);
  ASSERT_NE(m_rig.pSession->Handler(), nullptr);
  m_rig.Deliver(m_rig.Unbind());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_UNBOUND);
  EXPECT_EQ(m_rig.pSession->Handler(), nullptr);
  m_rig.Deliver(m_rig.Dactlu());
  EXPECT_EQ(m_rig.pSession->GetState(), LU_STATE_INACTIVE);
  // Text 10 at open; each change as the status prefix (text 1) and the state's name; the BIND's
  // primary LU name.
  std::vector<std::string> want = {"LU session opened.", "LU session active", "Primary LU: HOS", "LU session bound",
                                   "LU session unbound", "LU session inactive"};
  std::vector<std::string> got;
  for (const std::string& t : Texts())
    if (t.rfind("LU session ", 0) == 0 || t.rfind("Primary", 0) == 0) got.push_back(t);
  EXPECT_EQ(got, want);
  // DACTLU ends the print job at the front end even with none open.
  EXPECT_EQ(Jobs(), "509/0");
}

TEST_F(PrtLuSessionTest, BindOfAnotherLuTypeIsRefused) {
  Open();
  m_rig.Deliver(m_rig.Actlu());
  m_rig.Deliver(m_rig.Bind(2));
  const std::vector<BYTE> refusal = {0x08, 0x35, 0x00, 0x0E, 0x31};
  EXPECT_EQ(LastRu(), refusal);
  EXPECT_EQ(m_rig.pSession->Handler(), nullptr);
}

TEST_F(PrtLuSessionTest, BindProfilesMustBeThree) {
  Open();
  m_rig.Deliver(m_rig.Actlu());
  struct Case {
    BYTE fm, ts;
    std::vector<BYTE> ru;
    DWORD result;
  };
  for (const Case& c : {Case{4, 3, {0x08, 0x35, 0x00, 0x02, 0x31}, 1}, Case{3, 2, {0x08, 0x35, 0x00, 0x03, 0x31}, 1},
                        Case{3, 3, {0x31}, 0}}) {
    std::vector<BYTE> bind = m_rig.Bind(1, 0, c.fm, c.ts);
    SNA_PIU piu(bind.data(), static_cast<DWORD>(bind.size()));
    m_rig.pSession->HalfSession().Receive(&piu);
    EXPECT_EQ(m_rig.pSession->CheckBindProfiles(&piu, true), c.result);
    EXPECT_EQ(LastRu(), c.ru);
    // A printer's input inhibit stays as it is.
    EXPECT_EQ(m_rig.pSession->Oia().Status().dwInputInhibit, oia::kInputAllowed);
  }
}

TEST_F(PrtLuSessionTest, PrintWaitHoldsTheQueueUntilPrintDone) {
  Open();
  m_rig.Start();
  const BYTE rh1 = 0x80;
  m_rig.Deliver(m_rig.Data(0x03, rh1, 0x80, Ebcdic("ONE")));  // BB: the job starts, its buffer waits
  EXPECT_EQ(m_rig.pSession->GetPrintWait(), 1u);
  m_rig.Deliver(m_rig.Data(0x03, rh1, 0x00, Ebcdic("TWO")));
  m_rig.Deliver(m_rig.Data(0x03, rh1, 0x40, Ebcdic("END")));
  EXPECT_EQ(m_rig.pSession->QueuedCount(), 2u);
  EXPECT_EQ(printtest::Printed(), "ONE");
  // One request a pass after each acknowledgement.
  EXPECT_EQ(m_rig.pSession->PrintDone(), 0u);
  m_rig.pSession->ProcessQueued();
  EXPECT_EQ(m_rig.pSession->QueuedCount(), 1u);
  EXPECT_EQ(printtest::Printed(), "ONETWO");
  m_rig.pSession->PrintDone();
  m_rig.Pump();
  EXPECT_EQ(printtest::Printed(), "ONETWOEND");
  EXPECT_EQ(Jobs(), "507/0 508 508 508 509/0");
}

TEST_F(PrtLuSessionTest, BusyWithoutPacingRetriesOnlyAfterTenSeconds) {
  Open();
  m_rig.Start(0);
  StartAnswer() = 2;
  m_rig.Deliver(m_rig.Data(0x03, 0x80, 0xC0, Ebcdic("X")));
  const std::vector<BYTE>& rsp = m_rig.node.sent.back();
  ASSERT_GE(rsp.size(), 13u);
  EXPECT_EQ(std::vector<BYTE>(rsp.begin() + 9, rsp.begin() + 13), (std::vector<BYTE>{0x08, 0x02, 0x00, 0x00}));
  EXPECT_TRUE(m_rig.pSession->StartPending());
  const size_t sent = m_rig.node.sent.size();
  EXPECT_EQ(m_rig.pSession->OpenPrintReady(), 1u);
  EXPECT_EQ(m_rig.node.sent.size(), sent);
  // While the start is pending the session acts on nothing, not even an UNBIND.
  m_rig.Deliver(m_rig.Unbind());
  EXPECT_NE(m_rig.pSession->Handler(), nullptr);
}

// The host while the session waits at close: a positive response to each request it sent.
struct ANSWERING_HOST {
  RIG& rig;
  size_t answered = 0;
};

void AnswerEverything(DWORD dwHost, DWORD) {
  ANSWERING_HOST& host = *reinterpret_cast<ANSWERING_HOST*>(dwHost);
  RIG& rig = host.rig;
  while (host.answered < rig.node.sent.size()) {
    std::vector<BYTE> r = rig.node.sent[host.answered++];
    std::swap(r[2], r[3]);
    r[6] |= 0x80;
    r.resize(9 + ((r[6] & 0x60) == 0x60 ? 1 : 3));
    rig.pSession->Receive(new SNA_PIU(r.data(), static_cast<DWORD>(r.size())));
  }
}

TEST_F(PrtLuSessionTest, CloseOfABoundSessionSendsUnbindAndNotifyAndWaitsForTheirAnswers) {
  Open();
  m_rig.Start();
  m_rig.node.sent.clear();
  ANSWERING_HOST answering{m_rig};
  IDLE_ENTRY* host = DispatcherAddIdle(&AnswerEverything, reinterpret_cast<DWORD>(&answering), 0);
  const DWORD start = GetTickCount();
  m_rig.pSession->Close();
  EXPECT_LT(GetTickCount() - start, lus::kCloseWaitMs / 2);
  DispatcherRemove(host);
  ASSERT_EQ(m_rig.node.sent.size(), 2u);
  EXPECT_EQ(std::vector<BYTE>(m_rig.node.sent[0].begin() + 9, m_rig.node.sent[0].end()), (std::vector<BYTE>{0x32, 0x0F}));
  EXPECT_EQ(m_rig.node.sent[1][14], 0x01);  // NOTIFY: the LU is closed
}

TEST_F(PrtLuSessionTest, NoUnbindOrNotifyAtCloseOnOtherLinks) {
  m_rig.node.ucLinkType = 0x21;
  Open();
  m_rig.Start();
  m_rig.node.sent.clear();
  m_rig.pSession->Close();
  EXPECT_TRUE(m_rig.node.sent.empty());
}

TEST_F(PrtLuSessionTest, CloseInterceptCodes) {
  Open();
  LU_SESSION& s = *m_rig.pSession;
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptQuery, 0, 0, 0), 8);
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptStart, 0, 0, 0), 0);
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptStart, 0, 0, 0), 8);
  EXPECT_FALSE(s.CanClose());
  s.SignalCloseRequest();
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptQuery, 0, 0, 0), 26);
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptQuery, 0, 0, 0), 0);
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptStop, 0, 0, 0), 0);
  EXPECT_EQ(s.CloseIntercept(lus::kInterceptStop, 0, 0, 0), 8);
  EXPECT_TRUE(s.CanClose());
  EXPECT_EQ(s.CloseIntercept(9, 0, 0, 0), 0);
}

TEST_F(PrtLuSessionTest, RuSizesFromTheBind) {
  Open();
  struct Case {
    BYTE b;
    DWORD ru, frame;
  };
  for (const Case& c : {Case{0x85, 256, 265}, Case{0xF8, 3840, 521}, Case{0x00, 3840, 521}}) {
    std::vector<BYTE> bind = m_rig.Bind();
    bind[9 + 10] = c.b;
    SNA_PIU piu(bind.data(), static_cast<DWORD>(bind.size()));
    m_rig.node.dwFrame = 100;
    m_rig.pSession->SetRuSizes(&piu);
    EXPECT_EQ(m_rig.pSession->GetMaxRuSize(), c.ru) << int(c.b);
    EXPECT_EQ(m_rig.node.dwFrame, c.frame) << int(c.b);
  }
}

TEST_F(PrtLuSessionTest, CodePages) {
  // The engine's tables: host to PC and back.
  Open();
  EXPECT_EQ(m_rig.pSession->ToPC(0xC1), 'A');
  EXPECT_EQ(m_rig.pSession->ToHost('A'), 0xC1);
  EXPECT_EQ(m_rig.pSession->ToPC(0x15), 0x15);
  EXPECT_EQ(m_rig.pSession->ToPC(0x8E), 0xDE);
  EXPECT_EQ(m_rig.pSession->LoadCodePage(m_hEngine), 1);  // loaded already
  m_rig.Close();
  // A German host table.
  LU_DESCRIPTOR d = prtrig::Settings();
  memcpy(d.szCodePage, "CP273", 6);
  Open(d);
  EXPECT_EQ(m_rig.pSession->ToPC(0x4A), 0xC4);  // A with diaeresis
  m_rig.Close();
  // A missing custom table falls back to 037 and says so.
  memcpy(d.szCodePage, "CP002", 6);
  Open(d);
  EXPECT_EQ(m_rig.pSession->ToPC(0xC1), 'A');
  EXPECT_EQ(std::string(m_rig.pSession->Descriptor().szCodePage), "CP037");
  m_rig.Close();
  // No table of that name: the open fails.
  memcpy(d.szCodePage, "CP999", 6);
  EXPECT_EQ(m_rig.Open(m_hEngine, d), 1);
}

}  // namespace

namespace {

// A write that starts the printer: formatted 64-character lines, two rows of text.
std::vector<BYTE> PrintedWrite() {
  std::vector<BYTE> ru = {0xF5, 0x28};
  for (BYTE b : printtest::Ebcdic("HELLO")) ru.push_back(b);
  for (BYTE b : {0x11, 0x41, 0x50}) ru.push_back(b);  // SBA to position 80
  for (BYTE b : printtest::Ebcdic("WORLD")) ru.push_back(b);
  return ru;
}

TEST_F(PrtLuSessionTest, Lu3JobPrintsThePresentationSpaceAsText) {
  LU_DESCRIPTOR d = prtrig::Settings();
  d.ucCrLfDsc = 1;
  d.dwDscMaxCharPerLine = 132;
  Open(d);
  m_rig.Deliver(m_rig.Actlu());
  m_rig.Deliver(m_rig.Bind(3));
  EXPECT_EQ(LastRu(), std::vector<BYTE>({0x31})) << "the BIND is taken";
  ASSERT_NE(m_rig.pSession->Screen(), nullptr);
  ASSERT_NE(m_rig.pSession->Handler(), nullptr);
  EXPECT_EQ(m_rig.pSession->Screen()->GetBufferSize(), 1920u);
  m_rig.Deliver(m_rig.Sdt());
  Messages().clear();
  // One chain that begins and ends its bracket: the job around the printout.
  m_rig.Deliver(m_rig.Data(0x03, 0x80, 0xC0, PrintedWrite()));
  for (int i = 0; i < 4 && m_rig.pSession->GetPrintWait(); ++i) {
    m_rig.pSession->PrintDone();
    m_rig.Pump();
  }
  EXPECT_EQ(printtest::Printed(), "HELLO" + std::string(59, ' ') + "\r\n" + std::string(16, ' ') + "WORLD");
  EXPECT_EQ(Jobs(), "507/0 508 509/0");
  // UNBIND deletes the handler and its presentation space.
  m_rig.Deliver(m_rig.Unbind());
  EXPECT_EQ(m_rig.pSession->Screen(), nullptr);
  EXPECT_EQ(m_rig.pSession->Handler(), nullptr);
}

TEST_F(PrtLuSessionTest, Lu3QueryIsRefusedByWhatTheBindAllowed) {
  LU_DESCRIPTOR d = prtrig::Settings();
  Open(d);
  m_rig.Deliver(m_rig.Actlu());
  std::vector<BYTE> bind = m_rig.Bind(3);
  m_rig.Deliver(bind);
  m_rig.Deliver(m_rig.Sdt());
  m_rig.Deliver(m_rig.Data(0x03, 0x80, 0x80, {0xF3, 0x00, 0x05, 0x01, 0xFF, 0x02}));
  ASSERT_GE(LastRu().size(), 2u);
  EXPECT_EQ(LastRu()[0], 0x10);
  EXPECT_EQ(LastRu()[1], 0x01) << "queries not allowed by the BIND";
  // A BIND whose byte 15 allows queries.
  m_rig.Deliver(m_rig.Unbind());
  bind[9 + 15] = 0x80;
  m_rig.Deliver(bind);
  m_rig.Deliver(m_rig.Sdt());
  m_rig.Deliver(m_rig.Data(0x03, 0x80, 0x80, {0xF3, 0x00, 0x05, 0x01, 0xFF, 0x02}));
  ASSERT_GE(LastRu().size(), 2u);
  EXPECT_EQ(LastRu()[1], 0x05);
}

}  // namespace
