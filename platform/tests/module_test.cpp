/*
 * Loads small test modules through the Win32 loader calls and checks name lookup, search order,
 * reference counts, exports and error codes. A load returns a handle, Proc turns an export of it
 * into a typed function, and that function reports what the module saw, such as its attach count
 * or which copy it is. Modules are shared by the whole process and counted, so the tests free what
 * they load; a leftover reference would keep a module attached and hide its detach.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

// These types must match the exports they are used for, since Proc casts the address and nothing
// checks the signature.
typedef int (*IntFn)();
typedef HINSTANCE (*HandleFn)();
typedef void (*WatchFn)(int*);
// The calling convention is part of the type: both TestModSubtract and Multiply are WINAPI.
typedef int(WINAPI* BinaryFn)(int, int);
typedef HMODULE (*LoadFn)(LPCSTR);
typedef const char* (*TextFn)();

class ModuleTest : public plat::testing::FreshMachine {
 protected:
  // The Win32 path of a file in the output folder.
  static std::string InBin(const std::string& name) { return plat::ToWinPath(plat::testing::BinDir()) + "\\" + name; }

  // Gives an empty string on failure and also on truncation, where the call returns the whole
  // buffer size; a cut path therefore never passes for a real one.
  static std::string FileName(HMODULE module) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
  }

  // The name may also be an ordinal packed by MAKEINTRESOURCE, so it must not be read as text
  // here.
  template <class Fn>
  static Fn Proc(HMODULE module, LPCSTR name) {
    return plat::ProcAs<Fn>(GetProcAddress(module, name));
  }

  // Two different files are called Third.dll, and this text, "sub" or "app", tells which one was
  // loaded.
  static const char* Origin(HMODULE module) {
    TextFn origin = Proc<TextFn>(module, "ThirdOrigin");
    return origin ? origin() : "(none)";
  }
};

TEST_F(ModuleTest, LoadsByPathAndByBareNameWithoutRegardToCase) {
  HMODULE first = LoadLibraryA(InBin("TestMod.dll").c_str());
  ASSERT_NE(first, nullptr) << GetLastError();
  // In 16-bit Windows a result below 32 was an error code, and callers in that style still compare
  // against 32.
  EXPECT_GE(reinterpret_cast<ULONG_PTR>(first), 32u);
  // The relative name ".\\TestMod.dll" below resolves against this folder.
  ASSERT_TRUE(SetCurrentDirectoryA(plat::ToWinPath(plat::testing::BinDir()).c_str()));
  std::string slashed = InBin("testmod.DLL");
  for (char& c : slashed) c = (c == '\\') ? '/' : c;
  const std::string names[] = {"TestMod.dll", "testmod", "TESTMOD.DLL", "TestMod", slashed, ".\\TestMod.dll"};
  for (const std::string& name : names) {
    EXPECT_EQ(LoadLibraryA(name.c_str()), first) << name;
  }
  EXPECT_EQ(GetModuleHandleA("testMOD"), first);
  EXPECT_EQ(GetModuleHandleA(InBin("TESTMOD.dll").c_str()), first);
  // The first load and the six in the loop make seven references. Six frees leave one, so the
  // module is still found; GetModuleHandleA adds no reference of its own.
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("TestMod.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("TestMod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, DllMainSeesOneAttachAndOneDetachWithTheModulesHandle) {
  HMODULE module = LoadLibraryA("TestMod");
  ASSERT_NE(module, nullptr) << GetLastError();
  // A second reference, so that the first FreeLibrary below must not detach the module.
  ASSERT_EQ(LoadLibraryA("TestMod.dll"), module);
  auto attaches = Proc<IntFn>(module, "TestModAttachCount");
  auto instance = Proc<HandleFn>(module, "TestModInstance");
  auto self = Proc<HandleFn>(module, "TestModSelf");
  auto watch = Proc<WatchFn>(module, "TestModWatchDetach");
  ASSERT_TRUE(attaches && instance && self && watch);
  EXPECT_EQ(attaches(), 1);
  EXPECT_EQ(instance(), module);
  EXPECT_EQ(self(), module);
  EXPECT_EQ(GetModuleHandleA("TestMod.dll"), module);

  int detaches = 0;
  // The counter lives in the test because the module's own variables are gone once it is unloaded.
  // It has to outlive the last FreeLibrary.
  watch(&detaches);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(detaches, 0);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(detaches, 1);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(detaches, 1);

  // Unloaded for real: a new load starts from fresh state.
  module = LoadLibraryA("TestMod");
  ASSERT_NE(module, nullptr);
  // The old function pointers led into the unloaded module, so the export is looked up again. A
  // count of 2 here would mean the earlier variables had survived.
  attaches = Proc<IntFn>(module, "TestModAttachCount");
  ASSERT_NE(attaches, nullptr);
  EXPECT_EQ(attaches(), 1);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, ThreadsLoadingAndFreeingShareOneAttach) {
  // This reference is held until the threads have joined, so their 4 * 200 load and free pairs
  // never bring the count to zero.
  HMODULE module = LoadLibraryA("TestMod");
  ASSERT_NE(module, nullptr);
  auto watch = Proc<WatchFn>(module, "TestModWatchDetach");
  auto attaches = Proc<IntFn>(module, "TestModAttachCount");
  ASSERT_TRUE(watch && attaches);
  int detaches = 0;
  watch(&detaches);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the slots are read after the joins, so no lock is
  // needed.
  int failures[4] = {};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        HMODULE again = LoadLibraryA("testmod.dll");
        if (again != module || !FreeLibrary(again)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_EQ(attaches(), 1);
  EXPECT_EQ(detaches, 0);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(detaches, 1);
}

TEST_F(ModuleTest, ADllMainThatRefusesTheAttachFailsTheLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("FailInit.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refused attach leaves no entry behind that a later lookup could find.
  EXPECT_EQ(GetModuleHandleA("FailInit.dll"), nullptr);
}

TEST_F(ModuleTest, ExportsAreFoundByNameAndByOrdinal) {
  HMODULE module = LoadLibraryA("TestMod");
  ASSERT_NE(module, nullptr);
  auto subtract = Proc<BinaryFn>(module, "TestModSubtract");
  ASSERT_NE(subtract, nullptr);
  // Ordinals 1 and 3 are also exported by name, and both ways must give the same address.
  EXPECT_EQ(Proc<BinaryFn>(module, MAKEINTRESOURCE(3)), subtract);
  EXPECT_EQ(subtract(10, 3), 7);
  EXPECT_EQ(Proc<IntFn>(module, MAKEINTRESOURCE(1)), Proc<IntFn>(module, "TestModAttachCount"));
  // Ordinal 7 is exported under its table name only.
  auto multiply = Proc<BinaryFn>(module, MAKEINTRESOURCE(7));
  ASSERT_NE(multiply, nullptr);
  EXPECT_EQ(multiply(6, 7), 42);
  EXPECT_EQ(Proc<BinaryFn>(module, "Multiply"), multiply);

  // Ordinal 2 is a gap between 1 and 3, 0 and 1000 lie outside the table, and "testmodsubtract"
  // shows that export names, unlike module names, are case-sensitive.
  struct Missing {
    LPCSTR name;
  } missing[] = {{MAKEINTRESOURCE(2)}, {MAKEINTRESOURCE(0)}, {MAKEINTRESOURCE(1000)}, {"NoSuchExport"},
                 {"testmodsubtract"}, {"GetLastError"} /* the platform's, not the module's */};
  for (const Missing& m : missing) {
    SetLastError(0);
    // Printed as a number, because an ordinal is no valid address and streaming it as text would
    // read from it.
    EXPECT_EQ(GetProcAddress(module, m.name), nullptr) << reinterpret_cast<ULONG_PTR>(m.name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  EXPECT_TRUE(FreeLibrary(module));
  // A module without an ordinal table has no ordinals.
  HMODULE third = LoadLibraryA("Third");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(GetProcAddress(third, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(third));
  // Not a module at all.
  int local = 0;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&local), "TestModSubtract"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, BareNamesAreSearchedFromTheCallersFolderFirst) {
  // sub/Loader.dll finds sub/Third.dll; the program finds the Third.dll of its own folder.
  HMODULE loader = LoadLibraryA(InBin("SUB\\loader.dll").c_str());
  ASSERT_NE(loader, nullptr) << GetLastError();
  auto load = Proc<LoadFn>(loader, "LoaderLoad");
  ASSERT_NE(load, nullptr);
  // LoaderLoad calls LoadLibraryA from inside sub/Loader.dll, so the search starts in sub although
  // the test itself belongs to the program.
  HMODULE fromSub = load("third");
  ASSERT_NE(fromSub, nullptr) << GetLastError();
  EXPECT_STREQ(Origin(fromSub), "sub");
  EXPECT_EQ(FileName(fromSub), InBin("sub\\Third.dll"));

  // The system and Windows folders come after the program's folder.
  std::filesystem::copy_file(plat::testing::BinDir() + "/sub/Third.dll", HostPathOnC("WINDOWS/SYSTEM/Third.dll"));
  // Both wrong answers would show up as "sub": reusing the Third.dll already loaded, or taking the
  // copy just placed in SYSTEM, which was made from sub. Only the program's own folder gives
  // "app".
  HMODULE fromApp = LoadLibraryA("THIRD.DLL");
  ASSERT_NE(fromApp, nullptr) << GetLastError();
  EXPECT_NE(fromApp, fromSub);
  EXPECT_STREQ(Origin(fromApp), "app");

  // The copies get names that are not used in the program's folder, so the search has to go on to
  // the system and Windows folders.
  std::filesystem::copy_file(plat::testing::BinDir() + "/Third.dll", HostPathOnC("WINDOWS/SYSTEM/SysMod.dll"));
  std::filesystem::copy_file(plat::testing::BinDir() + "/Third.dll", HostPathOnC("WINDOWS/WinMod.dll"));
  HMODULE fromSystem = LoadLibraryA("sysmod");
  ASSERT_NE(fromSystem, nullptr) << GetLastError();
  EXPECT_EQ(FileName(fromSystem), "C:\\WINDOWS\\SYSTEM\\SysMod.dll");
  HMODULE fromWindows = LoadLibraryA("WINMOD.dll");
  ASSERT_NE(fromWindows, nullptr) << GetLastError();
  EXPECT_EQ(FileName(fromWindows), "C:\\WINDOWS\\WinMod.dll");

  for (HMODULE module : {fromWindows, fromSystem, fromApp, fromSub, loader}) EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, ModuleFileNamesFollowTheBufferRules) {
  HMODULE module = LoadLibraryA("testmod");
  ASSERT_NE(module, nullptr);
  std::string full = InBin("TestMod.dll");
  // The output folder lies outside the C: folder of the test machine, so its path is given on Z:.
  ASSERT_EQ(full.compare(0, 3, "Z:\\"), 0) << full;
  EXPECT_EQ(full.find('/'), std::string::npos);

  char buf[MAX_PATH];
  // The returned length leaves out the NUL.
  ASSERT_EQ(GetModuleFileNameA(module, buf, sizeof buf), full.size());
  EXPECT_EQ(std::string(buf), full);
  // Exactly enough room, and one byte short of it.
  EXPECT_EQ(GetModuleFileNameA(module, buf, static_cast<DWORD>(full.size() + 1)), full.size());
  EXPECT_EQ(std::string(buf), full);
  // Filled with 'x' so that a terminator found later must have been written by the call.
  memset(buf, 'x', sizeof buf);
  SetLastError(0);
  // The buffer holds the text but not its NUL: the call returns the buffer size, sets the error
  // and drops the last character to make room for the terminator.
  EXPECT_EQ(GetModuleFileNameA(module, buf, static_cast<DWORD>(full.size())), full.size());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(buf), full.substr(0, full.size() - 1));
  memset(buf, 'x', sizeof buf);
  // Four bytes hold "Z:\\" and the NUL; buf[4] shows that nothing was written past them.
  EXPECT_EQ(GetModuleFileNameA(module, buf, 4), 4u);
  EXPECT_STREQ(buf, "Z:\\");
  EXPECT_EQ(buf[4], 'x');
  EXPECT_EQ(GetModuleFileNameA(module, buf, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // The program: NULL and its own handle.
  std::string program = FileName(nullptr);
  EXPECT_EQ(program, InBin("platform_tests"));
  EXPECT_EQ(FileName(GetModuleHandleA(nullptr)), program);
  EXPECT_EQ(GetModuleHandleA(nullptr), plat::ThisModule());
  // The trailing dot says that the name has no extension, so no ".dll" is added and the program's
  // bare file name matches.
  EXPECT_EQ(GetModuleHandleA("platform_tests."), plat::ThisModule());

  int local = 0;
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&local), buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, LoadFailuresGiveTheirErrors) {
  plat::testing::WriteHostFile(HostPathOnC("Corrupt.dll"), "MZ this is no shared object\r\n");
  plat::testing::WriteHostFile(HostPathOnC("Empty.dll"), "");
  // The literal is split because "\x7fE" would be read as one longer hex escape. 7 + 57 bytes make
  // a file of 64.
  plat::testing::WriteHostFile(HostPathOnC("Elf64.dll"), std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(57, '\0'));
  // The first 64 bytes of a real module: the start is genuine but the rest is absent.
  std::string head = plat::testing::ReadHostFile(plat::testing::BinDir() + "/TestMod.dll").substr(0, 64);
  plat::testing::WriteHostFile(HostPathOnC("Cut.dll"), head);
  std::filesystem::create_directories(HostPathOnC("Folder.dll"));
  // Copied without the Third.dll it needs, so the file is found but its dependency is not, and the
  // error is the same as for a missing module.
  std::filesystem::copy_file(plat::testing::BinDir() + "/NeedsThird.dll", HostPathOnC("NeedsThird.dll"));
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {
      {"NoSuchModule", ERROR_MOD_NOT_FOUND},
      {"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
      {"C:\\nowhere\\TestMod.dll", ERROR_MOD_NOT_FOUND},
      {"TestMod.", ERROR_MOD_NOT_FOUND},  // a trailing dot: the file "TestMod"
      {"C:\\Folder.dll", ERROR_MOD_NOT_FOUND},
      {"C:\\NeedsThird.dll", ERROR_MOD_NOT_FOUND},  // Third.dll is not beside it
      {"C:\\Corrupt.dll", ERROR_BAD_FORMAT},
      {"c:\\corrupt", ERROR_BAD_FORMAT},
      {"C:\\Empty.dll", ERROR_BAD_FORMAT},
      {"C:\\Elf64.dll", ERROR_BAD_FORMAT},
      {"C:\\Cut.dll", ERROR_BAD_FORMAT},
      {"Q:\\TestMod.dll", ERROR_INVALID_DRIVE},
      {"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
    // The error is compared for each name, since the null handle is the same for all of these
    // failures.
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  // Beside its Third.dll it loads.
  HMODULE needs = LoadLibraryA("NeedsThird");
  ASSERT_NE(needs, nullptr) << GetLastError();
  auto origin = Proc<TextFn>(needs, "NeedsThirdOrigin");
  ASSERT_NE(origin, nullptr);
  // "app" shows that the dependency was bound to the Third.dll in the program's folder, not to the
  // one in sub.
  EXPECT_STREQ(origin(), "app");
  EXPECT_TRUE(FreeLibrary(needs));
  EXPECT_EQ(GetModuleHandleA("NoSuchModule"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
