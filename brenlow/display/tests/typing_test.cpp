// Typing into fields through the keyboard: what lands in the planes, the MDT, the cursor and
// the operator error on the error row, field type by field type; Delete and Backspace.
#include "screen_fixture.h"

namespace brtest {
namespace {

constexpr WORD kMdt = 0x0800;

class TypingTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
  }
  // An input field at row 2 (its attribute in column 1), and optionally a second one at row 4.
  DWORD MakeField(WORD ffw, WORD length, bool second = false, std::vector<WORD> fcws = {}) {
    EXPECT_EQ(Field(2, 1, InputField(ffw, fcws, 0x20, length)), scr::kFieldOk);
    if (second) {
      EXPECT_EQ(Field(4, 1, InputField(0x4000, {}, 0x20, 5)), scr::kFieldOk);
    }
    m_Screen.SetCursor(kStart, 1);
    m_Keyboard.SetErrorCode(0);
    m_Keyboard.SetLocked(0);  // as the host's write leaves it
    return kStart;
  }
  void Type(const std::string& keys) {
    for (char c : keys) m_Keyboard.PutDataKey(static_cast<BYTE>(c));
  }
  std::string Display(DWORD first, UINT count) const {
    return std::string(reinterpret_cast<const char*>(m_Screen.DisplayPlane()) + first, count);
  }
  std::vector<BYTE> Host(DWORD first, UINT count) const {
    return std::vector<BYTE>(m_Screen.HostPlane() + first, m_Screen.HostPlane() + first + count);
  }
  WORD Ffw() const { return m_Screen.Fields().wFfw[1]; }
  // The error row as the operator sees it: the attribute cell and four digits.
  std::string ErrorRow() const { return Display(At(25, 1), 5); }

  static constexpr DWORD kStart = 81;  // row 2, column 2
};

TEST_F(TypingTest, FieldTypesDecideWhatIsAccepted) {
  struct {
    const char* what;
    WORD ffw;
    WORD length;
    std::string keys;
    std::string shown;  // the field's cells afterwards
    DWORD cursor;       // offset from the field start
    WORD error;
  } cases[] = {
      {"alphanumeric upper-cases letters", 0x4000, 5, "ab1,", "AB1, ", 4, 0},
      {"accented letter kept outside monocase", 0x4000, 3, "\xE9", "\xE9  ", 1, 0},
      {"monocase upper-cases the accented letter", 0x4020, 3, "\xE9", "\xC9  ", 1, 0},
      {"alphabetic only refuses a digit", 0x4100, 5, "a -1x", "A -  ", 3, 0x0008},
      {"numeric only", 0x4300, 6, "1+-,.x", "1+-,. ", 5, 0x0009},
      {"digits only takes =", 0x4500, 5, "=5a", "=5   ", 2, 0x0009},
      {"I/O field refuses every key", 0x4600, 3, "1", "   ", 0, 0x0005},
      {"signed numeric refuses a letter", 0x4700, 5, "1a", "1    ", 1, 0x0010},
      {"signed numeric stops before the sign position", 0x4700, 5, "1234", "1234 ", 3, 0},
      {"bypass field", 0x6000, 5, "a", "     ", 0, 0x0005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(6);
    DWORD start = MakeField(c.ffw, c.length);
    Type(c.keys);
    EXPECT_EQ(Display(start, c.length), c.shown);
    EXPECT_EQ(m_Screen.GetCursor(), start + c.cursor);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), c.error);
    EXPECT_EQ(m_Keyboard.IsLocked(), c.error != 0 ? 1 : 0);
    bool typed = c.shown.find_first_not_of(' ') != std::string::npos;
    EXPECT_EQ((Ffw() & kMdt) != 0, typed);
    if (typed) {
      EXPECT_EQ(m_Screen.MasterModified(), 1);
    }
    if (c.error != 0) {
      char digits[8];
      snprintf(digits, sizeof digits, " %04X", c.error);
      EXPECT_EQ(ErrorRow(), digits);
      EXPECT_EQ(m_Screen.GetOperatorErrorCode(), c.error);
    }
  }
}

TEST_F(TypingTest, HostPlaneGetsTheTranslationAndTheFrontEndTheRepaint) {
  DWORD start = MakeField(0x4000, 5);
  m_Front.regions.clear();
  Type("a1");
  EXPECT_EQ(Host(start, 3), (std::vector<BYTE>{0xC1, 0xF1, 0x00}));
  // Each keystroke repaints from the cursor to the field's last cell.
  EXPECT_EQ(m_Front.regions, (std::vector<std::pair<UINT, UINT>>{{81, 5}, {82, 4}}));
  EXPECT_EQ(Drawn(2).substr(1, 5), "A1   ");
}

TEST_F(TypingTest, SignPositionOfASignedNumericFieldIsRefused) {
  DWORD start = MakeField(0x4700, 5);
  m_Screen.SetCursor(start + 4, 1);
  Type("1");
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0005);
  EXPECT_EQ(Display(start, 5), "     ");
  EXPECT_EQ(m_Screen.TypeChar('1', 0), scr::kTypeRefused);
}

TEST_F(TypingTest, LastCellSkipsToTheNextInputField) {
  DWORD start = MakeField(0x4000, 3, true);
  Type("abc");
  EXPECT_EQ(m_Screen.GetCursor(), At(4, 2));
  Type("d");
  EXPECT_EQ(Display(At(4, 2), 1), "D");
  EXPECT_EQ(Display(start, 3), "ABC");
}

TEST_F(TypingTest, FieldExitRequiredAndRightAdjustKeepTheCursor) {
  for (WORD ffw : {WORD(0x4006), WORD(0x4005), WORD(0x4040)}) {
    SCOPED_TRACE(ffw);
    Open(6);
    DWORD start = MakeField(ffw, 3, true);
    Type("abc");
    EXPECT_EQ(m_Screen.GetCursor(), start + 2);
    EXPECT_EQ(m_Screen.FieldExitPending(), 1);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
    // The next key is refused and does not overwrite the last character.
    Type("d");
    EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0018);
    EXPECT_EQ(Display(start, 3), "ABC");
    EXPECT_EQ(m_Screen.FieldExitPending(), 0);
  }
}

TEST_F(TypingTest, MandatoryFill) {
  // Filled to the end, the cursor goes on to the next field (no attribute closes the field:
  // the null after it is not the field's).
  DWORD start = MakeField(0x4007, 3, true);
  Type("abc");
  EXPECT_EQ(m_Screen.GetCursor(), At(4, 2));
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  // Typing the last cell with an empty position before it: 0x0017, the character stays and
  // the cursor goes back to the field start.
  Open(6);
  start = MakeField(0x4007, 3, true);
  Type("a");
  m_Screen.SetCursor(start + 2, 1);
  Type("c");
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0017);
  EXPECT_EQ(Display(start, 3), "A C");
  EXPECT_EQ(m_Screen.GetCursor(), start);
}

TEST_F(TypingTest, AutoEnterSendsEnterUnlessRightAdjust) {
  DWORD start = MakeField(0x4080, 2);
  Type("ab");
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  EXPECT_EQ(m_Coh.GetAid(), 0);  // Enter
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);

  Open(6);
  start = MakeField(0x4086, 2);
  Type("ab");
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
  EXPECT_EQ(m_Coh.GetAid(), kAidNone);
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
}

TEST_F(TypingTest, InsertMode) {
  DWORD start = MakeField(0x4000, 4);
  Type("ab");
  m_Keyboard.SetInsertMode(1);
  EXPECT_EQ(m_Oia.Indicators()->ucIndicator[kOiaInsertMode], 1);
  m_Screen.SetCursor(start, 1);
  Type("x");
  EXPECT_EQ(Display(start, 4), "XAB ");
  EXPECT_EQ(Host(start, 4), (std::vector<BYTE>{0xE7, 0xC1, 0xC2, 0x00}));
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
  Type("y");
  EXPECT_EQ(Display(start, 4), "XYAB");
  // A full field has no room: 0x0012 and nothing changes.
  m_Screen.SetCursor(start, 1);
  SNAPSHOT before = Snapshot();
  Type("z");
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0012);
  EXPECT_EQ(Display(start, 4), "XYAB");
  EXPECT_EQ(Snapshot().fields, before.fields);
  EXPECT_EQ(Host(At(25, 1), 5), (std::vector<BYTE>{0x28, 0xF0, 0xF0, 0xF1, 0xF2}));
  EXPECT_EQ(m_Screen.AttrPlane()[At(25, 1)], 0xC028);
  // Reset ends insert mode and the error.
  m_Keyboard.ResetKey();
  EXPECT_EQ(m_Keyboard.GetInsertMode(), 0);
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
}

TEST_F(TypingTest, FieldMark) {
  DWORD start = MakeField(0x5000, 3);
  m_Keyboard.PutFunctionKey(kbd::Function(kbd::kFieldMark));
  EXPECT_EQ(Host(start, 1), std::vector<BYTE>{0x1E});
  EXPECT_EQ(m_Screen.DisplayPlane()[start], 0x8E);
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
  // ">" typed as a data key is a character like any other.
  Type(">");
  EXPECT_EQ(Display(start + 1, 1), ">");

  Open(6);
  start = MakeField(0x4000, 3);
  m_Keyboard.PutFunctionKey(kbd::Function(kbd::kFieldMark));
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0019);
  EXPECT_EQ(Host(start, 1), std::vector<BYTE>{0x00});
}

TEST_F(TypingTest, DeleteAndBackspace) {
  DWORD start = MakeField(0x4000, 5);
  Type("abcde");
  m_Screen.SetCursor(start + 2, 1);
  m_Keyboard.PutFunctionKey(kbd::Function(59));  // Delete
  EXPECT_EQ(Display(start, 5), "ABDE ");
  EXPECT_EQ(Host(start, 5), (std::vector<BYTE>{0xC1, 0xC2, 0xC4, 0xC5, 0x00}));
  EXPECT_EQ(m_Screen.GetCursor(), start + 2);
  // The destructive Backspace deletes the cell before the cursor; at the first cell nothing.
  m_Keyboard.PutFunctionKey(kbd::Function(78));
  EXPECT_EQ(Display(start, 5), "ADE  ");
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
  m_Screen.SetCursor(start, 1);
  SNAPSHOT before = Snapshot();
  EXPECT_EQ(m_Screen.DeleteChar(1), 0);
  EXPECT_EQ(Snapshot(), before);
  // Outside every field Delete is refused without an error; in a bypass field with 0x0005.
  m_Screen.SetCursor(At(10, 10), 1);
  EXPECT_EQ(m_Screen.DeleteChar(0), 1);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
}

TEST_F(TypingTest, SystemRequestLineTakesTheKeys) {
  MakeField(0x4000, 5);
  m_Keyboard.PutFunctionKey(kbd::Function(kbd::kSysReq));
  ASSERT_EQ(m_Keyboard.IsSysReq(), 1);
  EXPECT_EQ(m_Screen.GetCursor(), At(25, 1));
  Type("ab");
  EXPECT_EQ(Display(At(25, 1), 3), "AB ");
  EXPECT_EQ(Host(At(25, 1), 2), (std::vector<BYTE>{0xC1, 0xC2}));
  m_Screen.SetCursor(At(25, 79), 1);
  Type("yz");
  EXPECT_EQ(m_Screen.GetCursor(), At(25, 80));  // the last cell: the cursor stays
  Type("q");
  EXPECT_EQ(Display(At(25, 79), 2), "YQ");
  EXPECT_EQ(m_Screen.GetCursor(), At(25, 80));
  // Reset gives the row back.
  m_Keyboard.ResetKey();
  EXPECT_EQ(m_Keyboard.IsSysReq(), 0);
  EXPECT_EQ(Display(At(25, 1), 3), "   ");
  EXPECT_EQ(m_Screen.GetCursor(), kStart);
}

TEST_F(TypingTest, MandatoryEnterFieldIsMarkedBeforeAnAid) {
  DWORD start = MakeField(0x4008, 3);
  EXPECT_EQ(Ffw() & kMdt, 0);
  m_Keyboard.PutFunctionKey(kbd::Function(kbd::kEnter));
  EXPECT_EQ(Ffw() & kMdt, kMdt);
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_Screen.GetCursor(), start);
}

}  // namespace
}  // namespace brtest
