/*
 * Pins down the string calls of the Win32 layer: formatting, the lstr functions, case mapping,
 * stepping through double-byte text, and conversion to the OEM page and to and from wide
 * characters. Many of the results depend on one shared ANSI code page, which is 1252 by default
 * and which tests change through SetAnsiCodePage or through the environment followed by a machine
 * reset. Buffers are often filled with a marker first, so that a write past the promised end
 * shows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

// Some tests end with page 932 still set while later ones expect 1252 from the start, so they
// depend on the base class for a fresh state.
class StringsTest : public plat::testing::FreshMachine {};

std::string Fmt(const char* fmt, ...) {
  char buf[WSPRINTF_MAX + 64];
  // With the fill in place, a missing terminator makes the measured length differ from the
  // returned count.
  memset(buf, '#', sizeof buf);
  va_list ap;
  va_start(ap, fmt);
  int n = wvsprintfA(buf, fmt, ap);
  va_end(ap);
  EXPECT_EQ(n, static_cast<int>(strlen(buf)));
  return buf;
}

TEST_F(StringsTest, WsprintfConversions) {
  // Spelled out by element because an L"" literal has type wchar_t, which need not be WCHAR.
  const WCHAR wide[] = {'W', 'i', 'd', 'e', 0};
  // The h prefix keeps the low 16 bits: 70000 - 65536 = 4464. A zero-padded width counts the sign,
  // so -42 in five places is -0042. %5.2s cuts to two characters before padding to five. %p gives
  // eight upper-case digits without a prefix, an unknown conversion loses only its percent sign,
  // and a lone percent at the end stays.
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {Fmt("%d|%i|%u", -42, 7, 4000000000u), "-42|7|4000000000"},
      {Fmt("%5d|%-5d|%05d|%.3d", 42, 42, -42, 7), "   42|42   |-0042|007"},
      {Fmt("%x|%X|%02x|%#x|%#X|%.8lX", 0xbeef, 0xbeef, 5, 255, 255, 0x1234abu), "beef|BEEF|05|0xff|0XFF|001234AB"},
      {Fmt("%ld|%lu|%lx", -1L, 4294967295ul, 0xfffffffful), "-1|4294967295|ffffffff"},
      {Fmt("%hd|%hu|%hx", 70000, 70000, 0x12345), "4464|4464|2345"},
      {Fmt("%c%c|%3c|%-3c|", 'o', 'k', 'a', 'b'), "ok|  a|b  |"},
      {Fmt("%s|%8s|%-8s|%.3s|%5.2s", "abc", "right", "left", "truncate", "xyz"), "abc|   right|left    |tru|   xy"},
      {Fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
      {Fmt("%ls|%S", wide, wide), "Wide|Wide"},
      {Fmt("%p", reinterpret_cast<void*>(0x12ab)), "000012AB"},
      {Fmt("100%%|%y|%"), "100%|y|%"},
      {Fmt("%d%% Complete", 37), "37% Complete"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(StringsTest, WsprintfStopsAt1024) {
  std::string big(3000, 'z');
  char buf[WSPRINTF_MAX + 16];
  memset(buf, '#', sizeof buf);
  // The first argument alone overfills the output. WSPRINTF_MAX includes the terminator, so the
  // count is one less and the byte just past the limit keeps its marker.
  int n = wsprintfA(buf, "%s%s", big.c_str(), big.c_str());
  EXPECT_EQ(n, WSPRINTF_MAX - 1);
  EXPECT_EQ(buf[WSPRINTF_MAX - 1], 0);
  EXPECT_EQ(buf[WSPRINTF_MAX], '#');
  EXPECT_EQ(std::string(buf), big.substr(0, WSPRINTF_MAX - 1));
  // A huge width is bounded too.
  n = wsprintfA(buf, "%99999d", 1);
  EXPECT_EQ(n, WSPRINTF_MAX - 1);
  EXPECT_EQ(buf[WSPRINTF_MAX], '#');
}

TEST_F(StringsTest, LstrFamily) {
  char buf[16];
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  EXPECT_EQ(lstrcpyA(buf, "hello"), buf);
  EXPECT_STREQ(lstrcatA(buf, " you"), "hello you");
  memset(buf, '#', sizeof buf);
  // The count includes the terminator: 4 gives three letters and a NUL.
  EXPECT_STREQ(lstrcpynA(buf, "abcdef", 4), "abc");
  EXPECT_EQ(buf[4], '#');
  EXPECT_STREQ(lstrcpynA(buf, "ab", 10), "ab");
  buf[0] = 'q';
  // A count of zero writes nothing, not even a terminator.
  lstrcpynA(buf, "zz", 0);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);

  // cs is the expected result with case and ci without, and the calls must return exactly -1, 0 or
  // 1. The order is not by byte value: "a" (0x61) comes before "B" (0x42), and lower case precedes
  // upper only when the letters are otherwise equal.
  struct Cmp {
    const char* a;
    const char* b;
    int cs, ci;
  } cases[] = {
      {"abc", "abc", 0, 0}, {"abc", "ABC", -1, 0}, {"a", "B", -1, -1}, {"B", "a", 1, 1},
      {"ab", "abc", -1, -1}, {"Zeta", "alpha", 1, 1}, {"\xE9t\xE9", "\xC9T\xC9", -1, 0},
  };
  for (const Cmp& c : cases) {
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cs) << c.a << " " << c.b;
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.ci) << c.a << " " << c.b;
  }
  // A null string sorts before a real one and equals another null.
  EXPECT_EQ(lstrcmpA(nullptr, "a"), -1);
  EXPECT_EQ(lstrcmpiA("a", nullptr), 1);
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
}

// The environment's code page is read once; a machine reset reads it again.
TEST_F(StringsTest, TheEnvironmentsCodePageIsReadOnceUntilAReset) {
  EXPECT_EQ(GetACP(), 1252u);
  setenv("PLATFORM_ANSI_CODEPAGE", "932", 1);
  EXPECT_EQ(GetACP(), 1252u);
  plat::ResetMachineForTests();
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  // Removing the variable changes nothing until the next reset, and it keeps the setting from
  // reaching later tests.
  unsetenv("PLATFORM_ANSI_CODEPAGE");
  EXPECT_EQ(GetACP(), 932u);
  plat::ResetMachineForTests();
  EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(StringsTest, CaseMappingIn1252) {
  char s[] = "abc xyz \xE9\xF7\xFF\x9A!";
  EXPECT_EQ(CharUpperA(s), s);
  // Upper case is not a fixed offset in this page: 0xE9 moves by 0x20, 0xFF by 0x60 and 0x9A by
  // 0x10. The division sign 0xF7 lies among the letters but has no case, so it stays.
  EXPECT_STREQ(s, "ABC XYZ \xC9\xF7\x9F\x8A!");
  CharLowerA(s);
  EXPECT_STREQ(s, "abc xyz \xE9\xF7\xFF\x9A!");
  // A "pointer" below 0x10000 is one character.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>('q')))),
            static_cast<ULONG_PTR>('Q'));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(0xC0)))), 0xE0u);
  char b[] = "abcdef";
  EXPECT_EQ(CharUpperBuffA(b, 3), 3u);
  EXPECT_STREQ(b, "ABCdef");
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(StringsTest, ShiftJisLeadBytesAndPairs) {
  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  EXPECT_EQ(GetACP(), 932u);
  // The lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; the table takes both ends of each range and
  // the values just outside.
  struct Lead {
    BYTE b;
    bool lead;
  } leads[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xDF, false},
               {0xE0, true},  {0xFC, true}, {0xFD, false}, {'a', false}};
  for (const Lead& l : leads) EXPECT_EQ(IsDBCSLeadByte(l.b) != FALSE, l.lead) << int(l.b);
  // The trail byte 'a' of the pair 0x82 0x61 is not a letter to upper-case.
  char s[] = "a\x82\x61" "b\xE9";
  CharUpperA(s);
  EXPECT_STREQ(s, "A\x82\x61" "B\xE9");
  const char* t = "\x82\xA0x";
  // The pair is stepped over as one character, and at the terminator the pointer stays put.
  EXPECT_EQ(CharNextA(t), t + 2);
  EXPECT_EQ(CharNextA(t + 2), t + 3);
  EXPECT_EQ(CharNextA(t + 3), t + 3);
  EXPECT_EQ(CharPrevA(t, t + 3), t + 2);
  // Going back from t + 2 must reach the lead byte at t and not stop on the trail byte at t + 1.
  EXPECT_EQ(CharPrevA(t, t + 2), t);
  EXPECT_EQ(CharPrevA(t, t), t);
  const char* lone = "\x82";  // a lead byte before the NUL is one character
  EXPECT_EQ(CharNextA(lone), lone + 1);
  EXPECT_FALSE(plat::SetAnsiCodePage(850));
  // Zero selects the default page, 1252.
  ASSERT_TRUE(plat::SetAnsiCodePage(0));
  EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(StringsTest, CharToOemBuffMapsToTheOemPage) {
  // Accented letters move to their OEM positions, control bytes pass unchanged, and 0x80, the euro
  // sign, has no counterpart and becomes a question mark. The zero byte near the front shows that
  // the count sets the length and not a terminator.
  struct Case {
    BYTE ansi, oem;
  } cases[] = {{'A', 'A'}, {0x00, 0x00}, {0x1B, 0x1B}, {0xE9, 0x82}, {0xFC, 0x81}, {0xA3, 0x9C},
               {0xE0, 0x85}, {0xC9, 0x90}, {0xB0, 0xF8}, {0x80, '?'}};
  char all[sizeof cases / sizeof cases[0]];
  for (size_t i = 0; i < sizeof all; ++i) all[i] = static_cast<char>(cases[i].ansi);
  ASSERT_TRUE(CharToOemBuffA(all, all, sizeof all));  // in place
  for (size_t i = 0; i < sizeof all; ++i) EXPECT_EQ(static_cast<BYTE>(all[i]), cases[i].oem) << int(cases[i].ansi);
  // Beside the double-byte ANSI page the OEM page is the same one.
  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  char out[3];
  ASSERT_TRUE(CharToOemBuffA("\x82\xA0z", out, 3));
  EXPECT_EQ(std::string(out, 3), "\x82\xA0z");
  EXPECT_FALSE(CharToOemBuffA(nullptr, out, 1));
}

TEST_F(StringsTest, MultiByteToWideCharSizesAndErrors) {
  WCHAR w[8];
  // A zero-size buffer asks for the needed size. Length -1 includes the terminator, so three
  // characters need 4 units; an explicit length, as in the call with 2, adds none.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\x80", -1, nullptr, 0), 4);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\x80", -1, w, 8), 4);
  EXPECT_EQ(w[2], 0x20AC);
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 2, w, 8), 2);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", 2, w, 8), 1);
  EXPECT_EQ(w[0], 0xE9);
  // 0xC3 begins a two-byte sequence that never ends, and the flag turns that into an error.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x82\xA0z", 3, w, 8), 2);
  EXPECT_EQ(w[0], 0x3042);  // HIRAGANA LETTER A
  EXPECT_EQ(w[1], 'z');
}

TEST_F(StringsTest, WideCharToMultiByteDefaultsAndSizes) {
  const WCHAR text[] = {'a', 0x20AC, 0x4E00, 0};
  char out[8];
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
  // The euro sign is 0x80 in 1252, but 0x4E00 has no place there, so it becomes the default "?"
  // and sets the flag.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 8, nullptr, &used), 4);
  EXPECT_STREQ(out, "a\x80?");
  EXPECT_TRUE(used);
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, 8, "*", &used), 2);
  // The flag was TRUE from the call before, so this shows that it is written on success too.
  EXPECT_FALSE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // UTF-8 can encode every character, so asking whether a default was used is refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  // One wide character becomes a double-byte pair, so the result counts bytes and not characters.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text + 2, 1, out, 8, nullptr, nullptr), 2);
  EXPECT_EQ(static_cast<BYTE>(out[0]), 0x88);
  EXPECT_EQ(static_cast<BYTE>(out[1]), 0xEA);
}

}  // namespace
