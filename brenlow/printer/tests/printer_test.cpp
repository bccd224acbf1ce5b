/*
 * Drives the printer object directly, without a data stream, and checks its return codes, its
 * position and distances in twips (1440 to the inch), and the messages it sends. A test usually
 * opens a session on a record with chosen tray values, scripts the callback's answers, calls the
 * printer and compares the lines from Take() with the expected ones. Take() also empties the log,
 * so tests call it after PrintStart() to keep "printstart" out of later comparisons. The first
 * group covers trays, geometry, line building and pitch; the second covers the life of a job,
 * including refusals, errors and cancels.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "printer_fixture.h"

namespace brtest {
namespace {

using Lines = std::vector<std::string>;

class PrinterModelTest : public PrinterTest {
 protected:
  // Works back from the pointer to a position in the printer's own copy of the record. The
  // division by kTrayFixed holds because these records have no variable entries.
  size_t TrayIndex(size_t i) {
    const BYTE* base = Printer().ConfigCopy();
    return (reinterpret_cast<const BYTE*>(Printer().TrayAt(i)) - base - kTrayOffset) / kTrayFixed;
  }
  // Sends the characters as they are, without translation to EBCDIC. They collect in the line
  // buffer until something flushes it.
  void PutText(const char* text) {
    for (const char* p = text; *p; ++p) Printer().PutChar(static_cast<BYTE>(*p));
  }
};

// Model 0 has one tray, model 2 at most two and model 1 up to three, limited further by the
// record's count. Asking for a tray that does not exist yields the first: model 2 with count 3
// gives 0, 1, 0.
TEST_F(PrinterModelTest, TraysThatExistDependOnTheModelAndTheCount) {
  struct Case {
    BYTE model, count;
    size_t trays[3];
  } cases[] = {{0, 3, {0, 0, 0}}, {2, 3, {0, 1, 0}}, {1, 3, {0, 1, 2}}, {1, 2, {0, 1, 0}}, {2, 1, {0, 0, 0}}};
  for (const auto& c : cases) {
    std::vector<TrayValues> trays(c.count);
    Open(MakePrinterConfig(c.model, trays));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(TrayIndex(i), c.trays[i]) << int(c.model) << " " << int(c.count);
  }
}

// Margins are re-based from the paper edge to the printable area by subtracting the offsets.
TEST_F(PrinterModelTest, TraysAreTakenInPrintableAreaCoordinates) {
  TrayValues t;
  t.leftMargin = 100;
  t.leftOffset = 250;  // beyond the margin
  t.topMargin = 500;
  t.topOffset = 200;
  Open(MakePrinterConfig(1, {t}));
  const TRAY_RECORD* tray = Printer().Tray();
  // 100 - 250 would be negative, so the margin stops at 0. The top has room: 500 - 200 = 300.
  EXPECT_EQ(tray->wLeftMargin, 0);
  // The right unprintable part grows by the left offset, 360 + 250 = 610, and the bottom one takes
  // up the top offset of 200.
  EXPECT_EQ(tray->wRightUnprintable, 360 + 250);
  EXPECT_EQ(tray->wTopMargin, 300);
  EXPECT_EQ(tray->wBottomUnprintable, 200);
  // The front end's record is left as it was.
  EXPECT_EQ(reinterpret_cast<const TRAY_RECORD*>(m_Config.data() + kTrayOffset)->wLeftMargin, 100);
  EXPECT_EQ(Printer().RightMargin(), 12240 - 610);
}

TEST_F(PrinterModelTest, AfterInitThePageStartsAtTheMargins) {
  EXPECT_EQ(Printer().ucHostCPI, 10);
  EXPECT_EQ(Printer().ucHostLPI, 6);
  // The distances follow from pitch and density: 1440 / 10 = 144 and 1440 / 6 = 240.
  EXPECT_EQ(Printer().CD(), 144);
  EXPECT_EQ(Printer().LD(), 240);
  EXPECT_EQ(Printer().GetCurrentX(), 360);
  EXPECT_EQ(Printer().GetCurrentY(), 0);
  EXPECT_EQ(Printer().PrinterType(), 3);
  // Lines and columns count from 1, so the first lies at 0 and column 11 at 10 * 144 = 1440,
  // measured without the left margin.
  EXPECT_EQ(Printer().LinesToTwips(1), 0);
  EXPECT_EQ(Printer().XCol2XTwips(1), 0);
  EXPECT_EQ(Printer().XCol2XTwips(11), 1440);
}

// A refused record returns 12 and leaves the current copy in place; the same pointer afterwards
// shows that nothing was replaced.
TEST_F(PrinterModelTest, RecordsTooShortOrWithTraysPastTheirEndAreRefused) {
  const BYTE* before = Printer().ConfigCopy();
  std::vector<BYTE> tooShort = MakePrinterConfig(1, {TrayValues{}}, 7000);
  EXPECT_EQ(Printer().SetConfig(tooShort.data()), 12);
  std::vector<BYTE> pastEnd = MakePrinterConfig(1, {TrayValues{}, TrayValues{}, TrayValues{}});
  ConfigOf(pastEnd.data())->wPrinterPartOffset = 7400;  // the second tray would start past the end
  EXPECT_EQ(Printer().SetConfig(pastEnd.data()), 12);
  std::vector<BYTE> manyEntries = MakePrinterConfig(1, {TrayValues{}, TrayValues{}});
  // The entry count lengthens the first tray, so 65535 entries carry it far past the end of the
  // record.
  reinterpret_cast<TRAY_RECORD*>(manyEntries.data() + kTrayOffset)->wVarEntries = 0xFFFF;
  EXPECT_EQ(Printer().SetConfig(manyEntries.data()), 12);
  EXPECT_EQ(Printer().ConfigCopy(), before);
  SESSION_PARAMS params = m_Params;
  params.pConfig = tooShort.data();
  // A printer that never had a valid record has no copy to fall back on, so Init() fails and
  // ConfigCopy() stays null.
  PRINTER fresh;
  SESSION_OBJS objs = {};
  EXPECT_EQ(fresh.Init(&objs, &params), 12);
  EXPECT_EQ(fresh.ConfigCopy(), nullptr);
}

// Mode 1 sends nothing after the start, mode 3 sends the tray's own values and mode 2 the host's
// 10 and 6. When the front end answers 0, the distances come from the tray instead: 1440 / 12 =
// 120 and 1440 / 8 = 180. With zeros there too, the last row ends at 120 and 240.
TEST_F(PrinterModelTest, TheJobStartSendsThePitchTheTrayChooses) {
  struct Case {
    BYTE cpiMode, cpi, lpi;
    std::map<UINT, LRESULT> answers;
    Lines sent;
    WORD cd, ld;
  } cases[] = {
      {1, 10, 6, {}, {"printstart"}, 144, 240},
      {3, 12, 8, {}, {"printstart", "setcpi 12", "setlpi 8"}, 120, 180},
      {2, 12, 8, {}, {"printstart", "setcpi 10", "setlpi 6"}, 144, 240},  // the host's pitch
      {2, 12, 8, {{WC_SETCPI, 0}, {WC_SETLPI, 0}}, {"printstart", "setcpi 10", "setlpi 6"}, 120, 180},
      {3, 0, 0, {{WC_SETCPI, 0}, {WC_SETLPI, 0}}, {"printstart", "setcpi 0", "setlpi 0"}, 120, 240},
  };
  for (const auto& c : cases) {
    TrayValues t;
    t.cpiMode = c.cpiMode;
    t.cpi = c.cpi;
    t.lpi = c.lpi;
    Open(MakePrinterConfig(1, {t}));
    // Replaces the whole map after Open(), so answers from the previous row cannot reach
    // PrintStart().
    Printed().answers = c.answers;
    Printer().PrintStart();
    EXPECT_EQ(Take(), c.sent) << int(c.cpiMode);
    EXPECT_EQ(Printer().CD(), c.cd) << int(c.cpiMode);
    EXPECT_EQ(Printer().LD(), c.ld) << int(c.cpiMode);
  }
}

// A repeat of the same text at the same place moves right by 13 twips, 360 to 373, and the third
// pass is back at 360. Different text is not shifted, nor is the same text after a form feed,
// because the page has changed.
TEST_F(PrinterModelTest, TheSameTextTwiceAtOnePlaceIsShiftedForBold) {
  Printer().PrintStart();
  Take();
  for (int i = 0; i < 3; ++i) {
    PutText("BOLD");
    Printer().FlushBufNoJustify();
    Printer().CarriageReturn();
  }
  PutText("OTHER");
  Printer().FlushBufNoJustify();
  Printer().FormFeed();
  PutText("OTHER");
  Printer().FlushBufNoJustify();
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'BOLD'", "vgrid 0", "text x=373 y=0 hp=0 lm=373 'BOLD'",
                           "vgrid 0", "text x=360 y=0 hp=0 lm=360 'BOLD'", "vgrid 0",
                           "text x=360 y=0 hp=0 lm=360 'OTHER'", "formfeed", "text x=360 y=0 hp=0 lm=360 'OTHER'"}));
}

// Backspace sends the last character at once, with blanks holding its column, and takes it out of
// the buffer. "ABC" thus gives "  C", and the underscore then fills the third cell of "AB_", so
// both characters print in one place.
TEST_F(PrinterModelTest, BackspacePrintsTheLastCharacterAtItsPlace) {
  Printer().PrintStart();
  Take();
  PutText("ABC");
  EXPECT_EQ(Printer().Backspace(), 0);
  EXPECT_EQ(Printer().GetCurrentX(), 360 + 2 * 144);
  PutText("_");
  Printer().FlushBufNoJustify();
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 '  C'", "text x=360 y=0 hp=0 lm=360 'AB_'"}));
  // At the margin nothing moves unless the margin is released.
  Printer().CarriageReturn();
  // Discards the "vgrid 0" line that the carriage return sends.
  Take();
  EXPECT_EQ(Printer().Backspace(), 0);
  EXPECT_EQ(Printer().GetCurrentX(), 360);
  Printer().ReleaseLeftMargin();
  EXPECT_EQ(Printer().Backspace(), 0);
  // One cell left of the margin: 360 - 144 = 216.
  EXPECT_EQ(Printer().GetCurrentX(), 216);
  EXPECT_TRUE(Take().empty());
}

TEST_F(PrinterModelTest, TabsFillToTheNextStopOrReportNoneLeft) {
  // Three bytes an entry, with the position in the last two, high byte first: 0x02D0 = 720 and
  // 0x05A0 = 1440.
  BYTE entries[] = {0, 0x02, 0xD0, 0, 0x05, 0xA0};  // 720 and 1440 twips
  EXPECT_EQ(Printer().SetHorizontalTabs(2, 1, entries), 0);
  Printer().SetCurrentX(1500, 1);
  PutText("X");
  EXPECT_EQ(Printer().HorizontalTab(), 0);  // to the first cell at or past 1440 + 360
  // After the X the position is 1500 + 144 = 1644 and the stop lies at 1800. One blank reaches
  // 1788, still short, so a second is added and the line goes on to 1932.
  EXPECT_EQ(Printer().GetCurrentX(), 1644 + 2 * 144);
  EXPECT_EQ(Printer().HorizontalTab(), 5);  // none left: one blank
  EXPECT_EQ(Printer().GetCurrentX(), 1932 + 144);
  // The X, two blanks from the first tab and one from the second.
  EXPECT_EQ(Printer().LineLength(), 4);
  EXPECT_EQ(Printer().SetIndentLevel(3), 1);
}

// The move prints nothing itself. Column 11 shows as hp=10 because hp counts from 0, and 360 + 10
// * 144 = 1800; the left margin is still reported as 360.
TEST_F(PrinterModelTest, AnAbsoluteMoveOnAnEmptyLineIsReportedWithTheNextLine) {
  Printer().PrintStart();
  Take();
  Printer().SetCurrentX(1800, 11);
  PutText("HERE");
  Printer().FlushBufNoJustify();
  EXPECT_EQ(Take(), (Lines{"text x=1800 y=0 hp=10 lm=360 'HERE'"}));
}

// Once a character has an attribute the line goes out as a "line" message with one attribute byte
// per character: 40 for underscore, 80 for overstrike, 10 for superscript. C has the first two,
// hence C0. os=47 is the code of '/'.
TEST_F(PrinterModelTest, AttributedLinesCarryTheirAttributes) {
  Printer().PrintStart();
  Take();
  PutText("A");
  Printer().BeginUnderscore(128);
  PutText("B");
  Printer().PutJustifiableSpace();  // the bypass leaves the gap without underscore
  Printer().BeginOverstrike('/', 0);
  PutText("C");
  Printer().EndUnderscore();
  Printer().EndOverstrike();
  Printer().Superscript();
  PutText("D");
  // An unknown bypass value is refused with 1, and the attributes already stored are unaffected.
  EXPECT_EQ(Printer().BeginUnderscore(7), 1);
  Printer().FlushBufNoJustify();
  EXPECT_EQ(Take(), (Lines{"line x=360 y=0 ld=240 os=47 'AB CD' attr=004000C010"}));
}

// Each row makes one call on a fresh session and checks the return code, the messages and both
// distances. A refused value sends nothing and changes neither distance. Under reduction pitch 10
// is sent as 14, giving 1440 / 14 = 102, and a line distance of 240 shrinks to 180, sent as
// density 8.
TEST_F(PrinterModelTest, PitchControls) {
  struct Case {
    const char* name;
    BYTE cor;
    std::function<WORD(PRINTER&)> call;
    std::map<UINT, LRESULT> answers;
    WORD result;
    Lines sent;
    WORD cd, ld;
  } cases[] = {
      {"SCD 12", 0, [](PRINTER& p) { return p.SetCPI(12); }, {}, 0, {"setcpi 12", "setlpi 0"}, 120, 240},
      {"SCD 14", 0, [](PRINTER& p) { return p.SetCPI(14); }, {}, 1, {}, 144, 240},
      {"SCD 255", 0, [](PRINTER& p) { return p.SetCPI(255); }, {}, 0, {"setcpi 10", "setlpi 0"}, 144, 240},
      {"SCD 10 reduced", 1, [](PRINTER& p) { return p.SetCPI(10); }, {}, 0, {"setcpi 14", "setlpi 0"}, 102, 240},
      {"SCD 0", 0, [](PRINTER& p) { return p.SetCPI(0); }, {}, 0, {}, 144, 240},
      {"SLD 0", 0, [](PRINTER& p) { return p.SetLD(0); }, {}, 0, {"setlpi 6", "setcpi 0"}, 144, 240},
      {"SLD 8", 0, [](PRINTER& p) { return p.SetLD(8); }, {}, 0, {"setlpi 9", "setcpi 0"}, 144, 160},
      {"SLD 100", 0, [](PRINTER& p) { return p.SetLD(100); }, {}, 0, {"setlpi 0"}, 144, 240},
      {"SSLD 240", 0, [](PRINTER& p) { return p.SetSingleLineDistance(240); }, {}, 0, {"setlpi 6", "setcpi 0"},
       144, 240},
      {"SSLD 240 reduced", 1, [](PRINTER& p) { return p.SetSingleLineDistance(240); }, {}, 0,
       {"setlpi 8", "setcpi 0"}, 144, 180},
      {"SSLD 0", 0, [](PRINTER& p) { return p.SetSingleLineDistance(0); }, {}, 1, {}, 144, 240},
      {"SSLD bit 15", 0, [](PRINTER& p) { return p.SetSingleLineDistance(0x8000); }, {}, 1, {}, 144, 240},
      {"SFG, front end answers 0", 0, [](PRINTER& p) { return p.SetFID(11, 120, 0); }, {}, 0, {"setfont 11 120"},
       144, 240},
      {"SFG", 0, [](PRINTER& p) { return p.SetFID(11, 120, 0); }, {{WC_SETFONT, 120}}, 0,
       {"setfont 11 120", "setcpi 12", "setlpi 0"}, 120, 240},
  };
  for (const auto& c : cases) {
    TrayValues t;
    t.cor = c.cor;
    Open(MakePrinterConfig(1, {t}));
    Printed().answers = c.answers;
    EXPECT_EQ(c.call(Printer()), c.result) << c.name;
    Lines sent = Take();
    // Removes the page turn wherever it occurs, so the rows compare pitch and density messages
    // alone.
    sent.erase(std::remove(sent.begin(), sent.end(), "orientation 2"), sent.end());
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(Printer().CD(), c.cd) << c.name;
    EXPECT_EQ(Printer().LD(), c.ld) << c.name;
  }
}

// With lpiMode 3 a line distance from the host is accepted with 0 but sends nothing. In the second
// half the font's answer of 100 becomes the character distance, and no "setcpi" follows.
TEST_F(PrinterModelTest, TheTrayDecidesTheDensity) {
  TrayValues t;
  t.lpiMode = 3;
  Open(MakePrinterConfig(1, {t}));
  EXPECT_EQ(Printer().SetSingleLineDistance(240), 0);
  EXPECT_TRUE(Take().empty());
  t.lpiMode = 1;
  t.cpiMode = 2;
  Open(MakePrinterConfig(1, {t}));
  Printed().answers = {{WC_SETFONT, 100}};
  Printer().SetFID(3, 100, 0);
  EXPECT_EQ(Take(), (Lines{"setfont 3 100", "setlpi 0"}));  // the font's distance is taken as it is
  EXPECT_EQ(Printer().CD(), 100);
}

TEST_F(PrinterModelTest, DirectPrintAttributes) {
  Open(MakePrinterConfig(2, {TrayValues{}, TrayValues{}}));  // a 5553 has two trays
  // The first two values are pitch and density. A fifth argument of 5 turns the page and raises
  // both by half, 10 to 15 and 6 to 9.
  Printer().DirectLinkSetting(10, 6, 15840, 12240, 5, 0, 3, 0);
  EXPECT_EQ(Printer().TrayNum(), 0);  // drawer 3 does not exist: tray 1
  EXPECT_EQ(Take(), (Lines{"settray 1", "orientation 2", "setcpi 15", "setlpi 9", "settray 1", "setpagewidth 15840",
                           "setpagelength 12240"}));
  // Attributes no distance can be made of take the defaults.
  Printer().DirectLinkSetting(0, 2000, 12240, 15840, 1, 7, 2, 0);
  // Pitch 0 cannot divide 1440, and density 2000 would give a distance of 0, so 10 and 6 are used.
  // The font is then asked for at 1440 / 10 = 144.
  EXPECT_EQ(Take(), (Lines{"settray 2", "setfont 7 144", "orientation 1", "setcpi 10", "setlpi 6", "settray 2",
                           "setpagewidth 12240", "setpagelength 15840"}));
  // TrayNum() counts from 0, so drawer 2 is 1.
  EXPECT_EQ(Printer().TrayNum(), 1);
}

// When the old and the new record both ask for reduction, the page limits must not be swapped
// again and nothing is sent.
TEST_F(PrinterModelTest, ANewRecordUnderReductionKeepsTheLimits) {
  TrayValues reduced;
  reduced.cor = 1;
  Open(MakePrinterConfig(1, {reduced}));
  EXPECT_EQ(Printer().CORFlag(), 1);
  std::vector<BYTE> next = MakePrinterConfig(1, {reduced});
  EXPECT_EQ(Printer().SetConfig(next.data()), 0);
  EXPECT_EQ(Printer().GetMPP(), 12240);
  EXPECT_EQ(Printer().GetMPL(), 15840);
  EXPECT_TRUE(Take().empty());

  // Reduction switched on by a new record: the page turns and the pitch is sent reduced.
  Open(MakePrinterConfig(1, {TrayValues{}}));
  next = MakePrinterConfig(1, {reduced});
  // Without this the callback would answer 0 to the orientation message. The answer 2 is what
  // Orientation() reports below, and the page limits change places.
  Printed().answers = {{WC_ORIENTATION, 2}};
  EXPECT_EQ(Printer().SetConfig(next.data()), 0);
  EXPECT_EQ(Take(), (Lines{"orientation 2", "setcpi 14", "setlpi 8", "setcpi 0"}));
  EXPECT_EQ(Printer().LD(), 180);
  EXPECT_EQ(Printer().GetMPP(), 15840);
  EXPECT_EQ(Printer().GetMPL(), 12240);
  EXPECT_EQ(Printer().Orientation(), 2);
}

// Adds nothing to the fixture; it gives the job tests a group name of their own.
class PrintJobTest : public PrinterModelTest {};

// PrintEnd() flushes pending text before it closes the job, and on a closed job it sends nothing.
TEST_F(PrintJobTest, StartEndAndRefusal) {
  Printer().PrintStart();
  Printer().PrintStart();  // already open: only the bold state is reset
  EXPECT_EQ(Take(), (Lines{"printstart"}));
  PutText("PENDING");
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'PENDING'", "printend"}));
  EXPECT_EQ(Printer().IsPrintStarted(), 0);
  Printer().PrintEnd();
  EXPECT_TRUE(Take().empty());

  // Any start is refused while this answer stands. The job never opens, so the PrintEnd() that
  // follows sends no "printend".
  Printed().answers = {{WC_PRINTSTART, 1}};
  Printer().PrintStart();
  EXPECT_EQ(Printer().IsPrintStarted(), 0);
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"printstart"}));
}

TEST_F(PrintJobTest, APrinterErrorDropsTheRestOfTheJobUntilItEnds) {
  Printer().PrintStart();
  Take();
  // One answer for one message: later prints would succeed, so it is the failure flag that holds
  // back the form feed and "TWO", not further refusals.
  Printed().printAnswers = {2};
  PutText("ONE");
  EXPECT_EQ(Printer().FlushBufNoJustify(), 4);
  EXPECT_EQ(g_bPrintFailed.load(), 1);
  EXPECT_EQ(Printer().LineLength(), 3);  // the refused line is kept
  Printer().FormFeed();
  PutText("TWO");
  BYTE record[] = {1, 0, 0xAA};
  // Returns 0 although the record is dropped, so the caller goes on through the rest of the job.
  EXPECT_EQ(Printer().PutTransparent(record), 0);
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'ONE'", "printend"}));
  // The job end clears the flag and the leftover text; the next job prints "THREE" without "ONE"
  // in front of it.
  EXPECT_EQ(g_bPrintFailed.load(), 0);
  Printer().PrintStart();
  PutText("THREE");
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'THREE'", "printend"}));
}

// An answer of -1 is a cancel, unlike the 2 above: the flush returns 25 and the job is closed at
// once, so PrintEnd() has nothing left to end.
TEST_F(PrintJobTest, ACancelClosesTheJobWithoutAnEnd) {
  Printer().PrintStart();
  Take();
  Printed().printAnswers = {-1};
  PutText("ONE");
  EXPECT_EQ(Printer().FlushBufNoJustify(), 25);
  EXPECT_EQ(Printer().IsPrintStarted(), 0);
  EXPECT_EQ(g_bPrintCancelled.load(), 1);
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'ONE'"}));
  BYTE record[] = {0, 0};
  // A null record is reported with 12 even now, so that check comes before the cancel flag is
  // looked at.
  EXPECT_EQ(Printer().PutTransparent(nullptr), 12);
  EXPECT_EQ(Printer().PutTransparent(record), 0);  // the latch holds until a job end
  EXPECT_TRUE(Take().empty());
}

// System, printer and queue names go out as kinds 0, 1 and 2. A null name sends nothing and
// empties the stored one: the queue set by the first call is gone after the second.
TEST_F(PrintJobTest, HostNamesAreTranslatedWithTheirBlanks) {
  Printer().SetSystemInfo(nullptr, nullptr, Ebcdic("QSYSOPR   ").data());
  EXPECT_EQ(Take(), (Lines{"sysinfo 2 'QSYSOPR   '"}));
  EXPECT_STREQ(Printer().SystemName(), "");
  // The translated bytes are temporaries that last until the end of this statement, so the printer
  // has to keep its own copy of the names.
  Printer().SetSystemInfo(Ebcdic("S400    ").data(), Ebcdic("PRT01     ").data(), nullptr);
  EXPECT_EQ(Take(), (Lines{"sysinfo 0 'S400    '", "sysinfo 1 'PRT01     '"}));
  EXPECT_STREQ(Printer().MessageQueue(), "");
  // A null text sends nothing; a real one goes out as kind 65535.
  Printer().PrinterError(nullptr);
  Printer().PrinterError("jammed");
  EXPECT_EQ(Take(), (Lines{"sysinfo 65535 'jammed'"}));
}

}  // namespace
}  // namespace brtest
