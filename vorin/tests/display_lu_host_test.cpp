// The display LU end to end: VORIN.dll with LU 1 a display, the scripted SNA host in another
// process playing a 3270 application, and the front end typing through SendKey while it
// reads the presentation space in place.
#include <cstdlib>
#include <string>

#include "../display/screen.h"
#include "export_results.h"
#include "print_host_fixture.h"

namespace {

using vorintest::DisplayHostFixture;

constexpr DWORD kFunction = 0x80000000u;
constexpr DWORD kEnter = kFunction | 0, kClear = kFunction | 2, kPa1 = kFunction | 35, kTab = kFunction | 57;

class DisplayHostTest : public DisplayHostFixture {
 protected:
  void Start(const std::string& script) {
    PrinterHostTest::Start(script, reinterpret_cast<DWORD>(&m_view));
  }
  // Cells of the presentation space as the front end reads them.
  std::string Cells(DWORD dwFirst, DWORD n) const {
    if (m_view.pChars == nullptr) return "";
    return std::string(reinterpret_cast<const char*>(m_view.pChars) + dwFirst, n);
  }
  void Keys(const std::string& text) {
    for (char c : text) ASSERT_EQ(m_e.SendKey(kLu, static_cast<BYTE>(c)), 0u);
  }

  SCREEN_VIEW m_view = {};
};

// The opening of a display LU: its address, the PU and the LU activated, a BIND of LU type 2.
const std::string kOpening = "assign 1=2\nactpu\nidle 100\nactlu 2\nbind 2 lutype=2\nsdt 2\n";

// A form: "NAME" protected at 1, an input field at 6 with the cursor in it, an auto-skip
// field at 16 and a second input field at 21.
const std::string kForm = "screen 2 bb hex=1D60 text=NAME hex=1D40131140501DF0 hex=1140D41D40\n";

TEST_F(DisplayHostTest, TheOperatorAnswersAScreenAndGetsTheNext) {
  ASSERT_NO_FATAL_FAILURE(Start(kOpening + kForm +
                                // The AID, the cursor, the fields with their data.
                                "await 2 data ru=7D40D71140C6C1C2C31140D5F1F2\n"
                                "screen 2 text=WELCOME\nidle 200\n"));
  int step = 0;
  EXPECT_EQ(Run([&] {
              if (step == 0 && Cells(1, 4) == "NAME") {
                step = 1;
                // Three letters, a tab over the protected field, two digits.
                Keys("ABC");
                EXPECT_EQ(m_e.SendKey(kLu, kTab), 0u);
                Keys("12");
                EXPECT_EQ(m_e.SendKey(kLu, kEnter), 0u);
              }
            }),
            0)
      << HostLog();
  EXPECT_EQ(step, 1);
  EXPECT_EQ(Cells(0, 7), "WELCOME");
}

TEST_F(DisplayHostTest, PaAndClearSendTheAidAlone) {
  ASSERT_NO_FATAL_FAILURE(Start(kOpening + kForm + "await 2 data ru=6C\nscreen 2 text=AGAIN\n"
                                "await 2 data ru=6D\nscreen 2 text=CLEARED\nidle 200\n"));
  int step = 0;
  EXPECT_EQ(Run([&] {
              if (step == 0 && Cells(1, 4) == "NAME") {
                step = 1;
                Keys("XY");
                EXPECT_EQ(m_e.SendKey(kLu, kPa1), 0u);
              } else if (step == 1 && Cells(0, 5) == "AGAIN") {
                step = 2;
                EXPECT_EQ(m_e.SendKey(kLu, kClear), 0u);
                // The operator's screen is cleared at once.
                EXPECT_EQ(Cells(0, 5), "     ");
              }
            }),
            0)
      << HostLog();
  EXPECT_EQ(step, 2);
  EXPECT_EQ(Cells(0, 7), "CLEARED");
}

// Typed input that has not gone yet refuses a new bracket from the host, as data or as BID.
TEST_F(DisplayHostTest, PendingInputRefusesTheHostsNewBracket) {
  ASSERT_NO_FATAL_FAILURE(Start(kOpening + "screen 2 bb eb hex=1D60 text=ID hex=1D4013\nidle 300\n"
                                "screen 2 bb text=LATE expect=-081B\ndfc 2 bid expect=-081B\n"));
  bool typed = false;
  EXPECT_EQ(Run([&] {
              if (!typed && Cells(1, 2) == "ID") {
                typed = true;
                Keys("Q");
              }
            }),
            0)
      << HostLog();
  EXPECT_TRUE(typed);
  EXPECT_EQ(Cells(1, 4), "ID Q");
}

TEST_F(DisplayHostTest, UnbindErasesTheScreenAndPrintDoneIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Start(kOpening + kForm + "idle 200\nunbind 2\nidle 100\n"));
  EXPECT_EQ(m_e.PrintDone(kLu, 0), 2u);
  EXPECT_EQ(Run(), 0) << HostLog();
  EXPECT_EQ(Cells(0, 6), "      ");
}

TEST_F(DisplayHostTest, ABindForAnotherLuTypeIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Start("assign 1=2\nactpu\nidle 100\nactlu 2\nbind 2 lutype=3 expect=-0835000E\n"
                                "bind 2 lutype=2\n"));
  EXPECT_EQ(Run(), 0) << HostLog();
}

TEST_F(DisplayHostTest, AFieldFormattedLogonAtActivation) {
  setenv("FAKE_LOGON", "2Logon", 1);
  setenv("FAKE_PLU", "cics", 1);
  setenv("FAKE_MODE", "mode1", 1);
  // INIT-SELF: the mode name raised, LU name type, the LU name raised, no requester or
  // password, the logon text as it is.
  ASSERT_NO_FATAL_FAILURE(Start("assign 1=2\nactpu\nidle 100\nactlu 2\n"
                                "await 2 any ru=01068100D4D6C4C5F1404040F304C3C9C3E2000005D396879695\n"));
  EXPECT_EQ(Run(), 0) << HostLog();
}

TEST_F(DisplayHostTest, ACharacterCodedLogonEndsWithNewLine) {
  setenv("FAKE_LOGON", "1logon ab", 1);
  ASSERT_NO_FATAL_FAILURE(Start("assign 1=2\nactpu\nidle 100\nactlu 2\nawait 2 data ru=939687969540818215\n"));
  EXPECT_EQ(Run(), 0) << HostLog();
}

// A dump taken while the display session shows a form ends with the session's presentation
// space: every plane whole, under its label, the character and video planes as the front end
// reads them in place.
TEST_F(DisplayHostTest, ADumpEndsWithTheDisplaySessionsPlanes) {
  ASSERT_NO_FATAL_FAILURE(Start(kOpening + kForm + "idle 300\n"));
  const std::string path = Root() + "/display.dmp";
  OFSTRUCT ofs = Created(path);
  DWORD dumped = 0xFFFF;
  EXPECT_EQ(Run([&] {
              if (dumped == 0xFFFF && Cells(1, 4) == "NAME") dumped = m_e.Diagnostic(VR_DIAG_DUMP, VR_DIAG_START, &ofs);
            }),
            0)
      << HostLog();
  ASSERT_EQ(dumped, 0u);
  const std::string d = plat::testing::ReadHostFile(path);
  struct Section {
    const char* label;
    size_t size;
  };
  const Section sections[] = {{"***SCREEN BUFFER", 3564}, {"***FIELD ATT BUF", 3564}, {"***FIELD LOC BUF", 3564},
                              {"**EX CHR ATT BUF", 3564}, {"***VIDEO ATT BUF", 7130}};
  size_t at = d.find("***LINK DRV BUFF");
  ASSERT_NE(at, std::string::npos);
  at = d.find(sections[0].label, at);
  ASSERT_NE(at, std::string::npos);
  std::string blocks[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(d.substr(at, 16), sections[i].label) << at;
    at += 16;
    ASSERT_LE(at + sections[i].size, d.size()) << sections[i].label;
    blocks[i] = d.substr(at, sections[i].size);
    at += sections[i].size;
  }
  EXPECT_EQ(at, d.size());  // nothing after the display session's planes
  // The form has not changed since the dump.
  EXPECT_EQ(blocks[0].substr(1, 4), "NAME");
  EXPECT_EQ(blocks[0], Cells(0, 3564));
  EXPECT_EQ(blocks[4], std::string(reinterpret_cast<const char*>(m_view.pVideo), 7130));
  // The field location plane marks the field attribute at 0, not the text after it.
  EXPECT_EQ(static_cast<BYTE>(blocks[2][0]), 0xFF);
  EXPECT_EQ(static_cast<BYTE>(blocks[2][1]), 0x00);
}

}  // namespace
