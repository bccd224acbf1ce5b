// The functions over a presentation space the test fills directly: copies, searches, field
// positions and lengths, the string copies into the space, the cursor, conversions,
// queries and host notification.
#include <cstring>

#include "hll_fixture.h"

namespace hlltest {
namespace {

using scr::FA_PROTECTED;

class HllPsTest : public HllTest {
 protected:
  void SetUp() override {
    HllTest::SetUp();
    m_pSession = &AddSession(2);
    Connect(2);
  }
  SCREEN& S() { return m_pSession->screen; }
  TEST_DSP_SESSION* m_pSession = nullptr;
};

TEST_F(HllPsTest, CopyPresentationSpaceGivesTheWholeSpaceWithNullsAndControlsMapped) {
  Text(S(), 0, "HELLO");
  Text(S(), 10, std::string("\x15\x0D\x1C\x20", 4));  // NL, CR, DUP and a host blank
  CALL c = Call(5);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 1920);
  EXPECT_EQ(Last(5), "HELLO");
  EXPECT_EQ(m_last[5], ' ');  // a null cell
  EXPECT_EQ(Last(14).substr(10), std::string("\x00\x00\x1C\x20", 4));
  // A blank typed into an unformatted space is a 0x00.
  std::string one(" ");
  EXPECT_EQ(Rc(15, one, 1, 20), 0);
  Call(8, {}, 1, 20);
  EXPECT_EQ(m_last[0], 0x00);
}

TEST_F(HllPsTest, CopyToStringWithAttributesAndExtendedBytes) {
  Field(S(), 0, FA_PROTECTED, "AB");
  Field(S(), 3, 0x00, "CD");
  // ATTRB: attribute positions give the attribute OR 0xC0.
  ASSERT_EQ(Rc(9, "ATTRB", 5), 0);
  CALL c = Call(8, {}, 6, 1);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 6);
  EXPECT_EQ(Last(6), std::string("\xE0" "AB\xC0" "CD", 6));
  // EAB doubles the length: one extended byte after each character.
  ASSERT_EQ(Rc(9, "NOATTRB EAB", 11), 0);
  c = Call(8, {}, 3, 1);
  EXPECT_EQ(c.wLength, 6);
  EXPECT_EQ(m_last[0], ' ');
  EXPECT_EQ(m_last[2], 'A');
  // Start + length one past the end is the last allowed range.
  EXPECT_EQ(Rc(8, {}, 2, 1919), 0);
  EXPECT_EQ(Rc(8, {}, 2, 1920), hll::RC_POSITION);
}

TEST_F(HllPsTest, SearchForwardBackwardAndFromAPosition) {
  Text(S(), 100, "ABC");
  Text(S(), 500, "ABC");
  CALL c = Call(6, "ABC", 3);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 101);
  ASSERT_EQ(Rc(9, "SRCHBKWD", 8), 0);
  EXPECT_EQ(Call(6, "ABC", 3).wLength, 501);
  ASSERT_EQ(Rc(9, "SRCHFROM SRCHFRWD", 17), 0);
  EXPECT_EQ(Call(6, "ABC", 3, 102).wLength, 501);
  c = Call(6, "ABC", 3, 502);
  EXPECT_EQ(c.wRc, hll::RC_NOT_FOUND);
  EXPECT_EQ(c.wLength, 0);
  EXPECT_EQ(Call(6, "ABC", 3, 0).wRc, hll::RC_POSITION);
  // Backward from a start closer to 0 than the string's length finds nothing outside.
  Text(S(), 0, "XY");
  ASSERT_EQ(Rc(9, "SRCHBKWD", 8), 0);
  EXPECT_EQ(Call(6, "XY", 2, 1).wRc, hll::RC_NOT_FOUND);
  EXPECT_EQ(Call(6, "XY", 2, 2).wLength, 1);
  // A match never runs past the end of the space.
  Text(S(), 1918, "QR");
  ASSERT_EQ(Rc(9, "SRCHFRWD SRCHALL", 16), 0);
  EXPECT_EQ(Call(6, "QR", 2).wLength, 1919);
  EXPECT_EQ(Call(6, "QRS", 3).wRc, hll::RC_NOT_FOUND);
}

TEST_F(HllPsTest, SearchFieldStaysInTheFieldAndNeedsAFormattedSpace) {
  EXPECT_EQ(Call(30, "A", 1, 1).wRc, hll::RC_NOT_FOUND);
  Field(S(), 0, 0x00, "XXKEY");
  Field(S(), 10, 0x00, "KEY");
  CALL c = Call(30, "KEY", 3, 2);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 4);
  // From inside the second field the first one's text is not seen.
  ASSERT_EQ(Rc(9, "SRCHFROM", 8), 0);
  EXPECT_EQ(Call(30, "XX", 2, 12).wRc, hll::RC_NOT_FOUND);
  EXPECT_EQ(Call(30, "KEY", 3, 12).wLength, 12);
}

TEST_F(HllPsTest, FindFieldPositionAndLength) {
  // Unformatted: rc 0, length 0.
  CALL c = Call(31, "NU", 0, 1);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 0);
  Field(S(), 10, FA_PROTECTED, "PROT");
  Field(S(), 20, 0x00, "INPUT");
  Field(S(), 30, FA_PROTECTED, "");
  Field(S(), 31, FA_PROTECTED, "X");
  Field(S(), 1915, 0x00, "WRAP");  // runs into the first row up to position 10
  struct Case {
    const char* code;
    WORD pos, rc, length;
  };
  const Case positions[] = {
      {"NU", 1, 0, 22},   {"NU", 12, 0, 22}, {"NP", 12, 28, 32}, {"PU", 25, 0, 1917},
      {"T ", 25, 0, 22},  {"  ", 13, 0, 12}, {"NP", 25, 28, 32},  {"N ", 22, 28, 32},
      {"PP", 25, 0, 12},
  };
  for (const Case& k : positions) {
    c = Call(31, k.code, 0, k.pos);
    EXPECT_EQ(c.wRc, k.rc) << k.code << k.pos;
    EXPECT_EQ(c.wLength, k.length) << k.code << k.pos;
  }
  const Case lengths[] = {{"T ", 25, 0, 9}, {"T ", 1917, 0, 14}, {"T ", 3, 0, 14}, {"NP", 25, 28, 0}, {"NU", 1, 0, 9}};
  for (const Case& k : lengths) {
    c = Call(32, k.code, 0, k.pos);
    EXPECT_EQ(c.wRc, k.rc) << k.code << k.pos;
    EXPECT_EQ(c.wLength, k.length) << k.code << k.pos;
  }
  for (const char* bad : {"TP", "XU", "PX", " P", "T"}) EXPECT_EQ(Call(31, bad, 0, 12).wRc, hll::RC_PARAMETER) << bad;
}

TEST_F(HllPsTest, NextUnprotectedOnAnAllProtectedSpaceIsNotFound) {
  Field(S(), 0, FA_PROTECTED, "A");
  Field(S(), 100, FA_PROTECTED, "B");
  EXPECT_EQ(Call(31, "NU", 0, 50).wRc, hll::RC_NOT_FOUND);
  // Copying into it writes nothing.
  EXPECT_EQ(Call(15, "ZZZ", 3, 2).wRc, hll::RC_INHIBITED);
  EXPECT_EQ(Call(33, "ZZZ", 3, 2).wRc, hll::RC_INHIBITED);
  EXPECT_EQ(S().Char(1), 'A');
}

TEST_F(HllPsTest, CopyStringIntoFieldsSkipsProtectedRunsAndSetsTheModifiedBit) {
  Field(S(), 0, FA_PROTECTED, "LABEL");
  Field(S(), 6, 0x00, "");
  Field(S(), 12, FA_PROTECTED, "");
  // Over the protected field and into the input field: only the input positions change.
  EXPECT_EQ(Call(15, "abcdefghij", 10, 3).wRc, 0);
  EXPECT_EQ(S().Char(1), 'L');
  EXPECT_EQ(S().Char(2), 'A');
  EXPECT_EQ(S().Char(7), 'f');
  EXPECT_EQ(S().Char(8), 'g');
  EXPECT_TRUE(S().Attr(6) & scr::FA_MDT);
  EXPECT_FALSE(S().Attr(0) & scr::FA_MDT);
  EXPECT_EQ(S().GetPsChanged(), 1u);
  // Field mode: from the field's start, cut before the next attribute with rc 6.
  EXPECT_EQ(Call(33, "0123456789", 10, 9).wRc, hll::RC_TRUNCATED);
  EXPECT_EQ(S().Char(7), '0');
  EXPECT_EQ(S().Char(11), '4');
  EXPECT_TRUE(S().IsFieldAttribute(12));
  // Copy field to string: a buffer shorter than the field gives its length and rc 6.
  CALL c = Call(34, {}, 3, 9);
  EXPECT_EQ(c.wRc, hll::RC_TRUNCATED);
  EXPECT_EQ(c.wLength, 3);
  EXPECT_EQ(Last(3), "012");
  c = Call(34, {}, 100, 9);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 5);
  EXPECT_EQ(Last(5), "01234");
  // With the keyboard inhibited nothing is written.
  m_pSession->keyboard.SetStatus(kbd::kFunctionRefused, 0);
  EXPECT_EQ(Call(15, "zz", 2, 8).wRc, hll::RC_INHIBITED);
  EXPECT_EQ(S().Char(7), '0');
}

TEST_F(HllPsTest, QueryFieldAttributeCursorAndSetCursor) {
  CALL c = Call(14, {}, 0, 5);
  EXPECT_EQ(c.wRc, hll::RC_NOT_FOUND);
  Field(S(), 4, FA_PROTECTED | scr::FA_INTENSIFIED, "X");
  c = Call(14, {}, 0, 6);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 0xE8);
  EXPECT_EQ(Rc(40, {}, 0, 81), 0);
  c = Call(7);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 81);
  EXPECT_EQ(S().GetCursor(), 80u);
  m_pSession->keyboard.SetStatus(kbd::kInputWait, 0);
  EXPECT_EQ(Rc(40, {}, 0, 1), hll::RC_BUSY);
  ASSERT_EQ(Rc(9, "NWAIT", 5), 0);
  EXPECT_EQ(Rc(4), hll::RC_BUSY);
}

TEST_F(HllPsTest, ConvertPositionAndRowColumn) {
  struct Case {
    char code;
    WORD length, rc, outLength, outRc;
  };
  const Case cases[] = {{'P', 0, 80, 1, 80}, {'P', 0, 81, 2, 1}, {'P', 0, 1920, 24, 80}, {'P', 7, 1921, 7, 0},
                        {'P', 7, 0, 7, 0},   {'R', 2, 1, 2, 81}, {'R', 24, 80, 24, 1920}, {'R', 25, 1, 0, 0},
                        {'R', 1, 81, 0, 0}};
  for (const Case& k : cases) {
    CALL c = Call(99, std::string("\x02") + k.code, k.length, k.rc);
    EXPECT_EQ(c.wLength, k.outLength) << k.code << k.rc;
    EXPECT_EQ(c.wRc, k.outRc) << k.code << k.rc;
  }
  // A 27 x 132 space: position 132 is row 1, column 132.
  TEST_DSP_SESSION& wide = AddSession(5, 5, "LUWIDE01");
  wide.screen.SetAlternateSizeValue(scr::kSize27x132);
  wide.screen.SetAlternateSize();
  ASSERT_EQ(wide.screen.GetBufferSize(), 3564u);
  CALL c = Call(99, "\x05P", 0, 132);
  EXPECT_EQ(c.wLength, 1);
  EXPECT_EQ(c.wRc, 132);
}

TEST_F(HllPsTest, QuerySessionsStatusAndSystem) {
  AddSession(7, 2, "LUSECOND");
  CALL c = Call(10, {}, 23);
  EXPECT_EQ(c.wRc, hll::RC_PARAMETER);
  EXPECT_EQ(c.wLength, 2);
  c = Call(10, {}, 24);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(c.wLength, 2);
  EXPECT_EQ(Last(24), std::string("\x02LUDSP001H\x80\x07\x07LUSECONDH\x80\x07", 24));
  c = Call(20);
  EXPECT_EQ(c.wRc, 0);
  EXPECT_EQ(Last(36), std::string("110041593   UE3.35 00000000\0       \0", 36));
}

TEST_F(HllPsTest, HostNotificationStartQueryStop) {
  EXPECT_EQ(Rc(24, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(23, "\x02P"), 0);
  EXPECT_EQ(Rc(24, " "), 0);
  EXPECT_EQ(Rc(15, "x", 1, 1), 0);
  EXPECT_EQ(Rc(24, "\x02"), 22);
  EXPECT_EQ(Rc(24, "\x02"), 0);
  EXPECT_EQ(S().HostNotify(1, 2, 0, 0, 0), 8u);  // already started
  EXPECT_EQ(Rc(25, "\x02"), 0);
  EXPECT_EQ(Rc(24, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(25, "\x02"), hll::RC_NOT_STARTED);
  // Reset System stops it and leaves the slot taken but not connected.
  EXPECT_EQ(Rc(23, "\x02" "B"), 0);
  EXPECT_EQ(Rc(21), 0);
  EXPECT_EQ(Rc(21), 0);
  EXPECT_EQ(Rc(24, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(7), hll::RC_NOT_CONNECTED);
  EXPECT_EQ(m_server.Client(0).dwInUse, 1u);
}

}  // namespace
}  // namespace hlltest
