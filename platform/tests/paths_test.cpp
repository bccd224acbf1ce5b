#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fresh_machine.h"
#include "plat/paths.h"
#include "plat/win32.h"

namespace {

class PathsTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  }
};

TEST_F(PathsTest, FullPathsAreNormalisedAgainstTheCurrentDirectory) {
  // Creates the folder that the next line enters. It is spelled WORK here but the results below
  // say "work", since full paths keep the spelling given to SetCurrentDirectoryA.
  plat::testing::WriteHostFile(HostPathOnC("WORK/SUB/keep.txt"), "x");
  ASSERT_TRUE(SetCurrentDirectoryA("c:/work"));
  // The work is on text alone: ".." drops the part before it, stops at the drive's root, and needs
  // no existing folder. "c:rel" has a drive but no leading separator, so it continues from the
  // current directory.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"file.txt", "C:\\work\\file.txt"},
      {"sub\\..\\a.ini", "C:\\work\\a.ini"},
      {"\\DISPLAY.INI", "C:\\DISPLAY.INI"},
      {"C:\\..\\..\\etc\\passwd", "C:\\etc\\passwd"},
      {"/x/./y/", "C:\\x\\y"},
      {"c:rel", "C:\\work\\rel"},
      {"Z:\\tmp", "Z:\\tmp"},
      {"Z:\\..\\..", "Z:\\"},
  };
  for (const Case& c : cases) {
    std::string full;
    ASSERT_TRUE(plat::FullWinPath(c.in, full)) << c.in;
    EXPECT_EQ(full, c.out) << c.in;
  }
}

TEST_F(PathsTest, BadNamesAreRefusedWithTheirErrors) {
  struct Case {
    const char* in;
    DWORD error;
  } cases[] = {
      {"", ERROR_INVALID_NAME},
      {"\\\\server\\share\\f", ERROR_BAD_NETPATH},
      {"C:\\a|b", ERROR_INVALID_NAME},
      {"C:\\what?", ERROR_INVALID_NAME},
      {"Q:\\nothing", ERROR_INVALID_DRIVE},
  };
  for (const Case& c : cases) {
    std::string full;
    // Cleared so that an error left by the case before cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(plat::FullWinPath(c.in, full)) << c.in;
    EXPECT_EQ(GetLastError(), c.error) << c.in;
  }
  std::string full;
  EXPECT_FALSE(plat::FullWinPath(nullptr, full));
}

TEST_F(PathsTest, ExistingNamesAreFoundWithoutRegardToCase) {
  plat::testing::WriteHostFile(HostPathOnC("Program Files/Tarvex/Brenlow.dll"), "x");
  std::string host;
  ASSERT_TRUE(plat::ToHostPath("c:\\PROGRAM FILES\\tarvex\\BRENLOW.DLL", host));
  EXPECT_EQ(host, HostPathOnC("Program Files/Tarvex/Brenlow.dll"));
  // A new name keeps its case under the existing folder.
  ASSERT_TRUE(plat::ToHostPath("C:\\program files\\TARVEX\\New.Log", host));
  EXPECT_EQ(host, HostPathOnC("Program Files/Tarvex/New.Log"));
  // A climb above the root stays on the drive.
  ASSERT_TRUE(plat::ToHostPath("C:\\..\\..\\..\\etc\\passwd", host));
  EXPECT_EQ(host, HostPathOnC("etc/passwd"));
}

// Lookups reuse what they read of a folder; every change to it, by this process or from
// outside, is seen by the next lookup.
TEST_F(PathsTest, CaselessLookupsSeeEveryChangeToTheFolder) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Many", nullptr));
  auto host = [](const char* win) {
    std::string h;
    EXPECT_TRUE(plat::ToHostPath(win, h)) << win;
    // Only the last part is returned, as its case shows whether an existing entry was matched.
    return h.substr(h.rfind('/') + 1);
  };
  auto create = [](const char* win) {
    // CREATE_NEW fails if the name exists in any case, so each call must make a new file.
    HANDLE h = CreateFileA(win, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << win;
    CloseHandle(h);
  };
  for (int i = 0; i < 300; ++i) create(("C:\\Many\\File" + std::to_string(i) + ".Dat").c_str());
  EXPECT_EQ(host("C:\\many\\FILE0.DAT"), "File0.Dat");
  EXPECT_EQ(host("C:\\MANY\\file299.dat"), "File299.Dat");
  // A name made by this process, then one made from outside, then a rename from outside.
  create("C:\\Many\\Mixed.Txt");
  EXPECT_EQ(host("C:\\MANY\\MIXED.TXT"), "Mixed.Txt");
  EXPECT_EQ(CreateFileA("C:\\many\\mixed.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  plat::testing::WriteHostFile(HostPathOnC("Many/Outside.INI"), "x");
  EXPECT_EQ(host("C:\\Many\\outside.ini"), "Outside.INI");
  ASSERT_EQ(rename(HostPathOnC("Many/Outside.INI").c_str(), HostPathOnC("Many/Moved.ini").c_str()), 0);
  // After the rename nothing matches the old name, so it comes back as asked; a stale listing
  // would still give "Outside.INI".
  EXPECT_EQ(host("C:\\Many\\OUTSIDE.INI"), "OUTSIDE.INI");
  EXPECT_EQ(host("C:\\Many\\MOVED.INI"), "Moved.ini");
  // A deleted name is gone: a new spelling makes a new entry.
  ASSERT_TRUE(DeleteFileA("C:\\Many\\FILE7.DAT"));
  // With File7.Dat still remembered, the answer would be "File7.Dat".
  EXPECT_EQ(host("C:\\Many\\FILE7.DAT"), "FILE7.DAT");
  // A double-byte name: a trail byte that looks like a letter is no letter.
  ASSERT_TRUE(plat::SetAnsiCodePage(932));
  create("C:\\Many\\\x83\x61.txt");
  EXPECT_EQ(host("C:\\Many\\\x83\x61.TXT"), "\x83\x61.txt");
  // Under code page 932 the bytes 83 61 and 83 41 are two different characters, though 61 and 41
  // alone are 'a' and 'A'. The existing file must not match, and the name keeps its own bytes.
  EXPECT_EQ(host("C:\\Many\\\x83\x41.txt"), "\x83\x41.txt");
  ASSERT_TRUE(plat::SetAnsiCodePage(0));
}

TEST_F(PathsTest, HostPathsMapBackToTheirDrives) {
  EXPECT_EQ(plat::ToWinPath(HostPathOnC("")), "C:\\");
  plat::testing::WriteHostFile(HostPathOnC("A/b.txt"), "x");
  EXPECT_EQ(plat::ToWinPath(HostPathOnC("A/b.txt")), "C:\\A\\b.txt");
  // A host path outside the C: folder is given on Z:, which stands for the host's root.
  EXPECT_EQ(plat::ToWinPath("/usr/lib"), "Z:\\usr\\lib");
  std::string host;
  ASSERT_TRUE(plat::ToHostPath(plat::ToWinPath("/usr/lib").c_str(), host));
  EXPECT_EQ(host, "/usr/lib");
}

TEST_F(PathsTest, UntrustedNamesStayUnderTheirBase) {
  // Anything that names a drive, a root or a share is refused, even "Z:evil", which has no
  // separator. A "." is dropped, but ".." is not resolved.
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"kb\\file.dat", "C:\\KB\\kb\\file.dat"},
      {"a/./b", "C:\\KB\\a\\b"},
      {"..\\evil", nullptr},
      {"a\\..\\..\\evil", nullptr},
      {"\\evil", nullptr},
      {"C:\\evil", nullptr},
      {"Z:evil", nullptr},
      {"\\\\host\\share", nullptr},
      {"bad|name", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string full;
    bool ok = plat::JoinUnder("C:\\KB", c.in, full);
    if (c.out) {
      EXPECT_TRUE(ok) << c.in;
      EXPECT_EQ(full, c.out) << c.in;
    } else {
      EXPECT_FALSE(ok) << c.in << " gave " << full;
    }
  }
}

TEST_F(PathsTest, DirectoryQueriesFollowTheBufferConvention) {
  char buf[64];
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_EQ(n, strlen("C:\\WINDOWS"));
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  struct stat st;
  EXPECT_EQ(stat(HostPathOnC("WINDOWS").c_str(), &st), 0);
  // Too small: the size needed, NUL included, and the buffer untouched.
  strcpy(buf, "untouched");
  // The text has 17 characters, so the answer is 18. A result larger than the buffer size is how a
  // caller tells that the call did not fit.
  EXPECT_EQ(GetSystemDirectoryA(buf, 5), strlen("C:\\WINDOWS\\SYSTEM") + 1);
  EXPECT_STREQ(buf, "untouched");
  ASSERT_GT(GetSystemDirectoryA(buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\SYSTEM");
  // This call takes the size before the buffer, and its result ends in a backslash.
  ASSERT_GT(GetTempPathA(sizeof buf, buf), 0u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\TEMP\\");

  LPSTR part = nullptr;
  // No such file exists; the call only builds the text. The part pointer leads into buf, so it is
  // good only while buf is unchanged.
  ASSERT_EQ(GetFullPathNameA("dir\\name.ext", sizeof buf, buf, &part), strlen("C:\\dir\\name.ext"));
  EXPECT_STREQ(buf, "C:\\dir\\name.ext");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "name.ext");
}

TEST_F(PathsTest, CurrentDirectoryMustExist) {
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  plat::testing::WriteHostFile(HostPathOnC("file.txt"), "x");
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\file.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  char buf[8];
  // Both failed changes left the current directory as it was: "C:\\", 3 characters.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
  EXPECT_STREQ(buf, "C:\\");
}

// Under code page 932 a lead byte and its trail byte are one character, even when the trail byte
// is 0x5C or '|'; under 1252 they are two.
TEST_F(PathsTest, DoubleByteNamesAreWalkedByCharacters) {
  plat::testing::WriteHostFile(HostPathOnC("\x83\x61.txt"), "x");
  enum Kind { kFull, kJoin, kFilePart, kHost };
  // Take "C:\\a\\\x95\x5C..\\b". Under 1252 the 5C is a separator, so ".." removes \x95 and leaves
  // C:\\a\\b. Under 932 the bytes 95 5C are one character, the part is an ordinary name ending in
  // two dots, and nothing is removed. The same bytes given to JoinUnder are refused under 1252,
  // although that ".." would not leave the base.
  struct Case {
    Kind kind;
    const char* in;
    const char* base;  // for kJoin
    const char* on1252;  // the result, or "error N"
    const char* on932;
  } cases[] = {
      {kFull, "C:\\dir\\\x95\x5C.txt", nullptr, "C:\\dir\\\x95\\.txt", "C:\\dir\\\x95\x5C.txt"},
      {kFull, "C:\\a\\\x95\x5C..\\b", nullptr, "C:\\a\\b", "C:\\a\\\x95\x5C..\\b"},
      {kFull, "C:\\\x83\x7C.txt", nullptr, "error 123", "C:\\\x83\x7C.txt"},
      {kFull, "C:\\\x95\x5C\\", nullptr, "C:\\\x95", "C:\\\x95\x5C"},
      {kJoin, "\x95\x5C.txt", "C:\\base", "C:\\base\\\x95\\.txt", "C:\\base\\\x95\x5C.txt"},
      {kJoin, "\x95\x5C..\\x", "C:\\base", "error 161", "C:\\base\\\x95\x5C..\\x"},
      {kJoin, "f.txt", "C:\\\x95\x5C", "C:\\\x95\\f.txt", "C:\\\x95\x5C\\f.txt"},
      {kJoin, "\x83\x7C", "C:\\base", "error 123", "C:\\base\\\x83\x7C"},
      {kFilePart, "C:\\d\\\x95\x5C", nullptr, "\x95", "\x95\x5C"},
      {kFilePart, "C:\\d\\x\x95\x5C", nullptr, "x\x95", "x\x95\x5C"},
      // An existing name is matched without regard to case, but a trail byte is no letter.
      {kHost, "C:\\\x83\x41.txt", nullptr, "\x83\x61.txt", "\x83\x41.txt"},
  };
  for (UINT cp : {1252u, 932u}) {
    ASSERT_TRUE(plat::SetAnsiCodePage(cp));
    for (const Case& c : cases) {
      std::string got;
      bool ok = false;
      switch (c.kind) {
        case kFull:
          ok = plat::FullWinPath(c.in, got);
          break;
        case kJoin:
          ok = plat::JoinUnder(c.base, c.in, got);
          break;
        case kFilePart: {
          char buf[MAX_PATH];
          LPSTR part = nullptr;
          ok = GetFullPathNameA(c.in, sizeof buf, buf, &part) != 0 && part != nullptr;
          // The part is copied out before buf goes out of scope.
          if (ok) got = part;
          break;
        }
        case kHost:
          ok = plat::ToHostPath(c.in, got);
          // The folder on the host differs between machines, so only the file name is compared.
          if (ok) got = got.substr(got.rfind('/') + 1);
          break;
      }
      // Turning a failure into text lets one column hold either outcome, such as "error 123" for
      // the '|' that 1252 sees in 83 7C. The last error must be read before another call can
      // change it.
      if (!ok) got = "error " + std::to_string(GetLastError());
      EXPECT_EQ(got, cp == 932 ? c.on932 : c.on1252) << "code page " << cp << ": " << c.in;
    }
  }
  ASSERT_TRUE(plat::SetAnsiCodePage(0));
}

}  // namespace
