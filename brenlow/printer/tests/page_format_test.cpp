#include "printer_fixture.h"

namespace brtest {
namespace {

using Lines = std::vector<std::string>;

class PageFormatTest : public PrinterTest {
 protected:
  // The margins and limits: left, right, top, bottom, MPP, MPL.
  std::vector<WORD> Page() {
    PRINTER& p = Printer();
    return {p.GetLeftMargin(), p.RightMargin(), p.GetTopMargin(), p.BottomMargin(), p.GetMPP(), p.GetMPL()};
  }
  // A job of controls only, closed by a byte that does nothing: leading controls wait for
  // the first byte that is not one.
  Lines Controls(const std::vector<BYTE>& data) { return Job({Cat({data, Hex("0A")})}); }
  Lines MoreControls(const std::vector<BYTE>& data) { return NextJob({Cat({data, Hex("0A")})}); }
};

TEST_F(PageFormatTest, ControlsSetTheMarginsAndLimits) {
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    std::vector<WORD> page;  // left, right, top, bottom, MPP, MPL
  } cases[] = {
      {"SIC word processing", Hex("2BD2 03 45 01"), {2520, 10800, 1440, 14400, 10800, 14400}},
      {"SIC data processing", Hex("2BD2 03 45 00"), {360, 11880, 0, 15840, 11880, 15840}},
      {"SHM", Hex("2BD2 06 11 0170 2EE0"), {360 + 360, 12000 / 12 * 12 > 11880 ? 11880 : 12000, 0, 15840, 12240, 15840}},
      {"SHM back to the tray's", Hex("2BD2 06 11 0170 2000 2BD2 06 11 0001 0001"), {360, 11880, 0, 15840, 12240, 15840}},
      {"SHM zero changes nothing", Hex("2BD2 06 11 0000 0000"), {360, 11880, 0, 15840, 12240, 15840}},
      {"SVM", Hex("2BD2 06 49 02D0 3840"), {360, 11880, 720, 14400, 12240, 15840}},
      {"SVM top too large", Hex("2BD2 04 49 8007"), {360, 11880, 0, 15840, 12240, 15840}},
      {"SVM top at the limit", Hex("2BD2 04 49 8006"), {360, 11880, 32760, 15840, 12240, 15840}},
      {"SHF at 10 CPI", Hex("2BC1 02 50"), {360, 11880, 0, 15840, 19584, 15840}},
      {"SHF at 13 CPI", Hex("2BD2 04 29 000D 2BC1 02 50"), {360, 11880, 0, 15840, 110 * 181 / 12 * 12, 15840}},
      {"SHF without a value", Hex("2BC1 01"), {360, 11880, 0, 15840, 12240, 15840}},
      {"SVF without the paper flag", Hex("2BC2 02 42"), {360, 11880, 0, 15840, 12240, 15840}},
  };
  for (const auto& c : cases) {
    Controls(c.data);
    EXPECT_EQ(Page(), c.page) << c.name;
  }
  Controls(Hex("2BC2 02 42"));
  EXPECT_EQ(Printer().HostPageLength(), 240 * 66);
}

TEST_F(PageFormatTest, ShfWithoutAValueIsCompleteAtItsThirdByte) {
  EXPECT_EQ(Job({Hex("2BC101 C1")}), (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 'A'", "printend"}));
  // A control of class X'D2' waits for its type byte.
  EXPECT_EQ(Job({Hex("2BD201 C1")}), (Lines{"printstart", "sysinfo 65535 'Printer data stream error 1.'",
                                             "printend"}));
}

TEST_F(PageFormatTest, PresentationPageSizeChoosesTheOrientation) {
  Controls(Hex("2BD3 06 F6 0000 FFFF"));  // text orientation 0: the page size decides
  Printed().answers = {{WC_ORIENTATION, 1}};
  MoreControls(Hex("2BD2 06 40 2FD0 3DE0"));
  EXPECT_EQ(Printer().Orientation(), 1);
  Printed().answers = {{WC_ORIENTATION, 2}};
  Lines log = MoreControls(Hex("2BD2 06 40 3DE0 2FD0"));
  EXPECT_EQ(log, (Lines{"printstart", "setpagewidth 15840", "setpagelength 12240", "orientation 2", "printend"}));
  EXPECT_EQ(Printer().GetMPP(), 15840);  // exchanged with the page length
  EXPECT_EQ(Printer().GetMPL(), 12240);
}

TEST_F(PageFormatTest, ReducedOutputScalesThePitchAndRestoresIt) {
  Printed().answers = {{WC_ORIENTATION, 2}};
  Lines log = Controls(Hex("2BD3 06 F6 0000 FFFE"));
  EXPECT_EQ(log, (Lines{"printstart", "orientation 2", "setcpi 14", "setlpi 8", "setcpi 0", "printend"}));
  EXPECT_EQ(Printer().CORFlag(), 1);
  EXPECT_EQ(Printer().LD(), 180);
  Printed().answers = {{WC_ORIENTATION, 1}};
  log = MoreControls(Hex("2BD3 06 F6 0000 0000"));
  EXPECT_EQ(log, (Lines{"printstart", "orientation 1", "setcpi 10", "setlpi 6", "setcpi 0", "printend"}));
  EXPECT_EQ(Printer().CORFlag(), 0);
  EXPECT_EQ(Printer().LD(), 240);
  EXPECT_EQ(Job({Hex("2BD3 06 F6 0000 1234 C1")}),
            (Lines{"printstart", "sysinfo 65535 'Printer data stream error 1.'", "text x=360 y=0 hp=0 lm=360 'A'",
                   "printend"}));
}

TEST_F(PageFormatTest, TabStopsAndIndent) {
  Restart();
  Feed(Hex("2BD2 06 01 00 00 0090 0A"));
  ASSERT_EQ(Printer().TabCount(), 1);  // until the job ends
  EXPECT_EQ(Printer().Tab(0), 143 * 144);
  Lines log = Job({Hex("2BD2 09 01 00 00000B 000015 2BD2 03 07 03 C1")});  // SIL 3 with two stops
  EXPECT_EQ(log, (Lines{"printstart", "sysinfo 65535 'Printer data stream error 1.'", "text x=360 y=0 hp=0 lm=360 'A'",
                        "printend"}));
  log = Job({Hex("2BD2 09 01 00 00000B 000015 2BD2 03 07 01 C1 0D C2")});  // indented at each return
  EXPECT_EQ(log, (Lines{"printstart", "text x=360 y=0 hp=0 lm=360 '          A'", "vgrid 0",
                        "text x=360 y=0 hp=0 lm=360 '          B'", "printend"}));
}

TEST_F(PageFormatTest, PaperSourceAtTheStartOfAJobReloadsTheTrayOnce) {
  TrayValues one, two, three;
  two.leftMargin = 720;
  three.leftMargin = 1080;
  Open(MakePrinterConfig(1, {one, two, three}));
  Printed().answers = {{WC_SETTRAY, 2}};
  Lines log = Job({Cat({Hex("2BD2 06 48 0000 00 02"), Ebcdic("A")}),
                   Cat({Hex("2BD2 06 48 0000 00 03"), Ebcdic("B")})});
  // Each record's leading PPM selects its tray at once and again in order; only the first
  // change reloads the set-up (tray 2's margin); the second only selects tray 3.
  EXPECT_EQ(log, (Lines{"printstart", "settray 2", "settray 2", "settray 3", "settray 3",
                        "text x=720 y=0 hp=0 lm=720 'AB'", "printend"}));
  EXPECT_EQ(Printer().GetLeftMargin(), 720);
  // Tray 3 on a 5553 is refused.
  Open(MakePrinterConfig(2, {one, two}));
  EXPECT_EQ(Job({Hex("2BD2 05 48 0000 02 C1")}),
            (Lines{"printstart", "sysinfo 65535 'Printer data stream error 1.'", "text x=360 y=0 hp=0 lm=360 'A'",
                   "printend"}));
}

}  // namespace
}  // namespace brtest
