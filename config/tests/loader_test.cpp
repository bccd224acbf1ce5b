// Loads config.dll by name, as the engine and the configuration program do.
#include <gtest/gtest.h>

#include "config_fixture.h"

namespace {

using cfgtest::ConfigTest;

// GetProcAddress gives an untyped pointer, so the compiler cannot compare these types with the
// exports; they have to be kept in step by hand.
typedef UINT(WINAPI* PFN_GET_CONFIG_SIZE)(WORD*, WORD*);
typedef UINT(WINAPI* PFN_READ_CONFIG)(LPCSTR, LU_CONFIG_RECORD*, LU_AUX_RECORD*, LU_PRINT_SETTINGS*, BYTE*, BYTE*,
                                      LPSTR);
typedef UINT(WINAPI* PFN_GET_ORG)(LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPBYTE, DWORD*, DWORD*);
typedef UINT(WINAPI* PFN_SELECT)(DWORD);
typedef UINT(WINAPI* PFN_WRITE)(LPCSTR, LPCSTR, const BYTE*, DWORD, DWORD);
typedef UINT(WINAPI* PFN_SAVE)(SAVE_PROGRESS_CALLBACK);
typedef UINT(WINAPI* PFN_NOARGS)();

// Is not reset anywhere, which works as long as a single test uses it.
int gCalls = 0;
LONG WINAPI CountProgress(DWORD, DWORD) {
  ++gCalls;
  return 0;
}

// Edits and saves through ordinals, then reads the result through named exports, so the saved
// margin must travel through the registry to reach the tables.
TEST_F(ConfigTest, AProgramDrivesTheLibraryThroughItsExports) {
  SetReal("LU0", "LUType", "Printer");
  HMODULE h = LoadLibraryA("config.dll");
  ASSERT_NE(h, nullptr) << GetLastError();

  auto getOrg = plat::ProcAs<PFN_GET_ORG>(GetProcAddress(h, MAKEINTRESOURCE(6)));
  auto select = plat::ProcAs<PFN_SELECT>(GetProcAddress(h, MAKEINTRESOURCE(2)));
  auto write = plat::ProcAs<PFN_WRITE>(GetProcAddress(h, MAKEINTRESOURCE(11)));
  auto changed = plat::ProcAs<PFN_NOARGS>(GetProcAddress(h, MAKEINTRESOURCE(7)));
  auto save = plat::ProcAs<PFN_SAVE>(GetProcAddress(h, MAKEINTRESOURCE(10)));
  auto del = plat::ProcAs<PFN_NOARGS>(GetProcAddress(h, MAKEINTRESOURCE(1)));
  auto size = plat::ProcAs<PFN_GET_CONFIG_SIZE>(GetProcAddress(h, "GetConfigSize"));
  auto read = plat::ProcAs<PFN_READ_CONFIG>(GetProcAddress(h, "ReadConfig"));
  ASSERT_TRUE(getOrg && select && write && changed && save && del && size && read);
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(12)), nullptr);
  // One function under two exports: ordinal 4 and the name must lead to the same address.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCE(4))),
            reinterpret_cast<void*>(GetProcAddress(h, "GetConfigSize")));

  char data[32];
  DWORD len = sizeof data, type = 0;
  EXPECT_EQ(getOrg(OwnName().c_str(), "LU0", "LUType", "d", reinterpret_cast<LPBYTE>(data), &len, &type), 0u);
  EXPECT_STREQ(data, "Printer");
  // "Printer" has seven characters; the NUL is not counted.
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(select(0), 0u);
  EXPECT_EQ(write("LU0", "LUPrtRightMargin", reinterpret_cast<const BYTE*>("80"), 2, REG_SZ), 0u);
  EXPECT_EQ(changed(), 1u);
  EXPECT_EQ(save(&CountProgress), 0u);
  // One call each for (3, 0), (1, 0) and (2, 0), as LU0 is the one marked LU.
  EXPECT_EQ(gCalls, 3);
  // With the scratch copy gone, what follows can come from the real key alone.
  EXPECT_EQ(del(), 0u);

  WORD linkLen = 0, sessLen = 0;
  // Must come before ReadConfig, as the link and session buffers are sized from its answers.
  ASSERT_EQ(size(&linkLen, &sessLen), 0u);
  std::vector<LU_CONFIG_RECORD> lu(CFG_LU_COUNT);
  std::vector<LU_AUX_RECORD> aux(CFG_LU_COUNT);
  std::vector<LU_PRINT_SETTINGS> prt(CFG_LU_COUNT);
  std::vector<BYTE> link(linkLen), sess(sessLen);
  char driver[260];
  ASSERT_EQ(read("xCFG", lu.data(), aux.data(), prt.data(), link.data(), sess.data(), driver), 0u);
  EXPECT_EQ(prt[0].ucRightMargin, 80);
  EXPECT_EQ(lu[0].ucLuType, 3);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
