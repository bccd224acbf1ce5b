/*
 * Exercises the Win32 registry calls and the REGEDIT4 import and export over a store kept in files
 * under the test machine's root. Tests build keys through the fixture's helpers and check error
 * codes, sizes and bytes; several then call Reread, which drops the in-process state, and ask the
 * same questions again of the files. Open handles do not outlive that step, so keys are opened
 * anew after it. Some tests edit the journal and control files directly, and the last two run
 * registry_helper as a second process on the same store.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "child.h"
#include "plat/testing.h"
#include "plat/win32.h"

// Handed to posix_spawn so that the helper gets this process's environment, PLATFORM_ROOT
// included, and so works on the same machine.
extern char** environ;

namespace {

// Thin helpers over the raw calls. Create and Set record a failure and let the test go on, while
// Get turns an error into text so that a failed comparison shows the code. A handle returned by
// Create belongs to the caller, who closes it.
class RegistryTest : public plat::testing::FreshMachine {
 protected:
  // Creates (or opens) a key with full access; fails the test when it cannot.
  HKEY Create(HKEY parent, const char* path, DWORD options = REG_OPTION_NON_VOLATILE, DWORD* disposition = nullptr) {
    // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded here
    // and the caller carries on with whatever handle it gets.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, disposition),
              ERROR_SUCCESS)
        << path;
    return key;
  }
  // Stores exactly data.size() bytes and adds no terminator, so "Yes" takes three bytes. A literal
  // with zero bytes inside must come as a std::string with an explicit length, as the conversion
  // from a bare literal stops at its first NUL.
  void Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }
  // The terminator is part of the stored bytes: SetText of "Printer" stores 8 bytes, which is why
  // expected strings elsewhere are built with a length of 8.
  void SetText(HKEY key, const char* name, const std::string& text) { Set(key, name, REG_SZ, text + '\0'); }
  // The value's bytes, or "<error N>".
  std::string Get(HKEY key, const char* name, DWORD* type = nullptr) {
    // A value above 4096 bytes does not come back cut: the query answers ERROR_MORE_DATA and Get
    // returns the error text instead.
    BYTE buf[4096];
    DWORD size = sizeof buf;
    LONG err = RegQueryValueExA(key, name, nullptr, type, buf, &size);
    if (err != ERROR_SUCCESS) return "<error " + std::to_string(err) + ">";
    // The length comes from the query and not from a search for NUL, so terminators and inner zero
    // bytes take part in comparisons.
    return std::string(reinterpret_cast<char*>(buf), size);
  }
  // Any failure to open counts as absent, not just a missing key. The handle is closed at once, so
  // a probe leaves nothing open.
  bool Exists(HKEY parent, const char* path) {
    HKEY key = nullptr;
    LONG err = RegOpenKeyExA(parent, path, 0, KEY_READ, &key);
    if (err == ERROR_SUCCESS) RegCloseKey(key);
    return err == ERROR_SUCCESS;
  }
  // Walks the indexes from 0 until ERROR_NO_MORE_ITEMS. Another error is recorded and also ends
  // the loop, which would otherwise run on without end. The buffer takes a name of 255 characters
  // and its NUL; a key name of 256 is refused by the create call.
  std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // Set anew in each round, because the call replaces the buffer size with the length of the
      // name it found.
      DWORD size = sizeof name;
      LONG err = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (err == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(err, ERROR_SUCCESS);
      if (err != ERROR_SUCCESS) break;
      EXPECT_EQ(size, strlen(name));
      names.push_back(name);
    }
    return names;
  }
  // Works like SubKeys, but for values. Value names may be far longer than this buffer, and such a
  // name shows up as a recorded failure, so tests with long names use Dump instead.
  std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      LONG err = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (err == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(err, ERROR_SUCCESS);
      if (err != ERROR_SUCCESS) break;
      names.push_back(name);
    }
    return names;
  }
  // Drops every cached tree so the next call reads the store from its files, as a new process would.
  void Reread() { plat::ResetMachineForTests(); }
};

using Names = std::vector<std::string>;

// Neither key is created here, so both must come with a fresh machine. The second is stored as
// "Classes", so finding it as "classes" also needs a lookup that ignores case.
TEST_F(RegistryTest, AFreshMachineHasTheStandardKeys) {
  for (const char* path : {"SOFTWARE", "software\\classes"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, MissingKeysValuesAndBadHandlesGiveTheirErrors) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex");
  // Starts as a non-null dummy, so the null check after the table proves that a failed open or
  // create cleared it.
  HKEY out = reinterpret_cast<HKEY>(0x1);
  // One "k" and 511 more make a path of 512 levels, to be created below a key that is itself two
  // levels down. Each part is short, so it is the depth that gets refused and not a name.
  std::string deep = "k";
  for (int i = 0; i < 511; ++i) deep += "\\k";
  // The calls run while the table is being built, from top to bottom, and the loop below merely
  // compares the stored results. They share "out", so its final value is what the failing calls
  // left there.
  struct Case {
    const char* what;
    LONG got;
    LONG want;
  } cases[] = {
      {"open missing key", RegOpenKeyExA(key, "Nope", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND},
      {"open missing deeper", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nope\\Deeper", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"query missing value", RegQueryValueExA(key, "Nope", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND},
      {"query unset default", RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND},
      {"delete missing value", RegDeleteValueA(key, "Nope"), ERROR_FILE_NOT_FOUND},
      {"delete missing key", RegDeleteKeyA(key, "Nope"), ERROR_FILE_NOT_FOUND},
      {"query value of missing subkey", RegQueryValueA(key, "Nope", nullptr, nullptr), ERROR_FILE_NOT_FOUND},
      {"leading backslash", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &out), ERROR_BAD_PATHNAME},
      {"name too long", RegCreateKeyA(key, std::string(256, 'x').c_str(), &out), ERROR_INVALID_PARAMETER},
      {"key too deep", RegCreateKeyA(key, deep.c_str(), &out), ERROR_INVALID_PARAMETER},
      {"null handle", RegQueryValueExA(nullptr, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE},
      {"made-up handle", RegOpenKeyExA(reinterpret_cast<HKEY>(0x4444), "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE},
      {"close made-up handle", RegCloseKey(reinterpret_cast<HKEY>(0x4444)), ERROR_INVALID_HANDLE},
      {"no result pointer", RegOpenKeyExA(key, "", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
      {"data without size", RegQueryValueExA(key, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), nullptr),
       ERROR_INVALID_PARAMETER},
      {"unknown create option", RegCreateKeyExA(key, "x", 0, nullptr, 4, KEY_ALL_ACCESS, nullptr, &out, nullptr),
       ERROR_INVALID_PARAMETER},
      {"delete a hive", RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED},
      {"delete without a name", RegDeleteKeyA(key, nullptr), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(out, nullptr) << "a failed open leaves no handle";
  // An ordinary handle can be closed once, and the second close is an error. Closing a predefined
  // root answers success.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ShortBuffersGetMoreDataAndTheSizeWithoutAnOverrun) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Sizes");
  // The explicit lengths keep zero bytes in the data: "Multi" is a, NUL, b, c, NUL, NUL, six
  // bytes. "NoNul" and "Odd" check that text is stored as given, without an added terminator, and
  // that an unknown type number is kept.
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"Text", REG_SZ, std::string("Manual", 7)},
      {"Empty", REG_SZ, std::string()},
      {"NoNul", REG_SZ, "Yes"},
      {"Expand", REG_EXPAND_SZ, std::string("%WINDIR%\\x", 11)},
      {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"Blob", REG_BINARY, std::string("\x00\x01\x02\xff\x00", 5)},
      {"Nothing", REG_NONE, std::string()},
      {"Big", REG_BINARY, std::string(3000, '\x5a')},
      {"Odd", 0x1234, "odd type"},
  };
  for (const Case& c : cases) Set(key, c.name, c.type, c.data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD need = static_cast<DWORD>(c.data.size());
    DWORD type = 0, size = 0;
    // With no buffer the call succeeds and reports type and size, which is how a caller learns how
    // much to allocate.
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, need);
    EXPECT_EQ(type, c.type);
    // Eight spare bytes and the 0xEE filling make a write past the permitted size visible.
    std::vector<BYTE> buf(need + 8, 0xEE);
    // Empty data cannot be asked for with one byte less, as need - 1 would wrap around to a huge
    // size.
    if (need > 0) {
      size = need - 1;
      EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, buf.data(), &size), ERROR_MORE_DATA);
      EXPECT_EQ(size, need);
      // Checks from the first byte that was not offered. For "Text" need is 7 and size was 6, so
      // buf[6] to buf[14] must still hold 0xEE.
      for (size_t i = need - 1; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "overrun at " << i;
    }
    size = need;
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, need);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), need), c.data);
    EXPECT_EQ(buf[need], 0xEE);
  }
  // Enumeration: a short name buffer reports the size it needs; a short data buffer its bytes.
  char name[16];
  memset(name, 0xEE, sizeof name);
  // "Text" needs 5 bytes with its NUL, so 4 is one short. On this error the reported size counts
  // the NUL, whereas after a successful enumeration it is the bare length, as SubKeys checks.
  DWORD nameSize = 4, dataSize = 2, type = 0;
  BYTE data[16];
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(nameSize, 5u);
  EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xEE);
  nameSize = sizeof name;
  // Here the name fits and the data does not: the call still answers ERROR_MORE_DATA, but the name
  // is delivered along with the 7 bytes that the data needs.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 7u);
  EXPECT_STREQ(name, "Text");
  char sub[4];
  DWORD subSize = sizeof sub;
  // "LongerName" has 10 characters, so the enumeration below must ask for 11. The key is needed
  // just by name, hence the immediate close.
  RegCloseKey(Create(key, "LongerName"));
  EXPECT_EQ(RegEnumKeyExA(key, 0, sub, &subSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(subSize, 11u);
  EXPECT_EQ(RegEnumKeyA(key, 0, sub, sizeof sub), ERROR_MORE_DATA);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DefaultValueThroughTheOldCalls) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Old");
  // Creates both "Sub" and "Deeper" on the way. The length argument is 0, yet the whole text is
  // stored: the queries below report 9 bytes, 8 characters and the NUL.
  EXPECT_EQ(RegSetValueA(key, "Sub\\Deeper", REG_SZ, "C:\\Tools", 0), ERROR_SUCCESS);
  // A type other than REG_SZ is refused here. "Sub" must stay without a default value, as the read
  // of it further down depends on that.
  EXPECT_EQ(RegSetValueA(key, "Sub", REG_DWORD, "x", 1), ERROR_INVALID_PARAMETER);
  char buf[32];
  LONG size = sizeof buf;
  EXPECT_EQ(RegQueryValueA(key, "Sub\\Deeper", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "C:\\Tools");
  EXPECT_EQ(size, 9);
  // Three bytes are too few for nine: the call must report 9 and leave the buffer as it was, which
  // the 0xEE filling shows.
  size = 3;
  memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(RegQueryValueA(key, "Sub\\Deeper", buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xEE);
  // A key without a default value reads as the empty text.
  size = sizeof buf;
  // This is where the old and the new call differ. RegQueryValueExA answers ERROR_FILE_NOT_FOUND
  // for an unset default, while the old call succeeds with an empty text of size 1, the NUL.
  EXPECT_EQ(RegQueryValueA(key, "Sub", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(size, 1);
  HKEY deeper = nullptr;
  ASSERT_EQ(RegOpenKeyA(key, "sub\\DEEPER", &deeper), ERROR_SUCCESS);
  EXPECT_EQ(Get(deeper, ""), std::string("C:\\Tools", 9));
  HKEY same = nullptr;
  // Opening an empty path gives back the very handle passed in, not a second one. It is therefore
  // closed once; another close would answer ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegOpenKeyA(deeper, "", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, deeper);
  RegCloseKey(deeper);
  RegCloseKey(key);
}

// The spelling used at creation stays. Later writes and opens in another case reach the same value
// or key and do not change how it is listed.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\MixedCase");
  SetText(key, "LUType", "Printer");
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\mixedcase", 0, KEY_ALL_ACCESS, &again), ERROR_SUCCESS);
  EXPECT_EQ(Get(again, "lutype"), std::string("Printer", 8));
  // Replaces the data of "LUType" and adds no second value, so the list below still has one name
  // in its first spelling.
  SetText(again, "LUTYPE", "Disabled");
  EXPECT_EQ(ValueNames(key), Names{"LUType"});
  EXPECT_EQ(Get(key, "LUType"), std::string("Disabled", 9));
  DWORD disposition = 0;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "software\\MIXEDCASE", 0, &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(software), (Names{"Classes", "MixedCase"}));
  RegCloseKey(software);
  RegCloseKey(again);
  RegCloseKey(key);
}

// Subkeys are listed in an order sorted without regard to case, values in the order in which they
// were first set. The two lists below are given in scrambled order to tell the rules apart.
TEST_F(RegistryTest, EnumerationOrderCountsAndClass) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Order");
  DWORD disposition = 0;
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "LU10", "LU2"}) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, name, 0, const_cast<LPSTR>("REG_SZ"), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(sub);
  }
  // The comparison goes character by character, not by number: "LU10" comes before "LU2" because
  // '1' sorts before '2'. "Alpha" precedes the longer "ALPHA2" that starts with it.
  EXPECT_EQ(SubKeys(key), (Names{"Alpha", "ALPHA2", "beta", "gamma", "LU10", "LU2"}));
  // Each value holds its own name as text. The default value, with the empty name, keeps its place
  // in the order like the others.
  for (const char* name : {"Zeta", "alpha", "Mid", ""}) SetText(key, name, name);
  EXPECT_EQ(ValueNames(key), (Names{"Zeta", "alpha", "Mid", ""}));

  char cls[16];
  DWORD clsSize = sizeof cls, subKeys = 0, maxSub = 0, maxClass = 0, values = 0, maxName = 0, maxData = 0;
  // Name and class lengths leave out the NUL while data sizes include it. The longest subkey is
  // "ALPHA2" with 6, the class "REG_SZ" has 6, the longest value name is "alpha" with 5, and its
  // data takes 6 bytes. The class size is 0 because "Order" itself was created without a class.
  ASSERT_EQ(RegQueryInfoKeyA(key, cls, &clsSize, nullptr, &subKeys, &maxSub, &maxClass, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 6u);
  EXPECT_EQ(maxSub, 6u);
  EXPECT_EQ(maxClass, 6u);
  EXPECT_EQ(values, 4u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 6u);
  EXPECT_EQ(clsSize, 0u);

  char name[32];
  DWORD nameSize = sizeof name;
  // The info call above left 0 here, so the buffer size has to be given again.
  clsSize = sizeof cls;
  FILETIME written{};
  // Index 2 refers to the sorted list, Alpha, ALPHA2, beta, and not to the order of creation, in
  // which "beta" was first.
  ASSERT_EQ(RegEnumKeyExA(key, 2, name, &nameSize, nullptr, cls, &clsSize, &written), ERROR_SUCCESS);
  EXPECT_STREQ(name, "beta");
  EXPECT_STREQ(cls, "REG_SZ");
  EXPECT_EQ(clsSize, 6u);
  EXPECT_NE(written.dwHighDateTime, 0u);
  nameSize = sizeof name;
  // The six subkeys have indexes 0 to 5, so 6 is the first one past the end; likewise 4 for the
  // four values below.
  EXPECT_EQ(RegEnumKeyExA(key, 6, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 4, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // A deleted value leaves the others in their order.
  EXPECT_EQ(RegDeleteValueA(key, "ALPHA"), ERROR_SUCCESS);
  // "ALPHA" removed the value stored as "alpha". The later ones move up by one index, so the walk
  // meets no gap.
  EXPECT_EQ(ValueNames(key), (Names{"Zeta", "Mid", ""}));
  EXPECT_EQ(Get(key, "mid"), std::string("Mid", 4));
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndInvalidatesTheirHandles) {
  HKEY tmp = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg");
  // One call creates both "LU3" and "Extra". The handle refers to the deeper key, two levels below
  // the one deleted later.
  HKEY lu = Create(tmp, "LU3\\Extra");
  SetText(lu, "LUType", "Printer");
  RegCloseKey(Create(tmp, "Leaf"));
  struct Case {
    const char* path;
    bool gone;
  };
  EXPECT_EQ(RegDeleteKeyA(tmp, "leaf"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(tmp), Names{"LU3"});
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg"), ERROR_SUCCESS);
  // Checks the deleted key, a key deep inside it, and the parent, which must stay.
  for (Case c : {Case{"Software\\Tarvex\\TQPSTmpReg", true}, Case{"Software\\Tarvex\\TQPSTmpReg\\LU3\\Extra", true},
                 Case{"Software\\Tarvex", false}})
    EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, c.path), !c.gone) << c.path;
  // The key behind "lu" went with its ancestor. Its handle is still known, so the answer is
  // ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE, which is kept for closed or made-up handles.
  EXPECT_EQ(RegQueryValueExA(lu, "LUType", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(lu, "x", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyA(tmp, "New", &sub), ERROR_KEY_DELETED);
  // A new key of the same name is a different key.
  HKEY again = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg");
  EXPECT_EQ(SubKeys(again), Names{});
  // The old handle is not rebound to the new key of the same name. Otherwise this query would
  // answer ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegQueryValueExA(tmp, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // A key deletes itself through its own handle with an empty name.
  HKEY self = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\Self\\Child");
  // Create returned a handle to "Child", while the test needs its parent "Self". The variable is
  // reused for that after the close.
  RegCloseKey(self);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\Self", 0, KEY_ALL_ACCESS, &self), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(self, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(self, ""), ERROR_KEY_DELETED);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\Self"));
  RegCloseKey(self);
  // Reads the store again from its files, to see that the deletion was recorded there: the key
  // made anew must be present, and the old "LU3" must not return below it.
  Reread();
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU3"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg"));
}

TEST_F(RegistryTest, AccessRightsOfTheOpenAreEnforced) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Access"));
  // One row per set of rights, with the expected answer of each call. Of "query" and "enumerate"
  // just denied or not denied is compared, because the other outcome depends on what earlier rows
  // have stored.
  struct Case {
    REGSAM sam;
    LONG query, set, create, enumerate;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_NO_MORE_ITEMS},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Access", 0, c.sam, &key), ERROR_SUCCESS);
    // In the first row "v" does not exist yet and the answer is ERROR_FILE_NOT_FOUND, though the
    // table says success. Both count as permitted.
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr) == ERROR_ACCESS_DENIED,
              c.query == ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), c.set);
    // A new name in each row, "Sub0" to "Sub3", makes each permitted call a real creation and not
    // the opening of a key from an earlier row.
    std::string sub = "Sub" + std::to_string(n++);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, sub.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), c.create);
    // Stays null where the creation was refused, so there is nothing to close.
    if (child) RegCloseKey(child);
    char name[32];
    DWORD size = sizeof name;
    LONG got = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
    // KEY_READ includes the right to enumerate; the third row has query and create rights without
    // it, so it is denied although it just made a subkey.
    EXPECT_EQ(got == ERROR_ACCESS_DENIED, c.enumerate == ERROR_ACCESS_DENIED);
    RegCloseKey(key);
  }
}

// Runs through three stages: the same boot read from the files, a simulated restart, and a new
// boot in which the volatile key is made again. Volatile keys are in the files too, so what ends
// them is the restart and not the loss of the in-process state.
TEST_F(RegistryTest, VolatileKeysEndWithTheBootPersistentOnesStay) {
  HKEY real = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\LU0");
  SetText(real, "LUType", "Printer");
  DWORD disposition = 0;
  HKEY scratch = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg", REG_OPTION_VOLATILE, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY lu = Create(scratch, "LU0", REG_OPTION_VOLATILE);
  SetText(lu, "LUEndPrint", "Unbind");
  HKEY out = nullptr;
  // A persistent key below a volatile one would lose its parent at the restart, so the store
  // refuses it.
  EXPECT_EQ(RegCreateKeyExA(scratch, "Persistent", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &out, nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  // RegCreateKeyA has no options argument and asks for a persistent key, so it meets the same
  // rule.
  EXPECT_EQ(RegCreateKeyA(lu, "Deeper", &out), ERROR_CHILD_MUST_BE_VOLATILE);
  // Opening an existing volatile key with the ordinary option opens it as it is.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU0", REG_OPTION_NON_VOLATILE, &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(lu);
  RegCloseKey(scratch);
  RegCloseKey(real);

  // Read back from the files in the same boot: both kinds are there.
  Reread();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU0", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, "LUEndPrint"), std::string("Unbind", 7));
  RegCloseKey(key);

  // After a restart, seen by this process and by a fresh reader of the files.
  plat::SimulateRestart();
  // Asked before Reread, so the answer comes from the state this process already holds; the same
  // question after Reread is answered from the files.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\LU0"));
  Reread();
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg"));
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\LU0", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(Get(key, "LUType"), std::string("Printer", 8));
  RegCloseKey(key);
  HKEY tarvex = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex", 0, KEY_READ, &tarvex), ERROR_SUCCESS);
  // The volatile key must be missing from the enumeration too, not just fail to open.
  EXPECT_EQ(SubKeys(tarvex), Names{"TQPrintServer"});
  RegCloseKey(tarvex);

  // The scratch key can be made again in the new boot and survives a reread.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU5", REG_OPTION_VOLATILE, &disposition));
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  Reread();
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU5"));
  // Making the parent again must not bring back "LU0" from the earlier boot, even when the files
  // are read from the start.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPSTmpReg\\LU0"));
}

TEST_F(RegistryTest, AnotherComputerHasItsOwnStore) {
  HKEY out = nullptr;
  // No process has run under that name yet, so there is no store to connect to. The same name in
  // another case works further down, once its store has been written.
  EXPECT_EQ(RegConnectRegistryA("\\\\PRINTHOST", HKEY_LOCAL_MACHINE, &out), ERROR_BAD_NETPATH);
  EXPECT_EQ(RegConnectRegistryA("\\\\bad/name", HKEY_LOCAL_MACHINE, &out), ERROR_BAD_NETPATH);

  // The print host's own processes write its registry.
  setenv("PLATFORM_COMPUTERNAME", "printhost", 1);
  // The new computer name takes effect together with a dropped cache; from here on
  // HKEY_LOCAL_MACHINE means the print host's registry, until the name is unset and Reread is
  // called again.
  Reread();
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\CurrentVersion");
  SetText(key, "Startup", "Automatic");
  RegCloseKey(key);
  unsetenv("PLATFORM_COMPUTERNAME");
  Reread();

  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer"));
  HKEY remote = nullptr;
  // The store was written under "printhost" and is found as "PrintHost", so computer names are
  // matched without regard to case.
  ASSERT_EQ(RegConnectRegistryA("\\\\PrintHost", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(remote, "Software\\Tarvex\\TQPrintServer\\CurrentVersion", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(Get(key, "Startup"), std::string("Automatic", 10));
  // Written through the remote handle. The last part of the test reads it back as the print host
  // itself, which shows that the change reached that computer's own store.
  SetText(key, "Startup", "Manual");
  RegCloseKey(key);
  // HKEY_CURRENT_USER cannot be connected to on another computer. The refused root gives
  // ERROR_INVALID_HANDLE, not a network error.
  EXPECT_EQ(RegConnectRegistryA("PRINTHOST", HKEY_CURRENT_USER, &out), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(remote), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(remote), ERROR_INVALID_HANDLE);

  // This computer, by no name or its own name, is the local registry.
  for (const char* self : {static_cast<const char*>(nullptr), "", "PLATFORMPC", "\\\\platformpc"}) {
    HKEY local = nullptr;
    ASSERT_EQ(RegConnectRegistryA(self, HKEY_LOCAL_MACHINE, &local), ERROR_SUCCESS) << (self ? self : "null");
    // The connection gives a handle of its own that is closed like any other, although it leads to
    // the same store; the key created through it is seen through HKEY_LOCAL_MACHINE after the
    // loop.
    EXPECT_NE(local, HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(Exists(local, "Software\\Tarvex\\TQPrintServer"));
    RegCloseKey(Create(local, "Software\\Local"));
    RegCloseKey(local);
  }
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Local"));

  setenv("PLATFORM_COMPUTERNAME", "PRINTHOST", 1);
  Reread();
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\CurrentVersion", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(Get(key, "Startup"), std::string("Manual", 7));
  // The separation holds in the other direction as well: what was written on the local computer is
  // not visible as PRINTHOST.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Local"));
  RegCloseKey(key);
}

// Two predefined roots are views into other hives: HKEY_CLASSES_ROOT is Software\Classes of the
// local machine, and HKEY_CURRENT_USER is ".DEFAULT" under HKEY_USERS. Keys are written through
// one path and looked up through the other.
TEST_F(RegistryTest, ClassesRootAndCurrentUserLiveInTheHives) {
  HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{0001}\\InprocServer32");
  SetText(clsid, "", "C:\\CX\\server.dll");
  RegCloseKey(clsid);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{0001}\\InprocServer32", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // A null name means the default value, just like the empty name it was set with.
  EXPECT_EQ(Get(key, nullptr), std::string("C:\\CX\\server.dll", 17));
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Tarvex\\GlobalData\\Systems\\AS400"));
  EXPECT_TRUE(Exists(HKEY_USERS, ".DEFAULT\\Software\\Tarvex\\GlobalData\\Systems\\as400"));
}

// A reset forgets the handles but not the stored keys. That is why other tests open their keys
// again after Reread.
TEST_F(RegistryTest, OpenKeysDieWithTheMachine) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Gone");
  plat::ResetMachineForTests();
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_NONE, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Gone"));
}

// Rewrites the same values many times, so the journal has to be compacted on the way. Afterwards
// the last round must be there, for persistent and volatile values alike.
TEST_F(RegistryTest, RewritingManyValuesKeepsTheJournalSmallAndTheLastData) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Churn");
  HKEY vol = Create(HKEY_LOCAL_MACHINE, "Software\\ChurnVolatile", REG_OPTION_VOLATILE);
  std::string data(1000, 'x');
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 100; ++i) {
      data[0] = static_cast<char>('A' + round % 26);
      std::string name = "V" + std::to_string(i);
      // The first letter and the appended number both depend on the round, so data left over from
      // an earlier round would not compare equal.
      Set(key, name.c_str(), REG_BINARY, data + std::to_string(round));
      if (i % 10 == 0) Set(vol, name.c_str(), REG_BINARY, std::to_string(round));
    }
  }
  struct stat st;
  ASSERT_EQ(stat((Root() + "/registry/PLATFORMPC/journal").c_str(), &st), 0);
  // 40 rounds of 100 values of about 1,000 bytes are some 4 million bytes, and the limit is
  // 3,145,728. A journal that merely grew would fail here.
  EXPECT_LT(st.st_size, 3 << 20) << "4 MB written into 100 KB of values";
  RegCloseKey(key);
  RegCloseKey(vol);
  Reread();
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Churn", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The last round is 39, and 39 % 26 is 13, so the letter is 'N'.
  data[0] = 'A' + 39 % 26;
  EXPECT_EQ(Get(key, "V0"), data + "39");
  EXPECT_EQ(Get(key, "V99"), data + "39");
  EXPECT_EQ(ValueNames(key).size(), 100u);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\ChurnVolatile", 0, KEY_READ, &vol), ERROR_SUCCESS);
  EXPECT_EQ(Get(vol, "V90"), "39");
  RegCloseKey(key);
  RegCloseKey(vol);
}

TEST_F(RegistryTest, DamagedFilesNeverCrashAndKeepTheirSoundPart) {
  // Holds the store's two files that are damaged below, "journal" and "control". Reread must
  // follow each edit, or this process would go on answering from what it has in memory.
  const std::string folder = Root() + "/registry/PLATFORMPC/";
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Damage");
  for (const char* name : {"V1", "V2", "V3"}) SetText(key, name, name);
  RegCloseKey(key);
  // Opens the key anew each time, because handles do not survive Reread. "<gone>" tells a missing
  // key from one that has no values.
  auto values = [&] {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Damage", 0, KEY_READ, &k) != ERROR_SUCCESS) return Names{"<gone>"};
    Names names = ValueNames(k);
    RegCloseKey(k);
    return names;
  };
  // Creates the key when it is missing, so it also works after the journal was lost altogether.
  auto setV = [&](const char* name) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Damage");
    SetText(k, name, name);
    RegCloseKey(k);
  };
  // Bytes after the committed end (a writer that died half-way) are ignored, then overwritten.
  Reread();
  std::string journal = plat::testing::ReadHostFile(folder + "journal");
  plat::testing::WriteHostFile(folder + "journal", journal + std::string(100, '\xA5'));
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3"}));
  // The new record must start at the committed end, over the 100 stray bytes. Put after them, it
  // would not be found by the reread that follows.
  setV("V4");
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3", "V4"}));
  // Without its control page the store is read from the journal again.
  ASSERT_EQ(unlink((folder + "control").c_str()), 0);
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3", "V4"}));
  // A damaged last record is dropped; what came before stays and writing goes on.
  journal = plat::testing::ReadHostFile(folder + "journal");
  ASSERT_GT(journal.size(), 40u);
  // The end of the journal belongs to "V4", the value written last. Spoiling three bytes there
  // costs that value alone, so the list below goes back to V1 to V3.
  journal.replace(journal.size() - 3, 3, "\xFF\xFF\xFF");
  plat::testing::WriteHostFile(folder + "journal", journal);
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3"}));
  setV("V5");
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3", "V5"}));
  // A control page that claims more than the journal holds: the journal's sound part counts.
  Reread();
  std::string control = plat::testing::ReadHostFile(folder + "control");
  // The replacement below covers bytes 16 to 19, so the page must be at least that long.
  ASSERT_GE(control.size(), 24u);
  // Read as a little-endian 32-bit number, these bytes are 4,294,967,280, far more than the
  // journal's real size.
  control.replace(16, 4, "\xF0\xFF\xFF\xFF");  // committed length
  plat::testing::WriteHostFile(folder + "control", control);
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3", "V5"}));
  // The write must go to the end of the sound part. At the claimed length it would be out of reach
  // of the next reader and "V7" would be missing.
  setV("V7");
  Reread();
  EXPECT_EQ(values(), (Names{"V1", "V2", "V3", "V5", "V7"}));
  // A journal of garbage is an empty registry that can be written again.
  plat::testing::WriteHostFile(folder + "journal", std::string(5000, '\x17'));
  ASSERT_EQ(unlink((folder + "control").c_str()), 0);
  Reread();
  // Even the key is lost, not just its values, hence "<gone>" and not an empty list. After setV
  // has made it again, "V6" stands alone.
  EXPECT_EQ(values(), Names{"<gone>"});
  setV("V6");
  Reread();
  EXPECT_EQ(values(), Names{"V6"});
}

// Four threads work at once on one parent handle, creating the same seven subkeys and filling them
// with values of different names. A creation that made a second key, or a write lost to another
// thread, would show in the total.
TEST_F(RegistryTest, ThreadsOfOneProcessShareTheKeys) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The handle is copied into each thread and used by all four, so it may be closed only after
    // the joins below.
    threads.emplace_back([this, key, t] {
      for (int i = 0; i < 200; ++i) {
        std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
        // The index modulo 7 leads all threads to Sub0 to Sub6, so they race to create the same
        // keys. Whoever comes second must open the existing one.
        HKEY sub = Create(key, ("Sub" + std::to_string(i % 7)).c_str());
        SetText(sub, name.c_str(), name);
        EXPECT_EQ(Get(sub, name.c_str()), name + '\0');
        RegCloseKey(sub);
      }
    });
  }
  for (auto& t : threads) t.join();
  DWORD total = 0;
  for (int s = 0; s < 7; ++s) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, ("Sub" + std::to_string(s)).c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
    total += static_cast<DWORD>(ValueNames(sub).size());
    RegCloseKey(sub);
  }
  // Four threads with 200 names each, no two alike, make 800 values across the seven subkeys.
  EXPECT_EQ(total, 800u);
  RegCloseKey(key);
}

// ---- REGEDIT4 ----

TEST_F(RegistryTest, ExportedTextImportsBackToTheSameValues) {
  // The values cover what the text form has to escape or spell in a special way: quotes,
  // backslashes, line breaks, missing terminators, and data whose size does not fit its type.
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Quorran\\Caldrix\\OMU\\Databases");
  SetText(key, "BasePath", "C:\\Caldrix\\KB \"main\"");
  Set(key, "Number", REG_DWORD, std::string("\x02\x00\x00\x00", 4));
  Set(key, "Runtime1", REG_SZ, "C:\\KB\\QRN.MDB");  // stored without its NUL
  // 72 bytes make a hex list long enough to be wrapped, which the check for a comma, a backslash
  // and an indented next line relies on.
  Set(key, "Blob", REG_BINARY, std::string(70, '\x7f') + std::string("\x00\x01", 2));
  Set(key, "List", REG_MULTI_SZ, std::string("one\0two\0\0", 9));
  Set(key, "Path", REG_EXPAND_SZ, std::string("%WINDIR%\0", 9));
  Set(key, "Nothing", REG_NONE, "");
  // Two bytes under a four-byte type would not survive the dword: notation. The checks at the end
  // expect the type and both bytes back.
  Set(key, "Short", REG_DWORD, "ab");
  SetText(key, "", "default");
  SetText(key, "Lines", "one\r\ntwo");
  HKEY sub = Create(key, "Sub Key");
  // '=' separates name and data and ';' begins a comment in this format, so inside quotes both
  // must be taken as plain characters.
  SetText(sub, "With=Equals", "a;b");
  RegCloseKey(sub);
  RegCloseKey(key);

  std::string first;
  ASSERT_EQ(plat::ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Quorran", &first), ERROR_SUCCESS);
  // rfind with position 0 can match at the start alone, so this tests how the text begins. The
  // exported key gets its header although it has no values itself.
  EXPECT_EQ(first.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quorran]\r\n", 0), 0u) << first;
  EXPECT_NE(first.find("\"BasePath\"=\"C:\\\\Caldrix\\\\KB \\\"main\\\"\"\r\n"), std::string::npos) << first;
  // The bytes 02 00 00 00 are a little-endian number, written as eight hex digits: 00000002.
  EXPECT_NE(first.find("\"Number\"=dword:00000002\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("@=\"default\"\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find(",\\\r\n  "), std::string::npos) << "long hex lists are wrapped";

  std::string file = Root() + "/export.reg";
  ASSERT_EQ(plat::ExportRegFile(file, "HKEY_LOCAL_MACHINE\\Software\\Quorran"), ERROR_SUCCESS);
  EXPECT_EQ(plat::testing::ReadHostFile(file), first);
  // With the keys gone, the import has to rebuild them all; otherwise untouched old values could
  // make the comparison succeed.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Quorran"), ERROR_SUCCESS);
  EXPECT_EQ(plat::ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Quorran", &first), ERROR_FILE_NOT_FOUND);
  plat::RegFileError error;
  ASSERT_EQ(plat::ImportRegFile(file, &error), ERROR_SUCCESS) << error.line << ": " << error.message;
  std::string second;
  ASSERT_EQ(plat::ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Quorran", &second), ERROR_SUCCESS);
  // "first" was passed to the failed export above, so the file serves as the reference.
  EXPECT_EQ(second, plat::testing::ReadHostFile(file));

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorran\\Caldrix\\OMU\\Databases", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Get(key, "Runtime1", &type), "C:\\KB\\QRN.MDB");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Get(key, "List", &type), std::string("one\0two\0\0", 9));
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(Get(key, "Lines", &type), std::string("one\r\ntwo", 9));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Get(key, "Short", &type), "ab");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Get(key, "Blob"), std::string(70, '\x7f') + std::string("\x00\x01", 2));
  EXPECT_EQ(Get(key, "BasePath"), std::string("C:\\Caldrix\\KB \"main\"", 21));
  RegCloseKey(key);
  EXPECT_EQ(plat::ImportRegFile(Root() + "/missing.reg", &error), ERROR_FILE_NOT_FOUND);
}

// Every key and value below a key, with names, types and data, in enumeration order.
std::string Dump(HKEY key, const std::string& path) {
  std::string out = "[" + path + "]\n";
  // The buffers must hold the largest item used with this function: a value name of 16,383
  // characters with its NUL, and data of 65,536 bytes. An error ends the loop below just as the
  // last value does, so something larger would cut the dump short without a message.
  std::vector<char> name(16384 + 1);
  std::vector<BYTE> data(70000);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    LONG err = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (err != ERROR_SUCCESS) break;
    // Built from the returned lengths, so zero bytes and line breaks in the data stay in the dump.
    out += std::string(name.data(), nameSize) + "|" + std::to_string(type) + "|" +
           std::string(reinterpret_cast<char*>(data.data()), dataSize) + "\n";
  }
  char sub[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof sub;
    if (RegEnumKeyExA(key, i, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExA(key, sub, 0, KEY_READ, &child) != ERROR_SUCCESS) return out + "<cannot open " + sub + ">";
    // Goes depth first: a key's own values come before its subkeys, and each child's handle stays
    // open until everything below it has been written out.
    out += Dump(child, path + "\\" + sub);
    RegCloseKey(child);
  }
  return out;
}

// Stores awkward names and data, takes a dump, exports, deletes, imports and dumps again. Equal
// dumps show that nothing was lost, and an equal second export shows that the text form is stable.
TEST_F(RegistryTest, EveryNameAndTypeSurvivesExportAndImport) {
  std::string everyByte, everyKeyByte;  // 1..255; a key name holds no backslash
  // Starts at 1 because names are passed as C strings, in which a zero byte would end the name.
  for (int c = 1; c < 256; ++c) {
    everyByte += static_cast<char>(c);
    if (c != '\\') everyKeyByte += static_cast<char>(c);
  }
  HKEY root = Create(HKEY_LOCAL_MACHINE, "Software\\Round");
  for (const std::string& keyName :
       {everyKeyByte, std::string("line\r\nend"), std::string("\n"), std::string("-dash"), std::string("]x]"),
        std::string("\"quoted\""), std::string("  spaced  "), std::string("[open"), std::string(";semi"),
        std::string("@"), std::string("tab\tend\t")}) {
    HKEY sub = Create(root, keyName.c_str());
    // The data repeats the key's name, so a value that came back under the wrong key would change
    // the dump.
    Set(sub, "v", REG_SZ, std::string("in ") + keyName + '\0');
    RegCloseKey(sub);
  }
  // Includes names that collide with the format's own marks. "x\\n" is a backslash and an n, which
  // must not come back as a line break, and "trailing\\" puts a backslash right before the closing
  // quote. 16,383 characters is the longest name tried here; the import test below has one of
  // 16,384 refused.
  const std::string names[] = {"", "@", everyByte, "line\r\nname", "\r", "\"q\"", "back\\slash", "x\\n",
                               "trailing\\", std::string(16383, 'L'), " lead and trail ", ";semi", "=eq="};
  std::string allData;
  for (int c = 0; c < 256; ++c) allData += static_cast<char>(c);
  // Mixes regular data with shapes that a plain quoted string or dword: cannot express: text
  // without a terminator or with a NUL inside, a REG_DWORD of three bytes, and type numbers
  // without a name.
  const struct {
    DWORD type;
    std::string data;
  } values[] = {
      {REG_NONE, ""},
      {REG_SZ, std::string("text\0", 5)},
      {REG_SZ, "no terminator"},
      {REG_SZ, std::string("two\r\nlines\0", 11)},
      {REG_SZ, std::string("c\0d\0", 4)},
      {REG_SZ, std::string("quote \" and \\ back\0", 19)},
      {REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
      {REG_BINARY, allData},
      {REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
      {REG_DWORD, "abc"},
      {REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x00\x07", 4)},
      {REG_LINK, "l\0i\0n\0k\0"},
      {REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
      {11, std::string(8, '\x55')},
      {0x12345, "odd type"},
      {0xFFFFFFFFu, std::string(1, '\0')},
      {REG_BINARY, std::string(65536, '\xA5')},
  };
  HKEY vals = Create(root, "Values");
  // There are 13 names and 17 values, so this loop pairs the names with the first 13 values. The
  // next loop stores each of the 17 under a plain name, so a failure there points to the data and
  // not to the name.
  for (size_t n = 0; n < std::size(names); ++n) {
    const auto& v = values[n % std::size(values)];
    Set(vals, names[n].c_str(), v.type, v.data);
  }
  for (size_t i = 0; i < std::size(values); ++i)
    Set(vals, ("type" + std::to_string(i)).c_str(), values[i].type, values[i].data);
  RegCloseKey(vals);
  const std::string before = Dump(root, "Round");
  RegCloseKey(root);

  std::string text;
  ASSERT_EQ(plat::ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Round", &text), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Round"), ERROR_SUCCESS);
  plat::RegFileError error;
  ASSERT_EQ(plat::ImportRegText(text, &error), ERROR_SUCCESS) << error.line << ": " << error.message;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Round", 0, KEY_READ, &root), ERROR_SUCCESS);
  // Compares names, types, data and order at once, as the dump follows the enumeration.
  EXPECT_EQ(Dump(root, "Round"), before);
  RegCloseKey(root);
  std::string again;
  ASSERT_EQ(plat::ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Round", &again), ERROR_SUCCESS);
  EXPECT_EQ(again, text);
}

TEST_F(RegistryTest, ImportMergesDeletesAndFollowsContinuations) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Merge\\Old\\Child");
  RegCloseKey(key);
  key = Create(HKEY_LOCAL_MACHINE, "Software\\Merge\\Keep");
  SetText(key, "Drop", "x");
  SetText(key, "Stay", "y");
  RegCloseKey(key);
  // Lines end in "\n" in some places and "\r\n" in others, and both must be accepted. Deleting a
  // key or a value that does not exist is no error, and lines below a deleted key's header are
  // skipped.
  const char* text =
      "REGEDIT4\n"
      "\n"
      "; a comment\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Merge\\Old]\n"
      "\"Ignored\"=\"values of a deleted key\"\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Merge\\NeverWas]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Merge\\Keep]\r\n"
      "\"Drop\"=-\r\n"
      "\"Missing\"=-\r\n"
      "@=\"the default\"\n"
      "\"Bytes\"=hex:01,02,\\\n"
      "  03,04\n"
      "\"Type9\"=hex(9):\n"
      "\"Word\"=dword:0000ABCD\n"
      "[HKEY_CLASSES_ROOT\\.txt]\n"
      "@=\"txtfile\"\n";
  plat::RegFileError error;
  ASSERT_EQ(plat::ImportRegText(text, &error), ERROR_SUCCESS) << error.line << ": " << error.message;
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Merge\\Old"));
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Merge\\Keep", 0, KEY_READ, &key), ERROR_SUCCESS);
  // "Stay" was there before and is not mentioned in the text, so it keeps its place. The imported
  // values follow in the order of the text, with the default value, written as @, among them.
  EXPECT_EQ(ValueNames(key), (Names{"Stay", "", "Bytes", "Type9", "Word"}));
  EXPECT_EQ(Get(key, ""), std::string("the default", 12));
  // The backslash joins the two lines, so 01,02 and 03,04 form one value of four bytes.
  EXPECT_EQ(Get(key, "Bytes"), "\x01\x02\x03\x04");
  DWORD type = 0;
  // An empty hex list is valid: the value exists with type 9 and no data.
  EXPECT_EQ(Get(key, "Type9", &type), "");
  EXPECT_EQ(type, 9u);
  // dword:0000ABCD is stored with the low byte first: CD AB 00 00.
  EXPECT_EQ(Get(key, "Word", &type), std::string("\xcd\xab\x00\x00", 4));
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".TXT", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, nullptr), std::string("txtfile", 8));
  RegCloseKey(key);
}

TEST_F(RegistryTest, MalformedRegistryTextIsReportedWithItsLineAndChangesNothing) {
  using namespace std::string_view_literals;
  const std::string longName = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"ok\"=\"1\"\n\"" +
                               std::string(16384, 'n') + "\"=\"x\"\n";
  struct Case {
    std::string_view text;
    DWORD line;
  } cases[] = {
      {"", 1},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\0b\"=\"c\0d\"\n"sv, 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad\0x]\n"sv, 2},
      {"REGEDIT4\n[\"HKEY_LOCAL_MACHINE\\\\Software\\\\Bad\" ]\n", 2},
      {longName, 4},
      {"REGEDIT5\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n", 1},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=\"unterminated\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad\n", 2},
      {"REGEDIT4\n[HKEY_NOWHERE\\Software\\Bad]\n", 2},
      {"REGEDIT4\n\"a\"=\"no key\"\n", 2},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=dword:123456789\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=dword:xyz\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=hex:01,2g\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=hex:01,\\\n  02,\\\n  zz\n\"b\"=\"x\"\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=hex(:01\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\" \"b\"\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=\"x\" trailing\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=bogus\n", 3},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\njunk\n", 3},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", 2},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\\\Software]\n", 2},
  };
  for (const Case& c : cases) {
    plat::RegFileError error;
    EXPECT_EQ(plat::ImportRegText(c.text, &error), ERROR_BAD_FORMAT) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.message.empty());
    // In many cases a correct header for this key comes before the faulty line. The key must still
    // be missing, so an import with a format error may leave nothing behind.
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Bad")) << c.text;
  }
  // A key the registry refuses is reported with its line too.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Scratch", REG_OPTION_VOLATILE));
  plat::RegFileError error;
  EXPECT_EQ(plat::ImportRegText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Scratch\\Sub]\n", &error),
            ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(error.line, 3u);
}

// ---- two processes on one machine ----

// Starts the helper program on this machine; returns its process id.
pid_t StartHelper(const std::vector<std::string>& args) {
  std::string path = plat::testing::BinDir() + "/registry_helper";
  // Holds bare pointers into "path" and "args", which both outlive the spawn call. The list has to
  // end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Returns the helper's exit code, or 128 plus the signal number if it was killed, such as 137 for
// signal 9. That keeps a crash apart from the helper's own codes 0 to 5; -1 means that the wait
// itself failed.
int WaitHelper(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Must produce the same bytes as the function of this name in the helper, since each process
// checks what the other wrote. Pattern('A', 0, 6) starts with "A0:" and goes on with (0 + 3) % 26,
// so the result is "A0:def". The number in front makes each value different.
std::string Pattern(char who, int i, size_t size) {
  std::string s = std::string(1, who) + std::to_string(i) + ":";
  while (s.size() < size) s += static_cast<char>('a' + (i + s.size()) % 26);
  return s;
}

// First the two processes take turns, so each must see the other's latest write through a key it
// already has open. Then both write a large number of values at the same time, and each checks the
// other's.
TEST_F(RegistryTest, TwoProcessesSeeEachOthersWritesAtOnce) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Race");
  const int kPings = 100, kValues = 2000;
  const size_t kSize = 300;  // 2 x 2000 x 300 bytes: the journal is compacted while both write
  pid_t pid = StartHelper({std::to_string(kPings), std::to_string(kValues), std::to_string(kSize)});
  ASSERT_GT(pid, 0);

  // Lock step: the helper writes "ping" = i, this process answers "pong" = i.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (DWORD i = 0; i < static_cast<DWORD>(kPings); ++i) {
    // Begins with a number that no round uses. Until the helper has written its first "ping" the
    // query fails, and the loop keeps asking.
    DWORD ping = 0xFFFFFFFFu, size = sizeof ping;
    while (RegQueryValueExA(key, "ping", nullptr, nullptr, reinterpret_cast<BYTE*>(&ping), &size) != ERROR_SUCCESS ||
           ping != i) {
      size = sizeof ping;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no ping " << i;
      usleep(100);
    }
    // The helper waits for this answer before it sends the next number, so a write that stayed
    // unseen in either process would stop both.
    Set(key, "pong", REG_DWORD, std::string(reinterpret_cast<char*>(&i), 4));
  }

  // Both write at once.
  for (int i = 0; i < kValues; ++i) Set(key, ("B" + std::to_string(i)).c_str(), REG_BINARY, Pattern('B', i, kSize));
  for (int i = 0; i < kValues; ++i) {
    std::string name = "A" + std::to_string(i);
    // Asks for existence alone, without a buffer. Once the name is visible, the read below must
    // give the complete data, as a half-written value gets no second try.
    while (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no " << name;
      usleep(200);
    }
    ASSERT_EQ(Get(key, name.c_str()), Pattern('A', i, kSize));
  }
  // The helper writes "done" last, so it must have ended before the files are read again and the
  // values counted.
  EXPECT_EQ(WaitHelper(pid), 0);
  RegCloseKey(key);

  // The files hold every value of both writers.
  Reread();
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // 2,000 "A" and 2,000 "B" values, then "ping" and "pong", then "done": 4,003.
  EXPECT_EQ(values, static_cast<DWORD>(2 * kValues + 2 + 1));
  for (int i = 0; i < kValues; ++i) {
    ASSERT_EQ(Get(key, ("A" + std::to_string(i)).c_str()), Pattern('A', i, kSize));
    ASSERT_EQ(Get(key, ("B" + std::to_string(i)).c_str()), Pattern('B', i, kSize));
  }
  EXPECT_EQ(Get(key, "done"), std::string("\x01\x00\x00\x00", 4));
  RegCloseKey(key);
}

// A writer killed at each step of a compaction loses no write that was answered 0: neither its
// own, nor one made afterwards by a process that had the store open all along.
TEST_F(RegistryTest, AWriterKilledWhileCompactingLosesNoAnsweredWrite) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Crash");
  // Must match FillData in the helper byte for byte. For step 1 and write 0 it is "1:0:" filled up
  // with 'a' to 2,000 bytes.
  auto fillData = [](int step, int i) {
    std::string s = std::to_string(step) + ":" + std::to_string(i) + ":";
    s.resize(2000, static_cast<char>('a' + i % 26));
    return s;
  };
  std::map<std::string, std::string> answered;  // what a fresh process must read
  for (int step = 1; step <= 7; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    Set(key, "before", REG_BINARY, std::to_string(step));  // this process is caught up with the files
    answered["before"] = std::to_string(step);
    // The environment variable names the step of the compaction at which the writer is to be
    // killed. 5,000 writes are an upper bound: 2,000 bytes each into just 50 names leave plenty of
    // old data to compact long before the end.
    plat::testing::Child filler({"registry_helper", "fill", std::to_string(step), "5000"},
                                {"PLATFORM_REGISTRY_FAULT=" + std::to_string(step)});
    std::string line;
    // The helper prints a number after its write was answered 0 and flushes at once, so the last
    // number read is the last write known to have succeeded.
    int last = -1;
    while (filler.ReadLine(&line)) last = std::stoi(line);
    EXPECT_EQ(filler.Wait(), -1) << "the writer was to be killed while compacting";
    // Without a single answered write, the loop below would have nothing to check.
    ASSERT_GE(last, 0);
    // The write in flight when the kill came may be there or not: its name is left out.
    for (int i = std::max(0, last - 48); i <= last; ++i) answered["N" + std::to_string(i % 50)] = fillData(step, i);
    // With last = 120 the loop covers writes 72 to 120, which are 49 different names, N22 to N49
    // and N0 to N20. The one left is (120 + 1) % 50, N21, the target of the unanswered write. It
    // must be erased because an earlier step may have put it in the map.
    answered.erase("N" + std::to_string((last + 1) % 50));
    // A write after the kill, through the store this process opened before it.
    std::string after = "after" + std::to_string(step);
    Set(key, after.c_str(), REG_BINARY, after);
    answered[after] = after;

    // A process of its own has no state from before the kill, so it sees just what the files hold.
    // It gets a name and the wanted data per line; the data used here contains no tab or line
    // break.
    plat::testing::Child checker({"registry_helper", "check"});
    for (const auto& [name, data] : answered) checker.Write(name + "\t" + data + "\n");
    // The checker reads until its input ends. Left open, it would keep waiting for lines and
    // ReadAll for its output.
    checker.CloseInput();
    // The whole output is compared, so a single "bad" line fails the step and names the value in
    // the message.
    EXPECT_EQ(checker.ReadAll(), "checked " + std::to_string(answered.size()) + "\n");
    EXPECT_EQ(checker.Wait(), 0);
  }
  RegCloseKey(key);
}

}  // namespace
