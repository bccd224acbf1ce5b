/*
 * Sends request units in host code through the interpreter into a real composer and checks the
 * front end's messages, the printed text and the answers to the host. A table covers whole jobs,
 * and single tests cover formats, controls cut between RUs, refusals, job splitting and random
 * data. Settings must be in place before Open, which binds composer and interpreter. The
 * interpreter keeps its state from one Feed to the next, so the order of the RUs is part of each
 * case. Each Feed also flushes, so text shows up without a call of Flush.
 */
#include <gtest/gtest.h>

#include "print_fixture.h"

namespace printtest {
namespace {

using B = std::vector<BYTE>;
std::vector<BYTE> E(const std::string& s) { return Ebcdic(s); }

constexpr BYTE kCeb = sna::RH2_CONDITIONAL_END_BRACKET;
constexpr DWORD kRefused = scs::kSenseRefused;

class ScsTest : public PrintTest {};

// A print job: its RUs (the last one with RH byte 2 as given), the composer's raw mode and
// transparency setting, and what the front end gets.
struct JOB_CASE {
  const char* name;
  std::vector<B> rus;
  BYTE rh2Last;
  BYTE ucRawMode;
  BYTE ucTransparency;
  // Message numbers in hex as Sequence() writes them; only job start and job end carry their
  // wParam after a slash.
  const char* sequence;
  std::string printed;
  // One entry for each RU in order, 0 for a positive answer or else the sense of the refusal.
  std::vector<DWORD> responses;
};

// The length byte of a format function counts itself: 0x07 after SHF covers six more bytes, here
// line length 132, left margin 1, right margin 132 and tab stops 9, 17 and 25. The length byte of
// transparent data does not count itself, so 0x03 after TRN is followed by three data bytes.
// Reading one like the other would shift the rest of the RU by a byte.
const JOB_CASE kJobs[] = {
    {"new lines", {Cat({E("HELLO"), {0x15}, E("WORLD"), {0x15}})}, 0, 0, 0, "507/0 508 509/0", "HELLO\r\nWORLD", {0}},
    {"form feed between pages", {Cat({E("PAGE 1"), {0x0C}, E("PAGE 2"), {0x0C}})}, 0, 0, 0, "507/0 508 509/0",
     "PAGE 1\fPAGE 2", {0}},
    {"line feed keeps the column", {Cat({E("AB"), {0x25}, E("C")})}, 0, 0, 0, "507/0 508 509/0", "AB\nC", {0}},
    {"carriage return", {Cat({E("AB"), {0x0D}, E("C")})}, 0, 0, 0, "507/0 508 509/0", "AB\rC", {0}},
    {"separators and backspace", {Cat({E("A"), {0x1E}, E("B"), {0x16}, E("_")})}, 0, 0, 0, "507/0 508 509/0",
     "A\r\nB\b_", {0}},
    {"tabs from the horizontal format",
     {Cat({{0x2B, 0xC1, 0x07, 0x84, 0x01, 0x84, 0x09, 0x11, 0x19}, E("A"), {0x05}, E("B"), {0x05}, E("C")})}, 0, 0, 0,
     "507/0 508 509/0", "A       B       C", {0}},
    {"left margin of the horizontal format", {Cat({{0x2B, 0xC1, 0x03, 0x50, 0x03}, E("A"), {0x15}, E("B")})}, 0, 0, 0,
     "507/0 508 509/0", "  A\r\n  B", {0}},
    {"format functions of length 1 end after it", {Cat({{0x2B, 0xC1, 0x01}, E("X"), {0x2B, 0xD2, 0x01}, E("Y")})}, 0, 0,
     0, "507/0 508 509/0", "XY", {0}},
    {"vertical channel select",
     {Cat({{0x2B, 0xC2, 0x06, 0x42, 0x01, 0x42, 0x01, 0x0A}, E("A"), {0x04, 0xC2}, E("B")})}, 0, 0, 0,
     "507/0 508 509/0", "A" + std::string(9, '\n') + "B", {0}},
    {"vertical tab to the next channel",
     {Cat({{0x2B, 0xC2, 0x06, 0x42, 0x01, 0x42, 0x01, 0x04}, E("A"), {0x0B}, E("B")})}, 0, 0, 0,
     "507/0 508 509/0", "A\n\n\nB", {0}},
    {"page eject of the skip function", {Cat({E("A"), {0x2B, 0xD2, 0x03, 0x48, 0x00}, E("B")})}, 0, 0, 0,
     "507/0 508 509/0", "A\fB", {0}},
    {"transparent data", {Cat({E("A"), {0x35, 0x03, 0x1B, 0x28, 0x73}})}, 0, 0, 0, "507/0 508 50F 509/0",
     "A\x1B\x28\x73", {0}},
    {"transparent data cut by the end of an RU", {Cat({E("A"), {0x35, 0x04, 0x1B}}), {0x28, 0x73, 0x01, 0xC2}}, 0, 0,
     0, "507/0 508 50F 50F 50F 509/0", "A\x1B\x28\x73\x01" "B", {0, 0}},
    {"transparent data cut after its length byte", {Cat({E("A"), {0x35, 0x03}}), {0x1B, 0x28, 0x73}}, 0, 0, 0,
     "507/0 508 50F 509/0", "A\x1B\x28\x73", {0, 0}},
    {"transparent data cut before its length byte", {Cat({E("A"), {0x35}}), {0x02, 0x1B, 0x45}}, 0, 0, 0,
     "507/0 508 50F 509/0", "A\x1B\x45", {0, 0}},
    {"a job over several chains", {E("FIRST"), Cat({{0x15}, E("SECOND")}), Cat({{0x15}, E("THIRD"), {0x15}})}, 0, 0, 0,
     "507/0 508 508 508 509/0", "FIRST\r\nSECOND\r\nTHIRD", {0, 0, 0}},
    {"trailing line ends and form feeds held back", {Cat({E("END"), {0x15, 0x15, 0x0C, 0x15}})}, 0, 0, 0,
     "507/0 508 509/0", "END", {0}},
    {"held line ends sent before more text", {Cat({E("ONE"), {0x15, 0x15}}), Cat({{0x0C}, E("TWO")})}, 0, 0, 0,
     "507/0 508 508 508 509/0", "ONE\r\n\r\n\fTWO", {0, 0}},
    {"only blank lines", {{0x15, 0x15, 0x40, 0x0C}}, 0, 0, 0, "507/0 509/1", "", {0}},
    {"percent pairs in a raw mode", {E("%%1B45%%")}, 0, 2, 1, "507/0 50F 509/0", "\x1B\x45", {0}},
    {"percent pair cut after the closing percent", {E("%%0A%"), E("%B")}, 0, 2, 1, "507/0 50F 508 509/0", "\nB", {0, 0}},
    {"a lone percent is text", {E("%A")}, 0, 2, 1, "507/0 508 509/0", "%A", {0}},
    {"percent as text without transparency", {E("%%41%%")}, 0, 0, 0, "507/0 508 509/0", "%%41%%", {0}},
    {"form feed then a space under conditional end bracket", {Cat({E("A"), {0x0C, 0x40}, E("B")})}, kCeb, 0, 0,
     "507/0 508 509/0", "A\f B", {0}},
    {"set attribute drops two bytes", {Cat({E("A"), {0x28, 0x42, 0xF2}, E("B")})}, 0, 0, 0, "507/0 508 509/0", "AB",
     {0}},
    {"unknown format function refused, the rest is text", {Cat({E("A"), {0x2B, 0x99}, E("BC")})}, 0, 0, 0,
     "507/0 508 509/0", "ABC", {kRefused}},
    {"an empty RU", {{}}, 0, 0, 0, "507/0 509/1", "", {0}},
};

// GoogleTest finds this function through the argument's namespace and prints the case name in a
// failure instead of the raw bytes of the structure.
void PrintTo(const JOB_CASE& c, std::ostream* os) { *os << c.name; }

class ScsJobTest : public ScsTest, public ::testing::WithParamInterface<JOB_CASE> {};

TEST_P(ScsJobTest, GivesTheFrontEndItsSequenceAndText) {
  const JOB_CASE& c = GetParam();
  // Both settings go in before Open, since the composer is opened on them.
  m_settings.ucFontsControls = c.ucRawMode;
  m_settings.ucTransparency = c.ucTransparency;
  Open();
  Job(c.rus, c.rh2Last);
  EXPECT_EQ(Sequence(), c.sequence);
  EXPECT_EQ(Printed(), c.printed);
  EXPECT_EQ(m_session.responses, c.responses);
  EXPECT_EQ(m_session.nUnbinds, 0);
  // Each job ends outside a control, including those whose controls were cut between two RUs.
  EXPECT_EQ(m_scs.PendingControl(), 0);
}

// Test names may not hold blanks or commas, so every character that is no letter or digit becomes
// an underscore. Case names must still differ after that, because duplicate test names are
// rejected.
INSTANTIATE_TEST_SUITE_P(Corpus, ScsJobTest, ::testing::ValuesIn(kJobs), [](const auto& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) s += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
});

TEST_F(ScsTest, HorizontalFormatSetsTheLineAndClearsTabsOnlyWithTheRightMargin) {
  Open();
  m_printer.SetTabStop(1, 0x01);
  // Length 3 brings only line length 80 and left margin 5, so the tab stop set before stays.
  Feed({0x2B, 0xC1, 0x03, 0x50, 0x05});
  EXPECT_EQ(m_printer.LineLength(), 80u);
  EXPECT_EQ(m_printer.LeftMargin(), 5u);
  EXPECT_EQ(m_printer.TabByte(1), 0x01);
  // The third parameter, right margin 70, becomes the line length in place of the 80 and clears
  // the tab stops, even though no new ones follow.
  Feed({0x2B, 0xC1, 0x04, 0x50, 0x05, 0x46});
  EXPECT_EQ(m_printer.LineLength(), 70u);
  EXPECT_EQ(m_printer.LeftMargin(), 5u);
  EXPECT_EQ(m_printer.TabByte(1), 0x00);
  // Stop n is bit (n - 1) % 8 of byte (n - 1) / 8, so 9, 17 and 25 each set the lowest bit, in
  // bytes 1, 2 and 3.
  Feed({0x2B, 0xC1, 0x07, 0x84, 0x01, 0x84, 0x09, 0x11, 0x19});
  EXPECT_EQ(m_printer.LineLength(), 132u);
  EXPECT_EQ(m_printer.TabByte(1), 0x01);
  EXPECT_EQ(m_printer.TabByte(2), 0x01);
  EXPECT_EQ(m_printer.TabByte(3), 0x01);
  // Stop 0 less 1 wraps to 255 in a byte, which is bit 7 of byte 31.
  Feed({0x2B, 0xC1, 0x05, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(m_printer.TabByte(31), 0x80) << "tab stop 0 wraps to the last column";
}

TEST_F(ScsTest, HostMarginsIgnoredLeaveLineAndMarginsButNotMaxLines) {
  m_settings.ucIgnoreHostMargins = 1;
  Open();
  // The host asks for a line of 80, margins 5 and 70, then 60 lines with margins 5 and 48. Only
  // the 60 is taken.
  Feed({0x2B, 0xC1, 0x04, 0x50, 0x05, 0x46, 0x2B, 0xC2, 0x04, 0x3C, 0x05, 0x30});
  EXPECT_EQ(m_printer.LineLength(), 132u);
  EXPECT_EQ(m_printer.LeftMargin(), 1u);
  EXPECT_EQ(m_printer.MaxLines(), 60u);
  EXPECT_EQ(m_printer.TopMargin(), 1u);
  EXPECT_EQ(m_printer.BottomMargin(), 66u);
}

TEST_F(ScsTest, VerticalFormatSetsPageAndChannelsAcrossRus) {
  Open();
  // The parameters are 66 lines, top margin 3, bottom margin 60 and then the channel lines, of
  // which only the first is given; channel 2 stays 0.
  Feed({0x2B, 0xC2, 0x05, 0x42, 0x03, 0x3C, 0x01});
  EXPECT_EQ(m_printer.MaxLines(), 66u);
  EXPECT_EQ(m_printer.TopMargin(), 3u);
  EXPECT_EQ(m_printer.BottomMargin(), 60u);
  EXPECT_EQ(m_printer.ChannelLine(0), 1);
  EXPECT_EQ(m_printer.ChannelLine(1), 0);
  // Length 6 promises five parameters but the RU holds four, so the control stays pending. The
  // 0x07 opening the next RU becomes the line of channel 2, and 0xC1 after it is text.
  Feed({0x2B, 0xC2, 0x06, 0x42, 0x03, 0x3C, 0x01});
  EXPECT_EQ(m_scs.PendingControl(), scs::CSP);
  Feed({0x07, 0xC1});
  EXPECT_EQ(m_printer.ChannelLine(1), 7);
  EXPECT_EQ(m_scs.PendingControl(), 0);
}

TEST_F(ScsTest, ChannelBytesPastTheTwelfthAreDropped) {
  Open();
  // 0x13 is 19, the length byte itself and 18 parameters: three for the page and 15 channel lines.
  // The last three have no place to go but must still be consumed, or they would be taken as
  // controls or text ahead of the A.
  B ru = {0x2B, 0xC2, 0x13, 0x42, 0x01, 0x42};
  for (BYTE i = 1; i <= 15; ++i) ru.push_back(static_cast<BYTE>(i * 4));
  ru.push_back(0xC1);
  m_printer.StartJob();
  Feed(ru);
  for (DWORD i = 0; i < 12; ++i) EXPECT_EQ(m_printer.ChannelLine(i), (i + 1) * 4);
  EXPECT_EQ(Printed(), "A");
}

// A format control's length reaching past the RU takes the next RU's first bytes; the
// bytes after it are text again.
TEST_F(ScsTest, ControlsCutByTheEndOfAnRuResume) {
  struct CUT {
    const char* name;
    B first, second;
    std::string printed;
  };
  // In the first case the three bytes left of length 4 open the second RU, and left margin 5 gives
  // the four blanks. In the last case length 5 drops 00, C1, C2 and C3; the C bytes would print as
  // ABC if the count were lost between the RUs.
  const CUT cuts[] = {
      {"SHF after its length byte", {0x2B, 0xC1, 0x04}, Cat({{0x50, 0x05, 0x46}, E("X")}), "    X"},
      {"CSP before its function", {0x2B}, Cat({{0xC1, 0x03, 0x50, 0x03}, E("X")}), "  X"},
      {"VCS before its channel", {0x2B, 0xC2, 0x05, 0x42, 0x01, 0x42, 0x03, 0x04}, Cat({{0xC1}, E("X")}), "\fX"},
      {"skip function in its dropped bytes", {0x2B, 0xD2, 0x05, 0x00, 0xC1}, Cat({{0xC2, 0xC3}, E("X")}), "X"},
  };
  for (const CUT& c : cuts) {
    SCOPED_TRACE(c.name);
    Messages().clear();
    m_session.responses.clear();
    // Opening again removes the margins of the case before; the last case expects its X without
    // blanks.
    Open();
    m_printer.StartJob();
    Feed(c.first);
    EXPECT_NE(m_scs.PendingControl(), 0);
    Feed(c.second);
    EXPECT_EQ(m_scs.PendingControl(), 0);
    m_printer.EndJob();
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(m_session.responses, (std::vector<DWORD>{0, 0}));
  }
}

// A transparent length longer than what is left of the chain goes on taking bytes from the
// next RU, as raw data; nothing is read past an RU and nothing is lost.
TEST_F(ScsTest, TransparentLengthPastTheChainTakesTheNextRus) {
  Open();
  m_printer.StartJob();
  // 0xFF asks for 255 bytes and this RU brings 2, so 253 are still due. The end bracket does not
  // cancel them.
  Feed({0x35, 0xFF, 0x01, 0x02}, sna::RH2_END_BRACKET);
  EXPECT_EQ(m_scs.PendingControl(), scs::TRN);
  B rest(253, 0x41);
  // First byte after the transparent data, translated again: 0xC1 prints as A, while the 0x41
  // bytes before it pass unchanged.
  rest.push_back(0xC1);
  Feed(rest);
  m_printer.EndJob();
  std::string raw = std::string("\x01\x02", 2) + std::string(253, '\x41');
  EXPECT_EQ(Printed(), raw + "A");
  EXPECT_EQ(m_scs.PendingControl(), 0);
  EXPECT_EQ(m_session.nUnbinds, 0);
}

TEST_F(ScsTest, SetAttributeAtTheEndOfAnRuDropsOnlyThatRusBytes) {
  Open();
  m_printer.StartJob();
  // Set attribute takes two bytes but finds one. Unlike a cut format control it does not stay
  // pending, so the B of the next RU is printed and not dropped.
  Feed(Cat({E("A"), {0x28, 0x42}}));
  Feed(E("B"));
  m_printer.EndJob();
  EXPECT_EQ(Printed(), "AB");
}

TEST_F(ScsTest, RawDataInTextModeEndsTheSession) {
  struct BAD {
    const char* name;
    B ru;
    BYTE ucTransparency;
  };
  // In both cases the composer is in text mode. Empty transparent data counts as raw data here
  // too, though it brings no byte.
  const BAD bad[] = {
      {"percent run", E("%%41%%"), 1},
      {"empty transparent data", {0x35, 0x00}, 0},
  };
  for (const BAD& c : bad) {
    SCOPED_TRACE(c.name);
    Messages().clear();
    // Assigning in place empties the records and keeps the object's address, which
    // CurrentSession() still points to.
    m_session = TEST_SESSION{};
    m_settings.ucTransparency = c.ucTransparency;
    Open();
    Feed(c.ru);
    EXPECT_EQ(m_session.responses, std::vector<DWORD>{kRefused});
    EXPECT_EQ(m_session.nUnbinds, 1);
    EXPECT_EQ(m_session.texts, std::vector<UINT>{prt::kTextDataError});
    // No job was started, so the two messages come from the error path alone: the text line and a
    // job end marked empty.
    EXPECT_EQ(Sequence(), "505 509/1");
  }
}

TEST_F(ScsTest, BadHexDigitInAPercentRunIsRefusedAndTheRunStaysOpen) {
  m_settings.ucFontsControls = 2;
  m_settings.ucTransparency = 1;
  Open();
  m_printer.StartJob();
  // G is no hex digit, so the pair is refused. The composer is in a raw mode here, so the session
  // goes on, and the run opened by the two percent signs is not closed by the error.
  Feed(E("%%1G"));
  EXPECT_EQ(m_session.responses, std::vector<DWORD>{kRefused});
  EXPECT_EQ(m_scs.RawRun(), 1u);
  EXPECT_EQ(m_session.nUnbinds, 0);
}

TEST_F(ScsTest, FormFeedAndNewLineAtTheEndOfAConditionalEndBracketSplitTheJob) {
  Open(1);
  m_printer.StartJob();
  // The split needs the flag, the conditional end bracket and the form feed and new line as the
  // last two bytes of the RU.
  Feed(Cat({E("FIRST"), {0x0C, 0x15}}), kCeb);
  EXPECT_EQ(Sequence(), "507/0 508 509/0 507/0");
  Feed(E("SECOND"));
  m_printer.EndJob();
  EXPECT_EQ(Sequence(), "507/0 508 509/0 507/0 508 509/0");
  // The new line moves into the new job and prints ahead of its text, while the form feed does not
  // appear there.
  EXPECT_EQ(Messages()[4].data, "\r\nSECOND");
  EXPECT_EQ(m_session.responses, (std::vector<DWORD>{0, 0}));
}

TEST_F(ScsTest, NoJobSplitWithoutTheFlagOrWithMoreBytes) {
  struct NOSPLIT {
    const char* name;
    BYTE flag;
    B ru;
    BYTE rh2;
  };
  const NOSPLIT cases[] = {
      {"flag off", 0, Cat({E("A"), {0x0C, 0x15}, E("B")}), kCeb},
      {"no conditional end bracket", 1, Cat({E("A"), {0x0C, 0x15}, E("B")}), 0},
      {"bytes after the new line", 1, Cat({E("A"), {0x0C, 0x15}, E("B")}), kCeb},
  };
  for (const NOSPLIT& c : cases) {
    SCOPED_TRACE(c.name);
    Messages().clear();
    Open(c.flag);
    Job({c.ru}, c.rh2);
    EXPECT_EQ(Sequence(), "507/0 508 509/0");
    // Without a split both controls stay in the one job and print between A and B.
    EXPECT_EQ(Printed(), "A\f\r\nB");
  }
}

TEST_F(ScsTest, NulAndEightBitBytesFollowTheTranslationSettings) {
  struct NUL_CASE {
    BYTE nullToSpace, flag;
    std::string printed;
  };
  // A byte that translates to 0 prints as a blank with null to space and prints nothing without
  // it. With both settings on, 0x00 and 0xFF each give a blank, hence two between A and B.
  const NUL_CASE cases[] = {{0, 0, "AB"}, {1, 0, "A B"}, {1, 1, "A  B"}, {0, 1, "AB"}};
  for (const NUL_CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "null to space " << int(c.nullToSpace) << " flag " << int(c.flag));
    Messages().clear();
    m_settings.ucNullToSpace = c.nullToSpace;
    Open(c.flag);
    // 0x00 and 0xFF both translate to 0 here: 0xFF is ignored unless full translation is on.
    Job({Cat({E("A"), {0x00, 0xFF}, E("B")})});
    EXPECT_EQ(Printed(), c.printed);
  }
}

TEST_F(ScsTest, HandlerDeletedThroughTheInterfaceAndSetCallbackChangesNothing) {
  struct COUNTED : SCS {
    explicit COUNTED(int* p) : pDeleted(p) {}
    ~COUNTED() override { ++*pDeleted; }
    int* pDeleted;
  };
  int deleted = 0;
  // Held by the base type on purpose: the delete below reaches the counting destructor only
  // because the interface's destructor is virtual.
  DS_HANDLER* h = new COUNTED(&deleted);
  h->Init(Components(), 1, 0, 0);
  h->SetCallback(0x12345678);
  EXPECT_EQ(static_cast<SCS*>(h)->PendingControl(), 0);
  delete h;
  EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace printtest

namespace printtest {
namespace {

// RUs of random bytes, weighted towards the controls and their parameter bytes, in every
// translation and raw setting: each RU gets exactly one answer, no print buffer exceeds the
// buffer's data, and a session is ended only together with a refusal.
TEST_F(ScsTest, RandomRusAreAnsweredOnceAndStayBounded) {
  const BYTE controls[] = {0x00, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x15, 0x16, 0x25, 0x28, 0x2B, 0x35,
                           0x6C, 0xFF, 0xC1, 0xC2, 0xC6, 0xD2, 0x48, 0xF1, 0xC1, 0x40, 0x1E};
  // A fixed seed makes each run produce the same RUs, so a failing round can be repeated.
  DWORD seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very few
    // steps.
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Messages().clear();
    m_session = TEST_SESSION{};
    // The raw mode changes with a period of 3 and the other three settings together with a period
    // of 8, so the first 24 rounds go through every combination.
    m_settings.ucFontsControls = static_cast<BYTE>(round % 3);
    m_settings.ucTransparency = static_cast<BYTE>(round % 2);
    m_settings.ucCrLfScs = static_cast<BYTE>((round / 2) % 2);
    Open(static_cast<BYTE>((round / 4) % 2));
    m_printer.StartJob();
    // A round ends as soon as the session is ended, since no more RUs would arrive.
    for (int ru = 0; ru < 30 && m_session.nUnbinds == 0; ++ru) {
      // Lengths run from 0 to 299, so empty RUs occur too.
      B bytes(next() % 300);
      // Two bytes in three come from the table on average, so that controls often meet parameters
      // and are often cut by the end of an RU.
      for (BYTE& b : bytes) b = (next() % 3) ? controls[next() % sizeof controls] : static_cast<BYTE>(next());
      size_t before = m_session.responses.size();
      Feed(bytes, (next() % 4) ? 0 : kCeb);
      // Exactly one more answer: this catches a control that refuses without stopping the positive
      // answer, and an RU left unanswered.
      ASSERT_EQ(m_session.responses.size(), before + 1) << "RU " << ru;
      if (m_session.nUnbinds) {
        EXPECT_EQ(m_session.responses.back(), kRefused);
      }
    }
    m_printer.EndJob();
    // Checked after EndJob so that whatever the end of the job sends is measured as well.
    for (const FE_MSG& m : Messages()) EXPECT_LE(m.data.size(), prt::kMaxData);
  }
}

}  // namespace
}  // namespace printtest
