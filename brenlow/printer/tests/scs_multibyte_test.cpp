// The multi-byte controls one by one: the bytes of each control, between two graphics, to the
// front-end calls it makes and the page model it leaves; its length and model edges.
#include <cstring>
#include <functional>

#include "printer_fixture.h"

namespace brtest {
namespace {

using Lines = std::vector<std::string>;

const std::string kPs = "printstart", kPe = "printend";
// A flush sends the text composed so far as one call. At 10 characters per inch a cell is 1440 /
// 10 = 144 twips, so an A sent alone starts at the margin, 360, and the next cell is at 504.
const std::string kA = "text x=360 y=0 hp=0 lm=360 'A'";   // the line sent before the control
const std::string kB = "text x=504 y=0 hp=0 lm=360 'B'";   // the rest, one cell further on
// Text is held until something flushes it, at the latest PrintEnd. Calls that a control makes
// without a flush therefore stand before this line in a log, although the A came first in the
// data.
const std::string kAB = "text x=360 y=0 hp=0 lm=360 'AB'";  // the control flushed nothing
// Expected for a length or value the control does not accept. The report goes out at once and
// flushes nothing by itself, hence the usual pair {kE1, kAB}; a kA before it means the control had
// flushed before it tested the value.
const std::string kE1 = "sysinfo 65535 'Printer data stream error 1.'";
// Expected when the configured model does not have the control. The control's bytes are still
// consumed, so none of them shows up as text between A and B.
const std::string kE6 = "sysinfo 65535 'Printer data stream error 6.'";

// Filled by position: a case may stop after the log, but one that needs answers or a tray must
// also give the members before them, as nullptr or {}. A new member belongs at the end, with a
// default, or the tables below shift.
struct ControlCase {
  const char* name;
  // 0 is the 5224, 1 the 5219 and 2 the 5553. The same bytes can give an error on one model and
  // work on another, so the model is part of each case.
  BYTE model;
  // In the X'2B' controls the byte after the class is a length that counts itself: in 2BC1 02 50
  // the 02 covers 02 and 50. The length cases vary this byte and the bytes that follow it
  // together.
  std::vector<BYTE> control;  // printed between an A and a B
  Lines log;                  // between the job's start and end
  std::function<void(PRINTER&)> check = nullptr;
  // The front end's answers by message. Leaving a message out is a case too: without an answer to
  // WC_SETFONT the font counts as unknown and the cell width stays as it was.
  std::map<UINT, LRESULT> answers = {};
  TrayValues tray = {};
};

// Runs tables of cases. The page set-up outlives a job, so the printer is opened again for each
// case; otherwise a pitch, margin or tab stop set by one control would move the x values expected
// of the next.
class ScsMultiByteTest : public PrinterTest {
 protected:
  void RunCases(const std::vector<ControlCase>& cases) {
    for (const auto& c : cases) {
      Open(MakePrinterConfig(c.model, {c.tray}));
      // Replaces the whole map, also with an empty one, so that no answer of the previous case is
      // left. It has to be in place before PrintStart and the data, whose calls may ask for it.
      Printed().answers = c.answers;
      Restart();
      Printer().PrintStart();
      // One record holds all three parts. The B proves that the walk found the end of the control:
      // a byte too many or too few would lose the B or print something beside it.
      Feed(Cat({Ebcdic("A"), c.control, Ebcdic("B")}));
      // An empty std::function throws when called, so cases without a check are skipped here. The
      // check sees the model after the B was composed: a current x of 504 + 144 includes the B's
      // own cell.
      if (c.check) {
        // A failing expectation inside a lambda reports only its own place; the trace adds the
        // case's name. It lasts to the end of this block.
        SCOPED_TRACE(c.name);
        c.check(Printer());  // before the job's end resets the position and the stops
      }
      // Sends the text still held, which is why the B, or the AB, is the last entry before
      // printend in the logs.
      Printer().PrintEnd();
      Lines expected = {kPs};
      expected.insert(expected.end(), c.log.begin(), c.log.end());
      expected.push_back(kPe);
      // Take also empties the log, so the next case starts with none of these calls. EXPECT rather
      // than ASSERT lets the remaining cases run after a failure.
      EXPECT_EQ(Take(), expected) << c.name;
    }
  }
};

// With this flag SVF asks the front end for the length after sending its own, and the page length
// follows the answer; without it there is no getpagelength call and the page length stays.
TrayValues PaperFlagTray() {
  TrayValues t;
  t.paperFlag = 1;
  return t;
}

// In the cases with this tray the log opens with setcpi 10 and setlpi 6, whichever control is
// sent; the control itself neither flushes nor sends a pitch, and reports no error.
TrayValues TrayDecidesPitch() {
  TrayValues t;
  t.cpiMode = 3;
  return t;
}

// SLS is then accepted without an error but leaves the spacing at 2 half lines, though the control
// asks for 3.
TrayValues TrayDecidesSpacing() {
  TrayValues t;
  t.lineSpacingMode = 1;
  return t;
}

// Worked values: X'50' is 80 columns of 144 twips, 11,520; 8/72 inch is 160 twips, and 1440 / 160
// gives 9 lines per inch. With SVF of length 0 the X'C3' belongs to the control; taken as data it
// would print a C between A and B.
TEST_F(ScsMultiByteTest, FormatControlsOfTheFirstClasses) {
  RunCases({
      {"SHF flushes; the host's value is the page width, the limit the carriage", 1, Hex("2BC1 02 50"),
       {kA, "setpagewidth 11520", kB}, [](PRINTER& p) { EXPECT_EQ(p.GetMPP(), 144 * 136); }},
      {"SHF without a value", 1, Hex("2BC1 01"), {kA, kB}, [](PRINTER& p) { EXPECT_EQ(p.GetMPP(), 12240); }},
      {"SHF with a length of 3 flushes nothing", 1, Hex("2BC1 03 5000"), {kE1, kAB}},
      {"SVF sets only the host page length", 1, Hex("2BC2 02 3C"), {"setpagelength 14400", kAB},
       [](PRINTER& p) {
         // X'3C' is 60 lines of 240 twips.
         EXPECT_EQ(p.HostPageLength(), 14400);
         // Still 66 lines of 240 twips: the host's length is kept apart from the length that
         // limits the page.
         EXPECT_EQ(p.GetMPL(), 15840);
       }},
      {"SVF with the paper flag takes the front end's length", 1, Hex("2BC2 02 3C"),
       {"setpagelength 14400", "getpagelength 14400", kAB}, [](PRINTER& p) { EXPECT_EQ(p.GetMPL(), 10005); },
       {{WC_GETPAGELENGTH, 10010}}, PaperFlagTray()},
      {"SVF with a length of 0 takes one byte more", 1, Hex("2BC2 00 C3"), {kE1, "text x=360 y=0 hp=0 lm=360 'AB'"}},
      {"SLD: 8/72 inch is 9 lines per inch", 1, Hex("2BC6 02 08"), {"setlpi 9", "setcpi 0", kAB},
       [](PRINTER& p) { EXPECT_EQ(p.LD(), 160); }},
      {"SLD without a value is 6 lines per inch", 1, Hex("2BC6 01"), {"setlpi 6", "setcpi 0", kAB}},
      {"SLD with a length of 3", 1, Hex("2BC6 03 0800"), {kE1, kAB}},
      {"SGEA with a length of 4", 1, Hex("2BC8 04 5C0000"), {kE1, kAB}},
  });
}

// Emphasis does not flush. It is kept for each character and turns the text call into a line call
// with one attribute byte, two hex digits, per character: 0020 is a plain A and an emphasised B,
// 002000 adds a plain B after the end control.
TEST_F(ScsMultiByteTest, FontAndEmphasisControls) {
  RunCases({
      {"SFG: the width sets the host pitch; an unknown font changes nothing more", 1,
       Hex("2BD1 07 05 0102 0078 03"), {kA, "setfont 258 120", kB},
       [](PRINTER& p) {
         // The width X'0078' is 120 twips, and 1440 / 120 is 12.
         EXPECT_EQ(p.ucHostCPI, 12);
         // The cell is still that of 10 per inch, because only an answer from the front end
         // changes it; the next case gives 120 and gets 120.
         EXPECT_EQ(p.CD(), 144);
       }},
      {"SFG: the font's distance is sent as a pitch", 1, Hex("2BD1 07 05 0102 0078 03"),
       {kA, "setfont 258 120", "setcpi 12", "setlpi 0", kB}, [](PRINTER& p) { EXPECT_EQ(p.CD(), 120); },
       {{WC_SETFONT, 120}}},
      {"SFG with a width of 0 keeps the host pitch", 1, Hex("2BD1 07 05 0102 0000 03"), {kA, "setfont 258 0", kB},
       [](PRINTER& p) { EXPECT_EQ(p.ucHostCPI, 10); }},
      {"SFG while the tray decides the pitch only sets the host pitch", 1, Hex("2BD1 07 05 0102 0090 03"),
       {"setcpi 10", "setlpi 6", kAB}, [](PRINTER& p) { EXPECT_EQ(p.ucHostCPI, 10); }, {}, TrayDecidesPitch()},
      {"SFG on a 5224", 0, Hex("2BD1 07 05 0102 0078 03"), {kE6, kAB},
       [](PRINTER& p) { EXPECT_EQ(p.ucHostCPI, 10); }},
      {"SFG with a length of 6", 1, Hex("2BD1 06 05 0102 0078"), {kE1, kAB}},
      {"BES on a 5553 emphasises what follows", 2, Hex("2BD1 03 8A 00"),
       {"line x=360 y=0 ld=240 os=0 'AB' attr=0020"}},
      {"BES on a 5219", 1, Hex("2BD1 03 8A 00"), {kE6, kAB}},
      {"BES with a length of 4", 2, Hex("2BD1 04 8A 0000"), {kE1, kAB}},
      {"EES with a length of 1 ends it", 2, Cat({Hex("2BD1 03 8A 00"), Ebcdic("B"), Hex("2BD1 01 8E")}),
       {"line x=360 y=0 ld=240 os=0 'ABB' attr=002000"}},
      {"EES with a length of 4", 2, Hex("2BD1 04 8E 0000"), {kE1, kAB}},
  });
}

// The place of kA shows when a control flushes: SCD does so before it looks at its value, so even
// the refused 14 splits the text, while STAB, SLS and SHM leave A and B in one run. On the 5553
// SPSU passes with a length the 5219 would refuse.
TEST_F(ScsMultiByteTest, LineAndPageControlsOfClassD2) {
  RunCases({
      {"STAB on a 5224", 0, Hex("2BD2 06 01 00 000090"), {kE6, kAB}},
      {"STAB with a length of 2", 1, Hex("2BD2 02 01"), {kE1, kAB}},
      {"STAB with a length of 3 clears the stops", 1, Hex("2BD2 06 01 00 000090 2BD2 03 01 00"), {kAB},
       [](PRINTER& p) { EXPECT_EQ(p.TabCount(), 0); }},
      {"STAB in twips", 1, Hex("2BD2 06 01 01 0002D5"), {kAB}, [](PRINTER& p) { EXPECT_EQ(p.Tab(0), 720); }},
      {"STAB column 0 is the margin", 1, Hex("2BD2 09 01 00 000000 00000B"), {kAB}, [](PRINTER& p) {
         // Column n lies n - 1 cells from the margin, but column 0 is held at 0 instead of going
         // one cell below it.
         EXPECT_EQ(p.Tab(0), 0);
         // X'0B' is column 11: 10 x 144 = 1440.
         EXPECT_EQ(p.Tab(1), 1440);
       }},
      {"JTF on a 5224", 0, Hex("2BD2 04 03 0708"), {kE6, kAB}},
      {"JTF with a length of 3", 1, Hex("2BD2 03 03 07"), {kE1, kAB}},
      {"JTF with a length of 6", 1, Hex("2BD2 06 03 0708 6400"), {kE1, kAB}},
      {"SIL flushes", 1, Hex("2BD2 03 07 00"), {kA, kB}},
      {"SIL on a 5224", 0, Hex("2BD2 03 07 00"), {kE6, kAB}},
      {"SLS sets the spacing in half lines", 1, Hex("2BD2 03 09 03"), {kAB},
       [](PRINTER& p) { EXPECT_EQ(p.LineSpacing(), 3); }},
      {"SLS 5 is refused", 1, Hex("2BD2 03 09 05"), {kE1, kAB}, [](PRINTER& p) { EXPECT_EQ(p.LineSpacing(), 2); }},
      {"SLS while the tray decides the spacing", 1, Hex("2BD2 03 09 03"), {kAB},
       [](PRINTER& p) { EXPECT_EQ(p.LineSpacing(), 2); }, {}, TrayDecidesSpacing()},
      {"SLS with a length of 4", 1, Hex("2BD2 04 09 0300"), {kE1, kAB}},
      {"RLM", 1, Hex("2BD2 02 0B"), {kAB}},
      {"RLM with a length of 3", 1, Hex("2BD2 03 0B 00"), {kE1, kAB}},
      {"RLM on a 5224", 0, Hex("2BD2 02 0B"), {kE6, kAB}},
      {"SJM with a length of 5", 1, Hex("2BD2 05 0D 0164 00"), {kE1, kAB}},
      {"SJM on a 5224", 0, Hex("2BD2 04 0D 0164"), {kE6, kAB}},
      // The left margin moves the line's start with it (no flush before).
      {"SHM with a length of 5 sets no right margin", 1, Hex("2BD2 05 11 0170 00"),
       {"text x=720 y=0 hp=0 lm=720 'AB'"}, [](PRINTER& p) {
         // The margin moves from 360 to 720, by 360 twips for the 368 (X'0170') sent.
         EXPECT_EQ(p.GetLeftMargin(), 720);
         // A right margin needs a length of 6; with 5 its second byte is absent and the limit
         // stays 360 short of the page width of 12,240.
         EXPECT_EQ(p.RightMargin(), 11880);
       }},
      {"SHM with a length of 3", 1, Hex("2BD2 03 11 01"), {kE1, kAB}},
      {"SHM with a length of 7", 1, Hex("2BD2 07 11 0170 0170 00"), {kE1, kAB}},
      {"SHM with bit 15 set", 1, Hex("2BD2 06 11 8000 0000"), {kE1, kAB}},
      {"SSLD 240 twips", 1, Hex("2BD2 04 15 00F0"), {"setlpi 6", "setcpi 0", kAB},
       [](PRINTER& p) { EXPECT_EQ(p.ucHostLPI, 6); }},
      {"SSLD 0", 1, Hex("2BD2 04 15 0000"), {kE1, kAB}},
      {"SSLD with a length of 5", 1, Hex("2BD2 05 15 00F000"), {kE1, kAB}},
      {"SSLD on a 5224", 0, Hex("2BD2 04 15 00F0"), {kE6, kAB}},
      {"SCD 14 is refused after the flush", 1, Hex("2BD2 04 29 000E"), {kA, kE1, kB}},
      {"SCD 255 is 10", 1, Hex("2BD2 04 29 00FF"), {kA, "setcpi 10", "setlpi 0", kB}},
      {"SCD 0 only flushes", 1, Hex("2BD2 04 29 0000"), {kA, kB}},
      {"SCD on a 5224", 0, Hex("2BD2 04 29 000C"), {kA, "setcpi 12", "setlpi 0", kB}},
      {"SPPS on a 5224", 0, Hex("2BD2 06 40 2FD0 3DE0"), {kE6, kAB}},
      {"SPPS with a length of 4 on a 5553", 2, Hex("2BD2 04 40 2FD0"), {kE1, kAB}},
      {"SPPS with a length of 4: the width only", 1, Hex("2BD2 04 40 2FD0"),
       {"setpagewidth 12240", "orientation 1", kAB}, [](PRINTER& p) { EXPECT_EQ(p.HostPageLength(), 0); }},
      {"SPPS with a length of 3", 1, Hex("2BD2 03 40 2F"), {kE1, kAB}},
      {"SIC: data processing; X'3F' prints a hyphen from then on", 1, Cat({Hex("2BD2 03 45 00"), Hex("3F")}),
       {"orientation 2", "text x=360 y=0 hp=0 lm=360 'A-B'"}},
      {"SIC on a 5224", 0, Hex("2BD2 03 45 00"), {kE6, kAB}},
      {"SIC with a length of 4", 1, Hex("2BD2 04 45 0000"), {kE1, kAB}},
      {"PPM: tray 2", 1, Hex("2BD2 06 48 0000 00 02"), {"settray 2", kAB}},
      {"PPM: the paper byte 2 is tray 3", 1, Hex("2BD2 06 48 0000 02 01"), {"settray 3", kAB}},
      {"PPM: a paper byte above 2", 1, Hex("2BD2 06 48 0000 03 01"), {kE1, kAB}},
      {"PPM with a length of 5 names no tray", 1, Hex("2BD2 05 48 0000 00"), {kAB}},
      {"PPM with a length of 4", 1, Hex("2BD2 04 48 0000"), {kE1, kAB}},
      {"PPM with a length of 11", 1, Hex("2BD2 0B 48 0000 00 01 0000 00 0000"), {kE1, kAB}},
      {"PPM on a 5224", 0, Hex("2BD2 06 48 0000 00 02"), {kE6, kAB}},
      // Quality 1 makes a later text orientation 0 print reduced.
      {"PPM with a quality", 1, Hex("2BD2 0A 48 0000 00 01 0000 01 00 2BD3 06 F6 0000 FFFF"),
       {"settray 1", kA, "orientation 2", "setcpi 14", "setlpi 8", "setcpi 0", kB},
       [](PRINTER& p) { EXPECT_EQ(p.CORFlag(), 1); }},
      {"SVM with a length of 5", 1, Hex("2BD2 05 49 02D0 00"), {kE1, kAB}},
      {"SVM on a 5224", 0, Hex("2BD2 04 49 02D0"), {kE6, kAB}},
      {"SPSU on a 5219 sends the feed", 1, Hex("2BD2 04 4C 00 05"), {"setfeed 5", kAB}},
      {"SPSU with a feed of 0", 1, Hex("2BD2 04 4C 00 00"), {kAB}},
      {"SPSU with a length of 3", 1, Hex("2BD2 03 4C 00"), {kE1, kAB}},
      {"SPSU with a length of 66", 1, Cat({Hex("2BD2 42 4C 00 05"), std::vector<BYTE>(62, 0)}), {kE1, kAB}},
      {"SPSU on a 5553 without a length test", 2, Hex("2BD2 02 4C"), {kAB}},
      {"SPSU on a 5224", 0, Hex("2BD2 04 4C 00 05"), {kE6, kAB}},
  });
}

// STO reads its angle differently by length: X'8700' gives orientation 4 with a length of 6 but 2
// with a length of 4. Double width halves the pitch in whole numbers, so 15 becomes 7. After a
// change of pitch the B still starts at 504, since the A was flushed with its old width.
TEST_F(ScsMultiByteTest, TextOrientationAttributesAndFrontEndControls) {
  RunCases({
      {"STO 2D00", 1, Hex("2BD3 06 F6 0000 2D00"), {kA, "orientation 2", kB}},
      {"STO 5A00", 1, Hex("2BD3 06 F6 0000 5A00"), {kA, "orientation 3", kB}},
      {"STO 8700", 1, Hex("2BD3 06 F6 0000 8700"), {kA, "orientation 4", kB}},
      {"STO FFFF: the page size decides, no message", 1, Hex("2BD3 06 F6 0000 FFFF"), {kA, kB}},
      {"STO with a length of 4 from X'8700'", 1, Hex("2BD3 04 F6 8700"), {kA, "orientation 2", kB}},
      {"STO with a length of 4 below X'8700'", 1, Hex("2BD3 04 F6 1000"), {kA, "orientation 1", kB}},
      {"STO with a length of 5", 1, Hex("2BD3 05 F6 0000 00"), {kE1, kAB}},
      {"BUS underscores what follows", 1, Hex("2BD4 03 0A 00"), {"line x=360 y=0 ld=240 os=0 'AB' attr=0040"}},
      {"BUS with a length of 5", 1, Hex("2BD4 05 0A 000000"), {kE1, kAB}},
      {"BUS on a 5224", 0, Hex("2BD4 03 0A 00"), {kE6, kAB}},
      {"EUS ends it", 1, Cat({Hex("2BD4 03 0A 00"), Ebcdic("B"), Hex("2BD4 02 0E")}),
       {"line x=360 y=0 ld=240 os=0 'ABB' attr=004000"}},
      {"EUS with a length of 3", 1, Hex("2BD4 03 0E 00"), {kE1, kAB}},
      {"BOS overstrikes with its character", 1, Hex("2BD4 03 72 61"), {"line x=360 y=0 ld=240 os=97 'AB' attr=0080"}},
      {"BOS with a length of 9", 1, Hex("2BD4 09 72 61 00000000 0000"), {kE1, kAB}},
      {"EOS with a length of 3", 1, Hex("2BD4 03 76 00"), {kE1, kAB}},
      // The grid line record is the control from its length byte on.
      {"DGL", 1, Hex("2BFD 05 00 123456"), {"grid 0 0500123456", kAB}},
      {"DGL with a length of 1", 1, Hex("2BFD 01 00"), {kE6, kAB}},
      {"SIT with a length of 2", 1, Hex("2BFD 02 01"), {"setcpi 10", kAB}},
      {"SIT with a length of 4", 1, Hex("2BFD 04 01 0000"), {"setcpi 10", kAB}},
      {"SIT with a length of 4 and a value", 1, Hex("2BFD 04 01 0001"), {kE1, kAB}},
      {"SIT 240 is 5", 1, Hex("2BFD 06 01 0000 00F0"), {"setcpi 5", kAB}},
      {"SIT 200 is 6", 1, Hex("2BFD 06 01 0000 00C8"), {"setcpi 6", kAB}},
      {"SIT 512 is 10", 1, Hex("2BFD 06 01 0000 0200"), {"setcpi 10", kAB}},
      {"SIT 0 is 5", 1, Hex("2BFD 06 01 0000 0000"), {"setcpi 5", kAB}},
      {"SIT with a length of 8", 1, Hex("2BFD 08 01 0000 00C8 0000"), {"setcpi 6", kAB}},
      {"SIT with a length of 8 and a last value", 1, Hex("2BFD 08 01 0000 00C8 0001"), {kE1, kAB}},
      {"SIT with a length of 3", 1, Hex("2BFD 03 01 00"), {kE1, kAB}},
      {"SFSS double width at 10 CPI", 1, Hex("2BFD 03 02 20"), {kA, "setcpi 5", kB}},
      {"SFSS double width at 12 CPI", 1, Hex("2BD2 04 29 000C 2BFD 03 02 20"),
       {kA, "setcpi 12", "setlpi 0", "setcpi 6", "text x=504 y=0 hp=0 lm=360 'B'"}},
      {"SFSS double width at 15 CPI", 1, Hex("2BD2 04 29 000F 2BFD 03 02 20"),
       {kA, "setcpi 15", "setlpi 0", "setcpi 7", "text x=504 y=0 hp=0 lm=360 'B'"}},
      {"SFSS normal width", 1, Hex("2BFD 03 02 00"), {kA, "setcpi 10", kB}},
      {"SFSS with a length of 6", 1, Hex("2BFD 06 02 20000000"), {kE1, kAB}},
      {"SFSS while the tray decides the pitch", 1, Hex("2BFD 03 02 20"), {"setcpi 10", "setlpi 6", kAB}, nullptr, {},
       TrayDecidesPitch()},
  });
}

TEST_F(ScsMultiByteTest, PositionControls) {
  RunCases({
      {"AHPP to column 11", 1, Hex("34C0 0B"), {kA, "text x=1800 y=0 hp=10 lm=360 'B'"}},
      {"AHPP to column 0 only flushes", 1, Hex("34C0 00"), {kA, kB}},
      {"AHPP past the maximum print position only flushes", 1, Hex("34C0 64"), {kA, kB},
       [](PRINTER& p) { EXPECT_EQ(p.GetCurrentX(), 504 + 144); }},
      {"AVPP to line 3", 1, Hex("34C4 03"), {kA, "text x=504 y=480 hp=0 lm=360 'B'"}},
      {"AVPP up again stays on the page", 1, Hex("34C4 03 34C4 02"), {kA, "text x=504 y=240 hp=0 lm=360 'B'"}},
      {"AVPP to line 0", 1, Hex("34C4 00"), {kAB}},
      {"AVPP past the page length flushes nothing", 1, Hex("34C4 64"), {kAB}},
      {"RHPP 3 puts three blanks", 1, Hex("34C8 03"), {"text x=360 y=0 hp=0 lm=360 'A   B'"}},
      {"RHPP 0", 1, Hex("34C8 00"), {kAB}},
      {"RHPP past the maximum print position", 1, Hex("34C8 C8"), {kAB}},
      {"RVPP 2 feeds two lines", 1, Hex("344C 02"), {kA, "text x=504 y=480 hp=0 lm=360 'B'"}},
      {"RVPP 0", 1, Hex("344C 00"), {kAB}},
      {"RVPP past the page length flushes nothing", 1, Hex("344C 64"), {kAB}},
      // Positions are compared with the limits before they are cut to 16 bits: 33 cells of
      // 2000 twips past the margin is 66,360, not 824.
      {"AHPP beyond 65,535 twips", 1, Hex("2BD2 04 29 000A 34C0 22"), {kA, "setcpi 10", "setlpi 0", kB},
       [](PRINTER& p) { EXPECT_EQ(p.CD(), 2000); }, {{WC_SETCPI, 2000}}},
      // A top margin of 4995 and 254 lines of 240 twips is 65,955, not 419.
      {"AVPP beyond 65,535 twips", 1, Hex("2BD2 04 49 1383 34C4 FF"), {"text x=360 y=4995 hp=0 lm=360 'AB'"}},
  });
}

// The length 6 covers itself, the type, two zero bytes and the code page, high byte first: 500 is
// sent as X'01F4'. The casts are required, as a braced list does not accept narrowing from WORD to
// BYTE.
std::vector<BYTE> Scg(WORD codePage) {
  return {0x2B, 0xD1, 0x06, 0x01, 0x00, 0x00, static_cast<BYTE>(codePage >> 8), static_cast<BYTE>(codePage)};
}

// Code pages 256 and 500 select the second configured code page, every other the first again;
// the choice lasts from job to job.
TEST_F(ScsMultiByteTest, CodePageControlChoosesThePrinterTable) {
  std::vector<BYTE> config = MakePrinterConfig(1, {TrayValues{}});
  // Copies the three digits without a terminator; the rest of the field stays as MakePrinterConfig
  // left it.
  memcpy(ConfigOf(config.data())->szSecondCodePage, "273", 3);
  Open(config);
  // X'5A' is printed after each real change: first table, second after 500, first after 37, second
  // after 256. The repeated 500 and the 37 sent while the first is active must do nothing. The
  // four characters come out as one run, so a change of table does not flush.
  Lines log = Job({Cat({Hex("5A"), Scg(500), Hex("5A"), Scg(500), Scg(37), Hex("5A"), Scg(37), Scg(256), Hex("5A")})});
  // ASSERT, because the table is indexed just below.
  ASSERT_NE(m_pSession->Table(3), nullptr);
  const char first = static_cast<char>(m_pSession->Table(2)[0x5A]);
  const char second = static_cast<char>(m_pSession->Table(3)[0x5A]);
  // If both tables gave the same character, the text could not show which one was used.
  ASSERT_NE(first, second);  // "!" in 037, "U" with diaeresis in 273
  std::string text = {first, second, first, second};
  // Each change loads once: the first table again tries its map file, which is missing.
  EXPECT_EQ(log, (Lines{kPs, "status 3 'Code page map file PRTCP037.MAP could not be read; the built-in table is used.'",
                        "text x=360 y=0 hp=0 lm=360 '" + text + "'", kPe}));
  // The first job ended on 256, so this one, which sends no control, must print from the second
  // table, and without another status message.
  EXPECT_EQ(NextJob({Hex("5A")}), (Lines{kPs, "text x=360 y=0 hp=0 lm=360 '" + std::string(1, second) + "'", kPe}));

  // Refused, or a second code page the configuration does not name: the table stays.
  struct Case {
    const char* name;
    BYTE model;
    const char* secondPage;
    std::vector<BYTE> control;
    // Differs by cause: 6 for the model, 1 for the length, 17 when there is no second page to
    // select.
    std::string error;
  } cases[] = {
      {"on a 5224", 0, "273", Scg(500), kE6},
      {"with a length of 5", 1, "273", Hex("2BD1 05 01 0000 01"), kE1},
      {"no second code page", 1, "", Scg(500), "sysinfo 65535 'Printer data stream error 17.'"},
  };
  // Opened anew each time, since a table chosen in an earlier job would still be in force.
  for (const auto& c : cases) {
    config = MakePrinterConfig(c.model, {TrayValues{}});
    memcpy(ConfigOf(config.data())->szSecondCodePage, c.secondPage, strlen(c.secondPage));
    Open(config);
    // Both X'5A' come from the first table and in a single run, so the refused control neither
    // changes the table nor flushes.
    EXPECT_EQ(Job({Cat({Hex("5A"), c.control, Hex("5A")})}),
              (Lines{kPs, c.error, "text x=360 y=0 hp=0 lm=360 '" + std::string(2, first) + "'", kPe}))
        << c.name;
  }
}

}  // namespace
}  // namespace brtest
