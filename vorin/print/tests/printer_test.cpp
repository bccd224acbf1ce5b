/*
 * Drives the page composer directly, without the interpreter, and compares the messages the
 * recording front end gets with the expected ones. A test changes m_settings first and then opens
 * the composer, because page values are taken in at that point. StartJob and EndJob bracket a job,
 * the Put calls and controls compose its output, and Flush hands over what is composed so far.
 * Messages() is shared and grows through a test, so a loop that compares each case on its own
 * clears it first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "print_fixture.h"

namespace printtest {
namespace {

class PrinterTest : public PrintTest {
 protected:
  // Bytes go in without translation from host code, so a 0x0A, 0x15 or 0x19 in the string reaches
  // PutChar as a control of the composer.
  void Put(const std::string& s) {
    for (char c : s) m_printer.PutChar(static_cast<BYTE>(c));
  }
  // Same opening as the fixture's Open, but the interpreter is left without Init because nothing
  // here goes through it.
  void OpenComposer() {
    m_printer.Open(Components(), &m_settings, TEST_SESSION::kHandle);
    m_printer.SetLuType(prt::kLuTypeScs);
  }
  // A file on drive C: and its Win32 name.
  std::string File(const std::string& name, const std::string& contents) {
    plat::testing::WriteHostFile(HostPathOnC(name), contents);
    return "C:\\" + name;
  }
  static void SetName(char* dest, size_t n, const std::string& name) { snprintf(dest, n, "%s", name.c_str()); }
};

// With a bottom margin of 66, the sixty-sixth line feed is the one that ends the page. 66 divides
// evenly by 66 and by 33, so that line feed goes out unchanged, as it does with 0. 66 over 60
// leaves 6, so 65 line feeds go out and a form feed replaces the last.
TEST_F(PrinterTest, PageEndGivesFormFeedUnlessTheBottomIsWholePages) {
  struct PAGE {
    BYTE maxLines, bottom;
    std::string printed;
  };
  const PAGE pages[] = {
      {0, 66, "A" + std::string(66, '\n') + "B"},
      {66, 66, "A" + std::string(66, '\n') + "B"},
      {33, 66, "A" + std::string(66, '\n') + "B"},
      {60, 66, "A" + std::string(65, '\n') + "\fB"},
  };
  for (const PAGE& p : pages) {
    SCOPED_TRACE(testing::Message() << "max lines " << int(p.maxLines));
    Messages().clear();
    m_settings.ucMaxLinesPage = p.maxLines;
    m_settings.ucBottomMargin = p.bottom;
    // Opened again in each pass, so that the new page values take effect and the line count starts
    // at the top.
    OpenComposer();
    Put("A");
    for (int i = 0; i < 66; ++i) m_printer.PutChar(0x0A);
    Put("B");
    m_printer.Flush(prt::kFlushText);
    EXPECT_EQ(Printed(), p.printed);
  }
}

TEST_F(PrinterTest, MarginsAndLineLength) {
  struct LAYOUT {
    const char* name;
    BYTE top, left, right, newLineScs;
    std::string text;
    std::string printed;
  };
  // Margins are made of real line feeds and blanks: top margin 3 gives two line feeds, left margin
  // 5 gives four blanks, and the blanks come again after each return to the margin. The line of 80
  // breaks before character 81, not after character 80. In the last case the first 0x19 finds no
  // started line and gives nothing.
  const LAYOUT layouts[] = {
      {"top margin 3", 3, 1, 132, 1, "A", "\n\nA"},
      {"left margin 5", 1, 5, 132, 1, "A\x15" "B", "    A\r\n    B"},
      {"line length 80 breaks the line", 1, 1, 80, 1, std::string(81, 'x'), std::string(80, 'x') + "\r\nx"},
      {"without new line for SCS the line goes on", 1, 1, 80, 0, std::string(81, 'x'), std::string(81, 'x')},
      {"carriage return returns to the left margin", 1, 3, 132, 1, "AB\rC", "  AB\r  C"},
      {"backspace", 1, 1, 132, 1, "A\b_", "A\b_"},
      {"end of message ends a started line", 1, 1, 132, 1, "\x19" "A\x19" "B", "A\r\nB"},
  };
  for (const LAYOUT& l : layouts) {
    SCOPED_TRACE(l.name);
    Messages().clear();
    m_settings.ucTopMargin = l.top;
    m_settings.ucLeftMargin = l.left;
    m_settings.ucRightMargin = l.right;
    m_settings.ucCrLfScs = l.newLineScs;
    OpenComposer();
    Put(l.text);
    m_printer.Flush(prt::kFlushText);
    EXPECT_EQ(Printed(), l.printed);
  }
}

TEST_F(PrinterTest, TrailingLineEndsAndFormFeedsWaitForMoreOutput) {
  OpenComposer();
  m_printer.StartJob();
  Put("TEXT");
  m_printer.NewLine();
  m_printer.NewLine();
  m_printer.FormFeed();
  m_printer.Flush(prt::kFlushText);
  EXPECT_EQ(Sequence(), "507/0 508");
  EXPECT_EQ(Messages().back().data, "TEXT");
  // Two new lines of two bytes each and one form feed make the 5 held bytes.
  EXPECT_EQ(m_printer.HeldLength(), 5u);
  Put("MORE");
  m_printer.Flush(prt::kFlushText);
  // The held bytes go out as a print buffer of their own, ahead of the text that released them.
  EXPECT_EQ(Sequence(), "507/0 508 508 508");
  EXPECT_EQ(Messages()[2].data, "\r\n\r\n\f");
  EXPECT_EQ(Messages()[3].data, "MORE");
  m_printer.NewLine();
  m_printer.Flush(prt::kFlushText);
  m_printer.EndJob();
  // The last new line never finds text behind it, so EndJob drops it and no further 508 appears.
  EXPECT_EQ(Sequence(), "507/0 508 508 508 509/0");
  EXPECT_EQ(m_printer.HeldLength(), 0u);
}

// A trailer longer than a print buffer goes out in pieces the buffer's length field can
// describe; nothing of it is lost.
TEST_F(PrinterTest, LongHeldTrailerIsSentInBufferSizedPieces) {
  OpenComposer();
  m_printer.StartJob();
  Put("A");
  // Max lines is 0 in the usual settings, so these line feeds cross many page ends without one
  // turning into a form feed.
  for (int i = 0; i < 4000; ++i) m_printer.PutChar(0x0A);
  Put("Z");
  m_printer.Flush(prt::kFlushText);
  size_t longest = 0;
  for (const FE_MSG& m : Messages()) longest = std::max(longest, m.data.size());
  EXPECT_LE(longest, prt::kMaxData);
  EXPECT_EQ(Printed(), "A" + std::string(4000, '\n') + "Z");
}

// A host sending a long run of blanks: the held trailer never passes a print buffer's worth;
// what it cannot hold goes out as text in order, and a job ending on the run drops only
// what is still held.
TEST_F(PrinterTest, HeldTrailerStaysWithinAPrintBuffer) {
  // Without new line for SCS the blanks are not broken at position 132, so the output holds
  // nothing but what was put in.
  m_settings.ucCrLfScs = 0;
  OpenComposer();
  constexpr DWORD kRun = 1000000;
  // Both jobs run on one opened composer, so the second also depends on the first having left
  // nothing held.
  for (const char* pszAfter : {"Z", ""}) {
    SCOPED_TRACE(*pszAfter ? "text after the run" : "the job ends on the run");
    Messages().clear();
    m_printer.StartJob();
    Put("A");
    DWORD dwMostHeld = 0;
    for (DWORD i = 0; i < kRun; ++i) {
      m_printer.PutChar(' ');
      dwMostHeld = std::max(dwMostHeld, m_printer.HeldLength());
    }
    Put(pszAfter);
    m_printer.Flush(prt::kFlushText);
    EXPECT_LE(dwMostHeld, prt::kMaxData);
    // Read before EndJob, which empties the trailer. These bytes are the ones missing from the
    // output; with Z behind the run the count is 0, because Z releases all the blanks.
    const DWORD dwDropped = m_printer.HeldLength();
    m_printer.EndJob();
    EXPECT_EQ(Printed(), "A" + std::string(kRun - dwDropped, ' ') + pszAfter);
    if (*pszAfter) {
      EXPECT_EQ(dwDropped, 0u);
    }
  }
}

TEST_F(PrinterTest, JobOfBlanksOnlyEndsEmptyWithoutTheTerminationFile) {
  SetName(m_settings.szTermFile, sizeof m_settings.szTermFile, File("TERM.PRN", "TERM"));
  OpenComposer();
  m_printer.StartJob();
  Put("   ");
  m_printer.NewLine();
  m_printer.FormFeed();
  m_printer.Flush(prt::kFlushText);
  m_printer.EndJob();
  // Blanks and page controls do not count as output: the job ends with wParam 1 and no 50F for the
  // termination file.
  EXPECT_EQ(Sequence(), "507/0 509/1");
}

TEST_F(PrinterTest, InitialisationFileOncePerJobAndTerminationFileAtItsEnd) {
  SetName(m_settings.szInitFile, sizeof m_settings.szInitFile, File("INIT.PRN", "\x1B@INIT"));
  SetName(m_settings.szTermFile, sizeof m_settings.szTermFile, File("TERM.PRN", "TERM\x0C"));
  OpenComposer();
  for (int job = 0; job < 2; ++job) {
    m_printer.StartJob();
    // This flush sends the initialisation file, and the later one sends only the X, so the file
    // goes once in each job.
    m_printer.Flush(prt::kFlushText);  // nothing to print yet: the file goes all the same
    Put("X");
    m_printer.Flush(prt::kFlushText);
    m_printer.EndJob();
  }
  EXPECT_EQ(Sequence(), "507/0 50F 508 50F 509/0 507/0 50F 508 50F 509/0");
  EXPECT_EQ(Messages()[1].data, "\x1B@INIT");
  EXPECT_EQ(Messages()[3].data, "TERM\x0C");
  // The file goes out with the print wait at 0, unlike a text buffer, during which it is 1.
  EXPECT_EQ(Messages()[1].dwWaitDuringCall, 0u);
}

TEST_F(PrinterTest, FilesThatCannotBeOpenedSendNothing) {
  SetName(m_settings.szInitFile, sizeof m_settings.szInitFile, "C:\\NOWHERE\\INIT.PRN");
  SetName(m_settings.szTermFile, sizeof m_settings.szTermFile, "C:\\NOWHERE\\TERM.PRN");
  OpenComposer();
  m_printer.StartJob();
  Put("X");
  m_printer.Flush(prt::kFlushText);
  m_printer.EndJob();
  EXPECT_EQ(Sequence(), "507/0 508 509/0");
  EXPECT_EQ(Printed(), "X");
}

TEST_F(PrinterTest, FileLongerThanTheLengthFieldGoesInPieces) {
  std::string big(70000, 'i');
  // A different last byte makes a lost or misplaced tail visible in the comparison.
  big[69999] = 'e';
  SetName(m_settings.szInitFile, sizeof m_settings.szInitFile, File("BIG.PRN", big));
  OpenComposer();
  m_printer.StartJob();
  m_printer.Flush(prt::kFlushText);
  EXPECT_EQ(Sequence(), "507/0 50F 50F");
  EXPECT_EQ(Messages()[1].data.size(), prt::kMaxFilePiece);
  EXPECT_EQ(Printed(), big);
}

TEST_F(PrinterTest, FullBufferIsSentWhenTheNextByteComes) {
  m_settings.ucCrLfScs = 0;
  OpenComposer();
  m_printer.StartJob();
  // Exactly filling the buffer sends nothing yet; only the byte that no longer fits does.
  Put(std::string(prt::kMaxData, 'x'));
  EXPECT_EQ(Sequence(), "507/0");
  Put("y");
  EXPECT_EQ(Sequence(), "507/0 508");
  EXPECT_EQ(Messages()[1].data, std::string(prt::kMaxData, 'x'));
  // The 132 positions stand above the 66 lines in one value: 132 * 256 + 66 = 33858.
  EXPECT_EQ(Messages()[1].wParam, (132u << 8) | 66u);
  EXPECT_EQ(Messages()[1].dwWaitDuringCall, 1u);
}

TEST_F(PrinterTest, PrintToDiskSendsTextRawInTheOemTable) {
  std::string table(256, '\0');
  // The mirrored table maps no byte to itself, so an untranslated byte would show: 'A' is 65 and
  // becomes 190.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(255 - i);
  SetName(m_settings.szOemCodePage, sizeof m_settings.szOemCodePage, File("OEM.CP", table));
  m_settings.ucPrintToDisk = 1;
  OpenComposer();
  m_printer.StartJob();
  Put("AB");
  m_printer.Flush(prt::kFlushText);
  EXPECT_EQ(Sequence(), "507/1 50F");
  std::string expected = {static_cast<char>(255 - 'A'), static_cast<char>(255 - 'B')};
  EXPECT_EQ(Messages()[1].data, expected);
}

TEST_F(PrinterTest, OemTableFileMustHoldAWholeTable) {
  OpenComposer();
  EXPECT_EQ(m_printer.LoadAnsiToOemTable(File("SHORT.CP", std::string(100, 'x')).c_str()), 0u);
  EXPECT_EQ(m_printer.LoadAnsiToOemTable(File("FULL.CP", std::string(256, 'x')).c_str()), 1u);
}

TEST_F(PrinterTest, RawFlushInTextModeDropsTheBytes) {
  OpenComposer();
  m_printer.StartJob();
  // The composer is in text mode here, so the raw byte leads to no message at all.
  m_printer.PutRaw(0x1B);
  m_printer.Flush(prt::kFlushRaw);
  EXPECT_EQ(Sequence(), "507/0");
}

TEST_F(PrinterTest, TabStopsAndChannels) {
  OpenComposer();
  // Byte 1 with its lowest bit is column 8 counted from 0, and byte 2 is column 16. With no stop
  // left, a tab moves one column, from 16 to 17.
  m_printer.SetTabStop(1, 0x01);
  m_printer.SetTabStop(2, 0x01);
  Put("abc");
  m_printer.HorizontalTab();
  EXPECT_EQ(m_printer.Column(), 8u);
  m_printer.HorizontalTab();
  EXPECT_EQ(m_printer.Column(), 16u);
  m_printer.HorizontalTab();
  EXPECT_EQ(m_printer.Column(), 17u);

  m_printer.SetChannel(1, 3);
  m_printer.SkipToChannel(2);
  EXPECT_EQ(m_printer.Line(), 2u);
  for (int i = 0; i < 3; ++i) m_printer.PutChar(0x0A);
  Messages().clear();
  m_printer.SkipToChannel(2);  // channel 2 is above the current line: a new page first
  m_printer.Flush(prt::kFlushText);
  m_printer.PutChar('x');
  m_printer.Flush(prt::kFlushText);
  std::string printed = Printed();
  // Text composed earlier was never flushed and may come first, so only the end is compared.
  EXPECT_TRUE(printed.ends_with("\f\n\n\nx")) << printed;
  m_printer.SkipToChannel(7);  // a channel with no line: one line feed
  EXPECT_EQ(m_printer.Line(), 4u);
}

TEST_F(PrinterTest, ChannelLinePastTheBottomMarginEndsTheSkipAtThePageEnd) {
  m_settings.ucMaxLinesPage = 60;
  OpenComposer();
  m_printer.SetChannel(2, 200);
  m_printer.PutChar('x');
  m_printer.SkipToChannel(3);
  m_printer.PutChar('y');
  m_printer.Flush(prt::kFlushText);
  EXPECT_EQ(Printed(), "x" + std::string(65, '\n') + "\fy");
  EXPECT_EQ(m_printer.Line(), 0u);
}

TEST_F(PrinterTest, StartJobHoldsThePrintWaitAndReturnsTheAnswer) {
  OpenComposer();
  for (DWORD answer : {0u, 1u, 2u}) {
    StartAnswer() = answer;
    EXPECT_EQ(m_printer.StartJob(), answer);
    // The wait is on only while the front end handles the start message; it is 0 again once
    // StartJob returns, whatever the answer.
    EXPECT_EQ(Messages().back().dwWaitDuringCall, 1u);
    EXPECT_EQ(m_session.dwPrintWait, 0u);
  }
}

TEST_F(PrinterTest, ReportErrorShowsTheDataErrorTextAndEndsTheJobEmpty) {
  OpenComposer();
  EXPECT_EQ(m_printer.ReportError(), 1u);
  EXPECT_EQ(Sequence(), "505 509/1");
  EXPECT_EQ(Messages()[0].data, "text 14");
}

TEST_F(PrinterTest, PageValuesFromTheSettingsBecomeTheDefaults) {
  m_settings.ucMaxLinesPage = 60;
  m_settings.ucLeftMargin = 4;
  OpenComposer();
  EXPECT_EQ(m_printer.MaxLines(), 60u);
  // Changing the settings after opening must not matter: LoadSettings brings back the 60 and 4
  // taken in at opening, replaces the 10 set meanwhile and clears the tab stops.
  m_settings.ucMaxLinesPage = 0;
  m_settings.ucLeftMargin = 0;
  m_printer.SetMaxLines(10);
  m_printer.SetTabStop(0, 0x10);
  m_printer.LoadSettings();
  EXPECT_EQ(m_printer.MaxLines(), 60u);
  EXPECT_EQ(m_printer.LeftMargin(), 4u);
  EXPECT_EQ(m_printer.TabByte(0), 0);
}

}  // namespace
}  // namespace printtest
