// Starting programs, ending this one, and the version of the system.
//
// A program is started without a shell: the program and each argument are handed over one
// by one, so spaces or shell metacharacters in a path never start anything else. The
// program is a Win32 path (or a bare name, looked for in the system and Windows folders);
// a file whose name ends in ".exe" is started as a program whatever its host permissions
// say, as Win32 would start it.
#pragma once

#include <string>
#include <vector>

#include "plat/wintypes.h"

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;
static_assert(sizeof(OSVERSIONINFOA) == 148);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// The machine is of the Windows 95 family (4.0.950, platform 1) unless $PLATFORM_WINVER
// says "NT" (4.0.1381, platform 2) or "WIN32S" (3.10, platform 0).
EXTERN_C DLLEXPORT BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
#define GetVersionEx GetVersionExA

// Ends the process with the exit code; the C runtime's exit handlers run.
EXTERN_C DLLEXPORT __attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode);

namespace plat {

// Starts args[0] with the arguments args[1..]. wait: waits for it to end and stores its exit
// code; otherwise leaves it running on its own (it is never waited for). False, with the last
// error set (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...), when it cannot be started.
DLLEXPORT bool RunProgram(const std::vector<std::string>& args, bool wait, DWORD* exitCode);

}  // namespace plat
