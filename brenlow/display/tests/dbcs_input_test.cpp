// Double-byte input: the input method switched with the double-byte data under the cursor,
// the SO/SI key in double-byte-either and open fields, and the display switches.
#include <cstring>

#include "plat/testing.h"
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
