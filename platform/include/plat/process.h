// Starting programs and ending this one.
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

// Ends the process with the exit code; the C runtime's exit handlers run.
EXTERN_C DLLEXPORT __attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode);

namespace plat {

// Starts args[0] with the arguments args[1..]. wait: waits for it to end and stores its exit
// code; otherwise leaves it running on its own (it is never waited for). False, with the last
// error set (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...), when it cannot be started.
DLLEXPORT bool RunProgram(const std::vector<std::string>& args, bool wait, DWORD* exitCode);

}  // namespace plat
