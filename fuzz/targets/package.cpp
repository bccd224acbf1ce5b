// Vandrel's package appended to its program: an arbitrary program file split into its INI
// header and cabinets, and the header read into a package model.
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "plat/files.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/testing.h"
#include "plat/winerror.h"
#include "vandrel.h"

namespace {

// The installer ends itself (exit code 1, after telling the user) on a package it cannot
// install; here that ending comes back to the harness as this exception.
struct ProcessEnded {
  UINT code;
};

}  // namespace

// Stands in for the platform's ExitProcess in this program only, so that the installer's
// refusals end the input instead of the fuzzing process.
EXTERN_C __attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode) { throw ProcessEnded{uExitCode}; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  // Caldrix's knowledge base, where the package's knowledge sets go.
  HKEY key;
  static const char kBase[] = "C:\\CALDRIX\\KB";
  FUZZ_CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorran\\Caldrix\\OMU\\Databases", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS);
  FUZZ_CHECK(RegSetValueExA(key, "BasePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBase), sizeof kBase) ==
             ERROR_SUCCESS);
  RegCloseKey(key);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RemoveHostTree(fuzz::HostOnC("fuzzpkg"));
  fuzz::WriteHostFile(fuzz::HostOnC("fuzzpkg/kbpack.exe"), data, size);
  fuzz::WriteHostFile(fuzz::HostOnC("fuzzpkg/out/.keep"), "");
  vandrel::OwnName own;
  own.path = "C:\\FUZZPKG\\kbpack.exe";
  own.stem = "kbpack";
  for (int i = 0; i < 3; ++i) plat::ScriptUi("messagebox IDOK");
  std::vector<std::string> cabinets;
  std::string reason = "<unset>";
  bool split = vandrel::SplitPackage(own, "C:\\FUZZPKG\\OUT\\Setup.ini", "C:\\FUZZPKG\\OUT", &cabinets, &reason);
  if (!split) FUZZ_CHECK(reason != "<unset>");
  if (split) {
    for (const std::string& cab : cabinets) FUZZ_CHECK(GetFileAttributesA(cab.c_str()) != INVALID_FILE_ATTRIBUTES);
    try {
      vandrel::PackageModel model;
      model.LoadPackageIni("C:\\FUZZPKG\\OUT\\Setup.ini");
      model.TotalSize();
    } catch (const ProcessEnded& ended) {
      FUZZ_CHECK(ended.code == 1);
    }
  }
  fuzz::ForgetUi();
  return 0;
}
