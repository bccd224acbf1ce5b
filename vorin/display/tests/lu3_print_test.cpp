// 3270 printing: a write that starts the printer prints the presentation space as text.
#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;
using printtest::Printed;

class Lu3PrintTest : public Ds3270Test {
 protected:
  void SetUp() override {
    Ds3270Test::SetUp();
    m_settings.ucCrLfDsc = 1;
    m_settings.dwDscMaxCharPerLine = 132;
    OpenPrinter();
  }
};

TEST_F(Lu3PrintTest, PrintoutFormatChoosesTheLineLength) {
  struct CASE {
    BYTE ucWcc;
    DWORD dwLength;
  } cases[] = {{0x08, 132}, {0x18, 40}, {0x28, 64}, {0x38, 80}};
  // Bits 0x30 of the WCC choose the length, while 0x08 stays set in all four cases. With both bits
  // clear the length equals the 132 from SetUp.
  for (const CASE& c : cases) {
    Write(Cat({{CMD_ERASE_WRITE, c.ucWcc}, Text("X")}));
    EXPECT_EQ(m_printer.LineLength(), c.dwLength) << int(c.ucWcc);
    EXPECT_EQ(m_session.responses.back(), 0u);
  }
}

TEST_F(Lu3PrintTest, FormattedJobPrintsRowsOfTheAskedLengthAndNoTrailingBlankLines) {
  m_printer.StartJob();
  Write(Cat({{CMD_ERASE_WRITE, 0x28}, Text("HELLO"), Sba(80), Text("WORLD")}));
  m_printer.EndJob();
  EXPECT_EQ(Printed(), "HELLO" + std::string(59, ' ') + "\r\n" + std::string(16, ' ') + "WORLD");
  EXPECT_EQ(printtest::Sequence(), "507/0 508 509/0");
}

TEST_F(Lu3PrintTest, UnformattedJobFollowsTheDataControlsAndEndsAtEndOfMessage) {
  m_printer.StartJob();
  // The bits 0x30 are clear, so FC_NL at 5 breaks the line and FC_EM at 11 ends the printout;
  // HIDDEN starts at 12.
  Write(Cat({{CMD_ERASE_WRITE, WCC_START_PRINTER}, Text("LINE1"), {FC_NL}, Text("LINE2"), {FC_EM}, Text("HIDDEN")}));
  m_printer.EndJob();
  EXPECT_EQ(Printed(), "LINE1\r\nLINE2");
  // On a printer the host's characters, controls included, are stored as characters.
  EXPECT_EQ(m_screen.Char(5), FC_NL);
  EXPECT_EQ(m_screen.Attr(5), scr::MARK_CHAR);
  EXPECT_EQ(m_screen.Attr(12), scr::MARK_SUPPRESSED) << "nothing after the end of message prints again";
}

TEST_F(Lu3PrintTest, NondisplayFieldsPrintAsBlanks) {
  m_printer.StartJob();
  // The nondisplay field covers 5 to 11. With the attribute at 12 it gives the eight blanks before
  // END, so later text keeps its column.
  Write(Cat({{CMD_ERASE_WRITE, 0x38}, {ORDER_SF, 0x60}, Text("SHOW"), {ORDER_SF, 0x6C}, Text("SECRET"),
             {ORDER_SF, 0x60}, Text("END")}));
  m_printer.EndJob();
  EXPECT_EQ(Printed(), " SHOW        END");
}

TEST_F(Lu3PrintTest, DisplayPrintKeepsWhatItsNondisplayFieldsHold) {
  // This fixture's own SetUp would open a printer again, so only the base SetUp runs before
  // OpenDisplay.
  Lu3PrintTest::TearDown();
  Ds3270Test::SetUp();
  OpenDisplay();
  // ORDER_IC leaves the cursor at 4, the first position of the nondisplay field, so HUSH lands on
  // 4 to 7.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x60}, Text("PW"), {ORDER_SF, 0x4C}, {ORDER_IC}, Sba(20),
             {ORDER_SF, 0x60}}));
  for (char c : std::string("HUSH")) ASSERT_EQ(m_screen.ReplaceChar(static_cast<BYTE>(c)), scr::KEY_DONE);
  m_screen.LocalPrint();
  EXPECT_EQ(Printed().find("HUSH"), std::string::npos);
  EXPECT_NE(Printed().find("PW"), std::string::npos);
  EXPECT_EQ(Cells(4, 4), "HUSH") << "the typed password is still there to send";
}

}  // namespace
}  // namespace dstest
