// The call record every test double keeps: the names of the entry points called, in order,
// read back through the double's export Double_Calls.
#pragma once

#include <mutex>
#include <string>

#include "plat/win32.h"

namespace doubles {

inline std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

inline std::string& Calls() {
  static std::string calls;
  return calls;
}

inline int Record(const char* name) {
  std::lock_guard<std::mutex> guard(Lock());
  Calls() += name;
  Calls() += ';';
  return 0;
}

}  // namespace doubles

// Defines the double's Double_Calls export and its DllMain.
#define DOUBLE_COMMON_EXPORTS                                         \
  EXTERN_C DLLEXPORT const char* CDECL Double_Calls() {               \
    static std::string copy;                                          \
    std::lock_guard<std::mutex> guard(doubles::Lock());               \
    copy = doubles::Calls();                                          \
    return copy.c_str();                                              \
  }                                                                   \
  EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
