// The data stream interpreter: the screens a host sends, each malformed command, truncated
// and corrupted records, and the conventions carried on Write to Display.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "../../engine/callback.h"
#include "../coh_link.h"
#include "../host_command.h"
#include "host_screens.h"
#include "plat/paths.h"
#include "plat/win32.h"
#include "screen_fixture.h"

namespace brtest {
namespace {

using hostscreen::RECORD;

// Fixture for driving COH with whole records. Play and PlayExact wrap the data in a matching
// header and hand it to Process_RX, and the tests then read the screen, keyboard, indicators and
// reply buffer left behind. OpenWith must come first, since it opens the screen and points the
// session at the reply buffer.
class CohTest : public ScreenTest {
 protected:
  void OpenWith(BYTE model) {
    // Unbinding comes with every open, so a test that wants its own COH_LINK has to call
    // SetCohLink after OpenWith, not before.
    SetCohLink(nullptr);
    Open(model);
    // The session writes replies into the fixture's own vector. Reopening resets the length but
    // not the bytes, so a test that cares about old contents must plant or clear them itself.
    m_Objs.pReplyBuf = m_Reply.data();
    m_Objs.dwReplyLen = 0;
  }
  WORD Play(const std::vector<BYTE>& data, BYTE flags = 0x00, BYTE opcode = 0x03) {
    // The header is built from the record's size and carries the same opcode that Process_RX
    // receives, so the two agree. The size is passed on as a WORD, so a record must stay below
    // 65536 bytes.
    std::vector<BYTE> header = hostscreen::Header(data.size(), flags, opcode);
    return m_Coh.Process_RX(data.data(), static_cast<WORD>(data.size()), header.data(), opcode);
  }
  // Plays the record from a buffer of exactly its size, so a read past it is a sanitizer fault.
  WORD PlayExact(const std::vector<BYTE>& data) {
    // An empty record still asks for one byte, because malloc(0) may return null and the call
    // should get a real pointer with a length of 0. A vector would not do here, as its spare
    // capacity could hide a read past the end.
    BYTE* copy = static_cast<BYTE*>(malloc(data.size() ? data.size() : 1));
    if (!data.empty()) memcpy(copy, data.data(), data.size());
    std::vector<BYTE> header = hostscreen::Header(data.size());
    WORD r = m_Coh.Process_RX(copy, static_cast<WORD>(data.size()), header.data(), 0x03);
    free(copy);
    return r;
  }
  void TearDown() override {
    // The link is reached through a free function rather than the session, so it would outlast the
    // test. Unbinding here also covers a test that a failed ASSERT ended early.
    SetCohLink(nullptr);
    ScreenTest::TearDown();
  }
  std::string Dump() const;
  std::vector<BYTE> m_Reply = std::vector<BYTE>(kReplyBufferSize, 0);
};

// Runs of equal words in a row, "first-last:value".
template <typename T>
std::string Runs(const T* plane, UINT first, UINT count, T skip) {
  // Columns are printed from 1 and runs equal to skip are passed over silently. With skip 0x8000,
  // the words 8000 0020 0020 8000 8000 give " 2-3:0020".
  std::ostringstream out;
  UINT i = 0;
  while (i < count) {
    UINT j = i;
    while (j + 1 < count && plane[first + j + 1] == plane[first + i]) ++j;
    if (plane[first + i] != skip) {
      char buf[32];
      snprintf(buf, sizeof buf, " %u-%u:%04X", i + 1, j + 1, static_cast<unsigned>(plane[first + i]));
      out << buf;
    }
    // j is the last cell of the run and is at least i, so the scan always moves on, also past a
    // skipped run.
    i = j + 1;
  }
  return out.str();
}

// The planes, format table, cursor and indicators as text.
std::string CohTest::Dump() const {
  // The checked-in dumps are compared with this text as a whole, so any change to wording, order
  // or spacing here means writing every dump again.
  std::ostringstream out;
  const SCREEN& s = m_Screen;
  UINT rows = s.Rows(), columns = s.Columns();
  BYTE r = 0, c = 0, ir = 0, ic = 0;
  s.GetCursorRowCol(&r, &c);
  // The insert cursor is kept as a cell address, so it is turned into a row and column before it
  // is printed beside the cursor.
  s.AddressToRowCol(s.GetInsertCursor(), &ir, &ic);
  char line[256];
  snprintf(line, sizeof line, "geometry %ux%u size code %u\ncursor %u,%u insert cursor %u,%u error row %u\n", rows,
           columns, m_Coh.GetScreenSizeCode(), r, c, ir, ic, s.GetErrorRow());
  out << line;
  snprintf(line, sizeof line, "keyboard locked %d error %04X key mask %06X aid %02X grid colour %06X window %d\n",
           m_Keyboard.IsLocked(), m_Keyboard.GetErrorCode(), static_cast<unsigned>(m_Keyboard.GetCommandKeyMask()),
           m_Coh.GetAid(), static_cast<unsigned>(s.GridColour()), s.Window().bOn);
  out << line;
  const OIA_INDICATORS* oia = m_Oia.Indicators();
  out << "oia";
  for (int i = 0; i < kOiaIndicators; ++i) out << ' ' << int(oia->ucIndicator[i]);
  out << "\n";
  const FORMAT_TABLE& t = s.Fields();
  out << "fields " << t.wCount << "\n";
  // Fields are numbered from 1, as in SetField, where slot 0 stands for no field.
  for (UINT n = 1; n <= t.wCount; ++n) {
    BYTE fr = 0, fc = 0;
    s.AddressToRowCol(t.wStart[n], &fr, &fc);
    snprintf(line, sizeof line, " %u at %u,%u length %u ffw %04X fcw %04X\n", n, fr, fc, t.wLength[n], t.wFfw[n],
             t.wFcw[n]);
    out << line;
  }
  out << "display\n";
  for (UINT row = 1; row <= rows; ++row) {
    // Rows lie end to end in the plane without terminators, so the length must be given: row 3 of
    // an 80-column screen is the 80 bytes from offset 160.
    std::string text(reinterpret_cast<const char*>(s.DisplayPlane()) + (row - 1) * columns, columns);
    for (char& ch : text)
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) ch = '~';
    snprintf(line, sizeof line, "%02u|", row);
    out << line << text << "|\n";
  }
  out << "attributes\n";
  for (UINT row = 1; row <= rows; ++row) {
    // Cells holding 0x8000 are left out, and a row made up of them alone gets no line, which keeps
    // the dump to the cells where attributes differ from that.
    std::string runs = Runs<WORD>(s.AttrPlane(), (row - 1) * columns, columns, 0x8000);
    if (!runs.empty()) out << (row < 10 ? "0" : "") << row << runs << "\n";
  }
  out << "extended\n";
  for (UINT row = 1; row <= rows; ++row) {
    std::string runs = Runs<WORD>(s.ExtPlane(), (row - 1) * columns, columns, 0);
    if (!runs.empty()) out << (row < 10 ? "0" : "") << row << runs << "\n";
  }
  return out.str();
}

// A file that cannot be opened gives an empty string rather than an error. The callers rely on
// that: one asserts that the text is not empty, another polls until it is.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each screen against its checked-in dump. BRENLOW_WRITE_FIXTURES=1 writes the dumps instead.
TEST_F(CohTest, ScreensMatchTheirDumps) {
  for (const auto& screen : hostscreen::AllScreens()) {
    OpenWith(screen.model);
    EXPECT_EQ(Play(screen.data, screen.flags), 0) << screen.name;
    std::string dump = Dump();
    std::string path = std::string(BRENLOW_SCREEN_FIXTURES) + "/" + screen.name + ".txt";
    // Only the presence of the variable is tested, so a value of 0 writes the dumps as well. Such
    // a run compares nothing and checks just the result of Play.
    if (getenv("BRENLOW_WRITE_FIXTURES") != nullptr) {
      std::ofstream(path) << dump;
      continue;
    }
    std::string expected = ReadFile(path);
    // A missing dump stops the test with its path, instead of showing up as a mismatch of the
    // entire screen.
    ASSERT_FALSE(expected.empty()) << path;
    EXPECT_EQ(dump, expected) << screen.name;
    m_Screen.FreeBuffers();
  }
}

TEST_F(CohTest, SignOnLeavesTheKeyboardUnlockedAtTheFirstField) {
  OpenWith(6);
  Play(hostscreen::SignOn().data);
  EXPECT_FALSE(m_Keyboard.IsLocked());
  BYTE r = 0, c = 0;
  m_Screen.GetCursorRowCol(&r, &c);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(c, 53);
  EXPECT_EQ(m_Screen.Fields().wCount, 4);
  // 2000 is 25 rows of 80 cells, so the size reported includes the row below the 24 x 80 area.
  EXPECT_NE(std::find(Log().messages.begin(), Log().messages.end(), Message{WC_SCREENSIZE, 0, 2000}),
            Log().messages.end());
}

// Each malformed command ends the chain with nothing after it run; the command before it stays.
TEST_F(CohTest, MalformedCommandEndsTheChain) {
  struct CASE {
    const char* name;
    std::vector<BYTE> command;
  } cases[] = {
      {"clear unit alternate 01", {0x04, 0x20, 0x01}},
      {"roll with two bytes", {0x04, 0x23, 0x80, 0x05}},
      {"write error code at the escape", {0x04, 0x21, 0x04, 0x11}},
      {"write error code with a short cursor", {0x04, 0x21, 0x13, 0x05}},
      {"write error code to window with one byte", {0x04, 0x22, 0x05}},
      {"write error code to window with an order", {0x04, 0x22, 0x01, 0x05, 0xC1, 0x11}},
      {"write structured field not taken", {0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00}},
  };
  for (const auto& c : cases) {
    // The fresh open also unbinds the link, which the last case depends on. With an operation
    // bound that takes its five bytes, the chain goes on, as
    // RollAndStructuredFieldsReachTheirOperations shows with the same bytes.
    OpenWith(6);
    RECORD r;
    // The malformed command sits between two good writes: row 2 shows what ran before it, row 3
    // would show anything run after it.
    r.Wtd(0x00, 0x00).Sba(2, 1).Text("FIRST").Raw(c.command).Wtd(0x00, 0x00).Sba(3, 1).Text("AFTER");
    // The result is 0 here too, so the screen, not the return value, tells that the chain ended.
    EXPECT_EQ(Play(r.Bytes()), 0) << c.name;
    EXPECT_EQ(Shown(2).substr(0, 5), "FIRST") << c.name;
    EXPECT_EQ(Shown(3).substr(0, 5), "     ") << c.name;
  }
}

// Every prefix of every screen, and every byte of each flipped, stays inside the record.
TEST_F(CohTest, TruncatedAndCorruptedRecordsStayInBounds) {
  for (const auto& screen : hostscreen::AllScreens()) {
    // The screen is opened once for all the prefixes and flips that follow, so each record also
    // meets whatever state the damaged ones before it left.
    OpenWith(screen.model);
    for (size_t n = 0; n <= screen.data.size(); ++n) {
      PlayExact(std::vector<BYTE>(screen.data.begin(), screen.data.begin() + n));
      // An address equal to Cells() is allowed: it is where a write into the last cell leaves the
      // buffer address, and the writing operations refuse or clip there.
      ASSERT_LE(m_Screen.GetBufferAddress(), m_Screen.Cells()) << screen.name << " prefix " << n;
    }
    for (size_t i = 0; i < screen.data.size(); ++i) {
      // The masks change a low bit, a middle bit, the top bit and the whole byte. For example
      // 0x11, Set Buffer Address, becomes 0x10, Transparent Data, under the first mask, so its
      // operands are read as something else.
      for (BYTE mask : {0x01, 0x10, 0x80, 0xFF}) {
        // A new copy for each mask keeps the damage to a single byte at a time.
        std::vector<BYTE> bad = screen.data;
        bad[i] ^= mask;
        PlayExact(bad);
        ASSERT_LE(m_Screen.GetBufferAddress(), m_Screen.Cells()) << screen.name << " flip " << i;
      }
    }
    m_Screen.FreeBuffers();
  }
}

TEST_F(CohTest, OrdersAtTheEdges) {
  // All the records below play on this one screen, so most use a row of their own to keep earlier
  // results out of the checks.
  OpenWith(6);
  // Set Buffer Address 01 00 is row 1 column 1 and sets the home flag.
  Play(RECORD().Wtd(0, 0).Sba(1, 0).Text("AB").Bytes());
  EXPECT_EQ(Shown(1).substr(0, 2), "AB");
  // Data bytes leave the flag standing. WriteAttribute is what clears it, when it meets the flag
  // at address 0 and writes no attribute cell.
  EXPECT_EQ(m_Coh.GetHomeSbaFlag(), 1);
  // Two in a row: only the second addresses.
  Play(RECORD().Wtd(0, 0).Sba(3, 1).Sba(4, 2).Text("X").Bytes());
  EXPECT_EQ(Shown(3)[0], ' ');
  // Strings from Shown count from 0, so index 1 is column 2, where the second order pointed.
  EXPECT_EQ(Shown(4)[1], 'X');
  // Start of Header of length 7: error row and key mask; of length 8: nothing but the clear.
  Play(RECORD().Wtd(0, 0).Raw({0x01, 0x07, 0x00, 0x00, 0x00, 0x05, 0x12, 0x34, 0x56}).Bytes());
  // The fourth byte after the length is the error row, and the three after it form the key mask,
  // high byte first.
  EXPECT_EQ(m_Screen.GetErrorRow(), 5);
  EXPECT_EQ(m_Keyboard.GetCommandKeyMask(), 0x123456u);
  Play(RECORD().Wtd(0, 0).Raw({0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}).Bytes());
  // An error row of 0 selects row 25, so the 5 set by the record before does not linger.
  EXPECT_EQ(m_Screen.GetErrorRow(), 25);
  // Erase to Address with types 00 then FF erases attributes too (mode 2).
  Play(RECORD().Wtd(0, 0).Sba(6, 1).Attr(0x28).Text("RED").Sba(6, 1).Raw({0x03, 6, 10, 0x03, 0x00, 0xFF}).Bytes());
  // The end address is included: columns 1 to 10 make target - a + 1 = 10 cells. The order's third
  // operand, 3, counts itself and the two types.
  EXPECT_EQ(Shown(6).substr(0, 10), std::string(10, ' '));
  // Column 2 held the R under the attribute written in column 1. A low byte of 0 shows that the
  // attribute value went with the text, which EraseToAddress does for attributeTypes above 1.
  EXPECT_EQ(m_Screen.AttrPlane()[At(6, 2)] & 0xFF, 0);
  // Transparent data longer than the record: its length bytes are read as data.
  Play(RECORD().Wtd(0, 0).Sba(8, 1).Raw({0x10, 0xC1, 0xC2, 0xC3}).Bytes());
  // Taken as a length, C1 C2 would be 49602, far more than the record holds, so all three bytes
  // land on the screen.
  EXPECT_EQ(Shown(8).substr(0, 3), "ABC");
  // A structured field of type 60 is taken whole.
  Play(RECORD().Wtd(0, 0).Sba(9, 1).Raw({0x15, 0x00, 0x05, 0xD9, 0x60, 0x00}).Text("Z").Bytes());
  // The length 00 05 counts its own two bytes, so the field ends just before the Z and leaves the
  // buffer address at row 9, column 1.
  EXPECT_EQ(Shown(9).substr(0, 1), "Z");
}

TEST_F(CohTest, WriteErrorCodeSetsTheOperatorError) {
  OpenWith(6);
  Play(RECORD().Esc(0x21).Text("0012 Bad value").Raw({0x00}).Bytes());
  // The four leading characters are read as hexadecimal digits, so "0012" is 0x0012, which is 18
  // and not 12. They also stay in the text shown on the error row.
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0012);
  EXPECT_TRUE(m_Keyboard.IsLocked());
  EXPECT_EQ(Shown(25).substr(0, 14), "0012 Bad value");
  // To a window of five columns: at most five bytes of text.
  OpenWith(6);
  Play(RECORD().Raw({0x04, 0x22, 10, 14}).Text("ABCDEFGH").Bytes());
  // Columns 10 to 14 are five cells. Index 9 is column 10, and the three blanks after the E show
  // that F, G and H were dropped.
  EXPECT_EQ(Shown(25).substr(9, 8), "ABCDE   ");
}

TEST_F(CohTest, ClearUnitOnAWideScreenTellsTheMode) {
  OpenWith(2);
  Play(RECORD().Raw({0x04, 0x20, 0x00}).Bytes());
  EXPECT_EQ(m_Coh.GetScreenSizeCode(), 7);
  // Opening and the switch to the wide screen may log messages of their own, so the log is emptied
  // to leave those of the switch back.
  Log().messages.clear();
  Play(RECORD().ClearUnit().Bytes());
  EXPECT_EQ(m_Coh.GetScreenSizeCode(), 6);
  EXPECT_EQ(m_Screen.GetCursor(), 1u);
  const auto& m = Log().messages;
  EXPECT_NE(std::find(m.begin(), m.end(), Message{WC_SCREENMODE, 6, 0}), m.end());
  // Going back to the small screen is told as a mode change alone, without a size message.
  for (const auto& x : m) EXPECT_NE(x.code, static_cast<UINT>(WC_SCREENSIZE));
}

// The second control character: where the insert cursor goes and whether the keyboard unlocks.
TEST_F(CohTest, SecondControlCharacterPlacesTheInsertCursor) {
  struct {
    const char* name;
    BYTE cc2;
    bool field, insertOrder;
    BYTE row, column;
    int locked;
  } cases[] = {
      {"unlock, nothing to aim at", 0x08, false, false, 1, 1, 0},
      {"unlock, the first input field", 0x08, true, false, 5, 11, 0},
      {"unlock, the insert cursor order wins", 0x08, true, true, 7, 7, 0},
      {"unlock without moving", 0x48, true, false, 3, 3, 0},
      {"no unlock", 0x00, true, false, 3, 3, 1},
  };
  for (const auto& c : cases) {
    OpenWith(6);
    // Row 3, column 3 and a locked keyboard are the starting state, so a case that expects 3,3 or
    // locked shows that the write left it alone.
    m_Screen.SetInsertCursor(3, 3);
    m_Keyboard.SetLocked(1);
    RECORD r;
    r.Wtd(0x00, c.cc2);
    // The attribute takes column 10, so the field itself starts at column 11, the position
    // expected above. SetField also locks the keyboard for an input field, so the unlock in the
    // control character has to take effect after the orders.
    if (c.field) r.Sba(5, 10).Field(0x4000, 0x24, 5);
    if (c.insertOrder) r.Ic(7, 7);
    Play(r.Bytes());
    BYTE row = 0, column = 0;
    m_Screen.AddressToRowCol(m_Screen.GetInsertCursor(), &row, &column);
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(m_Keyboard.IsLocked(), c.locked) << c.name;
  }
}

TEST_F(CohTest, FirstControlCharacterLocksAndResetsTheAid) {
  OpenWith(6);
  // A value other than kAidNone is planted, so that a reset can be told from an AID that was never
  // set.
  m_Coh.SetAid(0x31);
  Play(RECORD().Wtd(0x00, 0x00).Bytes());
  EXPECT_EQ(m_Coh.GetAid(), 0x31);
  EXPECT_FALSE(m_Keyboard.IsLocked());
  Play(RECORD().Wtd(0x20, 0x00).Bytes());
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
  EXPECT_TRUE(m_Keyboard.IsLocked());
}

TEST_F(CohTest, HeaderFlagUnlocksUnlessAnOperatorErrorIsShown) {
  OpenWith(6);
  m_Keyboard.SetLocked(1);
  // Both control characters are 0, so the unlock can come from the header flags alone.
  Play(RECORD().Wtd(0x00, 0x00).Bytes(), 0x18);
  EXPECT_FALSE(m_Keyboard.IsLocked());
  m_Keyboard.SetLocked(1);
  // The same record and flags are played again with just the error code added, which makes the
  // code the reason that the lock holds.
  m_Keyboard.SetErrorCode(0x0012);
  Play(RECORD().Wtd(0x00, 0x00).Bytes(), 0x18);
  EXPECT_TRUE(m_Keyboard.IsLocked());
}

TEST_F(CohTest, WriteInSystemRequestModeIsDropped) {
  OpenWith(6);
  m_Keyboard.SetSysReq(1);
  Log().messages.clear();
  // A dropped write still returns 0, so the caller cannot tell it from one that ran.
  EXPECT_EQ(Play(RECORD().Wtd(0x00, 0x00).Sba(2, 1).Text("HOST").Bytes()), 0);
  EXPECT_EQ(Shown(2).substr(0, 4), "    ");
  for (const auto& x : Log().messages) EXPECT_NE(x.code, static_cast<UINT>(WC_SCREENSIZE));
}

TEST_F(CohTest, ReadMdtAfterAWriteKeepsItsControlCharacters) {
  OpenWith(6);
  EXPECT_EQ(Play(RECORD().Wtd(0x00, 0x00).Sba(2, 1).Text("X").Raw({0x04, 0x52, 0x00, 0x48}).Bytes()), 0);
  EXPECT_EQ(Shown(2)[0], 'X');
  EXPECT_EQ(m_Coh.GetCC1(), 0x00);
  // The write's own second control character was 0x00, so 0x48 must be the one carried by the 0x52
  // command.
  EXPECT_EQ(m_Coh.GetCC2(), 0x48);
}

TEST_F(CohTest, CreateWindowTakesTheBorderItCarries) {
  struct {
    BYTE m;
    BYTE attribute;
    std::vector<BYTE> chars;
  } cases[] = {{13, 0x22, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8}},
               {7, 0x22, {0xC1, 0xC2, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}}};
  for (const auto& c : cases) {
    OpenWith(6);
    // The structured field's length, 0x16, is 22 bytes up to 0xC8 in both cases. The border part
    // is 13 bytes when it holds all eight characters. With 7 it ends after 0xC2, and the remaining
    // six characters are expected as blanks, 0x40, although bytes follow.
    Play(RECORD()
             .Wtd(0x00, 0x00)
             .Sba(5, 5)
             .Raw({0x15, 0x00, 0x16, 0xD9, 0x51, 0x00, 0x00, 0x00, 3, 10, c.m, 0x01, 0x00, 0x00, 0x22, 0xC1, 0xC2, 0xC3,
                   0xC4, 0xC5, 0xC6, 0xC7, 0xC8})
             .Bytes());
    EXPECT_EQ(m_Screen.Border().ucAttribute, c.attribute) << int(c.m);
    EXPECT_EQ(std::vector<BYTE>(m_Screen.Border().chars, m_Screen.Border().chars + 8), c.chars) << int(c.m);
    // SetWindowRestriction sets bOn to 1, so 0 shows that this window does not restrict writing.
    EXPECT_EQ(m_Screen.Window().bOn, 0);
  }
}

// Roll and Write Structured Field reach the operations bound for them with their bytes.
struct HANDOFFS {
  std::vector<std::vector<int>> rolls;
  std::vector<std::vector<BYTE>> fields;
};
// The lambdas in the table below become plain function pointers and cannot capture anything, so
// they record into a global. Each test that uses it must reset it first.
HANDOFFS g_Handoffs;
// The members are filled by position, so a member added to COH_LINK or moved in it shifts these
// entries and the ones in kTaLink.
const COH_LINK kRecordingLink = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](SESSION_OBJS*, int down, BYTE count, BYTE top, BYTE bottom) -> WORD {
      g_Handoffs.rolls.push_back({down, count, top, bottom});
      return 0;
    },
    [](SESSION_OBJS*, const BYTE* bytes, UINT length, UINT* consumed) -> WORD {
      // The first two bytes are the field's length, high byte first and counting themselves: 00 05
      // takes five bytes. It is capped at the bytes available, and fewer than two bytes give 0.
      UINT n = length >= 2 ? static_cast<UINT>((bytes[0] << 8) | bytes[1]) : 0;
      if (n > length) n = length;
      g_Handoffs.fields.emplace_back(bytes, bytes + n);
      *consumed = n;
      // 0 lets the chain go on, which is how the write after the structured field gets to run.
      return 0;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(CohTest, RollAndStructuredFieldsReachTheirOperations) {
  OpenWith(6);
  g_Handoffs = {};
  SetCohLink(&kRecordingLink);
  Play(RECORD().Raw({0x04, 0x23, 0x85, 0x03, 0x10}).Raw({0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00}).Wtd(0, 0)
           .Sba(2, 1).Text("ON").Bytes());
  SetCohLink(nullptr);
  ASSERT_EQ(g_Handoffs.rolls.size(), 1u);
  // 0x85 splits into the top bit, which is the direction (1 is down), and the count of 5. The
  // other two bytes are the top and bottom rows.
  EXPECT_EQ(g_Handoffs.rolls[0], (std::vector<int>{1, 5, 3, 0x10}));
  ASSERT_EQ(g_Handoffs.fields.size(), 1u);
  EXPECT_EQ(g_Handoffs.fields[0], (std::vector<BYTE>{0x00, 0x05, 0xD9, 0x70, 0x00}));
  EXPECT_EQ(Shown(2).substr(0, 2), "ON");
}

// A run of data bytes writes as the bytes one by one do, and stops at the last cell.
TEST_F(CohTest, DataRunMatchesByteByByteAndStopsAtTheLastCell) {
  OpenWith(6);
  // Five bytes exceed the short-run limit, so PutDataBytes writes them: the first four go through
  // its group check, which three of them fail, and the fifth through the loop for the rest.
  const BYTE run[] = {0xC1, 0x1C, 0x1E, 0x00, 0xC2};
  m_Screen.SetBufferAddress(3, 1);
  for (BYTE b : run) m_Screen.WriteDataByte(b);
  m_Screen.SetBufferAddress(4, 1);
  EXPECT_EQ(m_Screen.WriteDataBytes(run, 5), 5u);
  EXPECT_EQ(Shown(3), Shown(4));
  // Equal displays do not prove equal data, since a 0x00 and a blank look the same on the screen,
  // so the host bytes are compared as well.
  EXPECT_EQ(memcmp(m_Screen.HostPlane() + At(3, 1), m_Screen.HostPlane() + At(4, 1), 5), 0);
  m_Screen.SetBufferAddress(25, 79);
  // Row 25, column 79 is address 24 * 80 + 78 = 1998, which leaves two cells. The clipped run is
  // then short enough to be written a byte at a time, so this covers the other path.
  EXPECT_EQ(m_Screen.WriteDataBytes(run, 5), 2u);
  EXPECT_EQ(m_Screen.GetBufferAddress(), 2000u);
  EXPECT_EQ(m_Screen.HostPlane()[1999], 0x1C);
}

// With Text Assist active: saves before a read, the header of a structured field, the
// keyboard unlocked after every record, and Clear Unit ends it.
struct TA_CALLS {
  // Active is the default, so assigning {} resets the counters and leaves Text Assist on.
  int active = 1;
  int saves = 0;
  std::vector<BYTE> header;
  std::vector<int> setActive;
};
TA_CALLS g_Ta;
const COH_LINK kTaLink = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          [](TEXT_ASSIST*) { return g_Ta.active; },
                          [](TEXT_ASSIST*) { ++g_Ta.saves; },
                          [](TEXT_ASSIST*, const BYTE* h) { g_Ta.header.assign(h, h + 10); },
                          [](TEXT_ASSIST*, int on) { g_Ta.setActive.push_back(on); },
                          nullptr,
                          nullptr};

TEST_F(CohTest, TextAssistIsToldAndUnlocks) {
  OpenWith(6);
  g_Ta = {};
  SetCohLink(&kTaLink);
  // The pointer only has to be non-null: the bound lambdas ignore it and use g_Ta directly.
  m_Objs.pTextAssist = reinterpret_cast<TEXT_ASSIST*>(&g_Ta);
  m_Keyboard.SetLocked(1);
  std::vector<BYTE> wsf = {0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00};
  Play(wsf, 0x01, 0x04);
  EXPECT_EQ(g_Ta.saves, 1);
  EXPECT_EQ(g_Ta.header, hostscreen::Header(wsf.size(), 0x01, 0x04));
  // This record has no control characters to unlock the keyboard, so the unlock comes from Text
  // Assist being active.
  EXPECT_FALSE(m_Keyboard.IsLocked());
  EXPECT_EQ(m_Reply[7], 0x00);
  Play(RECORD().ClearUnit().Bytes());
  EXPECT_EQ(g_Ta.setActive, (std::vector<int>{0, 0}));  // the format table's clear, then the unit's
}

// A buffer address off a 27 x 132 screen stays off the 24 x 80 one that Clear Unit makes.
TEST_F(CohTest, ClearUnitKeepsTheBufferAddressOnTheSmallerScreen) {
  OpenWith(2);
  Play(RECORD().Raw({0x04, 0x20, 0x00}).Wtd(0, 0).Sba(28, 132).Text("A").Bytes());
  // Row 28, column 132 is the last of 28 * 132 = 3696 cells, so the address now stands just past
  // the end.
  EXPECT_EQ(m_Screen.GetBufferAddress(), 3696u);
  Play(RECORD().ClearUnit().Bytes());
  // The address is brought down to the new cell count, 25 * 80 = 2000, where a data write is
  // refused rather than landing outside the planes.
  EXPECT_EQ(m_Screen.GetBufferAddress(), 2000u);
}

TEST_F(CohTest, MessageLightRecordsLeaveTheReplyAlone) {
  OpenWith(6);
  // A marker byte no reply was asked to write: if it survives, the record built none over it.
  m_Reply[0] = 0x77;
  EXPECT_EQ(Play(RECORD().Wtd(0, 0).Text("X").Bytes(), 0, 11), 0);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaMessageWaiting], 1);
  EXPECT_EQ(m_Reply[0], 0x77);
  EXPECT_EQ(Shown(1)[0], ' ');
}

TEST_F(CohTest, GridColourBytes) {
  struct {
    BYTE colour;
    int entry;
  } cases[] = {{0xF4, 4}, {0xC1, 10}, {0xC0, 9}, {0xC6, 15}, {0x40, 7}, {0xFF, 15}, {0xC7, -1}, {0xEF, -1}};
  // 0xF4 gives its low digit, while 0xC0 to 0xC6 give the low digit plus 9, so 0xC1 is 10 and 0xC6
  // is 15. 0x40 and 0xFF have entries of their own, and -1 means the byte names no colour.
  for (const auto& c : cases) EXPECT_EQ(COH::GridColourEntry(c.colour), c.entry) << int(c.colour);
  EXPECT_EQ(COH::GridColour(4), 0x0000FFu);
}

TEST_F(CohTest, GridDefinitionPastTheRecordIsNotRead) {
  OpenWith(6);
  std::vector<BYTE> grid = hostscreen::GridBytes();
  grid.resize(100);  // cut short
  RECORD r;
  r.Wtd(0, 0).Sba(1, 1).Raw({0x27, 0x40, 0xC6, 0x20}).Sba(1, 4).Raw({0x27}).Raw(grid);
  // The exact-size buffer makes a read beyond the cut a sanitizer fault, and the loop below checks
  // that the partial definition put nothing in the 24 x 80 map.
  PlayExact(r.Bytes());
  for (UINT i = 0; i < 1920; ++i) ASSERT_EQ(m_Screen.GridMap()[i], 0) << i;
}

// The host command marker: field text, the mark, the form and the command.
std::vector<BYTE> MarkerRecord(std::initializer_list<BYTE> form, const std::string& command) {
  RECORD r;
  // The write command takes 4 bytes, the address order 3 and the attribute 1, so the text byte
  // 0xC1 is at offset 8 and the mark fills offsets 9 to 13. On the screen the text starts at
  // column 11, after the attribute.
  r.Wtd(0, 0).Sba(5, 10).Attr(0x20).Raw({0xC1}).Raw({0xFC, 0xD7, 0xC3, 0xD6, 0x40}).Raw({0x40, 0x40}).Raw(form);
  r.Text(command).Raw({0x00});
  return r.Bytes();
}

TEST_F(CohTest, HostCommandMarkerAnswersWithEnterWhileOff) {
  OpenWith(6);
  Play(RECORD().Wtd(0, 0).Sba(2, 1).Text("OLD").Bytes());
  std::vector<BYTE> record = MarkerRecord({0xA2, 0x80, 0x80}, "DIR");
  EXPECT_FALSE(HostCommandsEnabled());
  EXPECT_EQ(Play(record), 31);
  EXPECT_EQ(Shown(2).substr(0, 3), "   ");  // the screen was cleared
  // These twelve bytes fill offsets 10 to 21, just before the text at 22. The position 5, 11 that
  // recurs is where the field text starts, and 0xF1 is the Enter key's AID.
  const BYTE fixed[] = {0x06, 5, 11, 0xF1, 0x00, 0x00, 5, 11, 0xF1, 0x11, 5, 11};
  EXPECT_EQ(m_Reply[7], 0x00);
  EXPECT_EQ(m_Reply[8], 0x80);
  EXPECT_EQ(memcmp(&m_Reply[10], fixed, sizeof fixed), 0);
  EXPECT_EQ(m_Reply[22], 0xC1);  // the field text up to the first byte below 0x40
  EXPECT_EQ(m_Reply[23], 0xFC);
  // The total is 36: the six are 0xC1 and the five bytes of the mark, and the closing 0x00 is not
  // counted.
  size_t expected = 22 + 6 + 2 + 3 + 3;  // text, mark, two blanks, form and command to the 0x00
  EXPECT_EQ(m_Objs.dwReplyLen, expected);
  EXPECT_EQ((m_Reply[0] << 8) | m_Reply[1], static_cast<int>(expected));
}

TEST_F(CohTest, HostCommandMarkerCutShortIsNotRead) {
  OpenWith(6);
  std::vector<BYTE> record = MarkerRecord({0xA1, 0x80, 0x80}, "DIR");
  // The mark ends 10 bytes after the Set Buffer Address order (record offset 4).
  for (size_t n = 0; n < record.size(); ++n)
    EXPECT_EQ(PlayExact(std::vector<BYTE>(record.begin(), record.begin() + n)), n >= 14 ? 31 : 0) << n;
}

// Turned on, the program named by the host is started with its argument, without a shell.
TEST_F(CohTest, HostCommandMarkerStartsTheProgramWhenOn) {
  OpenWith(6);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostCommandKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExA(key, kHostCommandValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  std::string script, out;
  ASSERT_TRUE(plat::ToHostPath("C:\\hc.sh", script));
  ASSERT_TRUE(plat::ToHostPath("C:\\hc.out", out));
  // The script writes its first argument to a file beside itself, so the test can see exactly how
  // the command was split.
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/hc.out\"\n";
  chmod(script.c_str(), 0755);
  EXPECT_EQ(Play(MarkerRecord({0xA1, 0x80, 0x80}, "C:\\hc.sh DONE&ls")), 31);
  std::string written;
  // The program runs on its own after Play returns, so the file is polled for up to 500 * 10 ms,
  // about 5 seconds. Waiting for text rather than existence allows for a file created but not yet
  // written.
  for (int i = 0; i < 500 && written.empty(); ++i) {
    Sleep(10);
    written = ReadFile(out);
  }
  EXPECT_EQ(written, "DONE&ls\n");  // one argument: no shell saw the ampersand
}

TEST(HostCommand, ArgumentsSplitAtBlanks) {
  // Leading, doubled and trailing blanks produce no empty arguments.
  EXPECT_EQ(HostCommandArgs("  notepad  a.txt b "), (std::vector<std::string>{"notepad", "a.txt", "b"}));
  EXPECT_TRUE(HostCommandArgs("   ").empty());
}

class HostCommandSetting : public EngineTest {};

TEST_F(HostCommandSetting, OnlyADwordOfOneTurnsItOn) {
  EXPECT_FALSE(HostCommandsEnabled());
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostCommandKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD zero = 0, one = 1;
  RegSetValueExA(key, kHostCommandValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), sizeof zero);
  EXPECT_FALSE(HostCommandsEnabled());
  // A string "1" must not count, so the value's type is tested as well as its content. The size of
  // 2 includes the terminating zero.
  RegSetValueExA(key, kHostCommandValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  EXPECT_FALSE(HostCommandsEnabled());
  RegSetValueExA(key, kHostCommandValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
  EXPECT_TRUE(HostCommandsEnabled());
  RegCloseKey(key);
  // On, a program that does not exist is not started, and the marker still answers.
  EXPECT_FALSE(StartHostCommand("no_such_program_here.exe"));
}

}  // namespace
}  // namespace brtest
