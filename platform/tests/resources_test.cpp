/*
 * Exercises two ends of the resource support: the calls that read strings and typed resources from
 * loaded modules, and the rescomp tool that turns a resource file into C++ source. The module
 * tests go through handles from the loader and compare exact lengths, bytes and error codes, so
 * their expected values must stay in step with the resources built into the test modules and the
 * program. The tool tests write a resource file under the machine's root, run the tool through the
 * shell, then check its exit status, its messages and the files it leaves.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

class ResourcesTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    // The base prepares first and is torn down last, so the module is loaded and freed while the
    // machine still stands.
    FreshMachine::SetUp();
    m_hModule = LoadLibraryA("TestMod.dll");
    ASSERT_NE(m_hModule, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the load in SetUp failed, and the handle is then still null.
    if (m_hModule) FreeLibrary(m_hModule);
    FreshMachine::TearDown();
  }

  // The bytes of a resource, found, loaded and locked; empty with a failure when missing.
  std::string Resource(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) {
      // An ASSERT_ macro needs a void function, so the failure is recorded here and the caller
      // goes on with an empty string. A resource that exists but is empty returns the same string
      // without the failure.
      ADD_FAILURE() << "not found, error " << GetLastError();
      return std::string();
    }
    HGLOBAL loaded = LoadResource(module, found);
    EXPECT_NE(loaded, nullptr);
    const char* data = static_cast<const char*>(LockResource(loaded));
    EXPECT_NE(data, nullptr);
    // Resource data must start on a 4-byte boundary, whatever the size of its neighbours.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(data) % 4, 0u);
    // The length comes from SizeofResource and not from a NUL, because binary resources such as
    // CP037 start with a zero byte.
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
  }

  HMODULE m_hModule = nullptr;
};

TEST_F(ResourcesTest, StringsAreCopiedWhole) {
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {
      {1, "Hello, world\r\n"},
      {2, "tab\there \"quoted\" back\\slash \xE4\xFF"},
      {40000, "high id"},
  };
  char buf[128];
  for (const Case& c : cases) {
    // Refilled for each case, so a matching string proves that this call wrote both the text and
    // its terminator.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadStringA(m_hModule, c.id, buf, sizeof buf), static_cast<int>(strlen(c.text))) << c.id;
    EXPECT_STREQ(buf, c.text) << c.id;
  }
  // The module reads its own texts through its own handle.
  typedef int (*OwnStringFn)(UINT, LPSTR, int);
  auto own = plat::ProcAs<OwnStringFn>(GetProcAddress(m_hModule, "TestModOwnString"));
  ASSERT_NE(own, nullptr);
  // The count leaves out the terminator: 12 characters of text plus CR and LF give 14.
  EXPECT_EQ(own(1, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "Hello, world\r\n");
}

TEST_F(ResourcesTest, StringsAreTruncatedToTheBuffer) {
  char buf[16];
  memset(buf, 'x', sizeof buf);
  // The buffer size includes the terminator: size 6 gives five letters and a NUL in buf[5], and
  // buf[6] must keep its fill.
  EXPECT_EQ(LoadStringA(m_hModule, 1, buf, 6), 5);
  EXPECT_STREQ(buf, "Hello");
  EXPECT_EQ(buf[6], 'x');
  // Size 1 has room for the terminator alone, so the count is 0 and the buffer becomes an empty
  // string.
  EXPECT_EQ(LoadStringA(m_hModule, 1, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LoadStringA(m_hModule, 1, buf, 0), 0);
  EXPECT_EQ(LoadStringA(m_hModule, 1, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ResourcesTest, MissingStringsGiveNothing) {
  char buf[16] = "unchanged";
  SetLastError(0);
  EXPECT_EQ(LoadStringA(m_hModule, 3, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(buf[0], 0);
  // Cut to 16 bits this id would be 1, which exists, so the lookup has to refuse it and not drop
  // the high bits.
  EXPECT_EQ(LoadStringA(m_hModule, 0x10001, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadStringA(m_hModule, 0, buf, sizeof buf), 0);  // present, but empty
  // With no resource data to search, the error differs from that of a missing id in a module that
  // has some.
  HMODULE plain = LoadLibraryA("Third.dll");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(LoadStringA(plain, 1, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(plain));
}

TEST_F(ResourcesTest, TypedResourcesAreFoundByNameAndByNumber) {
  // The explicit length is needed because the first byte is zero; built from the pointer alone,
  // the string would be empty.
  const std::string cp037("\x00\x01\x02\x03\x9C\x09\x86\x7F\x97\x8D\x8E\x0B\x0C\x0D\x0E\x0F", 16);
  // Names and types match without regard to case, and "#5" means the same as MAKEINTRESOURCE(5).
  // The last case is a resource that exists with no bytes.
  struct Case {
    LPCSTR name;
    LPCSTR type;
    std::string bytes;
  } cases[] = {
      {"CP037", "CODEPAGE", cp037},
      {"cp037", "CodePage", cp037},
      {MAKEINTRESOURCE(5), MAKEINTRESOURCE(300), "\xDE\xAD\xBE\xEF"},
      {"#5", "#300", "\xDE\xAD\xBE\xEF"},
      {"GREETING", "RCDATA_FILE", "Greetings from a file.\n"},
      {"empty", RT_RCDATA, ""},
  };
  for (const Case& c : cases) {
    // A numeric name is a small integer in a pointer's place, so it must be printed as a number;
    // reading it as text would dereference address 5.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(LOWORD(c.name)) : std::string(c.name));
    EXPECT_EQ(Resource(m_hModule, c.name, c.type), c.bytes);
  }
}

TEST_F(ResourcesTest, MissingResourcesSayWhatIsMissing) {
  HMODULE plain = LoadLibraryA("Third.dll");
  ASSERT_NE(plain, nullptr);
  // The error names the first level that fails: no resources in the module, then an unknown type,
  // then an unknown name within a known type. "CP037" under type 301 therefore reports the type.
  struct Case {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;
  } cases[] = {
      {m_hModule, "CP999", "CODEPAGE", ERROR_RESOURCE_NAME_NOT_FOUND},
      {m_hModule, MAKEINTRESOURCE(6), MAKEINTRESOURCE(300), ERROR_RESOURCE_NAME_NOT_FOUND},
      {m_hModule, "5", MAKEINTRESOURCE(300), ERROR_RESOURCE_NAME_NOT_FOUND},  // a name, not a number
      {m_hModule, "CP037", "NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {m_hModule, "CP037", MAKEINTRESOURCE(301), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {m_hModule, "#0", "CODEPAGE", ERROR_RESOURCE_NAME_NOT_FOUND},
      {plain, "CP037", "CODEPAGE", ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(FreeLibrary(plain));

  // A resource handle of another module, or none at all, is refused.
  HRSRC found = FindResourceA(m_hModule, "CP037", "CODEPAGE");
  ASSERT_NE(found, nullptr);
  // A null module stands for the program itself, and this handle was found in TestMod.
  EXPECT_EQ(SizeofResource(nullptr, found), 0u);
  EXPECT_EQ(LoadResource(nullptr, found), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // One byte past a real handle is not an entry of the module, so the value has to be checked and
  // not just followed.
  EXPECT_EQ(LoadResource(m_hModule, reinterpret_cast<HRSRC>(reinterpret_cast<char*>(found) + 1)), nullptr);
  EXPECT_EQ(LoadResource(m_hModule, nullptr), nullptr);
  // FreeResource returns FALSE for success.
  EXPECT_FALSE(FreeResource(LoadResource(m_hModule, found)));
}

TEST_F(ResourcesTest, ResourceDataCanBePatchedInPlace) {
  HRSRC found = FindResourceA(m_hModule, "CP037", "CODEPAGE");
  ASSERT_NE(found, nullptr);
  auto* table = static_cast<BYTE*>(LockResource(LoadResource(m_hModule, found)));
  ASSERT_NE(table, nullptr);
  // The byte starts as 0x01. Finding 0x5B through a second lookup shows that both lookups reach
  // the same storage and not separate copies.
  table[1] = 0x5B;
  EXPECT_EQ(static_cast<BYTE>(Resource(m_hModule, "CP037", "CODEPAGE")[1]), 0x5B);
}

TEST_F(ResourcesTest, TheLanguageLibraryLiesBesideItsModule) {
  // As the engines build it: their own path with the extension's last letters replaced.
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(m_hModule, path, sizeof path);
  ASSERT_GT(n, 3u);
  // A truncated path reports the whole buffer size, so a smaller count means the path is complete.
  ASSERT_LT(n, sizeof path);
  // Four bytes are copied, three letters and the terminator, so "TestMod.dll" becomes
  // "TestMod.DUS" at the same length.
  memcpy(path + n - 3, "DUS", 4);
  HMODULE language = LoadLibraryA(path);
  ASSERT_NE(language, nullptr) << path << " " << GetLastError();
  char text[64];
  EXPECT_GT(LoadStringA(language, 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "Hello from the language library");
  // TestMod has a CP037 of its own with 16 other bytes, so this also shows that the handle decides
  // which module is searched.
  EXPECT_EQ(Resource(language, "CP037", "CODEPAGE"), "\x4A\x6A");
  EXPECT_TRUE(FreeLibrary(language));
}

TEST_F(ResourcesTest, TheProgramHasResourcesToo) {
  char text[32];
  EXPECT_EQ(LoadStringA(nullptr, 7, text, sizeof text), 12);
  EXPECT_STREQ(text, "program text");
  EXPECT_EQ(Resource(nullptr, MAKEINTRESOURCE(1), RT_RCDATA), "\x01\x02\x03");
  // RT_RCDATA is type number 10, so the text forms must find the same resource, here through the
  // program's explicit handle.
  EXPECT_EQ(Resource(GetModuleHandleA(nullptr), "#1", "#10"), "\x01\x02\x03");
}

class RescompTest : public plat::testing::FreshMachine {
 protected:
  // Runs the tool on a resource file; returns its exit status and what it wrote to stderr.
  int Run(const std::string& contents, std::string& errors) {
    std::string input = Root() + "/res.rc";
    plat::testing::WriteHostFile(input, contents);
    // The single quotes keep paths with spaces whole in the shell, and -d names the file that
    // receives the dependency list.
    std::string command = "'" + plat::testing::BinDir() + "/rescomp' '" + input + "' '" + Output() + "' -d '" +
                          Output() + ".d' 2>'" + Root() + "/errors.txt'";
    int status = std::system(command.c_str());
    errors = plat::testing::ReadHostFile(Root() + "/errors.txt");
    // std::system returns a wait status and not the exit code. A run that did not exit normally
    // gives -1, which no exit code from 0 to 255 can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return Root() + "/res.cpp"; }
};

TEST_F(RescompTest, MalformedFilesFailWithTheirLine) {
  struct Case {
    const char* contents;
    int line;
    const char* message;
  } cases[] = {
      {"string 1 \"ok\"\nstring 2 \"open\n", 2, "not closed"},
      {"string 1 \"bad \\q escape\"\n", 1, "unknown escape"},
      {"string 1 \"\\x4\"\n", 1, "two hex digits"},
      {"string 1 \"\\x00\"\n", 1, "\\x00"},
      {"string 1 \"raw\ttab\"\n", 1, "control character"},
      {"string 1 \"a\"\n# note\nstring 1 \"b\"\n", 3, "twice"},
      {"string 70000 \"big\"\n", 1, "0 to 65535"},
      {"string x \"no id\"\n", 1, "0 to 65535"},
      {"string 1 unquoted\n", 1, "expected"},
      {"string 1 \"a\"\"b\"\n", 1, "missing space"},
      {"resource CP-1 X hex\nend\n", 1, "bad type"},
      {"resource CODEPAGE 0 hex\nend\n", 1, "1 to 65535"},
      {"resource CODEPAGE CP037 hex\n 0 1\nend\n", 2, "pairs"},
      {"resource CODEPAGE CP037 hex\n zz\nend\n", 2, "hex digit"},
      {"\n\nresource CODEPAGE CP037 hex\n 00\n", 3, "not closed"},
      {"resource CODEPAGE CP037 hex\nend\nresource codepage cp037 hex\nend\n", 3, "twice"},
      {"resource CODEPAGE CP037 file \"missing.bin\"\n", 1, "cannot read"},
      {"resource CODEPAGE CP037 file \"/etc/hostname\"\n", 1, "relative"},
      {"resource CODEPAGE CP037 file \".\"\n", 1, "cannot read"},
      {"string \xB2 \"not a digit\"\n", 1, "0 to 65535"},
      {"resource CODEPAGE CP037 bytes\n", 1, "expected"},
      {"stringtable\n", 1, "unknown statement"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(Run(c.contents, errors), 1) << c.contents;
    EXPECT_NE(errors.find("res.rc:" + std::to_string(c.line) + ": error: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // A failed run must leave no output for a build to pick up. The cases share one path, so a
    // file left by one would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists(Output())) << c.contents;
  }
}

TEST_F(RescompTest, AGoodFileNamesItsDataFilesForTheBuild) {
  plat::testing::WriteHostFile(Root() + "/data/table.bin", "abc");
  std::string errors;
  // Also covers CRLF line ends and a comment after a statement. The data file is named relative to
  // the resource file's directory.
  ASSERT_EQ(Run("string 1 \"x\"  # a comment\r\nresource T N file \"data/table.bin\"\r\n", errors), 0) << errors;
  std::string source = plat::testing::ReadHostFile(Output());
  EXPECT_NE(source.find("PlatResourceTable"), std::string::npos);
  std::string deps = plat::testing::ReadHostFile(Output() + ".d");
  // Position 0 matters: the list must open with the output as target and the resource file as its
  // first dependency.
  EXPECT_EQ(deps.find(Output() + ": " + Root() + "/res.rc"), 0u) << deps;
  EXPECT_NE(deps.find(Root() + "/data/table.bin"), std::string::npos) << deps;
}

}  // namespace
