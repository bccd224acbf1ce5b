// OpenSession, CloseSession, QueryCloseAll and the exports that reach a session, run in this
// process over the link driver test double, with LU session test doubles.
#include <gtest/gtest.h>

#include <filesystem>

#include "dispatcher.h"
#include "engine_state.h"
#include "export_results.h"
#include "fake_link_driver.h"
#include "link_config.h"
#include "recording_session.h"
#include "sna/sna_frame.h"
#include "sna_node.h"
#include "vorin_exports.h"
#include "engine_fixture.h"

EXTERN_C DWORD WINAPI PrintDone(DWORD dwSession, DWORD dwUnused);
EXTERN_C DWORD WINAPI OpenPrintReady(DWORD dwSession);

namespace {

using vorintest::RECORDING_SESSION;

// The callback has no context argument, so the records collect in a global, copied by value; a
// test clears it before it calls Inquire.
std::vector<INQUIRE_RECORD> gInquired;
void WINAPI Inquired(INQUIRE_RECORD* r) { gInquired.push_back(*r); }

class SessionExportsTest : public vorintest::EngineTest {
 protected:
  // A fatal failure while the engine starts ends SetUp, and GoogleTest then skips the test body.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine());
  }
};

TEST_F(SessionExportsTest, TheFirstOpenOpensTheLinkAndTheLastCloseEndsTheNode) {
  EXPECT_EQ(::QueryCloseAll(0), VR_CLOSEALL_NO_SESSIONS);
  EXPECT_EQ(::CloseSession(1), VR_CLOSE_NO_NODE);
  EXPECT_NE(FramePool(), nullptr);
  EXPECT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  EXPECT_EQ(::OpenSession(2, 0x12, 0), VR_OK);
  // Both sessions share one link: the second open finds the node in place and does not open the
  // driver again.
  EXPECT_EQ(m_fake->nOpens, 1);
  EXPECT_EQ(::OpenSession(1, 0x11, 0), VR_OPEN_SESSION_FAILED);  // already open
  EXPECT_EQ(::OpenSession(254, 0x11, 0), VR_OPEN_NO_SUCH_LU);
  // The two refused opens above must not count, or the last close would not bring the count to
  // zero and end the node.
  EXPECT_EQ(TheEngine().wOpenSessions, 2);
  EXPECT_EQ(TheEngine().dwSessionState, SESSION_STATE_OPEN);
  EXPECT_EQ(::SetConfig(0, "xTEST"), VR_CONFIG_REFUSED);
  EXPECT_EQ(::Terminate(), VR_SESSIONS_OPEN);
  ASSERT_NE(Session(1), nullptr);
  EXPECT_EQ(Session(1)->open.dwFrontEnd, 0x11u);

  // While a node exists, an LU without a session gets this result; once the node is gone, the same
  // call gives VR_CLOSE_NO_NODE, as at the start and after the last close.
  EXPECT_EQ(::CloseSession(9), VR_CLOSE_NO_SUCH_SESSION);
  EXPECT_EQ(::CloseSession(1), VR_OK);
  EXPECT_NE(TheEngine().pNode, nullptr);
  EXPECT_EQ(::CloseSession(2), VR_OK);
  EXPECT_EQ(TheEngine().pNode, nullptr);
  EXPECT_EQ(TheEngine().dwSessionState, SESSION_STATE_ALL_CLOSED);
  EXPECT_EQ(m_fake->nCloses, 1);
  EXPECT_EQ(::CloseSession(2), VR_CLOSE_NO_NODE);

  EXPECT_EQ(::OpenSession(3, 0x13, 0), VR_OK);  // a new node opens the link again
  EXPECT_EQ(m_fake->nOpens, 2);
  // Inquire marks the LUs that have a session.
  gInquired.clear();
  ASSERT_EQ(::Inquire(&Inquired), VR_OK);
  int inUse = 0;
  for (const INQUIRE_RECORD& r : gInquired) {
    // Only LU 3 was opened on the new node, so a mark on LU 1 or 2 would be left over from the old
    // one.
    EXPECT_EQ(r.ucInUse, r.ucLuNumber == 3 ? 1 : 0) << int(r.ucLuNumber);
    inUse += r.ucInUse;
  }
  EXPECT_EQ(inUse, 1);
}

// The first four cases fail at the link, the last at the session after the link has opened. All
// run on one engine, so each also needs the one before it to have left nothing behind.
TEST_F(SessionExportsTest, FailedOpensLeaveNoNodeBehind) {
  struct Case {
    WORD driverResult;
    WORD sessionResult;
    DWORD expected;
  } cases[] = {
      {1, 0, VR_OPEN_LINK_1}, {2, 0, VR_OPEN_LINK_2}, {3, 0, VR_OPEN_LINK_3},
      {0x17, 0, VR_OPEN_LINK_FAILED}, {0, 1, VR_OPEN_SESSION_FAILED},
  };
  for (const Case& c : cases) {
    m_fake->wOpenResult = c.driverResult;
    RECORDING_SESSION::NextOpenResult() = c.sessionResult;
    EXPECT_EQ(::OpenSession(1, 0x11, 0), c.expected) << c.driverResult;
    EXPECT_EQ(TheEngine().pNode, nullptr);
    EXPECT_EQ(TheEngine().wOpenSessions, 0);
  }
  // A failed later open leaves the node and the open sessions.
  m_fake->wOpenResult = 0;
  // The static result still holds 1 from the last case and would make the next open fail.
  RECORDING_SESSION::NextOpenResult() = 0;
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  RECORDING_SESSION::NextOpenResult() = 1;
  EXPECT_EQ(::OpenSession(2, 0x12, 0), VR_OPEN_SESSION_FAILED);
  EXPECT_NE(Session(1), nullptr);
  EXPECT_EQ(TheEngine().wOpenSessions, 1);
}

// An argument of 0 only asks whether all sessions can close; 1 also signals those that cannot.
// CloseSession signals as well, so LU 2's count goes 0, 1, 2 while its session stays open.
TEST_F(SessionExportsTest, InterceptedClosesBlockAndSignalTheirClients) {
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  ASSERT_EQ(::OpenSession(2, 0x12, 0), VR_OK);
  EXPECT_EQ(::QueryCloseAll(1), VR_OK);
  Session(2)->bCanClose = false;
  EXPECT_EQ(::QueryCloseAll(0), VR_CLOSEALL_BLOCKED);
  EXPECT_EQ(Session(2)->nCloseSignals, 0);
  EXPECT_EQ(::QueryCloseAll(1), VR_CLOSEALL_BLOCKED);
  EXPECT_EQ(Session(2)->nCloseSignals, 1);
  EXPECT_EQ(::CloseSession(2), VR_CLOSE_INTERCEPTED);
  EXPECT_EQ(Session(2)->nCloseSignals, 2);
  EXPECT_EQ(TheEngine().wOpenSessions, 2);
}

TEST_F(SessionExportsTest, SessionExportsReachTheirSession) {
  ASSERT_EQ(::OpenSession(1, 0x11, 0), VR_OK);
  ASSERT_EQ(::OpenSession(2, 0x12, 0), VR_OK);
  RECORDING_SESSION* s = Session(1);
  EXPECT_EQ(::PrintDone(1, 77), VR_OK);
  s->dwPrintDone = 5;
  EXPECT_EQ(::PrintDone(1, 0), VR_PRINT_REFUSED);
  EXPECT_EQ(::PrintDone(3, 0), VR_NO_SESSION);
  EXPECT_EQ(::OpenPrintReady(1), VR_OK);
  s->dwPrintReady = 1;
  // A nonzero answer from the session gives the same result as an LU without a session, unlike
  // PrintDone, which has a refusal code of its own.
  EXPECT_EQ(::OpenPrintReady(1), VR_NO_SESSION);
  EXPECT_EQ(::SendKey(1, 0x41), VR_OK);
  EXPECT_EQ(::SendKey(3, 0x41), VR_NO_SESSION);

  // The probe form of HllapiEntry asks about the sessions' states.
  struct Probe {
    DWORD state1;
    WORD in, out;
  } probes[] = {
      {LU_STATE_INACTIVE, 0, 0},     {LU_STATE_BOUND, 0, 500},   {LU_STATE_BOUND, 1, 500},
      {LU_STATE_BOUND, 2, 2},        {LU_STATE_INACTIVE, 1, 1},  {LU_STATE_INACTIVE, 9, 9},
      {LU_STATE_BOUND, 255, 0},      {LU_STATE_ACTIVE, 300, 0},
  };
  for (const Probe& p : probes) {
    // LU 2 stays inactive throughout the table, so asking for 2 returns 2 unchanged, while asking
    // for 1 with LU 1 bound returns 500.
    s->dwState = p.state1;
    // The word carries the question in and the answer out, so it is set afresh for each call.
    WORD rc = p.in;
    ::HllapiEntry(1, nullptr, nullptr, nullptr, &rc, nullptr);
    EXPECT_EQ(rc, p.out) << p.state1 << " " << p.in;
  }
  // LU 1 is still active from the last probe. With LU 2 active too, 255 now gives 500, where it
  // gave 0 with LU 1 bound and LU 2 inactive.
  Session(2)->dwState = LU_STATE_ACTIVE;
  WORD rc = 255;
  ::HllapiEntry(1, nullptr, nullptr, nullptr, &rc, nullptr);
  EXPECT_EQ(rc, 500);
}

}  // namespace
