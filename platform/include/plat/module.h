// Modules: loading shared objects by Win32 name, their exports by name and by ordinal, and
// their entry point.
//
// An HMODULE is the address at which the module's image starts (never below 32). The same
// file loaded twice gives the same HMODULE and one more reference; DllMain runs once with
// DLL_PROCESS_ATTACH after the first load and once with DLL_PROCESS_DETACH when FreeLibrary
// drops the last reference. Modules that the program linked at build time, and the program
// itself, have handles too (GetModuleHandle) but are never attached, detached or unloaded.
//
// A bare name ("config", "TQCPIC.DLL") is looked for, without regard to case, in the folder
// of the module that calls LoadLibrary, the program's folder, the system folder and the
// Windows folder, in that order; a name with a folder is taken as it is (relative to the
// current directory). A name without an extension gets ".dll"; a trailing "." means none.
//
// ELF has no ordinals: a module that exports by ordinal declares its table once, in one of
// its sources, with PLAT_EXPORT_ORDINALS:
//
//   PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(1, DeleteRegistry), PLAT_ORDINAL(4, GetConfigSize),
//                        {102, "OpenTrace", reinterpret_cast<const void*>(&OpenTrace)});
//
// GetProcAddress(module, MAKEINTRESOURCE(n)) finds entry n of that table; by name it finds
// the module's exported (DLLEXPORT) symbols, then the names of the table.
#pragma once

#include "plat/winerror.h"
#include "plat/wintypes.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

namespace plat {

// One entry of a module's ordinal table.
struct OrdinalExport {
  WORD ordinal;         // 1..65535; 0 ends the table
  const char* name;     // the export's name, or null
  const void* address;
};

// The module that holds an address (code or data), or null.
DLLEXPORT HMODULE ModuleFromAddress(const void* address);

// The calling module's own handle: in a DLL the one its DllMain gets, in the program the
// one GetModuleHandle(NULL) gives.
static inline HMODULE ThisModule() { return ModuleFromAddress(reinterpret_cast<const void*>(&ThisModule)); }

// The address of a symbol that the module itself exports (not one of a library it uses),
// or null. For the platform's own services (resources); callers use GetProcAddress.
DLLEXPORT void* ModuleOwnSymbol(HMODULE module, const char* symbol);

// GetProcAddress's result as the export's own function type, through the one function type
// that -Wcast-function-type lets any other convert to and from:
//   auto subtract = plat::ProcAs<int(WINAPI*)(int, int)>(GetProcAddress(module, "Subtract"));
template <class Fn>
Fn ProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace plat

#define PLAT_ORDINAL_TABLE_SYMBOL "PlatOrdinalTable"
#define PLAT_ORDINAL(n, fn) ::plat::OrdinalExport{(n), #fn, reinterpret_cast<const void*>(&(fn))}
#define PLAT_EXPORT_ORDINALS(...)                                                   \
  extern "C" {                                                                      \
  DLLEXPORT extern const ::plat::OrdinalExport PlatOrdinalTable[];                 \
  }                                                                                 \
  const ::plat::OrdinalExport PlatOrdinalTable[] = {__VA_ARGS__, ::plat::OrdinalExport{0, nullptr, nullptr}}

// A module's entry point, when it defines one.
EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// Null on failure with the last error: ERROR_MOD_NOT_FOUND (no such file, or a library it
// needs is missing), ERROR_BAD_FORMAT (not a 32-bit x86 shared object), ERROR_PROC_NOT_FOUND
// (a symbol it imports is missing), ERROR_DLL_INIT_FAILED (its DllMain refused the attach).
EXTERN_C DLLEXPORT HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
EXTERN_C DLLEXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// NULL: the program. A bare name matches a loaded module's file name, a path its full path.
EXTERN_C DLLEXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The full Win32 path ("Z:\...\Brenlow.dll"). Too small a buffer gets the first nSize-1
// characters and a NUL, the result is nSize and the error ERROR_INSUFFICIENT_BUFFER.
EXTERN_C DLLEXPORT DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
EXTERN_C DLLEXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

#define LoadLibrary LoadLibraryA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
