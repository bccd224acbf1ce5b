/*
 * Drives the input-method calls without a real input method: the plat::Ime functions play the user
 * who opens it, composes and commits, and the Imm functions read back what a program would see.
 * The state hangs on a context reached through its window, so the tests open the window's input
 * method before composing in it. The commit test creates a real window, because its characters
 * arrive as posted messages.
 */
#include "plat/imm.h"

#include <string>

#include "fresh_machine.h"
#include "plat/handles.h"
#include "plat/strings.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "plat/winerror.h"

namespace {

class Ime : public plat::testing::FreshMachine {
 protected:
  // The handle is just a number: these tests need contexts told apart by window, not a window that
  // exists.
  HWND Window(uintptr_t n) const { return reinterpret_cast<HWND>(n); }
  static std::string Composition(HIMC h) {
    char buf[16] = {};
    // The answer is a byte count without a terminator, and errors are negative, so both an empty
    // composition and a failure come back as an empty string.
    LONG n = ImmGetCompositionStringA(h, GCS_COMPSTR, buf, sizeof buf);
    return n > 0 ? std::string(buf, n) : std::string();
  }
};

TEST_F(Ime, EachWindowHasItsOwnDefaultContext) {
  HIMC a = ImmGetContext(Window(1));
  HIMC b = ImmGetContext(Window(2));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ImmGetContext(Window(1)), a);
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
  EXPECT_TRUE(ImmReleaseContext(Window(1), a));
}

TEST_F(Ime, CompositionOnlyWhileOpen) {
  HWND w = Window(7);
  HIMC h = ImmGetContext(w);
  EXPECT_FALSE(ImmGetOpenStatus(h));
  EXPECT_FALSE(plat::ImeCompose(w, "ka"));
  plat::ImeOpen(w, true);
  EXPECT_TRUE(ImmGetOpenStatus(h));
  ASSERT_TRUE(plat::ImeCompose(w, "kanji"));
  EXPECT_EQ(ImmGetCompositionStringA(h, GCS_COMPSTR, nullptr, 0), 5);
  EXPECT_EQ(Composition(h), "kanji");
  // A short buffer takes what fits.
  char two[2];
  EXPECT_EQ(ImmGetCompositionStringA(h, GCS_COMPSTR, two, sizeof two), 2);
  EXPECT_EQ(std::string(two, 2), "ka");
  EXPECT_EQ(ImmGetCompositionStringA(h, 0x1234, nullptr, 0), IMM_ERROR_NODATA);
  // Closing drops the composition.
  plat::ImeOpen(w, false);
  EXPECT_EQ(ImmGetCompositionStringA(h, GCS_COMPSTR, nullptr, 0), 0);
}

TEST_F(Ime, ConversionStatusIsKeptAndLoggedPerWindow) {
  HWND w = Window(3);
  HIMC h = ImmGetContext(w);
  DWORD conversion = 0xFF, sentence = 0xFF;
  ASSERT_TRUE(ImmGetConversionStatus(h, &conversion, &sentence));
  EXPECT_EQ(conversion, 0u);
  EXPECT_EQ(sentence, 0u);
  ASSERT_TRUE(ImmSetConversionStatus(h, IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE, 4));
  ASSERT_TRUE(ImmGetConversionStatus(h, &conversion, &sentence));
  // IME_CMODE_NATIVE is 1 and IME_CMODE_FULLSHAPE is 8, so 9 is both together.
  EXPECT_EQ(conversion, 9u);
  EXPECT_EQ(sentence, 4u);
  ImmSetConversionStatus(h, 0, 4);
  // The log holds the conversion values in the order they were set; the sentence mode 4 is not in
  // it.
  EXPECT_EQ(plat::ImeConversions(w), (std::vector<DWORD>{9, 0}));
  EXPECT_TRUE(plat::ImeConversions(Window(4)).empty());
}

TEST_F(Ime, ReplacingTheContextDiscardsTheComposition) {
  HWND w = Window(5);
  HIMC old = ImmGetContext(w);
  plat::ImeOpen(w, true);
  plat::ImeCompose(w, "abc");
  HIMC fresh = ImmCreateContext();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(ImmDestroyContext(old));
  EXPECT_FALSE(ImmDestroyContext(old));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ImmGetOpenStatus(old));
  EXPECT_EQ(ImmAssociateContext(w, fresh), nullptr);  // the old one was gone
  EXPECT_EQ(ImmGetContext(w), fresh);
  EXPECT_EQ(ImmGetCompositionStringA(fresh, GCS_COMPSTR, nullptr, 0), 0);
  // Associating answers the context it displaces, and null leaves the window with none.
  EXPECT_EQ(ImmAssociateContext(w, nullptr), fresh);
  EXPECT_EQ(ImmGetContext(w), nullptr);
  EXPECT_EQ(ImmGetCompositionStringA(nullptr, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

TEST_F(Ime, CommittingPostsEachCharacterAsAnImeCharAndKeepsTheResult) {
  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ImeTestWindow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "ImeTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(plat::ImeCommit(w));  // closed
  plat::ImeOpen(w, true);
  EXPECT_FALSE(plat::ImeCommit(w));  // nothing composed
  // Under code page 932 the bytes 0x88 and 0x89 are lead bytes, so these five bytes are three
  // characters. The literal is split because the letter a would otherwise be read as part of the
  // hex escape.
  ASSERT_TRUE(plat::ImeCompose(w, "\x88\x9F" "a" "\x89\xBD"));
  // Queued ahead of the commit, this message shows below that taking the WM_IME_CHAR range passes
  // over it.
  ASSERT_TRUE(PostMessageA(w, WM_USER, 7, 0));
  ASSERT_TRUE(plat::ImeCommit(w));
  HIMC h = ImmGetContext(w);
  EXPECT_EQ(ImmGetCompositionStringA(h, GCS_COMPSTR, nullptr, 0), 0);
  EXPECT_EQ(ImmGetCompositionStringA(h, GCS_RESULTSTR, nullptr, 0), 5);

  // A range of one message removes the characters and leaves the rest of the queue.
  std::vector<WPARAM> chars;
  MSG m;
  while (PeekMessageA(&m, w, WM_IME_CHAR, WM_IME_CHAR, PM_REMOVE)) chars.push_back(m.wParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{0x889F, 'a', 0x89BD}));
  ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
  EXPECT_FALSE(plat::ImeCommit(Window(0x5150)));  // not a window
  DestroyWindow(w);
  plat::SetAnsiCodePage(0);
}

}  // namespace
