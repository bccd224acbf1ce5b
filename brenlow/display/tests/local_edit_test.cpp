// The keyboard's local editing keys on the presentation space: where the cursor goes, what
// the planes hold afterwards, the MDT and the operator error, field type by field type.
#include <cstring>

#include "screen_fixture.h"

namespace brtest {
namespace {

// Presses local editing keys on a 25-row, 80-column screen and checks the cursor, the host and
// display planes, the field's format word and the error code. A test builds its fields with
// MakeField, then calls Ready to place the cursor and clear what an earlier step left, then sends
// keys through Key or Type. Addresses are linear from 0, so At(2, 2) is 81. Tables whose cases
// build fields open a new screen per case, so no field or modified bit carries over.
constexpr WORD kMdt = 0x0800;

class LocalEditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Open(6);
  }
  // An input field whose attribute is in column 1 of the row; its first cell is column 2.
  DWORD MakeField(BYTE row, WORD ffw, WORD length, const std::vector<BYTE>& data = {}, std::vector<WORD> fcws = {}) {
    // EXPECT_EQ rather than ASSERT_EQ, because the fatal form needs a void function and this one
    // returns the address. A refused field is reported, but the test carries on.
    EXPECT_EQ(Field(row, 1, InputField(ffw, fcws, 0x20, length), data), scr::kFieldOk);
    return At(row, 2);
  }
  // Ready for keys, as a host write leaves the station.
  void Ready(DWORD cursor) {
    // This zeroes the field entry address, so a test that needs another entry address must set it
    // after Ready. The error and the lock go too, which lets several key presses in one test start
    // alike.
    m_Screen.SetCursor(cursor, 1);
    m_Screen.SetFieldEntryAddress(0);
    m_Keyboard.SetErrorCode(0);
    m_Keyboard.SetLocked(0);
  }
  WORD Key(BYTE key) { return m_Keyboard.PutFunctionKey(kbd::Function(key)); }
  void Type(const std::string& keys) {
    for (char c : keys) m_Keyboard.PutDataKey(static_cast<BYTE>(c));
  }
  // Host bytes are EBCDIC: 0xC1 is A, 0xF1 is 1, 0x40 is a blank and 0x00 a null.
  std::vector<BYTE> Host(DWORD first, UINT count) const {
    return std::vector<BYTE>(m_Screen.HostPlane() + first, m_Screen.HostPlane() + first + count);
  }
  // A null and a blank both show as a space here, so a test that must tell an erased cell from a
  // blanked one also compares Host.
  std::string Display(DWORD first, UINT count) const {
    return std::string(reinterpret_cast<const char*>(m_Screen.DisplayPlane()) + first, count);
  }
  // The first field made on a new screen is at index 1, not 0.
  WORD Ffw(UINT n) const { return m_Screen.Fields().wFfw[n]; }
};

TEST_F(LocalEditTest, CursorKeysWrapAroundTheScreen) {
  struct {
    const char* what;
    BYTE key;
    UINT row, column;  // from
    UINT toRow, toColumn;
  } cases[] = {
      {"left from row 1 column 2 to the last cell", 55, 1, 2, 25, 80},
      {"right from the last cell to cell 0", 56, 25, 80, 1, 1},
      {"right", 56, 3, 10, 3, 11},
      {"fast right", 67, 3, 10, 3, 13},
      {"fast left", 66, 3, 10, 3, 7},
      {"up from row 1 to row 24", 52, 1, 5, 24, 5},
      {"up", 52, 3, 5, 2, 5},
      {"down from row 24 to the error row", 53, 24, 7, 25, 7},
      {"down from the error row to row 1", 53, 25, 7, 1, 7},
      {"fast down", 80, 2, 9, 5, 9},
      {"fast up from row 2 wraps past the last row", 81, 2, 9, 24, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ready(At(c.row, c.column));
    Key(c.key);
    EXPECT_EQ(m_Screen.GetCursor(), At(c.toRow, c.toColumn));
    // The front end keeps its own copy of the cursor, which must follow the same move.
    EXPECT_EQ(m_Front.cursor, At(c.toRow, c.toColumn));
    EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  }
}

TEST_F(LocalEditTest, CursorKeysLandOnTheFirstHalfOfADoubleByteCharacter) {
  WORD* ext = m_Screen.ExtData();
  // The two halves are marked by hand in columns 11 and 12. No host bytes are written, so the
  // extended plane alone steers the cursor.
  ext[At(3, 11)] = scr::kExtFirstCell;
  ext[At(3, 12)] = scr::kExtSecondCell;
  Ready(At(3, 10));
  Key(56);  // right onto the first half
  EXPECT_EQ(m_Screen.GetCursor(), At(3, 11));
  EXPECT_EQ(m_Screen.DbcsData(), 1);
  Key(56);  // the second half is stepped over
  EXPECT_EQ(m_Screen.GetCursor(), At(3, 13));
  EXPECT_EQ(m_Screen.DbcsData(), 0);
  // One cell left of column 13 is the second half, so the cursor goes on to column 11.
  Key(55);
  EXPECT_EQ(m_Screen.GetCursor(), At(3, 11));
}

TEST_F(LocalEditTest, MandatoryEnterFieldKeepsTheCursorUntilEntered) {
  DWORD start = MakeField(2, 0x4008, 5);
  Ready(start + 2);
  // Up would leave the field, which has not been entered yet. The key is dropped without an
  // operator error.
  Key(52);
  EXPECT_EQ(m_Screen.GetCursor(), start + 2);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  Key(56);  // inside the field the cursor moves
  EXPECT_EQ(m_Screen.GetCursor(), start + 3);
  // Typing marks the field as entered and moves the cursor from start + 3 to start + 4. Up may now
  // leave, which takes exactly one row of 80 cells off the address.
  Type("a");
  Key(52);
  EXPECT_EQ(m_Screen.GetCursor(), start + 4 - 80);
}

TEST_F(LocalEditTest, EnteredMandatoryFillFieldWithAGapCannotBeLeft) {
  DWORD start = MakeField(2, 0x4007, 4);
  MakeField(4, 0x4000, 5);
  Ready(start);
  // Two of the four cells are filled, so the field is entered but not full.
  Type("ab");
  for (BYTE key : {BYTE(52), BYTE(57)}) {
    SCOPED_TRACE(key);
    Ready(start + 2);
    // The nonzero entry address is what makes the rule apply. The last part of the test has the
    // same field, contents and cursor but leaves this at 0, and Tab goes through.
    m_Screen.SetFieldEntryAddress(start + 1);
    Key(key);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0017);
    EXPECT_EQ(m_Screen.GetCursor(), start + 2);
  }
  // A field only looked at, never typed into, lets the cursor go.
  Ready(start + 2);
  Key(57);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  EXPECT_EQ(m_Screen.GetCursor(), At(4, 2));
}

TEST_F(LocalEditTest, TabAndBacktabVisitInputFieldsOnly) {
  DWORD one = MakeField(2, 0x4000, 5);
  // 0x2000 is the bypass bit on top of 0x4000.
  MakeField(3, 0x6000, 5);  // bypass
  DWORD three = MakeField(4, 0x4000, 5);
  struct {
    const char* what;
    BYTE key;
    // Both are linear addresses: field one starts at 81 and field three at 241. The start address
    // 3 is in row 1, ahead of all the fields.
    DWORD from, to;
  } cases[] = {
      {"tab skips the bypass field", 57, one + 1, three},
      {"tab from the last field goes to the first input field", 57, three + 2, one},
      {"tab from before every field", 57, 3, one},
      {"tab from after every field", 57, At(20, 1), one},
      {"backtab inside a field goes to its start", 68, three + 3, three},
      {"backtab from a field start goes to the input field before", 68, three, one},
      {"backtab from the first field wraps to the last", 68, one, three},
      {"backtab from the bypass field", 68, At(3, 3), one},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ready(c.from);
    Key(c.key);
    EXPECT_EQ(m_Screen.GetCursor(), c.to);
  }
}

TEST_F(LocalEditTest, TabWithoutInputFieldsLeavesTheCursor) {
  // The only field is a bypass field, so a search in either direction comes round without a
  // target. It has to end there and leave the cursor alone.
  MakeField(3, 0x6000, 5);
  Ready(At(1, 5));
  Key(57);
  EXPECT_EQ(m_Screen.GetCursor(), At(1, 5));
  Key(68);
  EXPECT_EQ(m_Screen.GetCursor(), At(1, 5));
}

TEST_F(LocalEditTest, TabStepsOverTheShiftOutOfADoubleByteField) {
  DWORD start = MakeField(4, 0x4000, 6);
  // 0x0E is the shift-out control. It takes a cell but holds no character, so the cursor belongs
  // on the cell after it. Only this byte is set, with no field control word or extended mark.
  m_Screen.HostData()[start] = 0x0E;
  Ready(At(1, 5));
  Key(57);
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
}

TEST_F(LocalEditTest, NewLine) {
  // 79 cells fit on row 2 and the other 21 run on to row 3.
  DWORD wide = MakeField(2, 0x4000, 100);  // row 2 column 2 to row 3 column 21
  // This field's attribute is in column 40 of row 3, the row where the second case puts the
  // cursor. New Line must therefore pass it and take the field on row 6.
  EXPECT_EQ(Field(3, 40, InputField(0x4000, {}, 0x20, 5)), scr::kFieldOk);
  DWORD below = MakeField(6, 0x4000, 5);
  Ready(wide + 3);
  Key(51);  // the field goes on: column 1 of the next row
  EXPECT_EQ(m_Screen.GetCursor(), At(3, 1));
  Ready(At(3, 30));
  Key(51);  // the next field starts on the cursor's row: the one after it takes the cursor
  EXPECT_EQ(m_Screen.GetCursor(), below);
  Ready(below + 1);
  Key(51);  // wraps to the first input field
  EXPECT_EQ(m_Screen.GetCursor(), wide);
  // In system request mode the fields no longer matter: New Line goes to the start of the error
  // row.
  m_Keyboard.SetSysReq(1);
  Key(51);
  EXPECT_EQ(m_Screen.GetCursor(), At(25, 1));
}

TEST_F(LocalEditTest, BackspaceStaysInItsFieldOrGoesToTheFieldBefore) {
  // Cell 4 holds the sign, so stepping back into this field lands on cell 3.
  DWORD one = MakeField(2, 0x4700, 5);  // signed numeric: last data cell before the sign
  DWORD two = MakeField(4, 0x4000, 5);
  Ready(two + 2);
  Key(54);
  EXPECT_EQ(m_Screen.GetCursor(), two + 1);
  Ready(two);
  Key(54);
  EXPECT_EQ(m_Screen.GetCursor(), one + 3);
  // Outside a field the target is the last cell of the nearest field before the cursor, offset 4
  // of the five cells.
  Ready(At(10, 10));
  Key(54);
  EXPECT_EQ(m_Screen.GetCursor(), two + 4);
  // Nothing lies before address 0, so there is no wrap to the last field.
  Ready(0);
  Key(54);
  EXPECT_EQ(m_Screen.GetCursor(), 0u);
  EXPECT_EQ(Host(one, 5), std::vector<BYTE>(5, 0x00));  // nothing erased
}

TEST_F(LocalEditTest, EndGoesAfterTheLastCharacter) {
  struct {
    const char* what;
    WORD ffw;
    std::vector<BYTE> data;
    DWORD expected;  // offset from the start; ~0u: the cursor stays
    // A flag, not an address: 1 means the call returns the new cursor address, 0 means it returns
    // 0.
    DWORD result;
  } cases[] = {
      {"after the last character", 0x4000, {0xC1, 0x40, 0xC2}, 3, 1},
      {"onto the last cell when it is filled", 0x4000, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}, 4, 1},
      {"signed numeric: the sign position does not count", 0x4700, {0xF1, 0xF2, 0xF3, 0xF4, 0x60}, 3, 1},
      {"an empty field leaves the cursor", 0x4000, {0x40, 0x40}, ~0u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(6);
    DWORD start = MakeField(2, c.ffw, 5, c.data);
    Ready(start + 1);
    DWORD r = m_Screen.CursorToEndOfField();
    DWORD want = c.expected == ~0u ? start + 1 : start + c.expected;
    EXPECT_EQ(m_Screen.GetCursor(), want);
    EXPECT_EQ(r, c.result != 0 ? want : 0u);
  }
  Open(6);
  Ready(At(10, 10));
  // With no field on the screen the key still moves: the cursor goes to address 1 and the insert
  // cursor to 2.
  Key(79);
  EXPECT_EQ(m_Screen.GetCursor(), 1u);
  EXPECT_EQ(m_Screen.GetInsertCursor(), 2u);
}

TEST_F(LocalEditTest, HomeGoesToTheInsertCursorOrSendsRecordBackspace) {
  DWORD start = MakeField(4, 0x4000, 5);
  // Row 4, column 3 is address 242, one past the field's first cell.
  m_Screen.SetInsertCursor(4, 3);
  Ready(At(10, 10));
  Key(58);
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
  EXPECT_EQ(m_Keyboard.IsLocked(), 0);
  Key(58);  // already home: the key goes to the host
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_Coh.GetAid(), 58);
}

TEST_F(LocalEditTest, FieldExitByFieldType) {
  struct {
    const char* what;
    WORD ffw;
    std::vector<BYTE> data;  // five cells
    // The offset where the key is pressed. The cells from here on are cleared before the field is
    // adjusted, so this decides how much of the data survives.
    DWORD cursor;
    BYTE key;  // 75 Field Exit, 77 Field Plus, 76 Field Minus
    std::vector<BYTE> host;
    std::string shown;
    WORD error;
  } cases[] = {
      {"blank fill shifts right", 0x4006, {0xC1, 0xC2}, 2, 75, {0x40, 0x40, 0x40, 0xC1, 0xC2}, "   AB", 0},
      {"zero fill", 0x4005, {0xC1, 0xC2}, 2, 75, {0xF0, 0xF0, 0xF0, 0xC1, 0xC2}, "000AB", 0},
      {"zero fill decides over signed numeric", 0x4705, {0xF1}, 1, 77, {0xF0, 0xF0, 0xF0, 0xF1, 0x40}, "0001 ", 0},
      {"alphanumeric blanks the rest", 0x4000, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}, 2, 75, {0xC1, 0xC2, 0x40, 0x40, 0x40},
       "AB   ", 0},
      {"signed numeric Field Minus", 0x4700, {0xF1, 0xF2}, 2, 76, {0x40, 0x40, 0xF1, 0xF2, 0x60}, "  12-", 0},
      {"signed numeric Field Plus", 0x4700, {0xF1, 0xF2}, 2, 77, {0x40, 0x40, 0xF1, 0xF2, 0x40}, "  12 ", 0},
      {"numeric only Field Minus zones the last cell", 0x4300, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5}, 5 - 1, 76,
       {0xF1, 0xF2, 0xF3, 0xF4, 0xD0}, "1234}", 0},
      {"Field Minus in an alphanumeric field", 0x4000, {0xC1}, 1, 76, {0xC1, 0, 0, 0, 0}, "A    ", 0x0016},
      {"mandatory enter with only blanks", 0x4008, {0x40, 0x40}, 0, 75, {0x40, 0x40, 0, 0, 0}, "     ", 0x0021},
      {"bypass field", 0x6000, {0xC1}, 1, 75, {0xC1, 0, 0, 0, 0}, "A    ", 0x0005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(6);
    DWORD start = MakeField(2, c.ffw, 5, c.data);
    DWORD next = MakeField(4, 0x4000, 5);
    Ready(start + c.cursor);
    Key(c.key);
    EXPECT_EQ(Host(start, 5), c.host);
    EXPECT_EQ(Display(start, 5), c.shown);
    EXPECT_EQ(m_Keyboard.GetErrorCode(), c.error);
    // A refused key must leave the modified bit, the data and the cursor untouched; a successful
    // one sets the bit and goes on to the next field.
    EXPECT_EQ((Ffw(1) & kMdt) != 0, c.error == 0);
    EXPECT_EQ(m_Screen.GetCursor(), c.error == 0 ? next : start + c.cursor);
    if (c.error == 0) {
      EXPECT_EQ(m_Screen.MasterModified(), 1);
    } else {
      EXPECT_EQ(m_Screen.GetOperatorErrorCode(), c.error);
    }
  }
}

TEST_F(LocalEditTest, FieldExitOnAJustFilledLastCellKeepsIt) {
  DWORD start = MakeField(2, 0x4006, 3);
  MakeField(4, 0x4000, 5);
  Ready(start);
  // The third character fills the field and the cursor stays on its cell. Field Exit would
  // normally clear the cell under the cursor, so the pending state has to tell it that this one
  // was just typed.
  Type("abc");
  EXPECT_EQ(m_Screen.GetCursor(), start + 2);
  Key(75);
  EXPECT_EQ(Display(start, 3), "ABC");
  EXPECT_EQ(m_Screen.GetCursor(), At(4, 2));
  EXPECT_EQ(m_Screen.FieldExitPending(), 0);
}

TEST_F(LocalEditTest, FieldExitInAnAutoEnterFieldSendsEnter) {
  DWORD start = MakeField(2, 0x4080, 5, {0xC1});
  Ready(start + 1);
  // The field is the only one, and its exit acts as the Enter key: the request goes to the host
  // and the keyboard locks.
  Key(75);
  EXPECT_EQ(m_Keyboard.IsLocked(), 1);
  EXPECT_EQ(m_Coh.GetAid(), kbd::kEnter);
  EXPECT_EQ(m_Screen.FieldEntryAddress(), 0u);
}

TEST_F(LocalEditTest, FieldExitClosesACutDoubleByteCharacter) {
  // Open field: SO, two characters, SI; the cursor on the second character's first half.
  DWORD start = MakeField(2, 0x4000, 8, {}, {0x8280});
  const BYTE bytes[] = {0x0E, 0x45, 0x41, 0x45, 0x42, 0x0F};
  memcpy(m_Screen.HostData() + start, bytes, sizeof bytes);
  WORD* ext = m_Screen.ExtData();
  // Offsets 1 and 3 become first halves, 2 and 4 second halves. The shift controls at 0 and 5 stay
  // unmarked.
  for (DWORD i = 1; i <= 4; ++i) ext[start + i] = (i % 2 == 1) ? scr::kExtFirstCell : scr::kExtSecondCell;
  Ready(start + 3);
  Key(75);
  // The shift-in moves up to offset 3, right behind the character that is kept, so the double-byte
  // run stays closed. The rest becomes single-byte blanks.
  EXPECT_EQ(Host(start, 8), (std::vector<BYTE>{0x0E, 0x45, 0x41, 0x0F, 0x40, 0x40, 0x40, 0x40}));
  // The marks must go with the characters, or the cursor keys would still treat these cells as
  // halves.
  EXPECT_EQ(ext[start + 3] & scr::kExtHalves, 0);
  EXPECT_EQ(ext[start + 4] & scr::kExtHalves, 0);
  EXPECT_EQ(ext[start + 1], scr::kExtFirstCell);
}

TEST_F(LocalEditTest, Dup) {
  // 0x1000 is the dup enable bit. The character before the cursor is kept and the four cells from
  // the cursor on are filled.
  DWORD start = MakeField(2, 0x5000, 5, {0xC1});
  DWORD next = MakeField(4, 0x4000, 5);
  Ready(start + 1);
  Key(61);
  EXPECT_EQ(Host(start, 5), (std::vector<BYTE>{0xC1, 0x1C, 0x1C, 0x1C, 0x1C}));
  EXPECT_EQ(Display(start + 1, 4), "\x8D\x8D\x8D\x8D");
  EXPECT_NE(Ffw(1) & kMdt, 0);
  EXPECT_EQ(m_Screen.MasterModified(), 1);
  // The next key press relies on this landing place: there is no Ready before it, and this field
  // lacks dup enable.
  EXPECT_EQ(m_Screen.GetCursor(), next);
  // Without dup enable.
  Key(61);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0019);
  EXPECT_EQ(Host(next, 5), std::vector<BYTE>(5, 0x00));
  // Outside fields nothing happens.
  Ready(At(10, 10));
  Key(61);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0);
  EXPECT_EQ(m_Screen.GetCursor(), At(10, 10));
}

TEST_F(LocalEditTest, EraseToEndOfField) {
  DWORD start = MakeField(2, 0x4000, 5, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5});
  Ready(start + 2);
  Key(63);
  // Erased cells become nulls, unlike Field Exit, which leaves blanks.
  EXPECT_EQ(Host(start, 5), (std::vector<BYTE>{0xC1, 0xC2, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Display(start, 5), "AB   ");
  EXPECT_EQ(m_Screen.MasterModified(), 1);
  EXPECT_EQ(Ffw(1) & kMdt, 0);  // the field's MDT is not set
  EXPECT_EQ(m_Screen.GetCursor(), start + 2);
  // Outside a field this key is an operator error, where Dup is ignored.
  Ready(At(10, 10));
  Key(63);
  EXPECT_EQ(m_Keyboard.GetErrorCode(), 0x0005);
}

TEST_F(LocalEditTest, EraseInputClearsModifiedInputFieldsOnly) {
  DWORD one = MakeField(2, 0x4000, 5, {0xC1});
  DWORD two = MakeField(4, 0x4000, 5, {0xC2});
  // Its modified bit is already on, so only the bypass bit can keep it from being erased. Field
  // one is an input field but was never typed into, so it keeps its data as well.
  DWORD three = MakeField(6, 0x6800, 5, {0xC3});  // bypass with MDT
  Ready(two);
  Type("x");
  Ready(At(10, 10));
  m_Front.regions.clear();
  Key(64);
  EXPECT_EQ(Host(one, 1), std::vector<BYTE>{0xC1});
  EXPECT_EQ(Host(two, 5), std::vector<BYTE>(5, 0x00));
  EXPECT_EQ(Host(three, 1), std::vector<BYTE>{0xC3});
  // The cursor goes to the first input field, even though that one was not erased.
  EXPECT_EQ(m_Screen.GetCursor(), one);
}

TEST_F(LocalEditTest, NullAtCursorWritesANullWithoutTheMdt) {
  DWORD start = MakeField(2, 0x4000, 5, {0xC1, 0xC2});
  Ready(start + 1);
  // The null replaces the B in place; the cursor does not advance as it would after a typed
  // character.
  Key(83);
  EXPECT_EQ(Host(start, 2), (std::vector<BYTE>{0xC1, 0x00}));
  EXPECT_EQ(Display(start, 2), "A ");
  EXPECT_EQ(Ffw(1) & kMdt, 0);
  EXPECT_EQ(m_Screen.GetCursor(), start + 1);
}

TEST_F(LocalEditTest, RulerCyclesOffRowColumnBoth) {
  Ready(At(3, 7));
  const WORD* attr = m_Screen.AttrPlane();
  // This cell is on the cursor's row but away from its column, and the one below is the reverse,
  // so each probe sees one ruler only.
  auto rowMarks = [&] { return (attr[At(3, 40)] & scr::kAttrRowRuler) != 0; };
  auto columnMarks = [&] { return (attr[At(20, 7)] & scr::kAttrColumnRuler) != 0; };
  struct {
    BYTE state;
    bool row, column;
  } steps[] = {{1, true, false}, {2, false, true}, {3, true, true}, {0, false, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.state));
    EXPECT_EQ(m_Screen.CycleRuler(120), s.state);
    EXPECT_EQ(m_Keyboard.GetRulerState(), s.state);
    EXPECT_EQ(rowMarks(), s.row);
    EXPECT_EQ(columnMarks(), s.column);
  }
  // Another key number does not advance the cycle: the state stays 0, where 120 would have made it
  // 1.
  EXPECT_EQ(m_Screen.CycleRuler(119), 0);
  EXPECT_EQ(m_Keyboard.GetRulerState(), 0);
  // Through the key, and the row ruler follows the cursor to another row.
  Key(120);
  // Down moves the cursor from row 3 to row 4; the old row must lose its marks as the new one
  // gains them.
  Key(53);
  EXPECT_EQ(attr[At(3, 40)] & scr::kAttrRowRuler, 0);
  EXPECT_NE(attr[At(4, 40)] & scr::kAttrRowRuler, 0);
}

}  // namespace
}  // namespace brtest
