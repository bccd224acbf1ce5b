// Session numbers across processes, the second open, CloseSession's cases and Terminate with
// a session still open.
#include <memory>

#include "child.h"
#include "codes.h"
#include "open_session_fixture.h"
#include "session.h"

namespace brtest {
namespace {

using plat::testing::Child;

class SessionLifeTest : public OpenSessionTest {
 protected:
  // An APPC display session through the CPI-C double.
  int OpenAppc() {
    Configure(kKindDisplay, "AS400A");
    SetSystemList({"AS400A"});
    return Open();
  }

  // An engine in another process with an APPC display session open.
  void OpenInAnotherProcess(std::unique_ptr<Child>* other) {
    InstallDbcsTables();
    SetHklmText(std::string(kRoot) + "\\Sessions\\5250\\modules", "TQCPIC", "cpic_double.dll");
    *other = std::make_unique<Child>(std::vector<std::string>{"brenlow_session_helper", kRoot, "AS400A"});
    std::string line;
    ASSERT_TRUE((*other)->ReadLine(&line));
    ASSERT_EQ(line, "open 0");
  }
};

// Two engines in two processes hold numbers 1 and 2; once the first closes, the next open
// claims 1 again.
TEST_F(SessionLifeTest, NumbersAcrossProcesses) {
  std::unique_ptr<Child> started;
  ASSERT_NO_FATAL_FAILURE(OpenInAnotherProcess(&started));
  Child& other = *started;
  std::string line;
  EXPECT_TRUE(NamedObjectExists("5250SessionNum1"));

  ASSERT_EQ(OpenAppc(), 0);
  EXPECT_EQ(Config()->ucSessionNumber, 2);
  EXPECT_TRUE(NamedObjectExists("Session5D2"));

  other.CloseInput();
  ASSERT_TRUE(other.ReadLine(&line));
  EXPECT_EQ(line, "close 0");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_FALSE(NamedObjectExists("5250SessionNum1"));

  EXPECT_EQ(CloseSession(), kCloseOk);
  EXPECT_FALSE(NamedObjectExists("5250SessionNum2"));
  ASSERT_EQ(OpenAppc(), 0);
  EXPECT_EQ(Config()->ucSessionNumber, 1);
  EXPECT_EQ(CloseSession(), kCloseOk);
  ExpectNothingLeft();
}

// A front end that unloads the engine with its session open: the detach closes the session,
// and none of its named objects or threads stays while the process runs on.
TEST_F(SessionLifeTest, UnloadWithTheSessionOpenLeavesNoNamedObject) {
  std::unique_ptr<Child> started;
  ASSERT_NO_FATAL_FAILURE(OpenInAnotherProcess(&started));
  Child& other = *started;
  std::string line;
  const char* const names[] = {"5250SessionNum1", "Session5D1", "Term5D1"};
  for (const char* name : names) EXPECT_TRUE(NamedObjectExists(name)) << name;
  ASSERT_TRUE(other.Write("unload\n"));
  ASSERT_TRUE(other.ReadLine(&line, 30000));
  EXPECT_EQ(line, "unloaded, threads left 0");
  for (const char* name : names) EXPECT_FALSE(NamedObjectExists(name)) << name;
  other.CloseInput();
  EXPECT_EQ(other.Wait(), 0);
}

// With all 36 numbers held elsewhere the open is refused before any session exists.
TEST_F(SessionLifeTest, NoNumberLeftIsRefused) {
  std::vector<HANDLE> held;
  for (int n = 1; n <= kSessionNumberMax; ++n)
    held.push_back(CreateSemaphoreA(nullptr, 0, 1, ("5250SessionNum" + std::to_string(n)).c_str()));
  EXPECT_EQ(OpenAppc(), kOpenNoSystem);
  EXPECT_EQ(FeState().pSession, nullptr);
  EXPECT_EQ(FeState().hSessionNumber, nullptr);
  EXPECT_FALSE(NamedObjectExists("Term5D36"));
  for (HANDLE h : held) CloseHandle(h);
  EXPECT_EQ(CloseSession(), kCloseOk);  // the CPI-C library the route loaded goes
  ExpectNothingLeft();
}

TEST_F(SessionLifeTest, SecondOpenAndCloseCases) {
  EXPECT_EQ(CloseSession(), kCloseNotOpen);
  EXPECT_EQ(OpenSession(nullptr, &m_View), kOpenRefused);
  EXPECT_EQ(Open(), kOpenRefused) << "no configuration yet";
  ASSERT_EQ(OpenAppc(), 0);
  SESSION* session = FeState().pSession;
  EXPECT_EQ(Open(), kOpenAlreadyOpen);
  EXPECT_EQ(FeState().pSession, session);
  EXPECT_EQ(CloseSession(), kCloseOk);
  EXPECT_EQ(CloseSession(), kCloseNotOpen);
  ExpectNothingLeft();
}

// A display session whose start failed stays until CloseSession, which stops and deletes it
// and unloads the library; a number is never held for it.
TEST_F(SessionLifeTest, FailedStartIsClosedWhole) {
  Export<void(CDECL*)(const char*, LONG)>(Double("cpic_double.dll"), "Double_SetResult")("cmallc", 17);
  int rc = OpenAppc();
  EXPECT_NE(rc, 0);
  EXPECT_NE(FeState().pSession, nullptr);
  EXPECT_EQ(FeState().bSessionOpen, 0);
  EXPECT_EQ(FeState().hSessionNumber, nullptr);
  EXPECT_EQ(CloseSession(), kCloseOk);
  ExpectNothingLeft();
}

// An HLLAPI client holding the close: refused with 2, the client told, the session kept.
TEST_F(SessionLifeTest, InterceptedCloseIsRefused) {
  ASSERT_EQ(OpenAppc(), 0);
  FeState().pSession->Intercept().bActive = 1;
  EXPECT_EQ(CloseSession(), kCloseIntercepted);
  EXPECT_EQ(FeState().pSession->Intercept().bCloseRequested, 1);
  EXPECT_EQ(FeState().bSessionOpen, 1);
  FeState().pSession->Intercept().bActive = 0;
  EXPECT_EQ(CloseSession(), kCloseOk);
  ExpectNothingLeft();
}

// Terminate with a session open closes it first: no worker is left to run into the unloaded
// library.
TEST_F(SessionLifeTest, TerminateClosesAnOpenSession) {
  ASSERT_EQ(OpenAppc(), 0);
  EXPECT_GT(ThreadCount(), m_nThreadsBefore);
  EXPECT_EQ(Terminate(), kFeOk);
  EXPECT_EQ(FeState().hCpic, nullptr);
  ExpectNothingLeft();
}

}  // namespace
}  // namespace brtest
