#include "engine/lumvex.h"
#include "plat/paths.h"
#include "printer_fixture.h"

namespace brtest {
namespace {

using Lines = std::vector<std::string>;

// SCS controls used by the corpus.
const std::vector<BYTE> NL = Hex("15"), LF = Hex("25"), CR = Hex("0D"), FF = Hex("0C"), HT = Hex("05");
std::vector<BYTE> Scd(BYTE cpi) { return {0x2B, 0xD2, 0x04, 0x29, 0x00, cpi}; }
std::vector<BYTE> Sld(BYTE ld) { return {0x2B, 0xC6, 0x02, ld}; }
std::vector<BYTE> Ssld(WORD twips) { return {0x2B, 0xD2, 0x04, 0x15, static_cast<BYTE>(twips >> 8), static_cast<BYTE>(twips)}; }
// Tab stops at two columns.
std::vector<BYTE> Stab(BYTE col1, BYTE col2) { return {0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, col1, 0x00, 0x00, col2}; }
std::vector<BYTE> Ahpp(BYTE col) { return {0x34, 0xC0, col}; }

struct CorpusItem {
  const char* name;
  std::vector<std::vector<BYTE>> records;
};

std::vector<CorpusItem> Corpus() {
  return {
      {"report with line and form feeds and tabs",
       {Cat({Scd(10), Stab(21, 41), Ebcdic("NAME"), HT, Ebcdic("QTY"), HT, Ebcdic("PRICE"), NL, Ebcdic("BOLT"), HT,
             Ebcdic("12"), HT, Ebcdic("0.50"), NL, LF, Ebcdic("TOTAL"), CR, Ebcdic("-----"), NL, FF,
             Ebcdic("PAGE 2"), NL})}},
      {"page with changes of pitch and lines per inch",
       {Cat({Ebcdic("TEN"), NL, Scd(12), Ebcdic("TWELVE"), NL, Sld(8), Ebcdic("NINE LPI"), NL, Ssld(240),
             Scd(15), Ebcdic("FIFTEEN"), NL, FF})}},
      {"job in two records, cut inside controls",
       {Cat({Ebcdic("FIRST"), NL, Hex("2BD204"), }),
        Cat({Hex("29000C"), Ebcdic("SECOND"), Ahpp(30), Ebcdic("AT 30"), Hex("34")}),
        Cat({Hex("C4"), Hex("0A"), Ebcdic("LINE 10"), Hex("0300"), Hex("03"), Hex("03AABBCC"), NL})}},
      {"double-byte print data, a pair cut between records",
       {Cat({Ebcdic("ITEM"), Hex("0E 42C1 42")}), Cat({Hex("C2 0F"), Ebcdic("X"), NL, Hex("0E 4541 00"), Ebcdic("Y"), NL})}},
  };
}

// The double-byte tables are loaded as the engine's initialisation loads them.
class ScsTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    char bin[MAX_PATH];
    std::string win = plat::ToWinPath(plat::testing::BinDir()) + "\\";
    lstrcpynA(bin, win.c_str(), sizeof bin);
    ASSERT_EQ(bLoadDBCSTables(bin), 0);
  }
  // The job fed whole, its records joined.
  Lines Joined(const CorpusItem& item) {
    std::vector<BYTE> all;
    for (const auto& r : item.records) all.insert(all.end(), r.begin(), r.end());
    return Job({all});
  }
};

TEST_F(ScsTest, ReportPrintsEachLineAtItsPlace) {
  EXPECT_EQ(Job(Corpus()[0].records),
            (Lines{"printstart", "setcpi 10", "setlpi 0",
                   "text x=360 y=0 hp=0 lm=360 'NAME                QTY                 PRICE'", "vgrid 240",
                   "text x=360 y=240 hp=0 lm=360 'BOLT                12                  0.50'", "vgrid 480",
                   "text x=360 y=720 hp=0 lm=360 'TOTAL'", "vgrid 720",  // the carriage return
                   "text x=360 y=720 hp=0 lm=360 '-----'", "vgrid 960", "formfeed",
                   "text x=360 y=0 hp=0 lm=360 'PAGE 2'", "printend"}));
}

TEST_F(ScsTest, PitchAndDensityChangesReachTheFrontEndInDataOrder) {
  EXPECT_EQ(Job(Corpus()[1].records),
            (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'TEN'", "vgrid 240", "setcpi 12", "setlpi 0",
                   "text x=360 y=240 hp=0 lm=360 'TWELVE'", "vgrid 480",
                   "setlpi 9", "setcpi 0",  // 8/72 inch: 9 lines per inch, 160 twips
                   "text x=360 y=480 hp=0 lm=360 'NINE LPI'", "vgrid 640", "setlpi 6", "setcpi 0", "setcpi 15",
                   "setlpi 0", "text x=360 y=640 hp=0 lm=360 'FIFTEEN'", "vgrid 880", "formfeed", "printend"}));
  EXPECT_EQ(Printer().CD(), 96);  // the page set-up outlives the job
}

TEST_F(ScsTest, JobInRecordsCutInsideControls) {
  // SECOND at 12 CPI (120 twips) ends at 360 + 6 x 120; column 30 is 29 x 120 from the margin;
  // line 10 at 6 LPI is 9 x 240 down, and the text goes on where the previous one ended.
  EXPECT_EQ(Job(Corpus()[2].records),
            (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'FIRST'", "vgrid 240", "setcpi 12", "setlpi 0",
                   "text x=360 y=240 hp=0 lm=360 'SECOND'", "text x=3840 y=240 hp=29 lm=360 'AT 30'",
                   "text x=4440 y=2160 hp=29 lm=360 'LINE 10'", "transparent 0 0 ", "transparent 3 0 AABBCC",
                   "printend"}));
}

TEST_F(ScsTest, CorpusGivesTheSameCallsWholeSplitAtEveryByteAndByteByByte) {
  for (const auto& item : Corpus()) {
    Lines whole = Joined(item);
    ASSERT_GT(whole.size(), 4u) << item.name;
    EXPECT_EQ(Job(item.records), whole) << item.name;
    std::vector<BYTE> all;
    for (const auto& r : item.records) all.insert(all.end(), r.begin(), r.end());
    for (size_t cut = 1; cut < all.size(); ++cut) {
      std::vector<BYTE> a(all.begin(), all.begin() + cut), b(all.begin() + cut, all.end());
      ASSERT_EQ(Job({a, b}), whole) << item.name << " cut at " << cut;
    }
    std::vector<std::vector<BYTE>> bytes;
    for (BYTE x : all) bytes.push_back({x});
    EXPECT_EQ(Job(bytes), whole) << item.name << " byte by byte";
  }
}

// Controls cut at the end of a record wait in the walk's state (or, for a X'34' control's
// class byte, in the kept buffer) and complete with the next record.
TEST_F(ScsTest, ControlsCutAtTheEndOfARecordCarryOver) {
  struct Case {
    const char* name;
    std::vector<BYTE> first, second;
    WORD stateBetween;
    bool kept;
  } cases[] = {
      {"X'34' alone", Hex("C1 34"), Hex("C005 C2"), SCS::kSt34, false},
      {"X'34' class byte last", Hex("C1 34C0"), Hex("05 C2"), SCS::kSt34, true},
      {"X'2B' introducer", Hex("C1 2B"), Hex("D2042900 0F C2"), SCS::kSt2B, false},
      {"X'2B' before its type", Hex("C1 2BD204"), Hex("29000F C2"), SCS::kSt2B, false},
      {"X'2B' before its last parameter", Hex("C1 2BD2042900"), Hex("0F C2"), SCS::kSt2B, false},
      {"transparent data", Hex("C1 0304AABB"), Hex("CCDD C2"), SCS::kStTransparent, false},
      {"X'28' control", Hex("C1 2843"), Hex("00 C2"), SCS::kSt28, false},
  };
  for (const auto& c : cases) {
    Lines whole = Job({Cat({c.first, c.second})});
    Restart();
    Printer().PrintStart();
    Feed(c.first);
    EXPECT_EQ(Scs().State(), c.stateBetween) << c.name;
    EXPECT_EQ(Scs().IncompleteCmd(), c.kept) << c.name;
    Feed(c.second);
    EXPECT_EQ(Scs().State(), SCS::kStBase) << c.name;
    EXPECT_FALSE(Scs().IncompleteCmd()) << c.name;
    Printer().PrintEnd();
    EXPECT_EQ(Take(), whole) << c.name;
    // The graphic after the control is printed, nothing of the control is.
    bool sawB = false;
    for (const auto& l : whole) sawB = sawB || l.find("B'") != std::string::npos;
    EXPECT_TRUE(sawB) << c.name;
    for (const auto& l : whole) EXPECT_EQ(l.find("error"), std::string::npos) << c.name << ": " << l;
  }
}

// Unknown controls take their full length, are reported once and the walk goes on.
TEST_F(ScsTest, UnknownControlsAreSkippedAndReportedOnce) {
  struct Case {
    const char* name;
    std::vector<BYTE> control;
  } cases[] = {
      {"unknown X'2B' class", Hex("2B99 05 01020304")},
      {"unknown type of class X'D2'", Hex("2BD2 04 77 C1C1")},
      {"unknown type of class X'D1'", Hex("2BD1 03 55 C1")},
      {"unknown type of class X'D4'", Hex("2BD4 02 55")},
      {"type of class X'D3' other than STO", Hex("2BD3 06 F5 0000 0000")},
      {"unknown type of class X'FD'", Hex("2BFD 02 04")},
      {"unknown X'34' class", Hex("3499 C1")},
      {"X'28' with a bad second byte", Hex("2899 C1")},
      {"X'2B' with a bad length", Hex("2BD2 05 29 00 0A C1")},  // SCD takes length 4 only
  };
  for (const auto& c : cases) {
    Lines log = Job({Cat({Ebcdic("A"), c.control, Ebcdic("B")})});
    EXPECT_EQ(log, (Lines{"printstart", "sysinfo 65535 'Printer data stream error 1.'",
                          "text x=360 y=0 hp=0 lm=360 'AB'", "printend"}))
        << c.name;
  }
}

// A X'2B' control takes its length byte + 2 bytes, and at least four (three for the classes
// with no parameter at length 1): a length of 0 or 1 takes the bytes after it as type and
// parameter, a length past the record waits for the next record, or the next job.
TEST_F(ScsTest, LengthBytesOfZeroOneOrPastTheRecord) {
  const std::string e1 = "sysinfo 65535 'Printer data stream error 1.'";
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> records;
    Lines log;
  } cases[] = {
      {"length 0 with a type", {Cat({Ebcdic("A"), Hex("2BD2 00 29"), Ebcdic("B")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'AB'"}},
      {"length 0 takes the byte after it", {Cat({Ebcdic("A"), Hex("2BC1 00"), Ebcdic("BC")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'AC'"}},
      {"length 1 with a type", {Cat({Ebcdic("A"), Hex("2BD2 01 29"), Ebcdic("B")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'AB'"}},
      {"length 1 without a type", {Cat({Ebcdic("A"), Hex("2BC6 01"), Ebcdic("B")})},
       {"setlpi 6", "setcpi 0", "text x=360 y=0 hp=0 lm=360 'AB'"}},
      {"length 0 at the start of a record", {Cat({Hex("2BD2 00 29"), Ebcdic("B")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'B'"}},
      {"length 1 at the start of a record", {Cat({Hex("2BC1 01"), Ebcdic("B")})}, {"text x=360 y=0 hp=0 lm=360 'B'"}},
      {"length past the record", {Cat({Ebcdic("A"), Hex("2BD2 0A 29 00")}), Cat({Hex("0C 000000000000"), Ebcdic("B")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'AB'"}},
      {"length X'80' at the start of a record", {Cat({Hex("2BD2 80 29"), std::vector<BYTE>(126, 0), Ebcdic("B")})},
       {e1, "text x=360 y=0 hp=0 lm=360 'B'"}},
  };
  for (const auto& c : cases) {
    Lines expected = {"printstart"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    expected.push_back("printend");
    EXPECT_EQ(Job(c.records), expected) << c.name;
  }
  // Past the end of a job: the next job's first bytes complete it.
  Job({Cat({Ebcdic("A"), Hex("2BD2 06 29 00")})});
  EXPECT_EQ(Scs().State(), SCS::kSt2B);
  EXPECT_EQ(NextJob({Cat({Hex("0C 0000"), Ebcdic("B")})}),
            (Lines{"printstart", e1, "text x=360 y=0 hp=0 lm=360 'B'", "printend"}));
}

TEST_F(ScsTest, ControlsAcceptedWithoutEffectChangeNothing) {
  Lines log = Job({Cat({Ebcdic("A"), Hex("0A 2A"), Hex("2BD1 03 81 00"), Hex("2BD2 03 2D 00"), Hex("2BCA 04 010203"),
                        Hex("2BFE 02 00"), Hex("2843 00"), Hex("00"), Hex("2BD1 02 C3"), Hex("2BD1 04 C5 0000"),
                        Hex("2BD1 02 C6"), Hex("2BD1 02 C7"), Hex("2BD2 02 85"), Ebcdic("B")})});
  EXPECT_EQ(log, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'AB'", "printend"}));
}

// Lengths that run past the record or the held buffers are bounded: the control waits for its
// bytes, and nothing is read or written past a buffer.
TEST_F(ScsTest, LengthsPastTheRecordOrTheBuffersAreBounded) {
  // The longest X'2B' control (LL X'FF') arrives a few bytes at a time.
  Restart();
  Printer().PrintStart();
  Take();
  Feed(Hex("2BD1FF"));
  for (int i = 0; i < 253; ++i) Feed({0xC1});
  EXPECT_EQ(Scs().State(), SCS::kSt2B);
  Feed(Hex("C1 C2"));  // the 257th byte completes it; the next is printed
  EXPECT_EQ(Scs().State(), SCS::kStBase);
  Printer().PrintEnd();
  EXPECT_EQ(Take(), (Lines{"sysinfo 65535 'Printer data stream error 1.'", "text x=360 y=0 hp=0 lm=360 'B'",
                           "printend"}));

  // Transparent data of the longest count, cut, completes with exactly its bytes.
  std::vector<BYTE> data(255, 0x5A);
  Lines log = Job({Hex("03FF"), std::vector<BYTE>(data.begin(), data.begin() + 100),
                   Cat({std::vector<BYTE>(data.begin() + 100, data.end()), Ebcdic("Z")})});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "transparent 255 0 " + std::string(510, '0').replace(0, 510, [] {
                      std::string s;
                      for (int i = 0; i < 255; ++i) s += "5A";
                      return s;
                    }()));
  EXPECT_EQ(log[2], "text x=360 y=0 hp=0 lm=360 'Z'");

  // More leading controls than the held buffer takes: none is lost, they run in order.
  std::vector<BYTE> controls;
  for (int i = 0; i < 700; ++i) {
    auto c = Scd(i % 2 ? 12 : 10);
    controls.insert(controls.end(), c.begin(), c.end());
  }
  for (bool split : {false, true}) {
    Restart();
    Printer().PrintStart();
    Take();
    if (split) {
      Feed(std::vector<BYTE>(controls.begin(), controls.begin() + 1998));  // taken whole, held
      EXPECT_EQ(Scs().PreCount(), 1998);
      EXPECT_TRUE(Take().empty());
      Feed(Cat({std::vector<BYTE>(controls.begin() + 1998, controls.end()), Ebcdic("X")}));
    } else {
      Feed(Cat({controls, Ebcdic("X")}));
    }
    EXPECT_EQ(Scs().PreCount(), 0);
    Lines calls = Take();
    ASSERT_EQ(calls.size(), 1400u) << split;  // each pitch, then the density asked for
    for (int i = 0; i < 700; ++i) ASSERT_EQ(calls[2 * i], i % 2 ? "setcpi 12" : "setcpi 10") << i;
    Printer().PrintEnd();
    EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'X'", "printend"}));
  }
}

// A record as long as a length holds, after a kept byte: every graphic is printed, a full
// line goes out and composition goes on where it stood.
TEST_F(ScsTest, LongRecordsAndLongLinesLoseNothing) {
  Restart();
  Printer().PrintStart();
  Feed(Hex("34C0"));  // AHPP's class byte is kept
  ASSERT_TRUE(Scs().IncompleteCmd());
  std::vector<BYTE> record(0xFFFF, 0xC1);
  record[0] = 0x01;  // the kept control's column
  record[1] = 0x0D;  // a carriage return: the text starts at the margin
  Scs().ProcessRxBuf(record.data(), 0xFFFF, 1);
  Printer().PrintEnd();
  Lines log = Take();
  size_t printed = 0;
  WORD x = 360;
  for (const auto& l : log) {
    if (l.rfind("text ", 0) != 0) continue;
    size_t q = l.find('\'');
    size_t count = l.size() - q - 2;
    EXPECT_EQ(l.substr(0, q), "text x=" + std::to_string(x) + " y=0 hp=0 lm=360 ") << printed;
    EXPECT_LE(count, 256u);
    printed += count;
    x = static_cast<WORD>(x + count * 144);
  }
  EXPECT_EQ(printed, 0xFFFFu - 2);
}

TEST_F(ScsTest, ModelWithoutAControlReportsItAndDoesNothing) {
  Open(0);  // 5224
  Lines log = Job({Cat({Ebcdic("A"), HT, Hex("09"), Ebcdic("B"), Hex("16"), Ebcdic("C")})});
  EXPECT_EQ(log, (Lines{"printstart", "sysinfo 65535 'Printer data stream error 6.'",
                        "sysinfo 65535 'Printer data stream error 6.'",
                        "line x=360 y=0 ld=240 os=0 'ABC' attr=001010", "printend"}));
}

TEST_F(ScsTest, ANewLineLastInAJobIsMadeByTheFirstByteOfTheNext) {
  Restart();
  Printer().PrintStart();
  Take();
  Feed(Cat({Ebcdic("ONE"), NL}));
  EXPECT_TRUE(Scs().NewLinePending());
  Printer().PrintEnd();
  Printer().PrintStart();
  Feed(Cat({Hex("0A"), Ebcdic("TWO")}));
  EXPECT_FALSE(Scs().NewLinePending());
  Printer().PrintEnd();
  // The first job's end reset the page position, so the deferred new line starts from the top.
  EXPECT_EQ(Take(), (Lines{"text x=360 y=0 hp=0 lm=360 'ONE'", "printend", "printstart", "vgrid 240",
                           "text x=360 y=240 hp=0 lm=360 'TWO'", "printend"}));
}

TEST_F(ScsTest, GraphicsAndSubstitutes) {
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    const char* text;
  } cases[] = {
      {"hyphens and the blank", Hex("60 CA FF C1"), "-- A"},
      {"substitute set by SGEA without a character", Hex("2BC801 3F C1"), "-A"},
      {"substitute set by SGEA with a character", Hex("2BC802 5C 3F"), "*"},
      {"required space", Hex("C1 41 C2"), "A B"},
      {"X'6D' and NSP print nothing", Hex("C1 6D E1 C2"), "AB"},
      {"an unlisted byte below X'40' is a graphic", Hex("C1 5B"), "A$"},
  };
  for (const auto& c : cases) {
    Lines log = Job({c.data});
    ASSERT_EQ(log.size(), 3u) << c.name;
    EXPECT_EQ(log[1], std::string("text x=360 y=0 hp=0 lm=360 '") + c.text + "'") << c.name;
  }
}

TEST_F(ScsTest, FailuresAreReportedOnceAndCancellationNever) {
  // The front end refuses the first line (4): reported; later lines are dropped until the job ends.
  Printed().printAnswers = {1};
  Lines log = Job({Cat({Ebcdic("A"), CR, Ebcdic("B"), CR})});
  EXPECT_EQ(log, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'A'",
                        "sysinfo 65535 'Printer data stream error 4.'", "printend"}));
  // Cancelled (-1): no report, no job end; the next job prints again.
  Printed().printAnswers = {-1};
  log = Job({Cat({Ebcdic("A"), CR, Ebcdic("B"), CR})});
  EXPECT_EQ(log, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'A'"}));
  EXPECT_EQ(Printer().IsPrintStarted(), 0);
  EXPECT_EQ(g_bPrintCancelled.load(), 1);
  log = Job({Cat({Ebcdic("C"), CR})});
  EXPECT_EQ(log, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'C'", "vgrid 0", "printend"}));
}

TEST_F(ScsTest, ALengthOfZeroWithNothingKeptDoesNothing) {
  Restart();
  EXPECT_EQ(Scs().ProcessRxBuf(nullptr, 0, 1), 0);
  BYTE b = 0xC1;
  EXPECT_EQ(Scs().ProcessRxBuf(&b, 0, 1), 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Scs().State(), SCS::kStBase);
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

using ScsDbcsTest = ScsTest;

// Host codes X'42C1', X'42C2' and X'4541' are the PC codes X'8260', X'8261' and X'88EA'; SO and SI
// take a blank each, X'00' none.
TEST_F(ScsDbcsTest, DoubleBytePrintDataThroughTheConversionLibrary) {
  EXPECT_EQ(Job(Corpus()[3].records),
            (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'ITEM \x82\x60\x82\x61 X'", "vgrid 240",
                   "text x=360 y=240 hp=0 lm=360 ' \x88\xEAY'", "printend"}));
}

TEST_F(ScsDbcsTest, PairsBetweenShiftOutAndShiftIn) {
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    std::string text;
  } cases[] = {
      {"a pair with its spaces", Hex("0E 42C1 0F C1"), " \x82\x60 A"},
      {"an odd byte is dropped at SI", Hex("0E 42C1 42 0F C1"), " \x82\x60 A"},
      {"X'00' ends it without a space", Hex("0E 42C1 00 C1"), " \x82\x60" "A"},
      {"X'40' twice is one pair", Hex("0E 4040 0F"), " \x81\x40 "},
      {"RSP, X'6D' and NSP are pair halves", Hex("0E 4541 0F"), " \x88\xEA "},
      {"a control between the halves leaves the pair", Hex("0E 42 2A C1 0F"), " \x82\x60 "},
      {"SI outside double-byte mode still prints its space", Hex("C1 0F C2"), "A B"},
      // The spacing of SI lasts from job to job.
      {"two spaces at SI after SPCC 2", Hex("2BFD 04 03 00 02 0A 0E 42C1 0F C1"), " \x82\x60  A"},
      {"SPCC 2 still in force", Hex("C1 0F C2"), "A  B"},
  };
  for (const auto& c : cases) {
    Lines log = Job({c.data});
    ASSERT_GE(log.size(), 3u) << c.name;
    std::string line = log[log.size() - 2];
    size_t q = line.find('\'');
    EXPECT_EQ(line.substr(q + 1, line.size() - q - 2), c.text) << c.name;
  }
  EXPECT_FALSE(Scs().DbcsMode());
}

}  // namespace
}  // namespace brtest
