// ODBC.INF, the setup information file SQLInstallODBC reads: an arbitrary file beside one
// driver file, installed as Velnor32 asks (every driver the file lists).
#include <string>

#include "fuzz_machine.h"
#include "plat/testing.h"
#include "plat/module.h"
#include "plat/user.h"
#include "plat/win32.h"

namespace {

typedef BOOL(WINAPI* InstallFn)(HWND, LPCSTR, LPCSTR, LPCSTR);
InstallFn gInstall = nullptr;
HWND gOwner = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  // The texts' library first, as the installer's import of it would be.
  HMODULE texts = LoadLibraryA("ODBCINT.DLL");
  HMODULE installer = texts ? LoadLibraryA("ODBCCP32.DLL") : nullptr;
  if (installer) gInstall = plat::ProcAs<InstallFn>(GetProcAddress(installer, "SQLInstallODBC"));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "FuzzOwner";
  RegisterClassA(&wc);
  gOwner = CreateWindowA("FuzzOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  FUZZ_CHECK(gInstall && gOwner);
  fuzz::WriteHostFile(fuzz::HostOnC("odbcsrc/FUZZDRV.DLL"), "driver");
  fuzz::WriteHostFile(fuzz::HostOnC("odbcsrc/FUZZSET.DLL"), "setup");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("odbcsrc/ODBC.INF"), data, size);
  // The installer's own files start empty every time.
  fuzz::RemoveHostTree(fuzz::HostOnC("WINDOWS/ODBCINST.INI"));
  fuzz::RemoveHostTree(fuzz::HostOnC("WINDOWS/ODBC.INI"));
  for (int i = 0; i < 4; ++i) plat::ScriptUi("messagebox IDOK");
  gInstall(gOwner, "C:\\ODBCSRC\\ODBC.INF", nullptr, nullptr);
  fuzz::ForgetUi();
  return 0;
}
