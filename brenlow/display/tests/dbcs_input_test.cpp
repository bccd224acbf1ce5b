// Double-byte input: the input method switched with the double-byte data under the cursor,
// the SO/SI key in double-byte-either and open fields, and the display switches.
#include <cstring>

#include "plat/testing.h"
#include "plat/user.h"
#include "screen_fixture.h"

namespace brtest {
namespace {

class DbcsInputTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
  }
  DWORD MakeField(BYTE row, WORD length, WORD fcw) {
    EXPECT_EQ(Field(row, 1, InputField(0x4000, {fcw}, 0x20, length)), scr::kFieldOk);
    return At(row, 2);
  }
  void Ready(DWORD cursor) {
    m_Screen.SetCursor(cursor, 1);
    m_Keyboard.SetErrorCode(0);
    m_Keyboard.SetLocked(0);
  }
  WORD Key(BYTE key) { return m_Keyboard.PutFunctionKey(kbd::Function(key)); }
  std::vector<BYTE> Host(DWORD first, UINT count) const {
    return std::vector<BYTE>(m_Screen.HostPlane() + first, m_Screen.HostPlane() + first + count);
  }
  std::vector<BYTE> Display(DWORD first, UINT count) const {
    return std::vector<BYTE>(m_Screen.DisplayPlane() + first, m_Screen.DisplayPlane() + first + count);
  }
  std::vector<WORD> Ext(DWORD first, UINT count) const {
    return std::vector<WORD>(m_Screen.ExtPlane() + first, m_Screen.ExtPlane() + first + count);
  }
  // SO, one double-byte character, SI at the start of the field.
  void PutSegment(DWORD start) {
    const BYTE bytes[] = {0x0E, 0x45, 0x41, 0x0F};
    memcpy(m_Screen.HostData() + start, bytes, sizeof bytes);
    m_Screen.ExtData()[start + 1] = scr::kExtFirstCell;
    m_Screen.ExtData()[start + 2] = scr::kExtSecondCell;
  }
  HWND Window() const { return reinterpret_cast<HWND>(0x5150); }
};

TEST_F(DbcsInputTest, InputMethodFollowsTheDoubleByteDataUnderTheCursor) {
  DWORD start = MakeField(2, 12, 0x8280);  // double-byte open
  PutSegment(start);
  m_Screen.SetImeWindow(Window());
  plat::ImeOpen(Window(), true);
  Ready(start + 5);
  Key(55);  // left: onto a blank outside the segment
  Key(55);  // onto the SI: double-byte data, native full-shape
  Key(55);  // the second half: the cursor lands on the first half, no new switch
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
  Key(56);
  Key(56);  // out of the segment again
  EXPECT_EQ(m_Screen.DbcsData(), 0);
  EXPECT_EQ(plat::ImeConversions(Window()), (std::vector<DWORD>{0x09, 0x00}));

  // While the input method is closed nothing is switched, and a pending composition is dropped.
  HIMC before = ImmGetContext(Window());
  ASSERT_TRUE(plat::ImeCompose(Window(), "ka"));
  plat::ImeOpen(Window(), false);
  Key(55);
  Key(55);
  EXPECT_EQ(plat::ImeConversions(Window()).size(), 2u);
  plat::ImeOpen(Window(), true);
  ASSERT_TRUE(plat::ImeCompose(Window(), "ka"));
  Key(56);  // onto the SI: native again
  Key(56);  // out: single-byte, and the composition goes with the old context
  EXPECT_EQ(plat::ImeConversions(Window()), (std::vector<DWORD>{0x09, 0x00, 0x09, 0x00}));
  HIMC after = ImmGetContext(Window());
  EXPECT_NE(after, before);
  EXPECT_EQ(ImmGetCompositionStringA(after, GCS_COMPSTR, nullptr, 0), 0);
}

TEST_F(DbcsInputTest, WithoutAWindowNoInputMethodIsCalled) {
  DWORD start = MakeField(2, 12, 0x8280);
  PutSegment(start);
  Ready(start + 1);
  EXPECT_EQ(m_Screen.DbcsData(), 0);  // a plain SetCursor leaves the flag to the keys
  Key(56);
  EXPECT_TRUE(plat::ImeConversions(nullptr).empty());
}

TEST_F(DbcsInputTest, SoSiKeyOnAnEitherFieldMakesItDoubleByteOnly) {
  for (bool glyphs : {false, true}) {
    SCOPED_TRACE(glyphs);
    Open(6);
    if (glyphs) Key(118);
    DWORD start = MakeField(2, 8, 0x8240);
    Ready(start);
    Key(117);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
    EXPECT_EQ(Host(start, 1), std::vector<BYTE>{0x0E});
    EXPECT_EQ(Host(start + 7, 1), std::vector<BYTE>{0x0F});
    BYTE so = glyphs ? 0x60 : 0x20, si = glyphs ? 0x61 : 0x20;
    EXPECT_EQ(Display(start, 8), (std::vector<BYTE>{so, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, si}));
    WORD g = glyphs ? scr::kExtGlyph : 0;
    EXPECT_EQ(Ext(start, 8), (std::vector<WORD>{g, 5, 6, 5, 6, 5, 6, g}));
    EXPECT_EQ(m_Screen.GetCursor(), start + 1);
    EXPECT_EQ(m_Screen.DbcsData(), 1);
    WORD fcw = m_Screen.Fields().wFcw[1];
    EXPECT_EQ(fcw & scr::kFcwDbcsAny, scr::kFcwDbcsOnly);
  }
}

TEST_F(DbcsInputTest, SoSiKeyInsideAnEitherFieldMakesItSingleByte) {
  DWORD start = MakeField(2, 8, 0x8240);
  Ready(start + 3);
  Key(117);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0002);
  EXPECT_EQ(m_Screen.Fields().wFcw[1] & scr::kFcwDbcsAny, 0);
  EXPECT_EQ(Host(start, 8), std::vector<BYTE>(8, 0x00));
}

TEST_F(DbcsInputTest, SoSiKeyOpensAndClosesASegmentInAnOpenField) {
  DWORD start = MakeField(2, 10, 0x8280);
  Ready(start + 2);
  Key(117);  // opens: SO at the cursor, SI after it
  EXPECT_EQ(Host(start, 5), (std::vector<BYTE>{0x00, 0x00, 0x0E, 0x0F, 0x00}));
  EXPECT_EQ(m_Screen.GetCursor(), start + 3);
  EXPECT_EQ(m_Screen.DbcsData(), 1);
  Key(117);  // on the SI inside the segment: steps out
  EXPECT_EQ(m_Screen.GetCursor(), start + 4);
  EXPECT_EQ(m_Screen.DbcsData(), 0);
  EXPECT_EQ(Host(start, 5), (std::vector<BYTE>{0x00, 0x00, 0x0E, 0x0F, 0x00}));
}

TEST_F(DbcsInputTest, SoSiKeyShiftsOnlyWithRoomAtTheFieldEnd) {
  DWORD start = MakeField(2, 10, 0x8280);
  const BYTE data[] = {0xC1, 0xC2, 0xC3};
  memcpy(m_Screen.HostData() + start, data, sizeof data);
  memcpy(m_Screen.DisplayData() + start, "ABC", 3);
  m_Keyboard.SetInsertMode(1);
  Ready(start + 1);
  Key(117);  // insert mode: the rest moves two cells right for the pair
  EXPECT_EQ(Host(start, 6), (std::vector<BYTE>{0xC1, 0x0E, 0x0F, 0xC2, 0xC3, 0x00}));
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  // The last two cells taken: refused, nothing moves.
  memcpy(m_Screen.DisplayData() + start + 8, "YZ", 2);
  auto before = Host(start, 10);
  Ready(start + 5);
  Key(117);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0012);
  EXPECT_EQ(Host(start, 10), before);
}

TEST_F(DbcsInputTest, SoSiAndAttributeDisplaySwitches) {
  DWORD start = MakeField(2, 12, 0x8280);
  PutSegment(start);
  Ready(start + 6);
  m_Front.regions.clear();
  Key(118);
  EXPECT_EQ(m_Screen.SosiDisplay(), 1);
  EXPECT_EQ(Display(start, 1), std::vector<BYTE>{0x60});
  EXPECT_EQ(Display(start + 3, 1), std::vector<BYTE>{0x61});
  EXPECT_EQ(Ext(start + 3, 1), std::vector<WORD>{scr::kExtGlyph});
  EXPECT_EQ(m_Front.regions.back(), (std::pair<UINT, UINT>{0, 2000}));
  Key(118);
  EXPECT_EQ(Display(start, 1), std::vector<BYTE>{0x20});
  EXPECT_EQ(Ext(start, 1), std::vector<WORD>{0});

  DWORD attribute = start - 1;
  Key(114);
  EXPECT_EQ(m_Screen.AttributeDisplay(), 1);
  EXPECT_EQ(Display(attribute, 1), std::vector<BYTE>{0x40});  // 0x20 + 0x20
  EXPECT_EQ(Ext(attribute, 1), std::vector<WORD>{scr::kExtGlyph});
  Key(114);
  EXPECT_EQ(Display(attribute, 1), std::vector<BYTE>{0x20});
}

TEST_F(DbcsInputTest, TranslationSwitchRetranslatesSingleByteCellsOnly) {
  DWORD start = MakeField(2, 12, 0x8280);
  PutSegment(start);
  memcpy(m_Screen.DisplayData() + start + 1, "\x88\x9F", 2);  // the double-byte character's PC code
  m_Screen.HostData()[start + 5] = 0x81;                      // 'a' in 037
  m_Screen.DisplayData()[start + 5] = 'a';
  auto before = Display(start, 12);
  Ready(start + 6);
  Key(119);
  EXPECT_EQ(m_Screen.TranslationOn(), 0);
  EXPECT_EQ(Display(start + 5, 1), std::vector<BYTE>{0xB1});  // the same byte in 290
  EXPECT_EQ(Display(start + 1, 2), (std::vector<BYTE>{0x88, 0x9F}));
  Key(119);
  EXPECT_EQ(m_Screen.TranslationOn(), 1);
  EXPECT_EQ(Display(start, 12), before);
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// Typing Shift-JIS characters (ANSI code page 932) into double-byte fields.
class DbcsTypingTest : public DbcsInputTest {
 protected:
  void SetUp() override {
    DbcsInputTest::SetUp();
    ASSERT_TRUE(plat::SetAnsiCodePage(932));
  }
  void TearDown() override {
    plat::SetAnsiCodePage(0);
    DbcsInputTest::TearDown();
  }
  void Type(const std::string& keys) {
    for (char c : keys) m_Keyboard.PutDataKey(static_cast<BYTE>(c));
  }
  // The host bytes of a PC double-byte code.
  std::vector<BYTE> HostPair(WORD pc) const {
    WORD host = m_Screen.PcToHostDbcs(pc);
    return {static_cast<BYTE>(host >> 8), static_cast<BYTE>(host)};
  }
  static constexpr const char* kAi = "\x88\x9F";  // one double-byte character, lead byte first
  static constexpr const char* kKa = "\x89\xBD";
};

TEST_F(DbcsTypingTest, LeadByteInAnOpenFieldOpensASegmentAroundTheCharacter) {
  DWORD start = MakeField(2, 10, 0x8280);
  Ready(start + 1);
  Type(kAi);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  std::vector<BYTE> want = {0x00, 0x0E};
  for (BYTE b : HostPair(0x889F)) want.push_back(b);
  want.push_back(0x0F);
  EXPECT_EQ(Host(start, 5), want);
  EXPECT_EQ(Display(start + 2, 2), (std::vector<BYTE>{0x88, 0x9F}));
  EXPECT_EQ(Ext(start + 2, 2), (std::vector<WORD>{5, 6}));
  EXPECT_EQ(m_Screen.GetCursor(), start + 4);  // on the SI: the next character goes inside
  EXPECT_NE(m_Screen.Fields().wFfw[1] & 0x0800, 0);
  Type(kKa);
  EXPECT_EQ(Display(start + 4, 2), (std::vector<BYTE>{0x89, 0xBD}));
  EXPECT_EQ(Host(start + 6, 1), std::vector<BYTE>{0x0F});
  // A single-byte character closes the segment and lands after the SI.
  Type("a");
  EXPECT_EQ(m_Screen.DbcsData(), 0);
  EXPECT_EQ(Host(start + 6, 1), std::vector<BYTE>{0x0F});
  EXPECT_EQ(Display(start + 7, 1), std::vector<BYTE>{'A'});
}

TEST_F(DbcsTypingTest, OnlyFieldTakesWholeCharactersUpToItsSi) {
  DWORD start = MakeField(2, 7, 0x8200);  // SO, five cells, SI
  DWORD next = MakeField(4, 5, 0x8240);
  Ready(start + 1);
  EXPECT_EQ(Host(start, 1), std::vector<BYTE>{0x0E});
  Type(kAi);
  Type(kKa);
  EXPECT_EQ(m_Screen.GetCursor(), start + 5);
  // The third would be cut by the SI: nothing is written and the cursor goes on.
  Type(kAi);
  EXPECT_EQ(Host(start + 5, 2), (std::vector<BYTE>{0x00, 0x0F}));
  EXPECT_EQ(m_Screen.GetCursor(), next);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  // Single-byte data has no place in it.
  Ready(start + 1);
  Type("a");
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0005);
}

TEST_F(DbcsTypingTest, EitherFieldIsDecidedByTheFirstKeystroke) {
  DWORD dbcs = MakeField(2, 8, 0x8240);
  DWORD sbcs = MakeField(4, 8, 0x8240);
  Ready(dbcs);
  Type(kAi);
  EXPECT_EQ(m_Screen.Fields().wFcw[1] & scr::kFcwDbcsAny, scr::kFcwDbcsOnly);
  EXPECT_EQ(Host(dbcs, 1), std::vector<BYTE>{0x0E});
  EXPECT_EQ(Display(dbcs + 1, 2), (std::vector<BYTE>{0x88, 0x9F}));
  EXPECT_EQ(m_Screen.GetCursor(), dbcs + 3);
  Ready(sbcs);
  Type("a");
  EXPECT_EQ(m_Screen.Fields().wFcw[2] & scr::kFcwDbcsAny, 0);
  EXPECT_EQ(Display(sbcs, 1), std::vector<BYTE>{'A'});
}

TEST_F(DbcsTypingTest, InsertIntoAFullSegmentIsRefusedAndDropsTheComposition) {
  DWORD start = MakeField(2, 8, 0x8280);
  Ready(start);
  Type(kAi);
  Type(kKa);
  Type(kAi);  // SO, three characters: the field's last cell holds its SI
  m_Screen.SetImeWindow(Window());
  plat::ImeOpen(Window(), true);
  ASSERT_TRUE(plat::ImeCompose(Window(), "ka"));
  auto before = Host(start, 8);
  m_Keyboard.SetInsertMode(1);
  Ready(start + 1);
  m_Screen.SetDbcsData(1);
  Type("\x89");
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0012);
  EXPECT_EQ(Host(start, 8), before);
  EXPECT_EQ(ImmGetCompositionStringA(ImmGetContext(Window()), GCS_COMPSTR, nullptr, 0), 0);
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// Double-byte fields laid out and read back as text: S and I for SO and SI, "." a null,
// two letters a double-byte character ("AA", "BB", "EE", "__" the double-byte blank, "FF"
// the filler of a new field, "??" a pair not marked as one), any other a single-byte cell.
class DbcsCellsTest : public DbcsTypingTest {
 protected:
  static constexpr const char* kE0 = "\xE0\x40";  // a character whose lead byte is above 0xB0
  static WORD CodeOf(char letter) {
    switch (letter) {
      case 'A': return 0x889F;
      case 'B': return 0x89BD;
      case 'E': return 0xE040;
      default: return 0x8140;
    }
  }
  void Put(DWORD start, const std::string& cells) {
    BYTE* host = m_Screen.HostData();
    BYTE* display = m_Screen.DisplayData();
    WORD* ext = m_Screen.ExtData();
    for (size_t i = 0; i < cells.size(); ++i) {
      DWORD a = start + static_cast<DWORD>(i);
      char c = cells[i];
      ext[a] = 0;
      display[a] = ' ';
      if (c == 'S' || c == 'I') {
        host[a] = c == 'S' ? 0x0E : 0x0F;
      } else if (c == '.') {
        host[a] = 0x00;
      } else if (c == 'A' || c == 'B' || c == 'E') {
        WORD pc = CodeOf(c), code = m_Screen.PcToHostDbcs(pc);
        host[a] = static_cast<BYTE>(code >> 8);
        host[a + 1] = static_cast<BYTE>(code);
        display[a] = static_cast<BYTE>(pc >> 8);
        display[a + 1] = static_cast<BYTE>(pc);
        ext[a] = scr::kExtFirstCell;
        ext[a + 1] = scr::kExtSecondCell;
        ++i;
      } else {
        host[a] = 0xE7;
        display[a] = static_cast<BYTE>(c);
      }
    }
  }
  std::string Cells(DWORD start, UINT count) const {
    const BYTE* host = m_Screen.HostPlane();
    const BYTE* display = m_Screen.DisplayPlane();
    const WORD* ext = m_Screen.ExtPlane();
    std::string out;
    for (DWORD a = start; a < start + count; ++a) {
      bool firstHalf = (ext[a] & scr::kExtHalves) == scr::kExtFirstCell;
      if (firstHalf && a + 1 < start + count && (ext[a + 1] & scr::kExtHalves) == scr::kExtSecondCell) {
        WORD pc = static_cast<WORD>((display[a] << 8) | display[a + 1]);
        char letter = pc == 0x889F ? 'A' : pc == 0x89BD ? 'B' : pc == 0xE040 ? 'E' : pc == 0x8140 ? '_'
                    : pc == 0xA1A1 ? 'F' : '?';
        out += std::string(2, letter);
        ++a;
      } else if (ext[a] & scr::kExtHalves) {
        out += '?';
      } else if (host[a] == 0x0E || host[a] == 0x0F) {
        out += host[a] == 0x0E ? 'S' : 'I';
      } else if (host[a] == 0x00) {
        out += '.';
      } else {
        out += static_cast<char>(display[a]);
      }
    }
    return out;
  }
  WORD FieldFcw(UINT n) const { return m_Screen.Fields().wFcw[n] & scr::kFcwDbcsAny; }
  bool Mdt(UINT n) const { return (m_Screen.Fields().wFfw[n] & 0x0800) != 0; }
};

constexpr WORD kOpen = 0x8280, kOnly = 0x8200, kPure = 0x8220, kEither = 0x8240;
constexpr int kNextField = -1;

struct CELLS_CASE {
  const char* name;
  WORD fcw;
  const char* before;
  UINT cursor;
  bool insert;
  std::string keys;
  const char* after;
  int cursorAfter;  // offset in the field, or kNextField
  int dbcsData;
  WORD error;
  bool mdt;
};

const std::string kAiKey = "\x88\x9F", kKaKey = "\x89\xBD";

TEST_F(DbcsCellsTest, KeysOverSegmentsByFieldTypeAndPosition) {
  const CELLS_CASE cases[] = {
      // A single-byte character over an SO takes its place; the segment starts two cells on.
      {"over an SO", kOpen, "xSAABBIy....", 1, false, "1", "x1.SBBIy....", 2, 0, 0, true},
      {"over the SO of one character", kOpen, "xSAAIy......", 1, false, "1", "x1.SIy......", 2, 0, 0, true},
      {"over the SO of an empty segment", kOpen, "xSIy........", 1, false, "1", "x1.y........", 2, 0, 0, true},
      {"inserted before an SO", kOpen, "xSAAIy......", 1, true, "1", "x1SAAIy.....", 2, 0, 0, true},
      // Inside a segment a single-byte character first splits it with the SO/SI key.
      {"single-byte inside a segment", kOpen, "SAABBIx.....", 1, false, "1", "SI1.SIx.....", 3, 0, 0, true},
      {"single-byte inserted in a segment", kOpen, "SAABBIx.....", 1, true, "1", "SI1SAABBIx..", 3, 0, 0, true},
      // On an SI a single-byte character closes the segment and goes after it.
      {"single-byte on an SI", kOpen, "SAAIxy......", 3, false, "1", "SAAI1y......", 5, 0, 0, true},
      // A double-byte character over an SI: the SI moves two cells on, or the segments join.
      {"double-byte over an SI", kOpen, "SAAIxy......", 3, false, kKaKey, "SAABBI......", 5, 1, 0, true},
      {"over an SI before an SO", kOpen, "SAAISBBI....", 3, false, kAiKey, "SAAAABBI....", 5, 1, 0, true},
      {"joining two segments", kOpen, "SAAIxSBBI...", 3, false, kKaKey, "SAABBBBI....", 5, 1, 0, true},
      {"an SI with no room to move", kOpen, "........SAAI", 11, false, kKaKey, "........SAAI", kNextField, 0, 0, false},
      {"an SO at the field end is no segment to join", kOpen, "......SAAIxS", 9, false, kKaKey, "......SAABBI", 11, 1, 0,
       true},
      // Insert: room for two cells, else 0x0012 and nothing moves.
      {"inserted in a segment", kOpen, "SAAIxy......", 1, true, kKaKey, "SBBAAIxy....", 3, 1, 0, true},
      {"inserted at a segment's SI", kOpen, "SAAIxy......", 3, true, kKaKey, "SAABBIxy....", 5, 1, 0, true},
      {"inserted into a full field", kOpen, "SAAIxy....zz", 1, true, kKaKey, "SAAIxy....zz", 1, 1, 0x0012, false},
      {"only: typed in the middle", kOnly, "SAA........I", 3, false, kKaKey, "SAABB......I", 5, 1, 0, true},
      {"only: inserted, its SI kept", kOnly, "SAABB......I", 1, true, kKaKey, "SBBAABB....I", 3, 1, 0, true},
      {"only: inserted into a full field", kOnly, "SAABBAABBAAI", 1, true, kKaKey, "SAABBAABBAAI", 1, 1, 0x0012,
       false},
      {"only: single-byte refused", kOnly, "SAA........I", 3, false, "1", "SAA........I", 3, 1, 0x0005, false},
      {"pure: typed as double-byte data", kPure, "............", 0, false, kAiKey, "AA..........", 2, 1, 0, true},
      {"pure: single-byte refused", kPure, "............", 0, false, "1", "............", 0, 1, 0x0005, false},
      {"either: double-byte on the first cell", kEither, "............", 0, false, kAiKey, "SAAFFFFFFFFI", 3, 1, 0,
       true},
      {"either: single-byte on the first cell", kEither, "............", 0, false, "1", "1...........", 1, 0, 0,
       true},
  };
  for (const CELLS_CASE& k : cases) {
    SCOPED_TRACE(k.name);
    Open(6);
    DWORD start = MakeField(2, 12, k.fcw);
    DWORD next = MakeField(4, 5, kEither);
    Put(start, k.before);
    m_Keyboard.SetInsertMode(k.insert ? 1 : 0);
    Ready(start + k.cursor);
    Type(k.keys);
    EXPECT_EQ(Cells(start, 12), k.after);
    EXPECT_EQ(m_Screen.GetCursor(), k.cursorAfter == kNextField ? next : start + k.cursorAfter);
    EXPECT_EQ(m_Screen.DbcsData(), k.dbcsData);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), k.error);
    EXPECT_EQ(Mdt(1), k.mdt);
    if (k.fcw == kEither) {
      EXPECT_EQ(FieldFcw(1), k.keys == "1" ? 0 : scr::kFcwDbcsOnly);
    }
  }
}

TEST_F(DbcsCellsTest, ShiftCellsShowAsTheSoSiSwitchSays) {
  Key(118);  // SO/SI glyphs on
  DWORD start = MakeField(2, 12, kOpen);
  Put(start, "xSAABBIy....");
  Ready(start + 1);
  Type("1");
  EXPECT_EQ(Display(start + 3, 1), std::vector<BYTE>{0x60});
  EXPECT_EQ(Ext(start + 2, 2), (std::vector<WORD>{0, scr::kExtGlyph}));
  Put(start, "SAAIxy......");
  Ready(start + 3);
  Type(kKaKey);
  EXPECT_EQ(Display(start + 5, 1), std::vector<BYTE>{0x61});
  EXPECT_EQ(Ext(start + 3, 3), (std::vector<WORD>{5, 6, scr::kExtGlyph}));
}

TEST_F(DbcsCellsTest, SoSiKeyInAnOpenFieldByPositionAndMode) {
  struct ROW {
    const char* name;
    const char* before;
    UINT cursor;
    bool insert;
    const char* after;
    UINT cursorAfter;
    int dbcsData;
    WORD error;
  };
  const ROW rows[] = {
      {"over two single-byte cells", "xy..........", 0, false, "SI..........", 1, 1, 0},
      {"before a segment's SO", "xSAAI.......", 0, false, "SISAAI......", 1, 1, 0},
      {"inserted before a segment's SO", "xSAAI.......", 0, true, "SIxSAAI.....", 1, 1, 0},
      {"on an SO", "SAAI........", 0, false, "SISAAI......", 1, 1, 0},
      {"inside a segment: split", "SAABBI......", 3, false, "SAAISI......", 4, 0, 0},
      {"inside a segment: split inserted", "SAABBI......", 3, true, "SAAISBBI....", 4, 0, 0},
      {"on a segment's SI: steps out", "SAAIx.......", 3, false, "SAAIx.......", 4, 0, 0},
      {"fewer than four cells left", "............", 8, false, "............", 8, 0, 0},
      {"no room to shift", "xSAAI.....yz", 0, true, "xSAAI.....yz", 0, 0, 0x0012},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(r.name);
    Open(6);
    DWORD start = MakeField(2, 12, kOpen);
    Put(start, r.before);
    m_Keyboard.SetInsertMode(r.insert ? 1 : 0);
    Ready(start + r.cursor);
    Key(117);
    EXPECT_EQ(Cells(start, 12), r.after);
    EXPECT_EQ(m_Screen.GetCursor(), start + r.cursorAfter);
    EXPECT_EQ(m_Screen.DbcsData(), r.dbcsData);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), r.error);
  }
}

// Every first byte typed in insert mode gets the room check and the two-cell shift, whatever
// the half counter and the lead byte.
TEST_F(DbcsCellsTest, InsertRoomForEachCharacterWhateverTheHalfCount) {
  struct ROW {
    std::string first, second;
    const char* before;
    const char* after;
    WORD error;
  };
  const ROW rows[] = {
      {kAiKey, kKaKey, "SBB........I", "SAABBBB....I", 0},
      {kE0, kE0, "SBB........I", "SEEEEBB....I", 0},
      {kAiKey, kE0, "SBB........I", "SAAEEBB....I", 0},
      {kE0, kAiKey, "SBB........I", "SEEAABB....I", 0},
      {kAiKey, kE0, "SBB....AA..I", "SAABB....AAI", 0x0012},
      {kE0, kE0, "SBB....AA..I", "SEEBB....AAI", 0x0012},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(r.before + (" " + std::to_string(static_cast<BYTE>(r.second[0]))));
    Open(6);
    ASSERT_EQ(Field(2, 1, InputField(0x4000, {}, 0x20, 5)), scr::kFieldOk);
    DWORD plain = At(2, 2);
    DWORD start = MakeField(4, 12, kOnly);
    m_Keyboard.SetInsertMode(1);
    Ready(plain);
    Type("1");
    EXPECT_EQ(m_Screen.DbcsHalves(), 0);
    Put(start, r.before);
    Ready(start + 1);
    Type(r.first);
    EXPECT_EQ(m_Screen.DbcsHalves(), 1);
    Type(r.second);
    EXPECT_EQ(m_Screen.DbcsHalves(), 0xFF);
    EXPECT_EQ(Cells(start, 12), r.after);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), r.error);
  }
}

// The front end's pump of the window's queue: each input-method character typed as its bytes.
class DbcsImeQueueTest : public DbcsCellsTest {
 protected:
  void SetUp() override {
    DbcsCellsTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DbcsImeWindow";
    RegisterClassA(&wc);  // already there after an earlier case
    m_hWindow = CreateWindowExA(0, "DbcsImeWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWindow, nullptr);
    m_Screen.SetImeWindow(m_hWindow);
    plat::ImeOpen(m_hWindow, true);
  }
  void TearDown() override {
    DestroyWindow(m_hWindow);
    DbcsCellsTest::TearDown();
  }
  UINT Pump() {
    UINT chars = 0;
    MSG m;
    while (PeekMessageA(&m, m_hWindow, WM_IME_CHAR, WM_IME_CHAR, PM_REMOVE)) {
      if (m.wParam > 0xFF) m_Keyboard.PutDataKey(static_cast<BYTE>(m.wParam >> 8));
      m_Keyboard.PutDataKey(static_cast<BYTE>(m.wParam));
      ++chars;
    }
    return chars;
  }
  bool Commit(const std::string& text) { return plat::ImeCompose(m_hWindow, text) && plat::ImeCommit(m_hWindow); }
  HWND m_hWindow = nullptr;
};

TEST_F(DbcsImeQueueTest, RefusalForWantOfRoomDropsTheQueuedCharacters) {
  DWORD start = MakeField(2, 12, kOpen);
  Put(start, "SAAIxy......");
  m_Keyboard.SetInsertMode(1);
  Ready(start + 1);
  // With room, what the input method queued is typed as the front end takes it.
  ASSERT_TRUE(Commit(kKaKey + kAiKey));
  EXPECT_EQ(Pump(), 2u);
  EXPECT_EQ(Cells(start, 12), "SBBAAAAIxy..");
  // Now full: the first character is refused and the rest of the commit goes with it.
  Put(start + 10, "zz");
  ASSERT_TRUE(Commit(kKaKey + kAiKey + kKaKey));
  ASSERT_TRUE(PostMessageA(m_hWindow, WM_USER, 0, 0));
  ASSERT_TRUE(plat::ImeCompose(m_hWindow, "ka"));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, m_hWindow, WM_IME_CHAR, WM_IME_CHAR, PM_REMOVE));
  m_Keyboard.PutDataKey(static_cast<BYTE>(m.wParam >> 8));
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0012);
  EXPECT_EQ(ImmGetCompositionStringA(ImmGetContext(m_hWindow), GCS_COMPSTR, nullptr, 0), 0);
  // After Reset, with room made again, nothing of that commit is left to be typed.
  Put(start + 10, "..");
  Ready(m_Screen.GetCursor());
  auto before = Cells(start, 12);
  EXPECT_EQ(Pump(), 0u);
  EXPECT_EQ(Cells(start, 12), before);
  ASSERT_TRUE(PeekMessageA(&m, m_hWindow, 0, 0, PM_REMOVE));  // other messages stay
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
}

}  // namespace
}  // namespace brtest
