// A direct-printing session opened through OpenSession: the router-sockets library reports
// direct printing for the system, the session signs on to the scripted print server, prints
// its queue and closes with nothing left behind.
#include <atomic>
#include <memory>
#include <fstream>
#include <sstream>

#include "../../printer/tests/printer_fixture.h"
#include "child.h"
#include "codes.h"
#include "open_session_fixture.h"

namespace brtest {
namespace {

class OpenSessionDirectTest : public OpenSessionTest {
 protected:
  std::string ServerLog() {
    std::ifstream in(Root() + "/nps.log");  // none yet while the server starts
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts the print server with a script of "QUEUED" files and routes the system to it.
  void StartServer(const std::string& statements) {
    std::string hex;
    char b[3];
    for (BYTE c : Ebcdic("QUEUED")) {
      snprintf(b, sizeof b, "%02X", c);
      hex += b;
    }
    plat::testing::WriteHostFile(Root() + "/nps.scr", "device DSP01\n" + statements + "file ONLY hex=" + hex + "15\n");
    m_Server = std::make_unique<plat::testing::Child>(std::vector<std::string>{
        "nps_host", "--script", Root() + "/nps.scr", "--log", Root() + "/nps.log", "--once", "--idle-ms", "20000"});
    std::string line;
    ASSERT_TRUE(m_Server->ReadLine(&line, 10000));
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    SetHklmText("SOFTWARE\\Doblin", "DefaultSystem", "AS400A");
    SetHklmDword("SOFTWARE\\Doblin\\Systems\\AS400A", "Kind", 16);
    SetHklmText("SOFTWARE\\Doblin\\Systems\\AS400A", "PrintServer", "127.0.0.1:" + line.substr(5));
    lstrcpynA(FeState().szDoblinPath, "doblin.dll", MAX_PATH);
    FeState().dwListInterval = 1;
    Configure(kKindPrinter, "AS400A");
  }

  static int Count(UINT code) {
    int n = 0;
    for (const Message& m : Log().messages) n += m.code == code;
    return n;
  }

  void TerminateAndExpectNothingLeft() {
    EXPECT_EQ(Terminate(), kFeOk);
    FeState().bInitialized = 1;
    ExpectNothingLeft();
  }

  std::unique_ptr<plat::testing::Child> m_Server;
};

TEST_F(OpenSessionDirectTest, ADirectPrintingSessionPrintsItsQueue) {
  ASSERT_NO_FATAL_FAILURE(StartServer(""));
  plat::testing::Child& server = *m_Server;
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(FeState().bDirectPrinting, 1);
  EXPECT_TRUE(NamedObjectExists("AS400ADSP01"));
  bool deleted = false;
  for (int i = 0; i < 3000 && !deleted; ++i) {
    Sleep(10);
    deleted = ServerLog().find("deleted ONLY") != std::string::npos;
  }
  ASSERT_TRUE(deleted);
  EXPECT_EQ(CloseSession(), kCloseOk);
  EXPECT_EQ(server.Wait(15000), 0);
  EXPECT_EQ(ServerLog().find("bad request"), std::string::npos);
  EXPECT_EQ(Count(WC_PRINTSTART), 1);
  EXPECT_EQ(Count(WC_PRINTTEXT), 1);
  EXPECT_EQ(Count(WC_PRINTEND), 1);
  TerminateAndExpectNothingLeft();
}

std::atomic<int> g_closeResult{-1};

// A front end that closes the session from inside the close request, which comes on the
// direct-printing worker's thread (here after the first file is printed, at the next list).
LRESULT CALLBACK ClosingCallback(HWND window, UINT code, WPARAM wParam, LPARAM lParam) {
  LRESULT result = RecordingCallback(window, code, wParam, lParam);
  if (code == WC_CLOSESESSION) g_closeResult = CloseSession();
  return result;
}

TEST_F(OpenSessionDirectTest, CloseFromInsideTheCloseRequest) {
  ASSERT_NO_FATAL_FAILURE(StartServer("fault list list-error=\"CPF3303:Device not found\" nth=2\n"));
  g_closeResult = -1;
  ASSERT_EQ(OpenSession(ClosingCallback, &m_View), 0);
  for (int i = 0; i < 1000 && g_closeResult == -1; ++i) Sleep(10);
  ASSERT_EQ(g_closeResult, kCloseOk) << "the close inside the callback did not return";
  EXPECT_EQ(FeState().pSession, nullptr);
  EXPECT_EQ(CloseSession(), kCloseNotOpen);
  // The worker ends once back from the callback and takes its handles and the session along.
  for (int i = 0; i < 500 && ThreadCount() > m_nThreadsBefore; ++i) Sleep(10);
  EXPECT_EQ(m_Server->Wait(15000), 0);
  EXPECT_EQ(Count(WC_CLOSESESSION), 1);
  EXPECT_EQ(Count(WC_MESSAGEBOX), 1);
  TerminateAndExpectNothingLeft();
}

}  // namespace
}  // namespace brtest
