#include "printer_fixture.h"

namespace brtest {
namespace {

using Lines = std::vector<std::string>;

class JustifyTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    Printer().PrintStart();
    Take();
  }
  // Characters; '_' is a justifiable blank.
  void Put(const char* text) {
    for (const char* p = text; *p; ++p) {
      if (*p == '_')
        Printer().PutJustifiableSpace();
      else
        Printer().PutChar(static_cast<BYTE>(*p));
    }
  }
  std::string Sent() {
    Lines lines = Take();
    if (lines.size() != 1) return "(" + std::to_string(lines.size()) + " lines)";
    size_t q = lines[0].find('\'');
    return lines[0].substr(q + 1, lines[0].size() - q - 2);
  }
};

TEST_F(JustifyTest, JustifyModeSpreadsTheLineToTheRightEdge) {
  struct Case {
    const char* name;
    BYTE percent;
    const char* text;
    const char* sent;
  } cases[] = {
      {"one word gap, count 1: the line moves", 100, "AB_CD", "     AB CD"},
      {"a trailing gap is dropped, count 2: the gap takes all", 100, "AB_CD_", "AB      CD"},
      {"half the free cells, rounded up", 50, "AB_CD", "   AB CD"},
      {"plain blanks are no gaps", 100, "A B C", "     A B C"},
      {"three gaps, count 3, three free cells: 2 then 1 from the right", 100, "A_B_C_D", "A B  C   D"},
  };
  for (const auto& c : cases) {
    Printer().SetHorizontalMargins(0, 1800);  // ten cells from the margin at 10 CPI
    Printer().SetJustifyMode(1, c.percent);
    Put(c.text);
    EXPECT_EQ(Printer().FlushBuf(), 0) << c.name;
    EXPECT_EQ(Sent(), c.sent) << c.name;
    Printer().CarriageReturn();
    Take();
  }
}

TEST_F(JustifyTest, FieldsSpreadToTheHostsPosition) {
  struct Case {
    const char* name;
    BYTE percent;
    WORD end;
    const char* text;
    const char* sent;
    WORD x;
  } cases[] = {
      {"half: two into the gap, three at the end", 50, 1800, "AB_CD", "AB   CD   ", 1800},
      {"three gaps, count 4: from the right 2, 2 and 1", 100, 360 + 12 * 144, "A_B_C_D", "A  B   C   D", 2088},
      {"a field already full leaves the position", 100, 360 + 3 * 144, "ABCDE", "ABCDE", 360 + 5 * 144},
  };
  for (const auto& c : cases) {
    Printer().JustifyTextField(c.end, c.percent);
    Printer().JustifyTextField(3000, 100);  // a second field while one is open is ignored
    Put(c.text);
    Printer().JustifyTextField(0, 0);
    EXPECT_EQ(Printer().GetCurrentX(), c.x) << c.name;
    Printer().FlushBufNoJustify();
    EXPECT_EQ(Sent(), c.sent) << c.name;
    Printer().CarriageReturn();
    Take();
  }
}

TEST_F(JustifyTest, NoJustificationAfterABackspaceOrForABlankLine) {
  Printer().SetHorizontalMargins(0, 1800);
  Printer().SetJustifyMode(1, 100);
  Put("AB_C");
  Printer().Backspace();
  Take();
  Put("D");
  Printer().FlushBuf();
  EXPECT_EQ(Sent(), "AB D");
  Put("___");
  EXPECT_EQ(Printer().FlushBuf(), 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Printer().LineLength(), 0);
  // A field is not opened under justify mode, and closing none does nothing.
  Printer().JustifyTextField(1800, 100);
  Put("X");
  Printer().JustifyTextField(0, 0);
  EXPECT_EQ(Printer().LineLength(), 1);
}

TEST_F(JustifyTest, TheLineNeverGrowsPastItsArrays) {
  Printer().SetHorizontalMargins(0, 0);
  Printer().JustifyTextField(60000, 100);
  for (int i = 0; i < 120; ++i) Put("A_");
  Put("B");
  Printer().JustifyTextField(0, 0);
  EXPECT_EQ(Printer().LineLength(), 256);
}

TEST_F(JustifyTest, FormFeedUnderJustifyModeJustifiesAndRffDoesNot) {
  std::vector<BYTE> setUp = Hex("2BD2 06 11 0000 0708 2BD2 04 0D 01 64");  // right margin 1800, SJM on
  Lines ff = Job({Cat({setUp, Ebcdic("A"), Hex("41"), Ebcdic("B"), Hex("0C")})});
  EXPECT_EQ(ff, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 '       A B'", "formfeed", "printend"}));
  Lines rff = Job({Cat({setUp, Ebcdic("A"), Hex("41"), Ebcdic("B"), Hex("3A")})});
  EXPECT_EQ(rff, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'A B'", "formfeed", "printend"}));
  // A justified field while justify mode is on is refused.
  Lines jtf = Job({Cat({setUp, Hex("2BD2 04 03 0708 C1")})});
  EXPECT_EQ(jtf[1], "sysinfo 65535 'Printer data stream error 6.'");
}

// Through the interpreter: RHPP puts the word gaps; the positions are twips at 10 CPI (144 a
// cell) from the margin at 360.
TEST_F(JustifyTest, JustifiedTextThroughTheInterpreterEndsAtTheHostsPosition) {
  const std::vector<BYTE> gap = Hex("34C8 01"), closeField = Hex("2BD2 04 03 0000"), lf = Hex("25");
  auto field = [](WORD end, BYTE percent) {
    return std::vector<BYTE>{0x2B, 0xD2, 0x05, 0x03, static_cast<BYTE>(end >> 8), static_cast<BYTE>(end), percent};
  };
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    Lines log;
  } cases[] = {
      // Ten cells to 1800: five free, all into the one gap; what follows starts at 1800.
      {"a field spread to its end", Cat({field(1800, 100), Ebcdic("AB"), gap, Ebcdic("CD"), closeField, lf, Ebcdic("EF")}),
       {"text x=360 y=0 hp=0 lm=360 'AB      CD'", "text x=1800 y=240 hp=0 lm=360 'EF'"}},
      // Half: two into the gap, three blanks at the end; still ends at 1800.
      {"half a field", Cat({field(1800, 50), Ebcdic("AB"), gap, Ebcdic("CD"), closeField, lf, Ebcdic("EF")}),
       {"text x=360 y=0 hp=0 lm=360 'AB   CD   '", "text x=1800 y=240 hp=0 lm=360 'EF'"}},
      // The next field closes this one: the second (one word) moves right to end at 3240.
      {"two fields in a row", Cat({field(1800, 100), Ebcdic("AB"), gap, Ebcdic("CD"), field(3240, 100), Ebcdic("EF"),
                                    closeField, lf, Ebcdic("G")}),
       {"text x=360 y=0 hp=0 lm=360 'AB      CD        EF'", "text x=3240 y=240 hp=0 lm=360 'G'"}},
      // Three cells to 792 hold no five letters: the position stays where the text ended.
      {"a field already full", Cat({field(792, 100), Ebcdic("ABCDE"), closeField, lf, Ebcdic("F")}),
       {"text x=360 y=0 hp=0 lm=360 'ABCDE'", "text x=1080 y=240 hp=0 lm=360 'F'"}},
      // Justify mode, right margin 1800: two free cells go to the rightmost gap, so F ends at
      // 1800; at 50 % one cell (half of two, rounded up).
      {"justify mode at 100 %", Cat({Hex("2BD2 06 11 0000 0708 2BD2 04 0D 01 64"), Ebcdic("AB"), gap, Ebcdic("CD"), gap,
                                     Ebcdic("EF"), Hex("0D")}),
       {"text x=360 y=0 hp=0 lm=360 'AB CD   EF'", "vgrid 0"}},
      {"justify mode at 50 %", Cat({Hex("2BD2 06 11 0000 0708 2BD2 04 0D 01 32"), Ebcdic("AB"), gap, Ebcdic("CD"), gap,
                                    Ebcdic("EF"), Hex("0D")}),
       {"text x=360 y=0 hp=0 lm=360 'AB CD  EF'", "vgrid 0"}},
  };
  for (const auto& c : cases) {
    Lines expected = {"printstart"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    expected.push_back("printend");
    EXPECT_EQ(Job({c.data}), expected) << c.name;
  }
}

// Justify mode ends with the job and with initial conditions: a justified field (to 1800, no
// percent of its own) is taken again. After the job's end the percent is 0, so the field's nine
// free cells are blanks at its end; initial conditions make it 100, so they go in front.
TEST_F(JustifyTest, JustifyModeEndsWithTheJobAndWithInitialConditions) {
  const std::vector<BYTE> sjm = Hex("2BD2 04 0D 01 64"), field = Hex("2BD2 04 03 0708"), close = Hex("2BD2 04 03 0000");
  Job({Cat({sjm, Ebcdic("A")})});
  EXPECT_EQ(NextJob({Cat({field, Ebcdic("A"), close})}),
            (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'A         '", "printend"}));
  EXPECT_EQ(Job({Cat({sjm, Hex("2BD2 03 45 00"), field, Ebcdic("A"), close})}),
            (Lines{"printstart", "orientation 2", "text x=360 y=0 hp=0 lm=360 '         A'", "printend"}));
}

}  // namespace
}  // namespace brtest
