// A direct-printing session opened through OpenSession: the router-sockets library reports
// direct printing for the system, the session signs on to the scripted print server, prints
// its queue and closes with nothing left behind.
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
};

TEST_F(OpenSessionDirectTest, ADirectPrintingSessionPrintsItsQueue) {
  std::string hex;
  char b[3];
  for (BYTE c : Ebcdic("QUEUED")) {
    snprintf(b, sizeof b, "%02X", c);
    hex += b;
  }
  plat::testing::WriteHostFile(Root() + "/nps.scr", "device DSP01\nfile ONLY hex=" + hex + "15\n");
  plat::testing::Child server({"nps_host", "--script", Root() + "/nps.scr", "--log", Root() + "/nps.log", "--once",
                               "--idle-ms", "20000"});
  std::string line;
  ASSERT_TRUE(server.ReadLine(&line, 10000));
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  SetHklmText("SOFTWARE\\Doblin", "DefaultSystem", "AS400A");
  SetHklmDword("SOFTWARE\\Doblin\\Systems\\AS400A", "Kind", 16);
  SetHklmText("SOFTWARE\\Doblin\\Systems\\AS400A", "PrintServer", "127.0.0.1:" + line.substr(5));
  lstrcpynA(FeState().szDoblinPath, "doblin.dll", MAX_PATH);
  FeState().dwListInterval = 1;
  Configure(kKindPrinter, "AS400A");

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
  int starts = 0, texts = 0, ends = 0;
  for (const Message& m : Log().messages) {
    starts += m.code == WC_PRINTSTART;
    texts += m.code == WC_PRINTTEXT;
    ends += m.code == WC_PRINTEND;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Terminate(), kFeOk);
  FeState().bInitialized = 1;
  ExpectNothingLeft();
}

}  // namespace
}  // namespace brtest
