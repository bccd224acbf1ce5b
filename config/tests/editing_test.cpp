/*
 * Exercises the editing side of the library from the choice of a computer to the save.
 * GetOrgIniString picks the target and reads its real key, SelectSess copies an LU from there into
 * the scratch copy on this computer, and WriteIniString and GetIniString then work on that copy.
 * SaveSettings carries the marked LUs back to the target's real key, and DeleteRegistry drops the
 * copy. The calls share cfg::State(), which holds the target name and the change flags, so a
 * target must be chosen before the other steps have anything to act on.
 */
#include <utility>
#include <vector>

#include "config_fixture.h"
#include "plat/testing.h"

namespace {

using cfgtest::ConfigTest;

// The callback has no context argument, so the calls it receives are kept here as (code, LU) pairs
// in order of arrival.
std::vector<std::pair<DWORD, DWORD>> gProgress;
LONG WINAPI RecordProgress(DWORD code, DWORD lu) {
  gProgress.emplace_back(code, lu);
  return 0;
}

class EditingTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The list outlives a single test. Without this, calls from an earlier test in the same
    // process would end up in the next comparison.
    gProgress.clear();
  }
  // Starts an editing sequence against a computer, reading one value of the real key.
  UINT Start(const std::string& computer, const char* key = "CurrentVersion", const char* value = "Startup") {
    // The text read is thrown away, since callers want the side effect of fixing the target. The
    // result is 0 when the value was found and 1 when its key is not there, and the sequence has
    // begun either way.
    char data[64];
    DWORD len = sizeof data, type = 0;
    return GetOrgIniString(computer.c_str(), key, value, "dflt", reinterpret_cast<LPBYTE>(data), &len, &type);
  }
  // The length leaves out the NUL: "Yes" goes in as 3 bytes, and GetIniString reports 3 when it is
  // read back.
  static UINT Write(const char* key, const char* value, const std::string& text) {
    return WriteIniString(key, value, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size()),
                          REG_SZ);
  }
  static std::string Read(const char* key, const char* value, UINT* rc = nullptr, DWORD size = 256) {
    // One zero byte more than the size given to the library, so the returned string ends even if
    // all the offered bytes are used.
    std::vector<char> data(size + 1, 0);
    DWORD len = size, type = 0;
    UINT r = GetIniString(key, value, "dflt", reinterpret_cast<LPBYTE>(data.data()), &len, &type);
    if (rc) *rc = r;
    return data.data();
  }
};

TEST_F(EditingTest, GetIniStringDeliversTheDefaultOrTheTextWithItsLength) {
  SetReal("LU1", "LUType", "Printer");
  ASSERT_EQ(Start(OwnName()), 1u);  // no CurrentVersion key yet: default, result 1
  ASSERT_EQ(Write("LU1", "Yes", "Yes"), 0u);
  ASSERT_EQ(Write("LU1", "Long", std::string(40, 'L')), 0u);

  char data[16];
  DWORD len = sizeof data, type = 0;
  ASSERT_EQ(GetIniString("LU1", "Yes", "dflt", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "Yes");
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // The length goes in as the buffer size and comes out as the text length, so it has to be set
  // again before another call.
  len = sizeof data;
  // 40 characters do not fit into 16 bytes, so the default is delivered. The result is still 0, as
  // it is for a missing value in an existing key; 1 means that the key itself is missing.
  EXPECT_EQ(GetIniString("LU1", "Long", "dflt", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "dflt");
  len = sizeof data;
  EXPECT_EQ(GetIniString("LU1", "Missing", "dflt", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "dflt");
  len = sizeof data;
  EXPECT_EQ(GetIniString("LU77", "LUType", "dflt", reinterpret_cast<LPBYTE>(data), &len, &type), 1u);
  EXPECT_STREQ(data, "dflt");
  // A default longer than the caller's buffer is cut to the buffer, never past it.
  char small[4] = {'a', 'b', 'c', 'd'};
  len = sizeof small;
  // Four bytes hold three characters and the NUL, which leaves "a l".
  EXPECT_EQ(GetIniString("LU77", "x", "a long default", reinterpret_cast<LPBYTE>(small), &len, &type), 1u);
  EXPECT_STREQ(small, "a l");
}

TEST_F(EditingTest, TextStoredWithoutItsNulStillReadsTerminated) {
  ASSERT_EQ(Start(OwnName()), 1u);
  HKEY hk;
  DWORD disposition;
  // Goes straight to the registry API so that the stored size is exactly known: 3 bytes for "abc"
  // and none for the empty value.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU2", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &hk, &disposition),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(hk, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(hk, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0), ERROR_SUCCESS);
  RegCloseKey(hk);
  char data[8];
  // With this fill, a missing terminator shows up as trailing Z characters in the comparison.
  memset(data, 'Z', sizeof data);
  DWORD len = sizeof data, type = 0;
  ASSERT_EQ(GetIniString("LU2", "Bare", "d", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "abc");
  EXPECT_EQ(len, 3u);
  len = sizeof data;
  ASSERT_EQ(GetIniString("LU2", "Empty", "d", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "");
  // A value of zero bytes counts as present: the caller gets an empty text of length 0, not the
  // default "d".
  EXPECT_EQ(len, 0u);
  // Exactly filling the buffer leaves no room for the NUL: the default is delivered.
  char four[3];
  len = sizeof four;
  ASSERT_EQ(GetIniString("LU2", "Bare", "d", reinterpret_cast<LPBYTE>(four), &len, &type), 0u);
  EXPECT_STREQ(four, "d");
}

TEST_F(EditingTest, WritesMarkTheKeysTheyChange) {
  ASSERT_EQ(Start(OwnName()), 1u);
  EXPECT_EQ(IsSettingsChanged(), 0u);
  ASSERT_EQ(Write("CurrentVersion", "Startup", "Automatic"), 0u);
  EXPECT_EQ(IsSettingsChanged(), 1u);
  // LU n is marked in slot n, and CurrentVersion has slot 254.
  EXPECT_EQ(cfg::State().awChanged[254], 1);
  BYTE none[CFG_LU_COUNT] = {};
  // An all-zero array clears the mark of CurrentVersion as well as those of the LUs.
  LoadSettings(none);
  EXPECT_EQ(IsSettingsChanged(), 0u);

  ASSERT_EQ(Write("LU12", "LUModelNo", "3"), 0u);
  EXPECT_EQ(cfg::State().awChanged[12], 1);
  // The write succeeds although 300 has no slot among the flags. The sum below stays at 1, which
  // is the mark of LU12, so the number neither wraps round nor marks a neighbour.
  ASSERT_EQ(Write("LU300", "LUModelNo", "3"), 0u);
  int marked = 0;
  for (WORD f : cfg::State().awChanged) marked += f;
  EXPECT_EQ(marked, 1);

  BYTE flags[CFG_LU_COUNT] = {};
  flags[3] = 1;
  flags[4] = 2;  // only exactly 1 marks
  LoadSettings(flags);
  EXPECT_EQ(cfg::State().awChanged[3], 1);
  EXPECT_EQ(cfg::State().awChanged[4], 0);
  // LoadSettings replaces the flags and does not add to them, so the earlier mark of LU12 is gone.
  EXPECT_EQ(cfg::State().awChanged[12], 0);
}

TEST_F(EditingTest, BeforeAnEditingSequenceNothingIsAddressed) {
  UINT rc = 0;
  EXPECT_EQ(Read("LU1", "LUType", &rc), "dflt");
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(Write("LU1", "LUType", "Printer"), 1u);
  EXPECT_EQ(SelectSess(1), 1u);
  EXPECT_EQ(SaveSettings(&RecordProgress), 1u);
  EXPECT_TRUE(gProgress.empty());
  // A write joined to a base key that is not set yet would land here, directly under the root.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "LU1"));
}

TEST_F(EditingTest, TheWholeLocalSequence) {
  SetReal("CurrentVersion", "Startup", "Manual");
  SetReal("LU5", "LUType", "Printer");
  SetReal("LU5", "LUEndPrint", "End bracket");
  SetReal("LU5", "LUOrPoolName", "POOL5");
  SetReal("LU5", "DeviceName", "PRT5");
  SetReal("LU5", "LUPrtTopMargin", "2");

  ASSERT_EQ(Start(OwnName()), 0u);
  ASSERT_EQ(SelectSess(5), 0u);
  EXPECT_EQ(IsSettingsChanged(), 0u);  // a selection is not an edit
  EXPECT_EQ(GetScratch("LU5", "LUType"), "Printer");
  EXPECT_EQ(GetScratch("LU5", "LUPrtTopMargin"), "2");
  // A selection leaves the pool and device names out of the copy. The save must therefore not
  // treat a value missing from the copy as deleted.
  EXPECT_EQ(GetScratch("LU5", "LUOrPoolName"), "<missing>");
  EXPECT_EQ(GetScratch("LU5", "DeviceName"), "<missing>");

  ASSERT_EQ(Write("LU5", "LUPrtTopMargin", "4"), 0u);
  ASSERT_EQ(Write("CurrentVersion", "Startup", "Automatic"), 0u);
  EXPECT_EQ(IsSettingsChanged(), 1u);
  EXPECT_EQ(GetReal("LU5", "LUPrtTopMargin"), "2");  // the real key waits for the save

  ASSERT_EQ(SaveSettings(&RecordProgress), 0u);
  // The order is (3, 0) first, then (1, n) for a marked LU n, and (2, 0) last. CurrentVersion is
  // marked too but causes no call with code 1.
  std::vector<std::pair<DWORD, DWORD>> expected = {{3, 0}, {1, 5}, {2, 0}};
  EXPECT_EQ(gProgress, expected);
  EXPECT_EQ(GetReal("LU5", "LUPrtTopMargin"), "4");
  EXPECT_EQ(GetReal("LU5", "LUOrPoolName"), "POOL5");  // values only in the real key stay
  EXPECT_EQ(GetReal("CurrentVersion", "Startup"), "Automatic");
  // A save that succeeds clears the marks.
  EXPECT_EQ(IsSettingsChanged(), 0u);

  ASSERT_EQ(DeleteRegistry(), 0u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CFG_REAL_KEY "\\LU5"));
}

TEST_F(EditingTest, TheScratchCopyIsGoneAfterARestart) {
  SetReal("LU1", "LUType", "Printer");
  ASSERT_EQ(Start(OwnName()), 1u);
  ASSERT_EQ(SelectSess(1), 0u);
  ASSERT_EQ(Write("LU1", "LUModelNo", "5"), 0u);
  ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU1"));
  // The copy has to be made of volatile keys, which Windows drops at a restart, while the real key
  // lives on.
  plat::SimulateRestart();
  plat::ResetMachineForTests();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY));
  EXPECT_EQ(GetReal("LU1", "LUType"), "Printer");
}

TEST_F(EditingTest, AnotherComputerKeepsTheRealKeyAndThisOneTheScratchCopy) {
  AsComputer("OTHER", [&] {
    SetReal("LU3", "LUType", "Printer");
    SetReal("LU3", "LUModelNo", "2");
  });
  // The same value differs on the two computers, so a read or write that reaches the wrong
  // registry shows at once.
  SetReal("LU3", "LUModelNo", "local");

  char data[32];
  DWORD len = sizeof data, type = 0;
  ASSERT_EQ(GetOrgIniString("\\\\OTHER", "LU3", "LUType", "d", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "Printer");
  EXPECT_STREQ(cfg::State().szTarget, "\\\\OTHER");
  ASSERT_EQ(SelectSess(3), 0u);
  EXPECT_EQ(GetScratch("LU3", "LUModelNo"), "2");
  ASSERT_EQ(Write("LU3", "LUModelNo", "4"), 0u);
  ASSERT_EQ(SaveSettings(&RecordProgress), 0u);

  EXPECT_EQ(GetReal("LU3", "LUModelNo"), "local");  // this computer's real key untouched
  EXPECT_EQ(GetReal("CurrentVersion", "Startup"), "<missing>");
  AsComputer("OTHER", [&] {
    EXPECT_EQ(GetReal("LU3", "LUModelNo"), "4");
    // Nobody wrote a start-up text in this sequence, yet the save puts "Manual" into the target's
    // key.
    EXPECT_EQ(GetReal("CurrentVersion", "Startup"), "Manual");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY));
  });
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU3"));
}

TEST_F(EditingTest, ASaveThatCannotReachTheTargetFailsAndKeepsTheEdits) {
  // The result is 1, but the sequence has begun: the write below goes into the copy on this
  // computer, which needs no connection.
  EXPECT_EQ(Start("\\\\NOWHERE"), 1u);
  ASSERT_EQ(Write("LU8", "LUModelNo", "3"), 0u);
  EXPECT_EQ(SelectSess(8), 1u);
  EXPECT_EQ(SaveSettings(&RecordProgress), 1u);
  // The marked LU8 gets no call because the save fails before the LUs, but the closing (2, 0)
  // still arrives.
  std::vector<std::pair<DWORD, DWORD>> expected = {{3, 0}, {2, 0}};
  EXPECT_EQ(gProgress, expected);
  // The mark and the edited text both survive, so the save can be tried again.
  EXPECT_EQ(IsSettingsChanged(), 1u);
  EXPECT_EQ(GetScratch("LU8", "LUModelNo"), "3");
}

// Windows refuses a lasting key under a volatile parent. A volatile real key on OTHER can thus be
// opened, but the LU keys below it cannot be created.
TEST_F(EditingTest, ASaveThatCannotWriteAnLuReportsItAndKeepsItsFlag) {
  AsComputer("OTHER", [&] {
    // A real key the save cannot create ordinary keys under.
    SetText(HKEY_LOCAL_MACHINE, CFG_REAL_KEY, "x", "y", REG_OPTION_VOLATILE);
  });
  ASSERT_EQ(Start("\\\\OTHER"), 1u);
  ASSERT_EQ(Write("LU2", "LUModelNo", "3"), 0u);
  ASSERT_EQ(Write("LU4", "LUModelNo", "5"), 0u);
  EXPECT_EQ(SaveSettings(&RecordProgress), 1u);
  // The failure of LU2 does not end the loop: LU4 is still tried and reported, and the result 1
  // covers both.
  std::vector<std::pair<DWORD, DWORD>> expected = {{3, 0}, {1, 2}, {1, 4}, {2, 0}};
  EXPECT_EQ(gProgress, expected);
  EXPECT_EQ(cfg::State().awChanged[2], 1);
  EXPECT_EQ(cfg::State().awChanged[4], 1);
}

TEST_F(EditingTest, SelectingCopiesOnceAndNeverOverwritesEdits) {
  SetReal("LU6", "LUModelNo", "2");  // a disabled LU: no "LUEndPrint"
  ASSERT_EQ(Start(OwnName()), 1u);
  ASSERT_EQ(SelectSess(6), 0u);
  ASSERT_EQ(Write("LU6", "LUModelNo", "5"), 0u);
  // The second selection finds "2" in the real key and "5" in the copy, and must leave the "5".
  ASSERT_EQ(SelectSess(6), 0u);
  EXPECT_EQ(GetScratch("LU6", "LUModelNo"), "5");
  EXPECT_EQ(cfg::State().awChanged[6], 1);

  // Already holding "LUEndPrint": nothing is copied.
  SetReal("LU7", "LUEndPrint", "Unbind");
  SetReal("LU7", "LUModelNo", "3");
  // Written before the selection, so the LU7 copy holds just this value. Its presence counts as a
  // sign that the LU was copied already, and LUModelNo stays out.
  ASSERT_EQ(Write("LU7", "LUEndPrint", "End bracket"), 0u);
  ASSERT_EQ(SelectSess(7), 0u);
  EXPECT_EQ(GetScratch("LU7", "LUModelNo"), "<missing>");
  EXPECT_EQ(GetScratch("LU7", "LUEndPrint"), "End bracket");

  // An LU type already in the copy is kept; an LU without a real key fails.
  SetReal("LU9", "LUType", "Printer");
  ASSERT_EQ(Write("LU9", "LUType", "Disabled"), 0u);
  ASSERT_EQ(SelectSess(9), 0u);
  EXPECT_EQ(GetScratch("LU9", "LUType"), "Disabled");
  EXPECT_EQ(cfg::State().awChanged[9], 1);  // the edit made before selecting keeps its mark
  EXPECT_EQ(SelectSess(10), 1u);
}

TEST_F(EditingTest, CopyModesChooseByTheList) {
  SetReal("LU1", "LUType", "Printer");
  SetReal("LU1", "LogonType", "Field Formatted");
  ASSERT_EQ(Start(OwnName()), 1u);
  // Copy reads from the scratch copy, so its source LU has to be selected first.
  ASSERT_EQ(SelectSess(1), 0u);

  // Mode 1 takes LUType and leaves LogonType, mode 2 does the opposite, and mode 0 takes both.
  ASSERT_EQ(Copy("LU1", "LU20", 1), 0u);
  EXPECT_EQ(GetScratch("LU20", "LUType"), "Printer");
  EXPECT_EQ(GetScratch("LU20", "LogonType"), "<missing>");
  ASSERT_EQ(Copy("LU1", "LU21", 2), 0u);
  EXPECT_EQ(GetScratch("LU21", "LUType"), "<missing>");
  EXPECT_EQ(GetScratch("LU21", "LogonType"), "Field Formatted");
  ASSERT_EQ(Copy("LU1", "LU22", 0), 0u);
  EXPECT_EQ(GetScratch("LU22", "LUType"), "Printer");
  EXPECT_EQ(GetScratch("LU22", "LogonType"), "Field Formatted");
  // A mode outside these reports success but creates no key.
  ASSERT_EQ(Copy("LU1", "LU23", 7), 0u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU23"));
  EXPECT_EQ(IsSettingsChanged(), 0u);  // Copy marks nothing

  // Copied keys are part of the scratch copy: gone at the next restart.
  plat::SimulateRestart();
  plat::ResetMachineForTests();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU20"));
}

TEST_F(EditingTest, CopyFromAnLuThatWasNeverSelectedFails) {
  SetReal("LU1", "LUType", "Printer");
  ASSERT_EQ(Start(OwnName()), 1u);
  // Makes the scratch key itself exist, so the failure below comes from the missing LU1 in it.
  ASSERT_EQ(Write("LU2", "LUType", "Printer"), 0u);
  EXPECT_EQ(Copy("LU1", "LU3", 0), 1u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY "\\LU3"));
}

TEST_F(EditingTest, SaveWithNothingChangedStillSavesStartup) {
  ASSERT_EQ(Start(OwnName()), 1u);
  ASSERT_EQ(SaveSettings(nullptr), 1u);  // no scratch key at all yet
  ASSERT_EQ(Write("CurrentVersion", "Startup", "Automatic"), 0u);
  BYTE none[CFG_LU_COUNT] = {};
  // Takes the mark away but leaves the text in the copy, from where the save still picks it up.
  LoadSettings(none);
  ASSERT_EQ(SaveSettings(&RecordProgress), 0u);
  std::vector<std::pair<DWORD, DWORD>> expected = {{3, 0}, {2, 0}};
  EXPECT_EQ(gProgress, expected);
  EXPECT_EQ(GetReal("CurrentVersion", "Startup"), "Automatic");
  // A start-up text of ten or more characters is saved whole.
  ASSERT_EQ(Write("CurrentVersion", "Startup", "Automatic start"), 0u);
  ASSERT_EQ(SaveSettings(nullptr), 0u);
  EXPECT_EQ(GetReal("CurrentVersion", "Startup"), "Automatic start");
}

TEST_F(EditingTest, ReadingForTheEngineLeavesTheEditingSequenceAlone) {
  SetReal("LU1", "LUType", "Printer");
  ASSERT_EQ(Start(OwnName()), 1u);
  WORD a, b;
  // Reads the real key of this computer for the engine. If it changed the shared target or base
  // key, the write below would miss the scratch copy.
  GetConfigSize(&a, &b);
  ASSERT_EQ(Write("LU1", "LUModelNo", "4"), 0u);
  EXPECT_EQ(GetScratch("LU1", "LUModelNo"), "4");
  EXPECT_EQ(GetReal("LU1", "LUModelNo"), "<missing>");
}

}  // namespace
