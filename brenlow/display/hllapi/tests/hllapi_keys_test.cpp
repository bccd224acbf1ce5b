// Keys and typed strings through HLLAPI: mnemonics, the escape character, AID keys that end
// the string, the Reset that comes first, and copies of strings into fields.
#include <cstring>

#include "../../keyboard.h"
#include "../../screen.h"
#include "hllapi_fixture.h"

namespace hlltest {
namespace {

class HllapiKeysTest : public HllapiTest {
 protected:
  void SetUp() override {
    HllapiTest::SetUp();
    m_Station.Field(1, 1, 0, 8);  // protected
    m_Station.Text(1, 2, "PROMPT");
    m_Station.Field(2, 10, 0x4000, 10);
    m_Station.Keys().SetLocked(0);
    m_Station.Screen().SetCursor(kFirst, 0);
    ASSERT_EQ(Connect(), 0);
  }
  std::string InputField() {
    REPLY r = Call(34, "", 10, kFirst + 1);
    return r.Text(10);
  }
  static constexpr DWORD kFirst = 80 + 10;  // the input field's first cell
};

TEST_F(HllapiKeysTest, SendKeyStrings) {
  struct {
    const char* params;
    const char* keys;
    WORD rc;
    const char* field;
    int locked;  // after the string: an AID key locks the keyboard
  } cases[] = {
      {"", "@E", 0, "          ", 1},
      {"", "@@", 0, "@         ", 0},
      {"", "abc@1def", 0, "ABC       ", 1},
      {"", "ab@", 0, "AB@       ", 0},
      {"", "x@A", 0, "XA        ", 0},
      {"", "@X", hll::kInhibited, "          ", 0},
      {"", "q@A@Zr", hll::kInhibited, "Q         ", 0},
      {"ESC=#", "#A@J", hll::kInhibited, "          ", 0},
      {"ESC=#", "a@b##", 0, "A@B#      ", 0},
  };
  for (const auto& c : cases) {
    Call(21);
    ASSERT_EQ(Connect(c.params), 0);
    m_Station.Keys().SetLocked(0);
    Call(15, "          ", 10, kFirst + 1);  // the field blank again
    m_Station.Screen().SetCursor(kFirst, 0);
    REPLY r = Call(3, c.keys, static_cast<WORD>(strlen(c.keys)));
    EXPECT_EQ(r.rc, c.rc) << c.keys;
    m_Station.Keys().SetLocked(0);
    EXPECT_EQ(InputField(), c.field) << c.keys;
    EXPECT_EQ(m_Station.Keys().IsReserved(), 0) << c.keys;
  }
  EXPECT_EQ(Call(3, std::string(256, 'a'), 256).rc, hll::kParameterError);
}

TEST_F(HllapiKeysTest, ResetComesFirstUnlessNoreset) {
  m_Station.Keys().ErrorKey(0x0002);
  ASSERT_TRUE(m_Station.Keys().IsLocked());
  ASSERT_EQ(Call(9, "NORESET", 7).rc, 0);
  EXPECT_EQ(Call(3, "z", 1).rc, hll::kInhibited);
  ASSERT_EQ(Call(9, "AUTORESET", 9).rc, 0);
  m_Station.Screen().SetCursor(kFirst, 0);
  EXPECT_EQ(Call(3, "z", 1).rc, 0);
  EXPECT_EQ(InputField(), "Z         ");
}

TEST_F(HllapiKeysTest, StringsCopiedIntoFields) {
  // Over the protected field and into the input field: only the input cells are typed.
  std::string text = std::string(89, 'Q') + "HELLOWORLD";  // cells 1 to 99
  WORD length = static_cast<WORD>(text.size());
  EXPECT_EQ(m_Station.Screen().CopyStringToPresentationSpace(reinterpret_cast<const BYTE*>(text.data()), 1, &length,
                                                             0), 0);
  EXPECT_EQ(length, 10);  // the input field's cells
  EXPECT_EQ(InputField(), "HELLOWORLD");
  EXPECT_EQ(Call(5, "", 8).Text(8), " PROMPT ");
  m_Station.Keys().ResetKey();  // typing past the field's end left an operator error
  m_Station.Keys().SetLocked(0);
  // Function 15 starts only inside a field of the table.
  EXPECT_EQ(Call(15, "abc", 3, 2).rc, hll::kInhibited);
  REPLY r = Call(15, "abc", 3, kFirst + 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 3);
  // Into the field that holds the position: cut to the field, with 6.
  r = Call(33, "ABCDEFGHIJKL", 12, kFirst + 3);
  EXPECT_EQ(r.rc, hll::kTruncated);
  EXPECT_EQ(r.length, 10);
  EXPECT_EQ(InputField(), "ABCDEFGHIJ");
  r = Call(33, "xy", 2, kFirst + 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(InputField(), "XYCDEFGHIJ");
  // Outside every field there is nothing to type into.
  EXPECT_EQ(Call(15, "abc", 3, 1500).rc, hll::kInhibited);
  EXPECT_EQ(Call(33, "abc", 3, 1500).rc, hll::kBadPosition);
  m_Station.Keys().SetLocked(1);
  EXPECT_EQ(Call(33, "abc", 3, kFirst + 1).rc, hll::kInhibited);
}

TEST_F(HllapiKeysTest, KeystrokeInterceptAndGetKey) {
  HWND window = NoticeWindow();
  LONG handle = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(window));
  EXPECT_EQ(Call(51, "a").rc, hll::kNoPriorStart);  // TWAIT without an intercept ends at once
  EXPECT_EQ(Call(50, "aX").rc, hll::kParameterError);
  const LONG task = 'a' * 256 + 50;
  REPLY r = Call(504, "aL", 0, 0, handle);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.extra, task);
  r = Call(504, "aL", 0, 0, handle);
  EXPECT_EQ(r.rc, hll::kInUse);
  EXPECT_EQ(r.extra, 0);
  m_Station.Keys().PutDataKey('k');
  m_Station.Keys().RouteFunctionKey(kbd::Function(33));
  m_Station.Keys().RouteFunctionKey(kbd::Function(54));
  auto notices = Notices(3, 2000);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], std::make_pair(static_cast<WPARAM>(task), static_cast<LPARAM>(50)));
  ASSERT_EQ(Call(9, "NWAIT", 5).rc, 0);
  r = Call(51, "a");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(r.data[1], 'A');
  EXPECT_EQ(r.data[2], 'k');
  r = Call(51, "a");
  EXPECT_EQ(std::string(r.data.begin() + 1, r.data.begin() + 4), "M@n");  // what Send Key takes for 33
  ASSERT_EQ(Call(9, "TWAIT", 5).rc, 0);
  r = Call(51, "a");
  EXPECT_EQ(std::string(r.data.begin() + 1, r.data.begin() + 4), "M@<");
  ASSERT_EQ(Call(9, "NWAIT", 5).rc, 0);
  EXPECT_EQ(Call(51, "a").rc, hll::kNoKey);
  EXPECT_EQ(Call(52, "aR").rc, 0);
  EXPECT_EQ(Call(52, "aQ").rc, hll::kParameterError);
  EXPECT_EQ(Call(508, "", 0, 0, task).extra, 0);
  EXPECT_EQ(Call(53).rc, hll::kNoPriorStart);
}

}  // namespace
}  // namespace hlltest
