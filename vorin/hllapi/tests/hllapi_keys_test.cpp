// Send Key through the keyboard into a presentation space the test looks at directly, and
// the keystroke intercept with Get Key.
#include "hll_fixture.h"

namespace hlltest {
namespace {

class HllKeysTest : public HllTest {
 protected:
  void SetUp() override {
    HllTest::SetUp();
    m_pSession = &AddSession(2);
    Connect(2);
  }
  // The characters typed from position 0 (the cursor starts there).
  std::string Typed(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(m_pSession->screen.Char(static_cast<DWORD>(i)));
    return s;
  }
  TEST_DSP_SESSION* m_pSession = nullptr;
};

TEST_F(HllKeysTest, CharactersMnemonicsAndTheKeysThatEndTheString) {
  struct Case {
    const char* keys;
    WORD rc;
    const char* typed;
  };
  const Case cases[] = {
      {"a@Eb", 0, "ab  "},   // Enter does not end the string
      {"a@1b", 0, "a   "},   // PF1 does
      {"@@x", 0, "@x  "},    // the escape character twice types it once
      {"x@", 0, "x@  "},     // an escape character at the end is typed
      {"@A", 0, "A   "},     // too short for a four-character mnemonic: the letter is typed
      {"a@W", 5, "a   "},    // no such mnemonic: rc 5, the rest skipped
      {"a@A@Xb", 5, "a   "}, // no such four-character mnemonic
      {"a@ b", 0, "a b "},   // any other character after the escape is typed without it
  };
  for (const Case& k : cases) {
    Field(m_pSession->screen, 1919, 0x00, "");  // one unprotected field over the whole space
    m_pSession->screen.SetCursorAddress(0);
    for (DWORD p = 0; p < 4; ++p) m_pSession->screen.SetBufferAddress(p), m_pSession->screen.PutDataChar(' ');
    const std::string keys(k.keys);
    EXPECT_EQ(Call(3, keys, static_cast<WORD>(keys.size())).wRc, k.rc) << k.keys;
    EXPECT_EQ(Typed(4), k.typed) << k.keys;
  }
  // With the escape character set to the number sign, the mnemonic written with it is refused.
  ASSERT_EQ(Rc(9, "ESC=#", 5), 0);
  EXPECT_EQ(Call(3, "#A#Q", 4).wRc, hll::RC_INHIBITED);
  // The HLLAPI owner flag is restored after the call.
  EXPECT_EQ(m_pSession->keyboard.GetHllapiOwner(), 0);
  EXPECT_EQ(Rc(11), 0);
  EXPECT_EQ(m_pSession->keyboard.GetHllapiOwner(), 1);
  Call(3, "q", 1);
  EXPECT_EQ(m_pSession->keyboard.GetHllapiOwner(), 1);
  EXPECT_EQ(Rc(12), 0);
  EXPECT_EQ(m_pSession->keyboard.GetHllapiOwner(), 0);
}

TEST_F(HllKeysTest, AnInhibitedKeyboardRefusesFunctionKeysButReset) {
  // AUTORESET: the Reset sent first clears the refusal, so the key goes.
  m_pSession->keyboard.SetStatus(kbd::kFunctionRefused, 0);
  EXPECT_EQ(Call(3, "@T", 2).wRc, 0);
  ASSERT_EQ(Rc(9, "NORESET", 7), 0);
  m_pSession->keyboard.SetStatus(kbd::kInputWait, 0);
  EXPECT_EQ(Call(3, "@T", 2).wRc, hll::RC_BUSY);
  m_pSession->keyboard.SetStatus(kbd::kFunctionRefused, 0);
  EXPECT_EQ(Call(3, "@T", 2).wRc, hll::RC_INHIBITED);
  EXPECT_EQ(Call(3, "@R", 2).wRc, 0);
}

TEST_F(HllKeysTest, InterceptedKeysComeBackThroughGetKey) {
  KEYBOARD& k = m_pSession->keyboard;
  ASSERT_EQ(Rc(9, "NWAIT", 5), 0);
  EXPECT_EQ(Rc(51, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(50, "\x02X"), hll::RC_PARAMETER);
  EXPECT_EQ(Rc(50, "\x07" "D"), hll::RC_NOT_CONNECTED);
  k.SetStatus(kbd::kInputWait, 0);
  EXPECT_EQ(Rc(50, "\x02" "D"), hll::RC_BUSY);
  k.Unlock();
  // "L": characters and function keys; a second start is not reported.
  ASSERT_EQ(Rc(50, "\x02L"), 0);
  EXPECT_EQ(Rc(50, "\x02" "D"), 0);
  EXPECT_EQ(Rc(51, "\x02"), hll::RC_NO_KEY);
  k.CharKey('q');
  k.FunctionKey(kbd::KEY_ENTER);
  k.FunctionKey(kbd::KEY_PF1);
  struct Reply {
    const char* pszBytes;  // bytes 1 to 7
  };
  const Reply replies[] = {{"Aq\0\0\0\0\0"}, {"M@E\0\0\0\0"}, {"M@1\0\0\0\0"}};
  for (const Reply& r : replies) {
    const CALL c = Call(51, "\x02");
    ASSERT_EQ(c.wRc, 0);
    EXPECT_EQ(c.wLength, 8);
    EXPECT_EQ(Last(8), std::string("\x02", 1) + std::string(r.pszBytes, 7));
  }
  EXPECT_EQ(Rc(51, "\x02"), hll::RC_NO_KEY);
  EXPECT_EQ(Typed(1), " ");
  // A waiting Get Key returns at once when a key is queued.
  ASSERT_EQ(Rc(9, "TWAIT", 5), 0);
  k.CharKey('z');
  EXPECT_EQ(Rc(51, "\x02"), 0);
  EXPECT_EQ(Last(3), "\x02" "Az");
  // Stop, then stop again: 8; Reset System stops it too.
  EXPECT_EQ(Rc(53, "\x02"), 0);
  EXPECT_EQ(Rc(53, "\x02"), hll::RC_NOT_STARTED);
  EXPECT_EQ(Rc(52, "\x02" "A"), 0);
  EXPECT_EQ(Rc(52, "\x02" "Q"), hll::RC_PARAMETER);
  ASSERT_EQ(Rc(50, "\x02" "D"), 0);
  EXPECT_EQ(Rc(21), 0);
  EXPECT_EQ(k.GetInterceptMode(), kbd::kInterceptOff);
}

}  // namespace
}  // namespace hlltest
