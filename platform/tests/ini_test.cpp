/*
 * Pins down how the private-profile calls parse, cut, rewrite and share INI files. Most tests put
 * exact bytes on the host side of the C: drive, call the API with the Windows path, and compare
 * either the answer or the file's bytes afterwards. The later tests bring in a second writer, the
 * plat_ini_writer helper, to show that concurrent writes are all kept and that a parsed copy is
 * not used once the file has changed. The last one covers temporary files left by a writer that
 * died.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"

extern char** environ;

namespace {

using plat::testing::ReadHostFile;
using plat::testing::WriteHostFile;

// A literal with embedded NULs, all of it but the final NUL.
template <size_t N>
std::string Z(const char (&text)[N]) {
  // The array length is needed because a std::string made from a plain pointer would stop at the
  // first NUL. Z("a\0") has N of 3 and gives two bytes, the letter and one NUL.
  return std::string(text, N - 1);
}

class IniTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  }
  std::string Get(const char* app, const char* key, const char* def, DWORD size = 256, DWORD* result = nullptr,
                  const char* file = "C:\\t.ini") {
    // One guard byte lies past the size the call is told about and must still be '#' afterwards.
    // The result is built from the returned count, not up to the first NUL, so lists keep the NULs
    // between their names.
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileStringA(app, key, def, buf.data(), size, file);
    if (result) *result = n;
    EXPECT_EQ(buf[size], '#') << "wrote past nSize";
    return std::string(buf.data(), n);
  }
};

// Shared by several tests, so a changed line alters their expected lists too. It mixes plain
// entries with awkward ones: blanks around names and values, paired and lone quotes, an empty
// value, a line without an equals sign, a value without a key, and a section header that lacks its
// bracket yet still opens a section.
const char kSample[] =
    "; leading comment\r\n"
    "[TN5250]\r\n"
    "reconnect = yes \r\n"
    "  Spaced Key   =   spaced value  \r\n"
    "quoted=\"  in quotes  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "empty=\r\n"
    "; a comment = not a key\r\n"
    "no equals sign\r\n"
    "=orphan value\r\n"
    "[ Debug ]\r\n"
    "Debug=1\r\n"
    "neg=-42xyz\r\n"
    "junk=abc\r\n"
    "[broken\r\n"
    "inbroken=2\r\n";

TEST_F(IniTest, ValuesTable) {
  WriteHostFile(HostPathOnC("t.ini"), kSample);
  // Names match in either case, a matching pair of quotes is stripped while a lone one stays, a
  // present but empty value wins over the default, and the default loses its trailing blanks.
  struct Case {
    const char* app;
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"TN5250", "reconnect", "No", "yes"},
      {"tn5250", "RECONNECT", "No", "yes"},
      {"TN5250", "spaced key", "", "spaced value"},
      {"TN5250", "quoted", "", "  in quotes  "},
      {"TN5250", "single", "", "x"},
      {"TN5250", "half", "", "\"open"},
      {"TN5250", "empty", "dflt", ""},
      {"TN5250", "missing", "dflt  ", "dflt"},
      {"TN5250", "missing", nullptr, ""},
      {"TN5250", "no equals sign", "d", ""},
      {"TN5250", "; a comment", "d", "d"},
      {"Debug", "debug", "0", "1"},
      {"broken", "inbroken", "", "2"},
      {"Nowhere", "reconnect", "No", "No"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.app, c.key, c.def), c.want) << c.app << "/" << c.key;
}

TEST_F(IniTest, TruncationAndReturnValues) {
  WriteHostFile(HostPathOnC("t.ini"), "[TN5250]\r\nreconnect=Yes please\r\n[S2]\r\na=1\r\n");
  DWORD n = 0;
  // The value cut to nSize - 1 characters.
  EXPECT_EQ(Get("TN5250", "reconnect", "No", 4, &n), "Yes");
  EXPECT_EQ(n, 3u);
  // A size of 1 has room for the terminator alone.
  EXPECT_EQ(Get("TN5250", "reconnect", "No", 1, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get("TN5250", "missing", "long default", 5, &n), "long");
  EXPECT_EQ(n, 4u);
  // Lists: whole, then cut (nSize - 2, ending in two NULs).
  EXPECT_EQ(Get(nullptr, nullptr, "", 64, &n), Z("TN5250\0S2\0"));
  // Each name counts with its own NUL, 6 + 1 and 2 + 1, but the NUL that closes the list does not.
  EXPECT_EQ(n, 10u);
  char buf[8];
  memset(buf, '#', sizeof buf);
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 8, "C:\\t.ini");
  // 8 - 2 leaves six characters, which is just the first name; the second is dropped whole.
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, 8), Z("TN5250\0\0"));
  memset(buf, '#', sizeof buf);
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 5, "C:\\t.ini");
  // 5 - 2 leaves three characters, so here the cut falls inside a name, and the byte after the
  // buffer's five stays untouched.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 6), Z("TN5\0\0#"));
  // An exact fit of a list.
  memset(buf, '#', sizeof buf);
  n = GetPrivateProfileStringA("S2", nullptr, "", buf, 3, "C:\\t.ini");
  // The list "a" with its two NULs fills the three bytes exactly. The count is 2, where a cut list
  // would have answered 3 - 2 = 1, so a full buffer must not be taken for a cut one.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 4), Z("a\0\0#"));
  EXPECT_EQ(GetPrivateProfileStringA("S2", "a", "", nullptr, 10, "C:\\t.ini"), 0u);
}

TEST_F(IniTest, KeyAndSectionListsSkipCommentsAndTolerateJunk) {
  WriteHostFile(HostPathOnC("t.ini"), kSample);
  DWORD n = 0;
  std::string keys = Get("TN5250", nullptr, "", 512, &n);
  // A line without an equals sign counts as a key, while comments and the value without a key are
  // left out.
  EXPECT_EQ(keys, Z("reconnect\0Spaced Key\0quoted\0single\0half\0empty\0no equals sign\0"));
  EXPECT_EQ(Get(nullptr, nullptr, "", 512), Z("TN5250\0Debug\0broken\0"));
  char sect[512];
  n = GetPrivateProfileSectionA("debug", sect, sizeof sect, "C:\\t.ini");
  EXPECT_EQ(std::string(sect, n), Z("Debug=1\0neg=-42xyz\0junk=abc\0"));
  EXPECT_EQ(sect[n], 0);
  n = GetPrivateProfileSectionA("debug", sect, 10, "C:\\t.ini");
  // "Debug=1" and its NUL take 8 bytes, which is 10 - 2, so the cut falls between two entries and
  // the last two bytes close the list.
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(std::string(sect, 10), Z("Debug=1\0\0\0"));
  // For a list, a missing section gives an empty answer and not the default.
  EXPECT_EQ(Get("Nowhere", nullptr, "x", 16, &n), "");
  EXPECT_EQ(n, 0u);
}

TEST_F(IniTest, ByteOrderMarkAndStrayNulsAreTolerated) {
  // Z is needed here so that the text after the embedded NUL reaches the file.
  WriteHostFile(HostPathOnC("t.ini"), Z("\xEF\xBB\xBF[Compatibility]\r\nHLLAPINullToSpace=1\r\nbad=ab\0cd\r\n"));
  EXPECT_EQ(GetPrivateProfileIntA("compatibility", "hllapinulltospace", 0, "C:\\t.ini"), 1u);
  DWORD n = 0;
  EXPECT_EQ(Get("Compatibility", "bad", "", 16, &n), "ab");
  EXPECT_EQ(n, 2u);
  ASSERT_TRUE(WritePrivateProfileStringA("Compatibility", "HLLAPINullToSpace", "0", "C:\\t.ini"));
  // The rewrite keeps the byte order mark, but the other line is written as it was parsed, so what
  // followed its NUL is gone.
  EXPECT_EQ(ReadHostFile(HostPathOnC("t.ini")), "\xEF\xBB\xBF[Compatibility]\r\nHLLAPINullToSpace=0\r\nbad=ab\r\n");
}

TEST_F(IniTest, Integers) {
  WriteHostFile(HostPathOnC("t.ini"), kSample);
  struct Case {
    const char* key;
    INT def;
    UINT want;
  } cases[] = {
      {"debug", 0, 1u}, {"neg", 5, static_cast<UINT>(-42)}, {"junk", 5, 0u}, {"missing", 7, 7u}, {"empty", 9, 9u},
  };
  // Reading stops at the first character that is not a digit, so -42xyz gives -42 as a UINT. Text
  // with no leading number gives 0, not the default.
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("Debug", c.key, c.def, "C:\\t.ini"), c.want) << c.key;
  // The [Debug] section has no key named empty, so the row above tests a missing key. Here the key
  // exists with an empty value, and the integer call still answers the default, unlike the string
  // call.
  EXPECT_EQ(GetPrivateProfileIntA("TN5250", "empty", 9, "C:\\t.ini"), 9u);
  EXPECT_EQ(GetPrivateProfileIntA("Debug", "Debug", 3, "C:\\no such.ini"), 3u);
}

TEST_F(IniTest, BareNameLivesInTheWindowsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringA("rename", "C:\\KB\\QRN1.DLL", "C:\\KB\\QRN1.NEW", "wininit.ini"));
  EXPECT_EQ(ReadHostFile(HostPathOnC("WINDOWS/wininit.ini")), "[rename]\r\nC:\\KB\\QRN1.DLL=C:\\KB\\QRN1.NEW\r\n");
  WriteHostFile(HostPathOnC("WINDOWS/TN5250.INI"), "[TN5250]\nreconnect=Yes\n");
  // Exactly "Yes" and its terminator, so the value fits without a cut.
  char buf[4];
  EXPECT_EQ(GetPrivateProfileStringA("TN5250", "reconnect", "No", buf, sizeof buf, "TN5250.INI"), 3u);
  EXPECT_STREQ(buf, "Yes");
  // With a folder, the name is taken as it stands.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
  WriteHostFile(HostPathOnC("sub/x.ini"), "[a]\nb=here\n");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_EQ(Get("a", "b", "none", 16, nullptr, ".\\sub\\x.ini"), "here");
  EXPECT_EQ(Get("a", "b", "none", 16, nullptr, "x.ini"), "none");
}

TEST_F(IniTest, WritesKeepOtherLinesAndDelete) {
  WriteHostFile(HostPathOnC("t.ini"),
                "; header comment\n[One]\nA=1\n; keep me\n\n[Two]\nB=2\nodd line\n[three]\nC=3\n");
  // A replaced key keeps the spelling it has in the file: the line stays A=, though it was asked
  // for as a.
  ASSERT_TRUE(WritePrivateProfileStringA("one", "a", "changed", "C:\\t.ini"));
  // A new key goes right after the section's last key, ahead of the comment and blank line that
  // follow.
  ASSERT_TRUE(WritePrivateProfileStringA("ONE", "New", "n", "C:\\t.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Two", "b", nullptr, "C:\\t.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("three", nullptr, nullptr, "C:\\t.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Four", "D", "4", "C:\\t.ini"));
  // Deleting a key that is not there succeeds and changes nothing.
  ASSERT_TRUE(WritePrivateProfileStringA("Two", "missing", nullptr, "C:\\t.ini"));
  // The file began with bare line feeds, and the added lines use them too.
  EXPECT_EQ(ReadHostFile(HostPathOnC("t.ini")),
            "; header comment\n[One]\nA=changed\nNew=n\n; keep me\n\n[Two]\nodd line\n\n[Four]\nD=4\n");
  EXPECT_EQ(Get("one", "new", ""), "n");
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", "C:\\t.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\t.ini"));
  // Deleting from a file that does not exist creates nothing; a missing folder fails.
  EXPECT_TRUE(WritePrivateProfileStringA("a", "b", nullptr, "C:\\none.ini"));
  EXPECT_EQ(GetFileAttributesA("C:\\none.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(WritePrivateProfileStringA("a", "b", "c", "C:\\nodir\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A read-only file is not written.
  ASSERT_TRUE(SetFileAttributesA("C:\\t.ini", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileStringA("One", "A", "x", "C:\\t.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // No temporary file is left beside it.
  WIN32_FIND_DATAA d;
  // The pattern also covers names like .t.ini.<pid>.<number>.tmp, the form used for temporary
  // files further down.
  HANDLE h = FindFirstFileA("C:\\*t.ini*", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(d.cFileName, "t.ini");
  EXPECT_FALSE(FindNextFileA(h, &d));
  FindClose(h);
}

TEST_F(IniTest, WrittenValuesReadBackAndNewFilesUseCrLf) {
  ASSERT_TRUE(WritePrivateProfileStringA("Setup", "Count", "3", "C:\\setup.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("1:File1", "Name", "QRN1.DLL", "C:\\setup.ini"));
  // The path differs from the earlier ones in case alone and must reach the same file, replacing
  // Count there.
  ASSERT_TRUE(WritePrivateProfileStringA("Setup", "Count", "4", "C:\\SETUP.INI"));
  EXPECT_EQ(ReadHostFile(HostPathOnC("setup.ini")), "[Setup]\r\nCount=4\r\n\r\n[1:File1]\r\nName=QRN1.DLL\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("setup", "count", 0, "C:\\setup.ini"), 4u);
}

TEST_F(IniTest, TwoProcessesWritingOneFileLoseNoKeys) {
  const int kKeys = 60;
  std::string helper = plat::testing::BinDir() + "/plat_ini_writer";
  // Both helpers get this test's root, so their C:\shared.ini is the same host file.
  std::string rootEnv = "PLATFORM_ROOT=" + Root();
  std::vector<std::string> env = {rootEnv, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not change or go away before the
  // spawns below.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<pid_t> children;
  std::string count = std::to_string(kKeys);
  for (const char* prefix : {"alpha", "beta"}) {
    std::string file = "C:\\shared.ini";
    std::vector<char*> argv = {helper.data(), file.data(), const_cast<char*>(prefix), count.data(), nullptr};
    pid_t pid = 0;
    // Both helpers are started before either is waited for, so that their writes can overlap.
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0) << helper;
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  for (const char* prefix : {"alpha", "beta"})
    for (int i = 0; i < kKeys; ++i) {
      std::string key = std::string(prefix) + std::to_string(i);
      // The default -1 becomes the largest UINT, which no expected value reaches (59 * 7 = 413),
      // so a lost key cannot pass.
      EXPECT_EQ(GetPrivateProfileIntA("shared", key.c_str(), -1, "C:\\shared.ini"), static_cast<UINT>(i * 7)) << key;
    }
}

// Reads reuse the parsed file only while it is unchanged: every kind of rewrite is seen at once.
TEST_F(IniTest, ARewriteByAnyMeansIsSeenAtTheNextRead) {
  const std::string host = HostPathOnC("t.ini");
  WriteHostFile(host, "[S]\r\nk=one\r\n");
  EXPECT_EQ(Get("S", "k", ""), "one");
  // In place, the same size: only the time tells.
  WriteHostFile(host, "[S]\r\nk=two\r\n");
  EXPECT_EQ(Get("S", "k", ""), "two");
  // Another file renamed onto it.
  WriteHostFile(host + ".new", "[S]\r\nk=three\r\n[T]\r\nk=6\r\n");
  ASSERT_EQ(rename((host + ".new").c_str(), host.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileIntA("T", "k", 5, "C:\\t.ini"), 6u);
  EXPECT_EQ(Get("S", "k", ""), "three");
  EXPECT_EQ(Get(nullptr, nullptr, "", 256), Z("S\0T\0"));
  // This process's own write, then another process's.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "four", "C:\\t.ini"));
  EXPECT_EQ(Get("S", "k", ""), "four");
  std::string helper = plat::testing::BinDir() + "/plat_ini_writer";
  std::string file = "C:\\t.ini", prefix = "k", count = "2";
  std::vector<char*> argv = {helper.data(), file.data(), prefix.data(), count.data(), nullptr};
  pid_t pid = 0;
  // The helper inherits this process's whole environment, unlike the one built by hand in the test
  // above.
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // With a count of 2 the helper writes k0=0 and k1=7 under [shared], a section that was not there
  // at the last read.
  EXPECT_EQ(GetPrivateProfileIntA("shared", "k1", 0, "C:\\t.ini"), 7u);
  // Gone.
  ASSERT_EQ(unlink(host.c_str()), 0);
  EXPECT_EQ(Get("S", "k", "gone"), "gone");
}

TEST_F(IniTest, AWriteRemovesTempFilesOfDeadWriters) {
  // A child that ends at once yields a process id that belongs to nobody. It must be waited for
  // first, since an unreaped child still holds its id.
  pid_t dead = fork();
  // _exit keeps the child from running the exit handlers and flushing the output buffers it shares
  // with the test program.
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string folder = HostPathOnC("");
  const std::string deadTemp = ".t.ini." + std::to_string(dead) + ".77.tmp";
  // This process's own id stands for a writer that is still at work, whose file must survive.
  const std::string liveTemp = ".t.ini." + std::to_string(getpid()) + ".78.tmp";
  // The writer is dead here too, but the file belongs to u.ini, so a write of t.ini leaves it
  // alone.
  const std::string otherFile = ".u.ini." + std::to_string(dead) + ".79.tmp";
  for (const std::string& name : {deadTemp, liveTemp, otherFile}) WriteHostFile(folder + name, "[half");
  WriteHostFile(folder + "t.ini", "[S]\r\n");
  // A read leaves them; a write of t.ini removes the dead writer's temp of t.ini only.
  EXPECT_EQ(Get("S", "k", "d"), "d");
  EXPECT_EQ(access((folder + deadTemp).c_str(), F_OK), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "C:\\t.ini"));
  EXPECT_NE(access((folder + deadTemp).c_str(), F_OK), 0);
  EXPECT_EQ(access((folder + liveTemp).c_str(), F_OK), 0);
  EXPECT_EQ(access((folder + otherFile).c_str(), F_OK), 0);
  EXPECT_EQ(Get("S", "k", ""), "v");
}

}  // namespace
