// The installer as a whole: built packages run as processes of a test machine with the
// scripted user interface; files, registry and exit codes checked afterwards.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "fresh_machine.h"
#include "package_builder.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

namespace fs = std::filesystem;
using vandrel::testing::GcabCabinet;
using vandrel::testing::Package;
using vandrel::testing::ReadFileOrEmpty;
using vandrel::testing::RunInstaller;
using vandrel::testing::RunResult;
using vandrel::testing::StoredCabinet;
using vandrel::testing::WriteInstaller;

// Records lie below this key as vendor, product, file set and file name, one key for each level.
const char kFilesRoot[] = "Software\\Quorran\\Caldrix\\FILES\\VendorID";
// The set's key for the vendor "Quorran" and the product "Caldrix KB" that MakeIni writes; a
// change to either there must be made here too.
const char kSetKey[] = "Software\\Quorran\\Caldrix\\FILES\\VendorID\\Quorran\\Caldrix KB\\QRN-KB1";
// Holds the knowledge list: "Number" gives its length, and the paths are in "Runtime1", "Runtime2"
// and so on. SetUp starts it with three.
const char kDatabases[] = "Software\\Quorran\\Caldrix\\OMU\\Databases";

// The texts in the spanning fixtures (fixtures/make_sets.py).
std::string FixtureText(const std::string& name) {
  // The lines have a fixed width, so the sizes are exact: 900 times 18 is 16,200 for alpha, 1,500
  // times 37 is 55,500 for bravo and 300 times 14 is 4,200 for charlie. SpanningEntries declares
  // these same sizes, so a change to a format or a count must be made there and in the fixtures as
  // well.
  std::string s;
  char line[64];
  int count = name == "alpha.txt" ? 900 : name == "bravo.dat" ? 1500 : 300;
  for (int i = 0; i < count; ++i) {
    if (name == "alpha.txt") std::snprintf(line, sizeof line, "alpha line %05d\r\n", i);
    if (name == "bravo.dat") std::snprintf(line, sizeof line, "bravo %07d spanning the cabinets\r\n", i * 7919 % 1000003);
    if (name == "charlie.txt") std::snprintf(line, sizeof line, "charlie %04d\r\n", i);
    s += line;
  }
  return s;
}

// The kind is the name of a fixture folder, "stored" or "mszip". The two cabinets belong together
// and must stay in this order, since a file may begin in the first and end in the second.
std::vector<std::string> FixtureSet(const char* kind) {
  std::string dir = std::string(VANDREL_FIXTURES) + "/" + kind + "/";
  return {ReadFileOrEmpty(dir + "kbpack1.cab"), ReadFileOrEmpty(dir + "kbpack2.cab")};
}

// One file section of the header, before it is turned into text. The constructor takes its values
// by position, so that tests can write entries as brace lists; an empty optional text leaves its
// line out of the header.
struct IniFile {
  IniFile(std::string set_, std::string name_, std::string version_, DWORD size_,
          std::string installPath_ = "%Knowledge%\\QRN-KB1", std::string path_ = "", std::string clsid_ = "",
          std::string instrumentation_ = "", std::string win95_ = "")
      : set(std::move(set_)), name(std::move(name_)), version(std::move(version_)), size(size_),
        installPath(std::move(installPath_)), path(std::move(path_)), clsid(std::move(clsid_)),
        instrumentation(std::move(instrumentation_)), win95(std::move(win95_)) {}
  // The file set, which also becomes the level above the file name in the record's key.
  std::string set;
  std::string name;
  // Without a version the header has no Version line, and the record is then expected to say
  // "0,0,0,0".
  std::string version;
  // The size the header claims. MakeIni does not compare it with the cabinet's content, so a test
  // can declare a wrong one on purpose.
  DWORD size;
  std::string installPath;
  // The target used by entries without an InstallPath, as for the application set, whose
  // constructor call passes an empty installPath.
  std::string path;
  std::string clsid;
  std::string instrumentation;
  std::string win95;
  // Not a constructor argument; a test sets it afterwards. Any negative value means that the
  // header gets no RegistryOrder line, while 0 would be written.
  int order = -1;
};

// Writes Count from the number of entries and numbers their sections from 1, so the two cannot
// disagree. An empty list gives a header with Count=0 and no file section.
std::string MakeIni(const std::vector<IniFile>& files, const std::string& packageName = "QRN Sample") {
  std::string s = "[Package1]\r\nName=" + packageName +
                  "\r\nVendor=Quorran\r\nVendorID=QRN\r\nProductString=Caldrix KB\r\nCount=" +
                  std::to_string(files.size()) + "\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const IniFile& f = files[i];
    // FileSetName, Name and Size are written whatever they hold, so an entry with an empty name
    // still appears as a section with an empty Name line. The entry at index 0 becomes [1:File1].
    s += "[1:File" + std::to_string(i + 1) + "]\r\nFileSetName=" + f.set + "\r\nName=" + f.name +
         "\r\nSize=" + std::to_string(f.size) + "\r\n";
    if (!f.version.empty()) s += "Version=" + f.version + "\r\n";
    if (!f.installPath.empty()) s += "InstallPath=" + f.installPath + "\r\n";
    if (!f.path.empty()) s += "Path=" + f.path + "\r\n";
    if (!f.clsid.empty()) s += "CLSID=" + f.clsid + "\r\n";
    if (!f.instrumentation.empty()) s += "Instrumentation=" + f.instrumentation + "\r\n";
    if (!f.win95.empty()) s += "Win95Ver=" + f.win95 + "\r\n";
    if (f.order >= 0) s += "RegistryOrder=" + std::to_string(f.order) + "\r\n";
  }
  return s;
}

// Gives nothing when the key or the value is missing or the value is not a string, so a comparison
// with std::nullopt states that no text is recorded.
std::optional<std::string> RegText(const std::string& key, const char* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char buffer[512] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text even when the
  // stored data has no terminator. A value that does not fit makes the query fail and gives
  // nothing.
  DWORD type = 0, size = sizeof buffer - 1;
  LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(buffer);
}

// Gives nothing for a missing value or one of another type, so that a missing number cannot pass
// for 0.
std::optional<DWORD> RegDword(const std::string& key, const char* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD data = 0, type = 0, size = sizeof data;
  LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return data;
}

// Tells only whether the key can be opened; a key without values counts as present.
bool KeyExists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A number field ("pos", "max", ...) of a user-interface event line; -1 when it is missing.
long EventField(const std::string& line, const std::string& name) {
  // The leading tab and the equals sign make sure that a whole field name is matched. For "pos"
  // the number starts 5 characters after the tab, that is the name's 3 plus the tab and the sign,
  // and strtol stops at the next tab.
  size_t at = line.find("\t" + name + "=");
  return at == std::string::npos ? -1L : strtol(line.c_str() + at + name.size() + 2, nullptr, 10);
}

// In the [rename] section the key is the file to be replaced at the next start and the value is
// the file that takes its place. The result is empty when no such replacement is pending.
std::string RenameEntry(const char* target) {
  char text[MAX_PATH] = {};
  GetPrivateProfileStringA("rename", target, "", text, sizeof text, "wininit.ini");
  return text;
}

// Gives each test a machine with a small registry, a folder for building cabinets and one for the
// installer to run in. Files and registry values stay between two runs within a test, so tests
// that loop over cases must remove whatever an earlier case could have left.
class InstallerTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    work_ = Root() + "/work";
    cwd_ = Root() + "/cwd";
    fs::create_directories(work_);
    fs::create_directories(cwd_);
    // The stem is exactly six characters long, so split cabinets are named kbpack1.cab and
    // kbpack2.cab, without a cut.
    program_ = Root() + "/pkg/kbpack.exe";
    // The middle database shares the prefix QRN with the packages, so a new one has a definite
    // place between ABC and QRN-OLD. The other values supply what the tests expect back: the
    // knowledge folder C:\CALDRIX\KB, the program directory C:\CALDRIX and the network location
    // \\server\kb.
    ASSERT_EQ(plat::ImportRegText("REGEDIT4\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\OMU\\Databases]\r\n"
                                  "\"BasePath\"=\"C:\\\\CALDRIX\\\\KB\"\r\n"
                                  "\"Number\"=dword:00000003\r\n"
                                  "\"Runtime1\"=\"C:\\\\CALDRIX\\\\KB\\\\ABC\\\\ABC.MDB\"\r\n"
                                  "\"Runtime2\"=\"C:\\\\CALDRIX\\\\KB\\\\QRN-OLD\\\\QRN-OLD.MDB\"\r\n"
                                  "\"Runtime3\"=\"C:\\\\CALDRIX\\\\KB\\\\XYZ\\\\XYZ.MDB\"\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\RU]\r\n"
                                  "\"LastDownload\"=\"\\\\\\\\server\\\\kb\"\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CX.EXE]\r\n"
                                  "@=\"C:\\\\CALDRIX\\\\CX.EXE\"\r\n"
                                  "\"Path\"=\"C:\\\\CALDRIX\\\\SHARED\"\r\n"),
              ERROR_SUCCESS);
  }

  // Writes the package behind the program, runs it in cwd_ and returns its exit code and
  // user-interface events. Tests that need other environment settings or a console file call
  // RunInstaller themselves and check files or events, not the registry.
  RunResult Install(const Package& package, const std::vector<std::string>& args = {},
                    const std::vector<std::string>& script = {}) {
    WriteInstaller(program_, package);
    RunResult r = RunInstaller(Root(), program_, args, cwd_, script);
    plat::ResetMachineForTests();  // read the registry as the installer left it
    return r;
  }

  // The three files of the spanning fixtures: alpha and charlie in a knowledge set, bravo in
  // the application set under the program directory.
  std::vector<IniFile> SpanningEntries() {
    // The sizes add up to 75,900, from which the progress test takes its numbers. Alpha's version
    // is written with commas and charlie's with dots, and charlie goes to a subfolder, so both
    // notations and a nested target are covered.
    return {{"QRN-KB1", "alpha.txt", "1,0,0,0", 16200, "%Knowledge%\\QRN-KB1", "", "", "", "4.00.950"},
            {"QRN-CXApp", "bravo.dat", "", 55500, "", "%CXProgramDir%"},
            {"QRN-KB1", "charlie.txt", "1.0.0.0", 4200, "%Knowledge%\\QRN-KB1\\docs"}};
  }

  // No temporary file of the installation is left behind.
  void ExpectTempEmpty() {
    std::string temp = HostPathOnC("WINDOWS/TEMP");
    // A temporary directory that was never created is as good as an empty one. Each file left
    // behind is reported on its own, without ending the test.
    if (!fs::exists(temp)) return;
    for (const auto& e : fs::directory_iterator(temp)) ADD_FAILURE() << "left in the temporary directory: " << e.path();
  }

  // work_ is where cabinets are built, cwd_ is the installer's current directory and program_ is
  // the package to be run. Keeping them apart means that files found in cwd_ come from the
  // installer.
  std::string work_, cwd_, program_;
};

TEST_F(InstallerTest, SeveralCabinetsInstallWhereTheMacrosSay) {
  // Both kinds run on the same machine, so the second finds the files, records and database of the
  // first in place and must still end with the same result.
  for (const char* kind : {"stored", "mszip"}) {
    SCOPED_TRACE(kind);
    Package p;
    p.ini = MakeIni(SpanningEntries());
    p.cabinets = FixtureSet(kind);
    RunResult r = Install(p);
    // The application set was installed with the rest.
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/alpha.txt")), FixtureText("alpha.txt"));
    // The bravo file lies across the two cabinets, so an exact match shows that its halves were
    // joined in the right order.
    EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/bravo.dat")), FixtureText("bravo.dat"));
    EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/docs/charlie.txt")), FixtureText("charlie.txt"));

    std::string alpha = std::string(kSetKey) + "\\alpha.txt";
    // The record keeps the version in the commas of the header.
    EXPECT_EQ(RegText(alpha, "Version"), "1,0,0,0");
    EXPECT_EQ(RegText(alpha, "Win95Version"), "4.00.950");
    // The header names no version for this system, so the record must lack the value rather than
    // hold an empty text.
    EXPECT_EQ(RegText(alpha, "WinNTVersion"), std::nullopt);
    EXPECT_EQ(RegText(alpha, "FileLocation"), "C:\\CALDRIX\\KB\\QRN-KB1");
    EXPECT_EQ(RegText(std::string(kSetKey) + "\\charlie.txt", "FileLocation"), "C:\\CALDRIX\\KB\\QRN-KB1\\docs");
    EXPECT_EQ(RegText(std::string(kFilesRoot) + "\\Quorran\\Caldrix KB\\QRN-CXApp\\bravo.dat", "FileLocation"),
              "C:\\CALDRIX\\");
    // This comes from LastDownload in the registry that SetUp prepared, not from the package.
    EXPECT_EQ(RegText(kSetKey, "NetLocation"), "\\\\server\\kb");
    EXPECT_EQ(RegText(std::string(kFilesRoot) + "\\Quorran", "VendorID"), "QRN");

    // The new database goes before the first of its prefix; the application set adds none.
    EXPECT_EQ(RegDword(kDatabases, "Number"), 4u);
    EXPECT_EQ(RegText(kDatabases, "Runtime1"), "C:\\CALDRIX\\KB\\ABC\\ABC.MDB");
    EXPECT_EQ(RegText(kDatabases, "Runtime2"), "C:\\CALDRIX\\KB\\QRN-KB1\\QRN-KB1.MDB");
    EXPECT_EQ(RegText(kDatabases, "Runtime3"), "C:\\CALDRIX\\KB\\QRN-OLD\\QRN-OLD.MDB");
    EXPECT_EQ(RegText(kDatabases, "Runtime4"), "C:\\CALDRIX\\KB\\XYZ\\XYZ.MDB");

    // Progress: every file shown, the bar advanced, 100% at the end.
    std::vector<std::string> texts = r.Kind("text");
    // The test must stop here when there is no event, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("text=100% Complete"), std::string::npos) << texts.back();
    // The bar's range is the sizes' sum in hundreds (75,900 / 100), and each file moves it on
    // by its size in hundreds, so it ends full.
    std::vector<std::string> progress = r.Kind("progress");
    ASSERT_FALSE(progress.empty());
    auto field = [](const std::string& line, const std::string& name) {
      size_t at = line.find("\t" + name + "=");
      return at == std::string::npos ? -1L : strtol(line.c_str() + at + name.size() + 2, nullptr, 10);
    };
    // The single steps are 162 for alpha, 555 for bravo and 42 for charlie, together 759.
    EXPECT_EQ(field(progress.back(), "max"), 759) << progress.back();
    EXPECT_EQ(field(progress.back(), "pos"), 759) << progress.back();
    EXPECT_TRUE(r.Kind("messagebox").empty());
    ExpectTempEmpty();

    // A second run finds the database in the list and leaves the list alone.
    RunResult again = Install(p);
    EXPECT_EQ(again.exitCode, 100);
    EXPECT_EQ(RegDword(kDatabases, "Number"), 4u);
  }
}

TEST_F(InstallerTest, ConsoleShowsTheProgress) {
  Package p;
  p.ini = MakeIni(SpanningEntries());
  p.cabinets = FixtureSet("mszip");
  WriteInstaller(program_, p);
  std::string out = Root() + "/console.txt";
  // Called directly because Install passes neither an environment nor an output file. The setting
  // switches the user interface to the console, and what it prints ends up in console.txt.
  RunResult r = RunInstaller(Root(), program_, {}, cwd_, {}, {{"PLATFORM_UI", "console"}}, out);
  EXPECT_EQ(r.exitCode, 100);
  std::string text = ReadFileOrEmpty(out);
  // Each text only has to appear somewhere in the output; neither their order nor how often they
  // are repeated is checked.
  for (const char* shown : {"Installing...", "alpha.txt", "bravo.dat", "charlie.txt", "100% Complete"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " not shown in:\n" << text;
  }
}

TEST_F(InstallerTest, VersionDecisionsPerFile) {
  // A row describes the header's version, the copy on disk before the run and the outcome. The
  // packed versions hold two numbers in each DWORD, high word first: 0x00020001 and 0x00000007
  // stand for 2,1,0,7.
  struct Case {
    const char* name;
    const char* entryVersion;
    std::optional<std::pair<DWORD, DWORD>> diskVersion;  // none: a file without version information
    bool onDisk;
    // The package's file is written when the disk has none, has one without version information or
    // has an older one, and also when the header says 0,0,0,0. An equal or newer copy stays.
    bool written;
    // For a newer copy that stays, the record takes the version found on disk: newer.dll is
    // declared as 1,0,0,0 but recorded as 2,1,0,7.
    const char* recordVersion;  // nullptr: no record
  } cases[] = {
      {"zero.dll", "0,0,0,0", std::make_pair(0x00090000u, 0u), true, true, "0,0,0,0"},
      {"absent.dll", "1,0,0,0", std::nullopt, false, true, "1,0,0,0"},
      {"plain.dll", "1,0,0,0", std::nullopt, true, true, "1,0,0,0"},
      {"same.dll", "1,2,3,4", std::make_pair(0x00010002u, 0x00030004u), true, false, "1,2,3,4"},
      {"older.dll", "3,0,0,0", std::make_pair(0x00010000u, 0u), true, true, "3,0,0,0"},
      {"newer.dll", "1,0,0,0", std::make_pair(0x00020001u, 0x00000007u), true, false, "2,1,0,7"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<IniFile> entries;
  for (const Case& c : cases) {
    files.push_back({c.name, std::string("package copy of ") + c.name});
    // The declared 20 bytes are not the true sizes; this test does not look at the progress they
    // would affect.
    entries.push_back({"QRN-KB1", c.name, c.entryVersion, 20});
    if (!c.onDisk) continue;
    std::string disk = std::string("disk copy of ") + c.name;
    // The version block is appended behind the text, so the file has a version and its beginning
    // still tells whose copy it is.
    if (c.diskVersion) disk += plat::MakeVersionInfo(c.diskVersion->first, c.diskVersion->second);
    plat::testing::WriteHostFile(HostPathOnC(std::string("CALDRIX/KB/QRN-KB1/") + c.name), disk);
  }
  Package p;
  p.ini = MakeIni(entries);
  p.cabinets = {GcabCabinet(work_, files, true)};
  RunResult r = Install(p);
  // No application set is in this package, so the exit code is 0, not the 100 of the spanning
  // packages.
  EXPECT_EQ(r.exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content = ReadFileOrEmpty(HostPathOnC(std::string("CALDRIX/KB/QRN-KB1/") + c.name));
    // Only the beginning is compared, because the disk copies may carry a version block. Searching
    // backwards from position 0 can match nowhere but at the start.
    EXPECT_EQ(content.rfind("package copy of", 0) == 0, c.written) << content.substr(0, 20);
    std::string key = std::string(kSetKey) + "\\" + c.name;
    EXPECT_EQ(RegText(key, "Version"), c.recordVersion ? std::optional<std::string>(c.recordVersion) : std::nullopt);
    EXPECT_EQ(RegText(key, "FileLocation"), "C:\\CALDRIX\\KB\\QRN-KB1");
  }
}

TEST_F(InstallerTest, SameNamedFilesOfTwoSetsEachKeepTheirEntry) {
  // The first member goes to the first set, whose disk copy is newer and stays; the second
  // is written for the second set, which gets its record.
  plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/QRN-KB1/twin.txt"),
                               "disk twin" + plat::MakeVersionInfo(0x00050000, 0));
  Package p;
  // Name and version are the same in both entries, so only the set, the target folder and the
  // order of the members can tell them apart.
  p.ini = MakeIni({{"QRN-KB1", "twin.txt", "1,0,0,0", 12}, {"QRN-KB2", "twin.txt", "1,0,0,0", 13, "%Knowledge%\\QRN-KB2"}});
  p.cabinets = {ReadFileOrEmpty(std::string(VANDREL_FIXTURES) + "/twins.cab")};
  RunResult r = Install(p);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB2/twin.txt")), "second twin\r\n");
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/twin.txt")).substr(0, 9), "disk twin");
  // The copy that stayed is 5,0,0,0, and the record follows it rather than the 1,0,0,0 of the
  // header.
  EXPECT_EQ(RegText(std::string(kSetKey) + "\\twin.txt", "Version"), "5,0,0,0");
  EXPECT_EQ(RegText(std::string(kFilesRoot) + "\\Quorran\\Caldrix KB\\QRN-KB2\\twin.txt", "FileLocation"),
            "C:\\CALDRIX\\KB\\QRN-KB2");
}

TEST_F(InstallerTest, FileInUseIsReplacedAtTheNextStart) {
  plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/QRN-KB1/CALDX.386"), "old driver");
  plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/QRN-KB1/other.txt"), "old other");
  Package p;
  // The package spells the name in small letters while the disk has CALDX.386, so the existing
  // file has to be found without regard to case. Neither entry has a version, so no version can
  // keep the old copies.
  p.ini = MakeIni({{"QRN-KB1", "caldx.386", "", 10}, {"QRN-KB1", "other.txt", "", 9}});
  p.cabinets = {GcabCabinet(work_, {{"caldx.386", "new driver"}, {"other.txt", "new other"}}, false)};

  // Share mode 0 refuses any other open, which is how the test makes the file count as in use. The
  // handle has to stay open during the run.
  HANDLE inUse = CreateFileA("C:\\CALDRIX\\KB\\QRN-KB1\\caldx.386", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
  RunResult r = Install(p);
  EXPECT_EQ(r.exitCode, 0);
  // The run succeeds although this file could not be replaced: the old content stays, and the new
  // one waits beside it under the alternate name caldx.1.
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/CALDX.386")), "old driver");
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/caldx.1")), "new driver");
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/other.txt")), "new other");
  char rename[MAX_PATH] = {};
  // The replacement is noted for the next start, with the blocked file as the key and the
  // alternate as its value.
  GetPrivateProfileStringA("rename", "C:\\CALDRIX\\KB\\QRN-KB1\\CALDX.386", "", rename, sizeof rename, "wininit.ini");
  EXPECT_STREQ(rename, "C:\\CALDRIX\\KB\\QRN-KB1\\caldx.1");
  // The test's own handle would still block the file, so it is closed before the restart is
  // simulated.
  CloseHandle(inUse);
  // The next start of the system puts the new file in place.
  plat::SimulateRestart();
  std::string driver;
  // The host path is asked for again after the restart instead of reusing the name the old file
  // had on the host.
  ASSERT_TRUE(plat::ToHostPath("C:\\CALDRIX\\KB\\QRN-KB1\\CALDX.386", driver));
  EXPECT_EQ(ReadFileOrEmpty(driver), "new driver");
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/caldx.1")), "");

  // Any other file in use ends the installation.
  HANDLE other = CreateFileA("C:\\CALDRIX\\KB\\QRN-KB1\\other.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The first run recorded this file. Its record is removed so that the check at the end shows
  // whether the failed run wrote a new one.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kSetKey) + "\\other.txt").c_str());
  RunResult failed = Install(p);
  CloseHandle(other);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_FALSE(failed.Kind("messagebox").empty());
  EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\other.txt"));
}

TEST_F(InstallerTest, DamagedPackagesEndWithAMessageAndNoHalfRecords) {
  std::vector<std::string> set = FixtureSet("mszip");
  // Half of the second cabinet is cut away, so the set begins well and breaks off later.
  std::string truncated = set[1].substr(0, set[1].size() / 2);
  std::string malformed = ReadFileOrEmpty(std::string(GCAB_TESTS) + "/test-ncbytes-overflow.cab");
  std::string cve = ReadFileOrEmpty(std::string(GCAB_TESTS) + "/CVE-2014-9556.cab");
  // Without this check a missing test file would turn into an empty cabinet, and the case would
  // pass for the wrong reason.
  ASSERT_FALSE(malformed.empty()) << "libgcab-tests is not installed";
  struct Case {
    const char* what;
    Package package;
  };
  std::vector<Case> cases;
  // Each case copies this complete package and damages one aspect of it, so a failure can be
  // traced to that change.
  Package good;
  good.ini = MakeIni(SpanningEntries());
  good.cabinets = set;
  {
    Case c{"a margin byte", good};
    c.package.margin[17] = '\xFC';
    cases.push_back(c);
  }
  {
    Case c{"no margin", good};
    c.package.margin.clear();
    c.package.ini.clear();
    c.package.cabinets.clear();
    c.package.iniLength = 0;
    cases.push_back(c);
  }
  {
    Case c{"header length past the end", good};
    // About 2 GB, far more than the file holds, so the check of the header length must refuse it
    // before anything is copied.
    c.package.iniLength = 0x7FFFFFF0;
    cases.push_back(c);
  }
  {
    Case c{"cabinet length past the end", good};
    // Index 1 is the second and last cabinet. A length one byte above its size reaches just one
    // byte past the end of the file, the smallest excess the check has to catch.
    c.package.cabinetLengths[1] = static_cast<uint32_t>(set[1].size() + 1);
    cases.push_back(c);
  }
  {
    Case c{"a cut cabinet", good};
    c.package.cabinets[1] = truncated;
    cases.push_back(c);
  }
  {
    Case c{"a malformed cabinet", good};
    c.package.cabinets = {malformed};
    cases.push_back(c);
  }
  {
    // Its one member claims a size near 4 GB.
    Case c{"a crafted cabinet", good};
    c.package.ini = MakeIni({{"QRN-KB1", "limerick", "", 100}});
    c.package.cabinets = {cve};
    cases.push_back(c);
  }
  {
    Case c{"no cabinet", good};
    c.package.cabinets.clear();
    cases.push_back(c);
  }
  {
    // The cabinets hold the other three files, which are installed whole.
    Case c{"a header naming a file the cabinets lack", good};
    std::vector<IniFile> entries = SpanningEntries();
    entries.push_back({"QRN-KB1", "limerick", "", 100});
    c.package.ini = MakeIni(entries);
    cases.push_back(c);
  }
  {
    // No cabinet file can match an entry without a name.
    Case c{"a header naming a file without a name", good};
    std::vector<IniFile> entries = SpanningEntries();
    entries.push_back({"QRN-KB1", "", "", 100});
    c.package.ini = MakeIni(entries);
    cases.push_back(c);
  }
  {
    Case c{"a header of random bytes", good};
    c.package.ini.clear();
    // A fixed start value gives the same 4,000 bytes in each run, so a failure can be repeated.
    // The unsigned arithmetic wraps by definition, and the top byte is used because the low bits
    // of such a generator repeat quickly.
    unsigned x = 12345;
    for (int i = 0; i < 4000; ++i) {
      x = x * 1103515245u + 12345u;
      c.package.ini += static_cast<char>(x >> 24);
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one machine, and files from an earlier case may still be there. The checks
    // below therefore compare records with the disk instead of listing what each case should
    // leave.
    RunResult r = Install(c.package);
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> boxes = r.Kind("messagebox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("caption=Error"), std::string::npos) << boxes.back();
    // A record only for a file that is on disk, whole.
    struct Where {
      // Joined to kFilesRoot this names the record; the file beside it is where the header's
      // target path leads.
      const char* key;
      const char* file;
      const char* name;
    } where[] = {{"\\Quorran\\Caldrix KB\\QRN-KB1\\alpha.txt", "CALDRIX/KB/QRN-KB1/alpha.txt", "alpha.txt"},
                 {"\\Quorran\\Caldrix KB\\QRN-CXApp\\bravo.dat", "CALDRIX/bravo.dat", "bravo.dat"},
                 {"\\Quorran\\Caldrix KB\\QRN-KB1\\charlie.txt", "CALDRIX/KB/QRN-KB1/docs/charlie.txt", "charlie.txt"}};
    for (const Where& w : where) {
      bool whole = ReadFileOrEmpty(HostPathOnC(w.file)) == FixtureText(w.name);
      // The comparison works in both directions: a whole file without a record fails the test, and
      // so does a record without a whole file.
      EXPECT_EQ(KeyExists(std::string(kFilesRoot) + w.key), whole) << w.name;
      if (!whole) {
        // A file that is not whole must be gone altogether, since leftover content could later be
        // taken for an installed copy.
        EXPECT_FALSE(fs::exists(HostPathOnC(w.file))) << "a part-written " << w.name << " stays";
      }
    }
    EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\limerick"));
    EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/KB/QRN-KB1/limerick")));
    // The database list is kept only after a complete installation.
    EXPECT_EQ(RegDword(kDatabases, "Number"), 3u);
    ExpectTempEmpty();
  }
}

TEST_F(InstallerTest, CommandLineTable) {
  Package p;
  p.ini = MakeIni(SpanningEntries());
  p.cabinets = FixtureSet("stored");
  WriteInstaller(program_, p);
  // The D switch ends with 1 when the header was written, the U switch with 0 after splitting the
  // package, and an installation of this package with 100. A switch that is not known, or a bare
  // slash, installs as if there were no argument.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    // A name is taken only after a colon: /d:x.ini writes x.ini, while -Dx falls back to
    // Setup.ini. It is nullptr where the package is installed and the header's place is not
    // checked.
    const char* iniFile;  // where the header goes, in the current directory
    bool cabinets;        // the cabinets written to the current directory
    bool installs;
  } cases[] = {
      {{"/d:x.ini"}, 1, "x.ini", false, false}, {{"-Dx"}, 1, "Setup.ini", false, false},
      {{"+d"}, 1, "Setup.ini", false, false},   {{"/u"}, 0, "Setup.ini", true, false},
      {{"-U"}, 0, "Setup.ini", true, false},    {{"/"}, 100, nullptr, false, true},
      {{"/x"}, 100, nullptr, false, true},      {{}, 100, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // The directory is emptied for each row, so that a header or cabinet written by an earlier
    // switch cannot satisfy this one.
    fs::remove_all(cwd_);
    fs::create_directories(cwd_);
    // The existence of this file is the sign of an installation, so the one from an earlier row
    // has to go first.
    fs::remove_all(HostPathOnC("CALDRIX/bravo.dat"));
    RunResult r = RunInstaller(Root(), program_, c.args, cwd_);
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.iniFile) {
      EXPECT_EQ(ReadFileOrEmpty(cwd_ + "/" + c.iniFile), p.ini);
    }
    // Checked in both directions: the first cabinet must be absent after the D switch and after an
    // installation.
    EXPECT_EQ(fs::exists(cwd_ + "/kbpack1.cab"), c.cabinets);
    if (c.cabinets) {
      EXPECT_EQ(ReadFileOrEmpty(cwd_ + "/kbpack1.cab"), p.cabinets[0]);
      EXPECT_EQ(ReadFileOrEmpty(cwd_ + "/kbpack2.cab"), p.cabinets[1]);
    }
    EXPECT_EQ(fs::exists(HostPathOnC("CALDRIX/bravo.dat")), c.installs);
  }
  // Another system family ends at once.
  fs::remove_all(HostPathOnC("CALDRIX/bravo.dat"));
  // Exit code 31 and the lack of any user-interface event show that the run ended before a window
  // or message appeared.
  RunResult nt = RunInstaller(Root(), program_, {}, cwd_, {}, {{"PLATFORM_WINVER", "NT"}});
  EXPECT_EQ(nt.exitCode, 31);
  EXPECT_TRUE(nt.events.empty());
  EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/bravo.dat")));
}

TEST_F(InstallerTest, SplittingRules) {
  // These cases look only at how the package is cut into files: their cabinets are plain text,
  // which splitting copies by length without reading it as a cabinet.
  struct Case {
    const char* what;
    const char* program;
    Package package;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> cabinets;  // names expected in the current directory
  };
  Package two;
  // Count=0 does not limit the splitting. The cabinets are found by their lengths alone, so two
  // still come out.
  two.ini = "[Package1]\r\nCount=0\r\n";
  two.cabinets = {"first cabinet", "second"};
  Package trailing = two;
  trailing.trailer = "xyz";  // fewer than 4 bytes end the list
  Package empty;
  // The header length is given as 0, and there is no header text and no cabinet behind it.
  empty.iniLength = 0;
  // The names show the limit of six characters: abcdefgh.exe gives abcdef1.cab, while the shorter
  // kb.exe keeps its whole stem and gives kb1.cab.
  std::vector<Case> cases = {
      {"an empty header and no cabinet", "kbpack.exe", empty, {"/u"}, 0, {}},
      {"another stem", "abcdefgh.exe", two, {"/u"}, 0, {"abcdef1.cab", "abcdef2.cab"}},
      {"bytes after the last cabinet", "kb.exe", trailing, {"/u"}, 0, {"kb1.cab", "kb2.cab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cwd_);
    fs::create_directories(cwd_);
    std::string program = Root() + "/pkg/" + c.program;
    WriteInstaller(program, c.package);
    RunResult r = RunInstaller(Root(), program, c.args, cwd_);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // For the empty header this passes with an empty Setup.ini as well as with none.
    EXPECT_EQ(ReadFileOrEmpty(cwd_ + "/Setup.ini"), c.package.ini);
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(cwd_)) {
      if (e.path().extension() == ".cab") found.push_back(e.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the table.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.cabinets);
    // The comparison above does not stop the test, so the loop is bounded by both lists and a
    // missing cabinet cannot lead past the end of one.
    for (size_t i = 0; i < c.cabinets.size() && i < found.size(); ++i) {
      EXPECT_EQ(ReadFileOrEmpty(cwd_ + "/" + found[i]), c.package.cabinets[i]);
    }
  }
  // The program alone: the D switch reports failure and leaves no empty header file.
  std::string image = ReadFileOrEmpty(plat::testing::BinDir() + "/Vandrel");
  // The built program is copied without anything behind it, so there is no margin, header or
  // cabinet to find.
  plat::testing::WriteHostFile(program_, image);
  // The copy was written as an ordinary file and needs the permission to be executed.
  fs::permissions(program_, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& [arg, file] : {std::pair{"/D", "Setup.ini"}, std::pair{"/D:x.ini", "x.ini"}}) {
    SCOPED_TRACE(arg);
    fs::remove_all(cwd_);
    fs::create_directories(cwd_);
    RunResult r = RunInstaller(Root(), program_, {arg}, cwd_);
    // With the D switch 0 is the failure and 1 the success, as ExtractSetupIni returns them.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(cwd_ + "/" + file));
    EXPECT_FALSE(r.Kind("messagebox").empty());
  }
}

TEST_F(InstallerTest, PostInstallActions) {
  std::string marker = Root() + "/ran.txt";
  // The script appends its own path and each argument to the marker file, with a bar behind each.
  // A path with a space that had been split would not show "my setup.exe" followed directly by a
  // bar.
  std::string script = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> '" + marker + "'\nexit 0\n";
  std::string failing = "#!/bin/sh\nexit 4\n";
  std::string reg = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Merged]\r\n\"From\"=\"package\"\r\n";
  // A real library from the build is packed, because registering it means loading it and calling
  // into it.
  std::string com = ReadFileOrEmpty(plat::testing::BinDir() + "/vandrel_testcom.dll");
  ASSERT_FALSE(com.empty());
  const char* kClsid = "{0F0E0D0C-0B0A-0908-0706-050403020100}";
  // The extension decides what happens after the extraction, so there is one file for each
  // treatment. Those aimed at %RegDir% are expected in WINDOWS/TEMP; the library goes to the
  // knowledge folder and also brings a class identifier and the instrumentation mark.
  std::vector<IniFile> entries = {
      {"|\\__Registry_Updates__/|", "merge.reg", "", 10, "%RegDir%"},
      {"QRN-KB1", "my setup.exe", "", 10, "%RegDir%"},
      {"QRN-KB1", "fails.exe", "", 10, "%RegDir%"},
      {"QRN-KB1", "Wendrel.exe", "", 10, "%RegDir%"},
      {"QRN-KB1", "notes.txt", "", 10, "%RegDir%"},
      {"QRN-KB1", "setup.inf", "", 10, "%RegDir%"},
      {"QRN-KB1", "kb.dll", "", 10, "%Knowledge%\\QRN-KB1", "", kClsid, "true"},
  };
  Package p;
  p.ini = MakeIni(entries);
  p.cabinets = {GcabCabinet(work_,
                            {{"merge.reg", reg},
                             {"my setup.exe", script},
                             {"fails.exe", failing},
                             {"Wendrel.exe", script},
                             {"notes.txt", "stays"},
                             {"setup.inf", "[DefaultInstall]\r\n"},
                             {"kb.dll", com}},
                            true)};
  RunResult r = Install(p);
  // Neither the program that exits with 4 nor the INF file that cannot be started turns the
  // installation into a failure.
  EXPECT_EQ(r.exitCode, 0);
  // The .reg file is merged silently and deleted; it leaves no record.
  EXPECT_EQ(RegText("Software\\Merged", "From"), "package");
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/merge.reg")));
  EXPECT_FALSE(KeyExists(std::string(kFilesRoot) + "\\Quorran\\Caldrix KB\\|\\__Registry_Updates__/|"));
  // Programs get their path as one argument, are waited for and deleted; the companion is
  // left alone and keeps its file; a file of another extension stays.
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/my setup.exe")));
  // A program that failed is deleted just like one that succeeded.
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/fails.exe")));
  EXPECT_TRUE(fs::exists(HostPathOnC("WINDOWS/TEMP/Wendrel.exe")));
  EXPECT_TRUE(fs::exists(HostPathOnC("WINDOWS/TEMP/notes.txt")));
  // There is no INF installer on the machine: its start fails and the file goes all the same.
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/setup.inf")));
  std::string ran = ReadFileOrEmpty(marker);
  EXPECT_NE(ran.find("my setup.exe|"), std::string::npos) << ran;
  // The failing program's exit code gives a warning beep.
  bool warned = false;
  // 0x30 is MB_ICONWARNING. One such beep among all those of the run is enough.
  for (const std::string& b : r.Kind("beep")) warned |= b.find("type=0x30") != std::string::npos;
  EXPECT_TRUE(warned);
  // The library registers itself, instrumented.
  EXPECT_EQ(RegDword("Software\\VandrelTest", "Registered"), 1u);
  EXPECT_EQ(RegDword("Software\\VandrelTest", "Instrumented"), 1u);
}

TEST_F(InstallerTest, ClosingOrCancellingDuringExtractionEndsAtOnce) {
  Package p;
  p.ini = MakeIni(SpanningEntries());
  p.cabinets = FixtureSet("stored");
  // Both steps wait until the dialog shows the bravo file, so alpha is already finished and
  // charlie still lies ahead. One closes the window, the other presses button 2, which is
  // IDCANCEL.
  for (const char* step : {"close dialog=104 when=1002:bravo", "press 2 dialog=104 when=1002:bravo"}) {
    SCOPED_TRACE(step);
    // The files of the previous step are removed, or its alpha.txt would pass for one installed by
    // this run.
    fs::remove_all(HostPathOnC("CALDRIX"));
    RunResult r = Install(p, {}, {step});
    // The application set was passed, but the installation was cut short.
    EXPECT_EQ(r.exitCode, 1);
    // What was finished before the interruption stays on the disk; the installation is not rolled
    // back.
    EXPECT_TRUE(fs::exists(HostPathOnC("CALDRIX/KB/QRN-KB1/alpha.txt")));
    EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/KB/QRN-KB1/docs/charlie.txt")));
    // The new database is not entered after an interrupted run, so the list keeps its three
    // entries.
    EXPECT_EQ(RegDword(kDatabases, "Number"), 3u);
    ExpectTempEmpty();
  }
}

TEST_F(InstallerTest, ProgressOfPackagesUnderAHundredBytes) {
  // The bar counts in hundreds of bytes, so a sum of 30 gives a range of 30 / 100 = 0, the same as
  // no entry at all. The run must get through this range without dividing by it.
  struct Case {
    const char* what;
    std::vector<IniFile> entries;
    const char* written;  // a file the run writes, or nullptr
  } cases[] = {
      {"sizes summing to 30", {{"QRN-KB1", "a.txt", "", 10}, {"QRN-KB1", "b.txt", "", 20}}, "CALDRIX/KB/QRN-KB1/b.txt"},
      // No entry at all: nothing is written, and no percentage can be taken of a sum of 0.
      {"Count 0", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(HostPathOnC("CALDRIX"));
    Package p;
    p.ini = MakeIni(c.entries);
    // Both rows use the same cabinet. With Count 0 its files match no entry, so they are passed
    // over, yet their names are still shown.
    p.cabinets = {GcabCabinet(work_, {{"a.txt", "ten bytes!"}, {"b.txt", "twenty bytes, this.."}}, false)};
    RunResult r = Install(p);
    EXPECT_EQ(r.exitCode, 0);
    if (c.written) {
      EXPECT_EQ(ReadFileOrEmpty(HostPathOnC(c.written)), "twenty bytes, this..");
    } else {
      EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/KB/QRN-KB1/a.txt")));
    }
    std::vector<std::string> progress = r.Kind("progress");
    ASSERT_FALSE(progress.empty());
    for (const std::string& line : progress) {
      // With an empty range the bar has just one possible position, so each event must report 0
      // for all three fields.
      EXPECT_EQ(EventField(line, "min"), 0) << line;
      EXPECT_EQ(EventField(line, "max"), 0) << line;
      EXPECT_EQ(EventField(line, "pos"), 0) << line;
    }
    // Both files were announced, and the run ends full.
    std::vector<std::string> texts = r.Kind("text");
    for (const char* name : {"text=a.txt", "text=b.txt"}) {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) { return t.find(name) != std::string::npos; }))
          << name;
    }
    std::string percent;
    for (const std::string& t : texts) {
      // The percentage is the text of control 1004. Later events overwrite earlier ones, so the
      // last text remains; the 6 skips the tab and "text=".
      if (t.find("\tcontrol=1004\t") != std::string::npos) percent = t.substr(t.find("\ttext=") + 6);
    }
    EXPECT_EQ(percent, "100% Complete");
  }
}

TEST_F(InstallerTest, PercentageStaysWithinAHundredWhenTheCabinetHoldsMore) {
  // The header declares 2 bytes; the cabinet's files hold 30 and 2,000,000.
  Package p;
  p.ini = MakeIni({{"QRN-KB1", "a.txt", "", 1}, {"QRN-KB1", "b.txt", "", 1}});
  // 2,000,030 bytes arrive where 2 were announced, so a percentage taken straight from the bytes
  // written would go far beyond 100.
  p.cabinets = {GcabCabinet(work_, {{"a.txt", std::string(30, 'a')}, {"b.txt", std::string(2000000, 'b')}}, true)};
  RunResult r = Install(p);
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> percents;
  for (const std::string& t : r.Kind("text")) {
    if (t.find("\tcontrol=1004\t") != std::string::npos) percents.push_back(t.substr(t.find("\ttext=") + 6));
  }
  ASSERT_FALSE(percents.empty());
  for (const std::string& text : percents) {
    // strtol reads the number at the start and stops at the percent sign, so "100% Complete" gives
    // 100.
    long n = strtol(text.c_str(), nullptr, 10);
    EXPECT_TRUE(n >= 0 && n <= 100) << text;
  }
  EXPECT_EQ(percents.back(), "100% Complete");
}

TEST_F(InstallerTest, OlderCopyOfAnInstalledKnowledgeFileKeepsTheFileAndItsRecord) {
  std::string key = std::string(kSetKey) + "\\QRNDATA.KB";
  // The file on disk has no version information, so only this record can tell that the installed
  // copy is 2,0,0,0. The plain.dll of the version table has no such record and is overwritten.
  ASSERT_EQ(plat::ImportRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + key +
                                "]\r\n\"Version\"=\"2,0,0,0\"\r\n\"FileLocation\"=\"C:\\\\CALDRIX\\\\KB\\\\QRN-KB1\"\r\n"),
            ERROR_SUCCESS);
  plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/QRN-KB1/QRNDATA.KB"), "installed copy");
  Package p;
  p.ini = MakeIni({{"QRN-KB1", "QRNDATA.KB", "1,0,0,0", 11}});
  p.cabinets = {GcabCabinet(work_, {{"QRNDATA.KB", "older copy!"}}, false)};
  RunResult r = Install(p);
  EXPECT_EQ(r.exitCode, 0);
  // The package's 1,0,0,0 is older than the recorded 2,0,0,0, so the content stays, and the record
  // must not be lowered to the package's version either.
  EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/QRNDATA.KB")), "installed copy");
  EXPECT_EQ(RegText(key, "Version"), "2,0,0,0");
  EXPECT_EQ(RegText(key, "FileLocation"), "C:\\CALDRIX\\KB\\QRN-KB1");
  ExpectTempEmpty();
}

TEST_F(InstallerTest, NamesTooLongForARegistryKeyEndBeforeAnythingIsInstalled) {
  // The registry allows 255 characters for the name of a key, and vendor, product and file set
  // each become one. 256 is the first length that cannot work, so each of the three is tried with
  // it.
  struct Case {
    const char* what;
    std::string vendor, product, set;
  } cases[] = {
      {"vendor of 256 characters", std::string(256, 'V'), "Caldrix KB", "QRN-KB1"},
      {"vendor of 259 characters", std::string(300, 'V'), "Caldrix KB", "QRN-KB1"},
      {"product of 256 characters", "Quorran", std::string(256, 'P'), "QRN-KB1"},
      {"file set of 256 characters", "Quorran", "Caldrix KB", "QRN-" + std::string(252, 'S')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    // The header is put together by hand because MakeIni has a fixed vendor and product.
    p.ini = "[Package1]\r\nName=QRN Sample\r\nVendor=" + c.vendor + "\r\nVendorID=QRX\r\nProductString=" + c.product +
            "\r\nCount=1\r\n[1:File1]\r\nFileSetName=" + c.set + "\r\nName=a.txt\r\nSize=4\r\n"
            "InstallPath=%Knowledge%\\" + c.set + "\r\n";
    p.cabinets = {GcabCabinet(work_, {{"a.txt", "text"}}, false)};
    RunResult r = Install(p);
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> boxes = r.Kind("messagebox");
    ASSERT_FALSE(boxes.empty());
    // The caption differs from the plain "Error" of the damaged packages, which tells this early
    // end from a failure during the extraction.
    EXPECT_NE(boxes.back().find("caption=FATAL ERROR"), std::string::npos) << boxes.back();
    std::error_code ec;  // a set name past the host's name limit cannot be a folder either
    // The form with an error code returns false where the other would throw, as for a name the
    // host cannot hold.
    EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/KB/" + c.set + "/a.txt"), ec));
    EXPECT_EQ(RegDword(kDatabases, "Number"), 3u);
    ExpectTempEmpty();
  }
}

TEST_F(InstallerTest, KnowledgeListWrittenBackByRegistryOrder) {
  // The path the new database is expected to get: the set's folder and, in it, a file named after
  // the set.
  const std::string d = "C:\\CALDRIX\\KB\\QRN-KB1\\QRN-KB1.MDB";
  const std::vector<std::string> three = {"C:\\CALDRIX\\KB\\ABC\\ABC.MDB",
                                          "C:\\CALDRIX\\KB\\QRN-OLD\\QRN-OLD.MDB",
                                          "C:\\CALDRIX\\KB\\XYZ\\XYZ.MDB"};
  // Each row gives the list before the run, the entry's registry order and the list after it.
  // Order 2 adds the database only to an empty or missing list; order 1 puts it last, although an
  // entry with the same prefix stands in the middle.
  struct Case {
    const char* what;
    int order;
    std::optional<DWORD> number;  // none: no "Number" value
    std::vector<std::string> before;
    std::vector<std::string> after;
    const char* win95;  // the entry's Windows 95 version text
  } cases[] = {
      {"order 2 keeps a list", 2, 3u, three, three, ""},
      {"order 2 starts an empty list", 2, 0u, {}, {d}, "4.00.950"},
      {"order 2 starts a missing list", 2, std::nullopt, {}, {d}, ""},
      {"order 1 after the last", 1, 3u, three, {three[0], three[1], three[2], d}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDatabases, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegDeleteValueA(k, "Number");
    // Six names are more than a row can leave behind, since the longest list here has four paths.
    // A path left over would otherwise be read as part of the next list.
    for (int i = 1; i <= 6; ++i) RegDeleteValueA(k, ("Runtime" + std::to_string(i)).c_str());
    if (c.number) RegSetValueExA(k, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*c.number), sizeof(DWORD));
    for (size_t i = 0; i < c.before.size(); ++i) {
      // The size of a REG_SZ value includes the terminating zero, hence the extra byte.
      RegSetValueExA(k, ("Runtime" + std::to_string(i + 1)).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(c.before[i].c_str()), static_cast<DWORD>(c.before[i].size() + 1));
    }
    RegCloseKey(k);
    // Without its key from the previous row, the record checked below must have been written by
    // this run.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kSetKey) + "\\kb.txt").c_str());

    IniFile entry("QRN-KB1", "kb.txt", "", 10, "%Knowledge%\\QRN-KB1", "", "", "", c.win95);
    entry.order = c.order;
    Package p;
    p.ini = MakeIni({entry});
    p.cabinets = {GcabCabinet(work_, {{"kb.txt", "knowledge"}}, false)};
    RunResult r = Install(p);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> list;
    std::optional<DWORD> number = RegDword(kDatabases, "Number");
    // One name past "Number" is read as well, so a path that was written but not counted shows up:
    // with Number 4, Runtime5 is looked for too. The limit of 10 ends the loop even if the number
    // is far too large.
    for (DWORD i = 1; number && i <= *number + 1 && i < 10; ++i) {
      std::optional<std::string> path = RegText(kDatabases, ("Runtime" + std::to_string(i)).c_str());
      if (path) list.push_back(*path);
    }
    // A list that had no "Number" value must have one afterwards, here 1 for its single path.
    EXPECT_EQ(number, c.after.empty() && !c.number ? std::nullopt : std::optional<DWORD>(c.after.size()));
    EXPECT_EQ(list, c.after);

    // The record: an empty Windows 95 version text writes no value.
    std::string record = std::string(kSetKey) + "\\kb.txt";
    // The entry has no version, and the record says so with zeros instead of leaving the value
    // out.
    EXPECT_EQ(RegText(record, "Version"), "0,0,0,0");
    EXPECT_EQ(RegText(record, "Win95Version"),
              *c.win95 ? std::optional<std::string>(c.win95) : std::nullopt);
  }
}

TEST_F(InstallerTest, MemberNamesLeavingTheirFolderAreRefused) {
  // A name that climbs out of the target directory, or names another place, cannot be
  // written: the extraction stops there, and neither a file nor a record is left for it.
  for (const char* name : {"..\\evil.txt", "..\\..\\evil.txt", "docs/../../evil.txt", "docs\\..\\..\\evil.txt",
                           "\\evil.txt", "C:\\evil.txt", "C:evil.txt"}) {
    SCOPED_TRACE(name);
    // Files from the previous name are removed, and the record of good.txt with them, so that each
    // name is judged by its own run.
    fs::remove_all(HostPathOnC("CALDRIX"));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kSetKey) + "\\good.txt").c_str());
    Package p;
    // The header names the same path as the cabinet, so the member does match an entry and the
    // refusal must come from the name itself. The files around it show where the extraction stops.
    p.ini = MakeIni({{"QRN-KB1", "good.txt", "", 4}, {"QRN-KB1", name, "", 4}, {"QRN-KB1", "late.txt", "", 4}});
    p.cabinets = {StoredCabinet({{"good.txt", "good"}, {name, "evil"}, {"late.txt", "late"}})};
    RunResult r = Install(p);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.Kind("messagebox").empty());
    // The file before it was installed and recorded; the one after it was never reached.
    EXPECT_EQ(ReadFileOrEmpty(HostPathOnC("CALDRIX/KB/QRN-KB1/good.txt")), "good");
    EXPECT_TRUE(KeyExists(std::string(kSetKey) + "\\good.txt"));
    EXPECT_FALSE(fs::exists(HostPathOnC("CALDRIX/KB/QRN-KB1/late.txt")));
    // The search covers the whole tree of the test machine, because each of these names would lead
    // to a different place.
    for (const auto& e : fs::recursive_directory_iterator(Root())) {
      EXPECT_NE(e.path().filename(), "evil.txt") << e.path();
    }
    // A name with separators would create one key for each part, so the first parts "..", "docs"
    // and "C:" are looked for as well as the whole name.
    EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\" + name));
    EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\.."));
    EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\docs"));
    EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\C:"));
    ExpectTempEmpty();
  }
}

TEST_F(InstallerTest, AbandonedAlternateOfAFileInUseIsNotRenamedAtTheNextStart) {
  // Enough data for several blocks; the cabinet is cut inside the member it names.
  std::string big;
  // A cabinet block holds at most 32,768 bytes, so 100,000 bytes take four of them. The changing
  // numbers make the lines differ from one another.
  for (int i = 0; big.size() < 100000; ++i) big += "block data " + std::to_string(i * 7919 % 10007) + "\r\n";
  const char* kTarget = "C:\\CALDRIX\\KB\\QRN-KB1\\CALDX.386";
  // The two rows differ in where the cut falls: inside the driver itself, or in a later member
  // when the driver's alternate is already complete.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    bool alternateWhole;  // the alternate was written to its end before the kit stopped
  } cases[] = {
      {"cut inside the alternate", {{"caldx.386", big}}, false},
      {"cut in the member after it", {{"caldx.386", "new driver"}, {"other.bin", big}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/QRN-KB1/CALDX.386"), "old driver");
    // The previous row may have left an alternate and a pending replacement. Both are cleared, and
    // the old driver is written anew, so that each row starts from the same state.
    fs::remove(HostPathOnC("CALDRIX/KB/QRN-KB1/caldx.1"));
    // A null key removes the whole [rename] section.
    WritePrivateProfileStringA("rename", nullptr, nullptr, "wininit.ini");
    std::vector<IniFile> entries;
    for (const auto& m : c.members) entries.push_back({"QRN-KB1", m.first, "", static_cast<DWORD>(m.second.size())});
    std::string cab = StoredCabinet(c.members);
    Package p;
    p.ini = MakeIni(entries);
    // Keeping six tenths cuts the cabinet within the large member, as nearly all of its bytes
    // belong to that one. The ten bytes of "new driver" come before it and remain whole.
    p.cabinets = {cab.substr(0, cab.size() * 6 / 10)};

    // As long as this handle is open, the driver cannot be overwritten and the installer has to
    // turn to the alternate name.
    HANDLE inUse = CreateFileA(kTarget, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    RunResult r = Install(p);
    CloseHandle(inUse);
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> texts = r.Kind("text");
    // This shows that the run got as far as the driver, so a missing alternate below was given up
    // and is not simply one that was never begun.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("text=caldx.386") != std::string::npos; }));
    std::string alternate = HostPathOnC("CALDRIX/KB/QRN-KB1/caldx.1");
    if (c.alternateWhole) {
      // A finished alternate keeps its pending replacement although the installation as a whole
      // failed on the next member.
      EXPECT_EQ(ReadFileOrEmpty(alternate), "new driver");
      EXPECT_EQ(RenameEntry(kTarget), "C:\\CALDRIX\\KB\\QRN-KB1\\caldx.1");
    } else {
      // Of a half-written alternate nothing may remain, neither the file nor its rename entry nor
      // a record, or the next start would put a damaged driver in place of the working one.
      EXPECT_FALSE(fs::exists(alternate));
      EXPECT_EQ(RenameEntry(kTarget), "");
      EXPECT_FALSE(KeyExists(std::string(kSetKey) + "\\caldx.386"));
    }
    plat::SimulateRestart();
    std::string driver;
    ASSERT_TRUE(plat::ToHostPath(kTarget, driver));
    // After the restart the driver is either the complete new one or the untouched old one.
    EXPECT_EQ(ReadFileOrEmpty(driver), c.alternateWhole ? "new driver" : "old driver");
    ExpectTempEmpty();
  }
}

}  // namespace
