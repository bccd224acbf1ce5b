// A front end in a process of its own: loads Brenlow.dll, opens a display session over APPC
// through the CPI-C test double (which it tells the systems it knows), prints "open <result>
// <session number>", and when its input ends closes the session ("close <result>") and ends.
// The input line "unload" frees the engine with the session still open ("unloaded, threads
// left <threads more than before the engine was loaded>"); the program then runs on until its
// input ends.
//
//   brenlow_session_helper <registry root> <system>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "plat/win32.h"

namespace {

LRESULT CALLBACK Callback(HWND, UINT, WPARAM, LPARAM) { return 0; }

int Threads() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.exists();
  return n;
}

template <class F>
F Proc(HMODULE module, const char* name) {
  return plat::ProcAs<F>(GetProcAddress(module, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int threadsBefore = Threads();
  HMODULE engine = LoadLibraryA("Brenlow.dll");
  HMODULE cpic = LoadLibraryA("cpic_double.dll");
  if (engine == nullptr || cpic == nullptr) return 3;
  std::vector<BYTE> list(32 * 44, 0);
  memset(list.data(), ' ', 8);
  memcpy(list.data(), argv[2], strnlen(argv[2], 8));
  Proc<void(CDECL*)(const BYTE*, LONG)>(cpic, "Double_SetSystemList")(list.data(), static_cast<LONG>(list.size()));

  char version[16];
  if (Proc<int(CDECL*)(const char*, char*, const char*)>(engine, "Initialize")("FRONTEND.100.00", version, argv[1]) != 0)
    return 4;
  std::vector<BYTE> config(6000, 0);
  DWORD size = static_cast<DWORD>(config.size());
  memcpy(config.data(), &size, sizeof size);
  config[300] = 'C';
  config[301] = 6;
  config[302] = 1;
  memcpy(&config[472], "037", 3);
  memcpy(&config[482], "DSP02     ", 10);
  memset(&config[492], ' ', 8);
  memcpy(&config[492], argv[2], strnlen(argv[2], 8));
  if (Proc<int(CDECL*)(BYTE*)>(engine, "SetConfig")(config.data()) != 0) return 5;
  struct VIEW {
    void* words[5];
  } view{};
  int rc = Proc<int(CDECL*)(LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM), void*)>(engine, "OpenSession")(Callback, &view);
  std::cout << "open " << rc << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line != "unload") continue;
    FreeLibrary(engine);
    // A thread whose handle is signalled may still be leaving the system's task list.
    for (int i = 0; i < 500 && Threads() > threadsBefore; ++i) Sleep(10);
    std::cout << "unloaded, threads left " << Threads() - threadsBefore << std::endl;
    while (std::getline(std::cin, line)) {
    }
    FreeLibrary(cpic);
    return 0;
  }
  rc = Proc<int(CDECL*)()>(engine, "CloseSession")();
  std::cout << "close " << rc << std::endl;
  Proc<int(CDECL*)()>(engine, "Terminate")();
  FreeLibrary(cpic);
  FreeLibrary(engine);
  return 0;
}
