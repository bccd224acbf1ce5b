// The package model, the knowledge database list, version texts, target paths and the
// kit's spill file, in the test's own process.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fdi.h"
#include "fresh_machine.h"
#include "plat/win32.h"
#include "vandrel.h"

namespace {

namespace fs = std::filesystem;
using vandrel::EntryClass;
using vandrel::FileEntry;
using vandrel::PackageModel;

// The text tests add no setup of their own; versions and list orders are passed in as arguments.
// Tests that need registry contents belong in VandrelModelTest below, whose SetUp imports them.
class VandrelTextTest : public plat::testing::FreshMachine {};

TEST_F(VandrelTextTest, VersionParseTable) {
  // Each version field takes 16 bits, two per DWORD, so 70000 (0x11170) keeps just its low half,
  // 0x1170. Commas and dots both separate, absent fields are 0 and a fifth is dropped. In " 7,x,3"
  // the leading blank is skipped, and x counts as 0 but still holds its place, which puts the 3 in
  // the upper half of low.
  struct Case {
    const char* text;
    DWORD high, low;
  } cases[] = {
      {"1,2,3,4", 0x00010002, 0x00030004}, {"1.2.3.4", 0x00010002, 0x00030004}, {"1,2", 0x00010002, 0},
      {"", 0, 0},                          {"70000,1,2,3", 0x11700001, 0x00020003}, {"5", 0x00050000, 0},
      {"1,2,3,4,5", 0x00010002, 0x00030004}, {" 7,x,3", 0x00070000, 0x00030000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vandrel::Version v = vandrel::ParseVersion(c.text);
    EXPECT_EQ(v.high, c.high);
    EXPECT_EQ(v.low, c.low);
  }
  // The text form joins all four fields with commas, zeros included, so 0x00020001 and 7 give
  // 2,1,0,7.
  EXPECT_EQ(vandrel::VersionText({0x00020001, 0x00000007}), "2,1,0,7");
  // The leftmost differing field decides: 1,9,9,9 is older than 2,0,0,0 despite its larger tail.
  // Equal versions are not older, even when one is written with dots and the other with commas.
  EXPECT_TRUE(vandrel::VersionOlder("1,9,9,9", "2,0,0,0"));
  EXPECT_TRUE(vandrel::VersionOlder("2.0.0.1", "2,0,0,2"));
  EXPECT_FALSE(vandrel::VersionOlder("2,0,0,0", "2.0.0.0"));
  EXPECT_FALSE(vandrel::VersionOlder("3,0,0,0", "2,9,9,9"));
}

TEST_F(VandrelTextTest, KnowledgeListOrderTable) {
  const std::string d = "C:\\KB\\QRN-NEW\\QRN-NEW.MDB";
  // Order 0 puts d before the first entry whose file name starts with QRN, or last if there is
  // none. Order 1 puts it behind the QRN entries: last, after XYZ, in one row and ahead of ABC in
  // the other. Order 2 starts a list from nothing but returns an empty one when the old list
  // already has an entry.
  struct Case {
    std::vector<std::string> old;
    int order;
    int position;  // 1-based place of d in the new list; 0: the list is empty
  } cases[] = {
      {{}, 0, 1},
      {{}, 2, 1},
      {{"C:\\KB\\QRN1.MDB", "C:\\KB\\ABC.MDB"}, 0, 1},
      {{"C:\\KB\\ABC.MDB", "C:\\KB\\QRN1.MDB", "C:\\KB\\qrn2.MDB", "C:\\KB\\XYZ.MDB"}, 0, 2},
      {{"C:\\KB\\ABC.MDB", "C:\\KB\\QRN1.MDB", "C:\\KB\\QRN2.MDB", "C:\\KB\\XYZ.MDB"}, 1, 5},
      {{"C:\\KB\\QRN1.MDB", "C:\\KB\\QRN2.MDB", "C:\\KB\\ABC.MDB"}, 1, 3},
      {{"C:\\KB\\ABC.MDB", "C:\\KB\\XYZ.MDB"}, 0, 3},
      {{"C:\\KB\\ABC.MDB"}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.old) + " order " + std::to_string(c.order));
    std::vector<std::string> list = vandrel::OrderRuntimeList(c.old, d, c.order);
    if (c.position == 0) {
      EXPECT_TRUE(list.empty());
      continue;
    }
    // This has to be an ASSERT, because the lines below index and erase by position and would run
    // past the end of a shorter list.
    ASSERT_EQ(list.size(), c.old.size() + 1);
    EXPECT_EQ(list[c.position - 1], d);
    // With d taken out again the rest must equal the old list, which proves that no existing entry
    // was moved, dropped or respelled.
    list.erase(list.begin() + (c.position - 1));
    EXPECT_EQ(list, c.old);
  }
}

// The target directories and record versions expected below come from the registry values imported
// here. A changed value here means changed expectations in the tests.
class VandrelModelTest : public plat::testing::FreshMachine {
 protected:
  // The base SetUp goes first, so that the import lands in the machine it has prepared.
  void SetUp() override {
    FreshMachine::SetUp();
    // The installed record of QRNDATA.KB sits under Old Vendor and Old Product, while the packages
    // below name vendor Quorran and product KB. Tests that expect a match therefore also prove
    // that a record is found by its set and file name, not by the package's vendor and product.
    // Backslashes in values are escaped twice, once for C++ and once for the REG text, so four of
    // them make one.
    ASSERT_EQ(plat::ImportRegText("REGEDIT4\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\OMU\\Databases]\r\n"
                                  "\"BasePath\"=\"C:\\\\KB\"\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\FILES\\VendorID\\Old Vendor\\Old "
                                  "Product\\QRN-KB1\\QRNDATA.KB]\r\n"
                                  "\"Version\"=\"2,0,0,0\"\r\n\r\n"
                                  "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\r\n"
                                  "@=\"C:\\\\PROGRAM FILES\\\\CALDRIX\\\\SERVER.DLL\"\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CX.EXE]\r\n"
                                  "@=\"C:\\\\CX\\\\CX.EXE\"\r\n\"Path\"=\"C:\\\\CX\\\\SHARED\"\r\n"),
              ERROR_SUCCESS);
  }

  // The file is written through its host path, but the model is given the C: path of the same
  // file. Each call uses the same name, so finish with one INI before writing the next.
  std::string WriteIni(const std::string& text) {
    plat::testing::WriteHostFile(HostPathOnC("pkg.ini"), text);
    return "C:\\pkg.ini";
  }

  // The result of the load is dropped here, so tests that use this helper check the number of sets
  // before they index into them.
  void Load(PackageModel& model, const std::string& ini) { model.LoadPackageIni(WriteIni(ini).c_str()); }

  // The count must match the number of [1:FileN] sections the caller appends, and those are
  // numbered from 1.
  static std::string Package(const std::string& name, int count) {
    return "[Package1]\r\nName=" + name + "\r\nVendor=Quorran\r\nVendorID=QRN\r\nProductString=KB\r\nCount=" +
           std::to_string(count) + "\r\n";
  }
};

TEST_F(VandrelModelTest, EntryClassesAndTargets) {
  // A CLSID with a registered server takes that server's directory and overrides InstallPath; an
  // unregistered one falls back to the set's knowledge directory. The QRN-CXApp rows use Path
  // instead. The Script class needs %RegDir% and nothing after it, since %RegDir%x is a plain
  // File. Unknown placeholders and plain text go to the temporary directory. %cxprogramdir% is the
  // folder of the App Paths default value, and %SharedDir% is that key's Path value.
  struct Case {
    const char* set;
    const char* keys;
    EntryClass cls;
    const char* target;
  } cases[] = {
      {"QRN-KB1", "InstallPath=%Knowledge%\\QRN-KB1", EntryClass::File, "C:\\KB\\QRN-KB1"},
      {"QRN-KB1", "InstallPath=%Knowledge%\\QRN-KB1\\sub\\deep", EntryClass::File, "C:\\KB\\QRN-KB1\\sub\\deep"},
      {"QRN-KB1", "InstallPath=%Knowledge%\\QRN-KB1\\\\", EntryClass::File, "C:\\KB\\QRN-KB1"},
      {"QRN-KB1", "InstallPath=%RegDir%", EntryClass::Script, "C:\\WINDOWS\\TEMP\\"},
      {"QRN-KB1", "InstallPath=%RegDir%x", EntryClass::File, "C:\\WINDOWS\\TEMP\\"},
      {"QRN-KB1", "InstallPath=elsewhere", EntryClass::File, "C:\\WINDOWS\\TEMP\\"},
      {"QRN-KB1", "InstallPath=%Knowledge%\nCLSID={11111111-2222-3333-4444-555555555555}", EntryClass::ComServer,
       "C:\\PROGRAM FILES\\CALDRIX"},
      {"QRN-KB1", "InstallPath=%Knowledge%\nCLSID={99999999-2222-3333-4444-555555555555}\nInstrumentation=true",
       EntryClass::InstrumentedCom, "C:\\KB\\QRN-KB1"},
      {"QRN-CXApp", "Path=%WindowsDir%", EntryClass::File, "C:\\WINDOWS"},
      {"QRN-CXApp", "Path=%SystemDir%", EntryClass::File, "C:\\WINDOWS\\SYSTEM"},
      {"QRN-CXApp", "Path=%cxprogramdir%", EntryClass::File, "C:\\CX\\"},
      {"QRN-CXApp", "Path=%CXSystemDir%", EntryClass::File, "C:\\CX\\system"},
      {"QRN-CXApp", "Path=%SharedDir%", EntryClass::File, "C:\\CX\\SHARED"},
      {"QRN-CXApp", "Path=%CXKnowledgeDir%", EntryClass::File, "C:\\KB"},
      {"QRN-CXApp", "Path=%Nonsense%", EntryClass::File, "C:\\WINDOWS\\TEMP\\"},
      {"QRN-CXApp", "Path=%RegDir%", EntryClass::Script, "C:\\WINDOWS\\TEMP\\"},
  };
  std::string ini = Package("Sample", static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string keys = cases[i].keys;
    // The table separates keys with a bare newline, which becomes CR LF here. Stepping by 2 passes
    // the inserted pair; a step of 1 would land on the same newline again and never end.
    for (size_t at = 0; (at = keys.find('\n', at)) != std::string::npos; at += 2) keys.replace(at, 1, "\r\n");
    ini += "[1:File" + std::to_string(i + 1) + "]\r\nFileSetName=" + cases[i].set + "\r\nName=f" +
           std::to_string(i) + "\r\nSize=" + std::to_string(100 * (i + 1)) + "\r\n" + keys + "\r\n";
  }
  PackageModel model;
  Load(model, ini);
  // The sixteen sections name two different file sets, so their entries are gathered into two sets
  // of eight.
  ASSERT_EQ(model.sets.size(), 2u);
  std::vector<FileEntry*> entries;
  for (auto& set : model.sets) {
    for (auto& e : set->entries) entries.push_back(e.get());
  }
  ASSERT_EQ(entries.size(), std::size(cases));
  DWORD total = 0;
  // The sizes run 100, 200 and so on up to 1600, which makes 13600 in total. As they all differ,
  // an entry that is left out or counted twice would normally change the sum.
  for (size_t i = 0; i < std::size(cases); ++i) total += 100 * (i + 1);
  EXPECT_EQ(model.TotalSize(), total);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // c is a reference into cases, so the pointer difference is the row number, the same number
    // that was used to build the entry's name.
    std::string name = "f" + std::to_string(&c - cases);
    FileEntry* e = nullptr;
    for (FileEntry* x : entries) {
      if (x->name == name) e = x;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Class(), c.cls);
    EXPECT_EQ(e->targetDir, c.target);
  }
  // Nothing has been copied yet: loading the INI is what creates the knowledge subdirectories,
  // nested ones included. The application set gets no such folder.
  EXPECT_TRUE(fs::is_directory(HostPathOnC("KB/QRN-KB1/sub/deep")));
  EXPECT_FALSE(fs::exists(HostPathOnC("KB/QRN-CXApp")));
  EXPECT_EQ(model.sets[1]->applicationFlag, 1);
}

TEST_F(VandrelModelTest, SetsAreSharedAcrossCaseAndKeepTheFirstOrder) {
  // The two sections spell the set name in different case and disagree on RegistryOrder. The first
  // section wins on both counts, which shows in the order of 1 and in the upper case database
  // path.
  std::string ini = Package("Sample", 2) +
                    "[1:File1]\r\nFileSetName=QRN-KB2\r\nRegistryOrder=1\r\nName=a\r\n"
                    "[1:File2]\r\nFileSetName=qrn-kb2\r\nRegistryOrder=0\r\nName=b\r\nVersion=1.2.3.4\r\n";
  PackageModel model;
  Load(model, ini);
  ASSERT_EQ(model.sets.size(), 1u);
  EXPECT_EQ(model.sets[0]->registryOrder, 1);
  ASSERT_EQ(model.sets[0]->entries.size(), 2u);
  EXPECT_EQ(model.sets[0]->entries[0]->versionText, "0,0,0,0");
  EXPECT_EQ(model.sets[0]->entries[1]->version, vandrel::ParseVersion("1,2,3,4"));
  EXPECT_EQ(model.sets[0]->databasePath, "C:\\KB\\QRN-KB2\\QRN-KB2.MDB");
  // Copy and close marks pick same-named entries one after the other.
  EXPECT_EQ(PackageModel::FindEntry(*model.sets[0], "A", false), model.sets[0]->entries[0].get());
  EXPECT_EQ(PackageModel::FindEntry(*model.sets[0], "a", false), nullptr);
  EXPECT_EQ(PackageModel::FindEntry(*model.sets[0], "a", true), model.sets[0]->entries[0].get());
}

TEST_F(VandrelModelTest, EntriesAreFoundByNameWithoutCaseInEveryCodePage) {
  // Three entries of one name in other cases, and names that differ only past ASCII.
  std::string ini = Package("Sample", 5) +
                    "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=Data.Txt\r\n"
                    "[1:File2]\r\nFileSetName=QRN-KB1\r\nName=\xC9T\xC9.TXT\r\n"
                    "[1:File3]\r\nFileSetName=QRN-KB1\r\nName=DATA.TXT\r\n"
                    "[1:File4]\r\nFileSetName=QRN-KB1\r\nName=\xC8T\xC9.TXT\r\n"
                    "[1:File5]\r\nFileSetName=QRN-KB1\r\nName=data.txt\r\n";
  PackageModel model;
  Load(model, ini);
  ASSERT_EQ(model.sets.size(), 1u);
  vandrel::FileSet& set = *model.sets[0];
  ASSERT_EQ(set.entries.size(), 5u);
  // Three searches for one name return entries 0, 2 and 4 in package order, each call marking the
  // one it returns. The fourth search, on the next line, has none left.
  for (size_t i : {0u, 2u, 4u}) EXPECT_EQ(PackageModel::FindEntry(set, "dAtA.tXt", false), set.entries[i].get());
  EXPECT_EQ(PackageModel::FindEntry(set, "DATA.TXT", false), nullptr);
  EXPECT_EQ(PackageModel::FindEntry(set, "data.tx", false), nullptr);
  // Bytes past ASCII fold as the code page folds them in every other comparison.
  const char* lower = "\xE9t\xE9.txt";
  // These two checks first establish what the platform's own comparison says: byte 0xC9 folds to
  // 0xE9, while 0xC8 does not. FindEntry is then held to the same answer, so entry 3 must not be
  // returned once entry 1 is used up.
  ASSERT_EQ(lstrcmpiA(set.entries[1]->name.c_str(), lower), 0);
  ASSERT_NE(lstrcmpiA(set.entries[3]->name.c_str(), lower), 0);
  EXPECT_EQ(PackageModel::FindEntry(set, lower, false), set.entries[1].get());
  EXPECT_EQ(PackageModel::FindEntry(set, lower, false), nullptr);
}

TEST_F(VandrelModelTest, FileSectionsReadAsTheProfileCallsReadThem) {
  // Each section's keys as written; the entry must hold what the profile calls give for them.
  const std::vector<std::string> sections = {
      "Name=  \"quoted.txt\"  \r\nVersion='1,2,3,4'\r\nSize= +7 bytes\r\n",
      "name=first.txt\r\nNAME=second.txt\r\nSize=-5\r\nWin95Ver=" + std::string(60, '9') + "\r\n",
      "Name=long.txt\r\nVersion=" + std::string(70, '1') + "\r\nSize=\r\nWinNTVer= a = b \r\n",
      "Name=plain.txt\r\nNoValue\r\nSize=12\r\n",
      // Larger than one read: looked up key by key.
      "Name=big.txt\r\nFiller=" + std::string(20000, 'f') + "\r\nSize=99\r\nVersion=2.0\r\n",
  };
  std::string ini = Package("Sample", static_cast<int>(sections.size()));
  for (size_t i = 0; i < sections.size(); ++i) {
    ini += "[1:File" + std::to_string(i + 1) + "]\r\nFileSetName=QRN-KB1\r\n" + sections[i];
  }
  // The path is kept, because the same file is read a second time below through the profile calls.
  std::string file = WriteIni(ini);
  PackageModel model;
  ASSERT_TRUE(model.LoadPackageIni(file.c_str()));
  ASSERT_EQ(model.sets.size(), 1u);
  ASSERT_EQ(model.sets[0]->entries.size(), sections.size());
  // This gives the reference answer. The size passed includes the terminator, so a size of 52
  // returns at most 51 characters and a size of 50 at most 49. The returned count cuts the buffer
  // down to the text itself.
  auto text = [&](const std::string& section, const char* key, const char* def, DWORD size) {
    std::string buffer(size + 1, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), key, def, buffer.data(), size, file.c_str());
    return buffer.substr(0, n);
  };
  const char* expectedNames[] = {"quoted.txt", "first.txt", "long.txt", "plain.txt", "big.txt"};
  for (size_t i = 0; i < sections.size(); ++i) {
    SCOPED_TRACE(i + 1);
    std::string section = "1:File" + std::to_string(i + 1);
    const FileEntry& e = *model.sets[0]->entries[i];
    // The names are also compared with literals, so a mistake shared by the loader and the profile
    // calls would still show. They prove that quotes and outer blanks are stripped and that the
    // first of two same-named keys wins.
    EXPECT_EQ(e.name, expectedNames[i]);
    EXPECT_EQ(e.name, text(section, "Name", "", 260));
    EXPECT_EQ(e.versionText, text(section, "Version", "0,0,0,0", 52));
    EXPECT_EQ(e.size, GetPrivateProfileIntA(section.c_str(), "Size", 0, file.c_str()));
    EXPECT_EQ(e.win95Version, text(section, "Win95Ver", "", 50));
    EXPECT_EQ(e.winNTVersion, text(section, "WinNTVer", "", 50));
  }
  // Fixed values for the hard cases: "+7 bytes" stops at the blank and gives 7, -5 wraps to
  // 4294967291 as a DWORD, and seventy digits of version text are cut to 51. The last size stands
  // after a 20000 character key and must still be found.
  EXPECT_EQ(model.sets[0]->entries[0]->size, 7u);
  EXPECT_EQ(model.sets[0]->entries[1]->size, static_cast<DWORD>(-5));
  EXPECT_EQ(model.sets[0]->entries[2]->versionText.size(), 51u);
  EXPECT_EQ(model.sets[0]->entries[4]->size, 99u);
}

TEST_F(VandrelModelTest, RemotePackagesUseTheCacheTreeAndNoDatabase) {
  // The package name is matched without regard to case. The section uses the set and file name of
  // the record imported in SetUp, so an empty installed list shows that a remote package does not
  // pick up that record.
  std::string ini = Package("rEMOTE package", 1) + "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=QRNDATA.KB\r\n";
  PackageModel model;
  Load(model, ini);
  ASSERT_EQ(model.sets.size(), 1u);
  EXPECT_TRUE(model.sets[0]->databasePath.empty());
  EXPECT_TRUE(model.sets[0]->installed.empty());
  HKEY k = nullptr;
  // The load itself creates this key, from the vendor, product string and set name under CACHE
  // instead of FILES.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorran\\Caldrix\\CACHE\\VendorID\\Quorran\\KB\\QRN-KB1", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  if (k) RegCloseKey(k);
}

TEST_F(VandrelModelTest, SupersededKnowledgeFiles) {
  // The vendor key is found by its VendorID, whatever its name.
  ASSERT_EQ(plat::ImportRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\FILES\\VendorID\\Old "
                                "Vendor]\r\n\"VendorID\"=\"qrn\"\r\n"),
            ERROR_SUCCESS);
  // The first file is older than its installed record, 1,0,0,0 against 2,0,0,0, and its name
  // differs from the record's in case alone. The other two are near misses: a longer file name in
  // the same set, and the same file name in another set.
  std::string ini = Package("Sample", 3) +
                    "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=qrndata.kb\r\nVersion=1,0,0,0\r\n"
                    "InstallPath=%Knowledge%\\QRN-KB1\r\n"
                    "[1:File2]\r\nFileSetName=QRN-KB1\r\nName=QRNDATA.KB2\r\nVersion=1,0,0,0\r\n"
                    "InstallPath=%Knowledge%\\QRN-KB1\r\n"
                    "[1:File3]\r\nFileSetName=QRN-KB3\r\nName=QRNDATA.KB\r\nVersion=1,0,0,0\r\n"
                    "InstallPath=%Knowledge%\\QRN-KB3\r\n";
  PackageModel model;
  Load(model, ini);
  ASSERT_EQ(model.sets.size(), 2u);
  FileEntry* older = model.sets[0]->entries[0].get();
  // The older copy goes to the temporary directory under the installed version.
  EXPECT_EQ(older->targetDir, "C:\\WINDOWS\\TEMP\\");
  EXPECT_EQ(older->versionText, "2,0,0,0");
  ASSERT_EQ(model.sets[0]->installed.size(), 1u);
  // The mark is left for CleanUp, which later removes the older copy from the temporary directory.
  EXPECT_EQ(model.sets[0]->installed[0].deleteFlag, 1);
  // Names that only contain the record's name, or another set, do not match.
  EXPECT_EQ(model.sets[0]->entries[1]->targetDir, "C:\\KB\\QRN-KB1");
  EXPECT_EQ(model.sets[1]->entries[0]->targetDir, "C:\\KB\\QRN-KB3");
  // A value of -1 means that the entry has no installed record to update.
  EXPECT_EQ(model.sets[1]->entries[0]->updatesRecord, -1);
  // The set key went under the vendor key that has the package's VendorID.
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "Software\\Quorran\\Caldrix\\FILES\\VendorID\\Old Vendor\\KB\\QRN-KB1", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  if (k) RegCloseKey(k);

  // No cabinet is unpacked in this test, so the copy is put in place by hand for CleanUp to find.
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TEMP/qrndata.kb"), "older copy");
  model.CleanUp();
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/qrndata.kb")));
}

TEST_F(VandrelModelTest, CleanUpDeletesOnlyInsideTheTemporaryFolder) {
  // A record whose name climbs out of the temporary folder, and an older copy of it.
  const char* name = "QRN/../../../CALDRIX/KB/OTHER/precious.dat";
  ASSERT_EQ(plat::ImportRegText(std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\FILES\\"
                                            "VendorID\\Old Vendor\\Old Product\\QRN-KB1\\") +
                                name + "]\r\n\"Version\"=\"5,0,0,0\"\r\n"),
                ERROR_SUCCESS);
  plat::testing::WriteHostFile(HostPathOnC("CALDRIX/KB/OTHER/precious.dat"), "keep me");
  plat::testing::WriteHostFile(HostPathOnC("WINDOWS/TEMP/QRNDATA.KB"), "older copy");
  std::string ini = Package("Sample", 2) + "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=" + name +
                    "\r\nVersion=1,0,0,0\r\nInstallPath=%Knowledge%\\QRN-KB1\r\n"
                    "[1:File2]\r\nFileSetName=QRN-KB1\r\nName=QRNDATA.KB\r\nVersion=1,0,0,0\r\n"
                    "InstallPath=%Knowledge%\\QRN-KB1\r\n";
  PackageModel model;
  Load(model, ini);
  ASSERT_EQ(model.sets.size(), 1u);
  size_t marked = 0;
  for (const vandrel::InstalledFile& record : model.sets[0]->installed) marked += record.deleteFlag ? 1 : 0;
  // Both records must be marked for deletion. Otherwise the file outside could survive simply
  // because CleanUp never considered it.
  ASSERT_EQ(marked, 2u);
  model.CleanUp();
  EXPECT_EQ(plat::testing::ReadHostFile(HostPathOnC("CALDRIX/KB/OTHER/precious.dat")), "keep me");
  // The ordinary copy has to go in the same run, which shows that CleanUp did its work and passed
  // over just the path outside.
  EXPECT_FALSE(fs::exists(HostPathOnC("WINDOWS/TEMP/QRNDATA.KB")));
}

TEST_F(VandrelModelTest, NewerKnowledgeFileUpdatesItsRecordOnlyOnceWritten) {
  std::string ini = Package("Sample", 1) +
                    "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=QRNDATA.KB\r\nVersion=3,1,0,0\r\n"
                    "InstallPath=%Knowledge%\\QRN-KB1\r\n";
  PackageModel model;
  Load(model, ini);
  FileEntry* e = model.sets[0]->entries[0].get();
  EXPECT_EQ(e->targetDir, "C:\\KB\\QRN-KB1");
  // The index points at the record imported in SetUp. The entry stays in its knowledge directory,
  // since 3,1,0,0 is newer than the installed 2,0,0,0.
  ASSERT_EQ(e->updatesRecord, 0);
  const char* key = "Software\\Quorran\\Caldrix\\FILES\\VendorID\\Old Vendor\\Old Product\\QRN-KB1\\QRNDATA.KB";
  auto version = [&] {
    HKEY k = nullptr;
    char text[64] = {};
    // One byte is held back because registry text may be stored without a terminator; the zeroed
    // buffer then supplies it. If the key cannot be opened, the result is an empty string.
    DWORD size = sizeof text - 1, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
      RegQueryValueExA(k, "Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
      RegCloseKey(k);
    }
    return std::string(text);
  };
  // Loading alone must leave the record as it was. The new version is stored by the explicit call
  // below, under the old vendor and product, so a file that was never written does not count as
  // installed.
  EXPECT_EQ(version(), "2,0,0,0");
  model.sets[0]->UpdateInstalledRecord(*e);
  EXPECT_EQ(version(), "3,1,0,0");
}

TEST_F(VandrelModelTest, MissingKnowledgeBaseIsFatal) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorran\\Caldrix\\OMU\\Databases", 0, KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  // The key stays and just the value goes, so the failure comes from the missing BasePath.
  RegDeleteValueA(k, "BasePath");
  RegCloseKey(k);
  // Set before the exit tests, so that it is in force in the child processes where the load runs
  // and exits.
  plat::SetUiBackend(plat::UiBackend::Scripted);
  std::string ini = WriteIni(Package("Sample", 1) + "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=a\r\n");
  // The load ends the process with code 1 instead of returning false. EXPECT_EXIT runs it in a
  // child process, which lets this test carry on.
  EXPECT_EXIT(
      {
        PackageModel model;
        model.LoadPackageIni(ini.c_str());
      },
      testing::ExitedWithCode(1), "");
  // A knowledge subdirectory that cannot be made: a file stands in its way.
  ASSERT_EQ(plat::ImportRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorran\\Caldrix\\OMU\\Databases]\r\n"
                                "\"BasePath\"=\"C:\\\\KB\"\r\n"),
            ERROR_SUCCESS);
  plat::testing::WriteHostFile(HostPathOnC("KB/QRN-KB1/sub"), "a file");
  std::string blocked = WriteIni(Package("Sample", 1) +
                                 "[1:File1]\r\nFileSetName=QRN-KB1\r\nName=a\r\nInstallPath=%Knowledge%\\QRN-KB1\\sub\r\n");
  EXPECT_EXIT(
      {
        PackageModel model;
        model.LoadPackageIni(blocked.c_str());
      },
      testing::ExitedWithCode(1), "");
}

TEST_F(VandrelModelTest, TargetPathsStayInsideTheirDirectory) {
  // Dot parts are resolved before the check, in the directory as well as in the name. In
  // x\..\..\a.txt the first ".." cancels x and the second leaves C:\KB, so the name is refused. A
  // leading backslash or a drive letter is refused too, and an empty name gives the directory
  // itself.
  struct Case {
    const char* dir;
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"C:\\KB", "a.txt", "C:\\KB\\a.txt"},
      {"C:\\KB\\", "sub\\a.txt", "C:\\KB\\sub\\a.txt"},
      {"C:\\WINDOWS\\TEMP\\..\\TEMP\\", "a.txt", "C:\\WINDOWS\\TEMP\\a.txt"},
      {"C:\\KB", "\\a.txt", nullptr},
      {"C:\\KB", "D:\\a.txt", nullptr},
      {"C:\\KB", "..\\..\\a.txt", nullptr},
      {"C:\\KB", "x\\..\\..\\a.txt", nullptr},
      {"C:\\KB", "", "C:\\KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
    std::string out;
    bool ok = vandrel::JoinTargetPath(c.dir, c.name, out);
    EXPECT_EQ(ok, c.path != nullptr);
    if (c.path) {
      EXPECT_TRUE(vandrel::EqualNoCase(out, c.path)) << out;
    }
  }
  // The joined path must stay below MAX_PATH.
  std::string dir = "C:\\" + std::string(240, 'd');
  std::string out;
  EXPECT_TRUE(vandrel::JoinTargetPath(dir, std::string(15, 'n').c_str(), out));
  EXPECT_FALSE(vandrel::JoinTargetPath(dir, std::string(16, 'n').c_str(), out));
}

TEST_F(VandrelModelTest, SpillFileOfTheKit) {
  // A name starting with an asterisk asks for the spill file, and the wanted size follows as four
  // raw bytes at offset 2. That offset is not aligned for a DWORD, hence the memcpy.
  char name[8] = {'*', '1', 0, 0, 0, 0, 0, 0};
  DWORD size = 70000;
  std::memcpy(name + 2, &size, sizeof size);
  INT_PTR spill = vandrel::FdiOpenForTest(name, _O_RDWR | _O_CREAT | _O_BINARY, 0);
  ASSERT_NE(spill, -1);
  // Seeking to the end, origin 2, returns the full size although nothing has been written, so the
  // file gets its length when it is opened.
  EXPECT_EQ(vandrel::FdiSeekForTest(spill, 0, 2), 70000);
  // Only one at a time.
  EXPECT_EQ(vandrel::FdiOpenForTest(name, _O_RDWR | _O_CREAT | _O_BINARY, 0), -1);
  // The path is noted while the file is open, because closing must delete it and the check after
  // that needs the name.
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(HostPathOnC("WINDOWS/TEMP"))) before.push_back(e.path().string());
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(fs::file_size(before[0]), 70000u);
  EXPECT_EQ(vandrel::FdiCloseForTest(spill), 0);
  EXPECT_FALSE(fs::exists(before[0]));
  // A second open succeeds after the close, which shows that closing also gives up the single
  // place the refused open ran into.
  INT_PTR again = vandrel::FdiOpenForTest(name, _O_RDWR | _O_CREAT | _O_BINARY, 0);
  EXPECT_NE(again, -1);
  EXPECT_EQ(vandrel::FdiCloseForTest(again), 0);
}

}  // namespace
