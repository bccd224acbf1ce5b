/*
 * Gives a fuzzing process a temporary folder as its simulated machine, and helpers to put files
 * there and to stop on a failed check. Root() holds the folder's path and is empty until
 * UseFreshMachine has run, so HostOnC is useful only after that call. Failures that would make a
 * run meaningless end in abort.
 */
#include "fuzz_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "plat/dialogs.h"
#include "plat/machine.h"
#include "plat/paths.h"
#include "plat/testing.h"

namespace fuzz {
namespace {

std::string& Root() {
  static std::string root;
  return root;
}

void RemoveRoot() {
  if (Root().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(Root(), ec);
}

}  // namespace

void UseFreshMachine() {
  if (!Root().empty()) return;
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/fuzz-machine-XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    abort();
  }
  Root() = tmpl;
  setenv("PLATFORM_ROOT", tmpl, 1);
  setenv("PLATFORM_UI", "scripted", 1);
  unsetenv("PLATFORM_COMPUTERNAME");
  unsetenv("PLATFORM_UI_SCRIPT");
  unsetenv("PLATFORM_UI_EVENTS");
  plat::ResetMachineForTests();
  plat::SetUiBackend(plat::UiBackend::Scripted);
  // Exit handlers do not run on abort, so a failed check leaves the folder behind.
  atexit(RemoveRoot);
}

const std::string& RootPath() { return Root(); }

std::string HostOnC(const std::string& relative) { return Root() + "/drive_c/" + relative; }

void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Tested after close, so errors from the final flush are caught, as is a folder that could not
  // be created.
  if (!out) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    abort();
  }
}

void WriteHostFile(const std::string& path, const std::string& data) {
  WriteHostFile(path, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string BesideProgram(const std::string& relative) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    perror("readlink");
    abort();
  }
  // readlink adds no terminating zero, so the length has to come from n.
  std::string host(self, static_cast<size_t>(n));
  return plat::ToWinPath(host.substr(0, host.find_last_of('/')) + "/" + relative);
}

void RemoveHostTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void ForgetUi() { plat::ClearUi(); }

void CheckFailed(const char* what, const char* file, int line) {
  fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  abort();
}

}  // namespace fuzz
