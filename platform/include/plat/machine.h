// The simulated machine: the root folder that holds its drives, registry files and
// named-object namespace, and its computer name.
//
// The root is $PLATFORM_ROOT, or $HOME/.local/share/platform-root when that is unset.
// Drive C: is <root>/drive_c (and so on for other letters); Z: is the host file system.
// Processes that share a root share one machine: one registry, one set of named objects.
#pragma once

#include <string>

#include "plat/wintypes.h"

namespace plat {

// Absolute host path of the root folder, without a trailing slash; created on first use.
DLLEXPORT const std::string& MachineRoot();

// Host path of a folder inside the root ("registry", "volatile", ...), created on first use.
DLLEXPORT std::string MachineFolder(const char* name);

// A short token unique to the root, for naming host-wide objects (shared memory, sockets)
// so that two machines on one host never meet.
DLLEXPORT const std::string& MachineToken();

// This computer's name: $PLATFORM_COMPUTERNAME, else "PLATFORMPC"; upper case.
DLLEXPORT const std::string& ComputerName();

// An identifier of the current boot of the machine. Volatile state stamped with another
// boot id is gone. Tests call SimulateRestart() to start a new boot.
DLLEXPORT std::string BootId();
// Starts a new boot, and first does what the system does while it starts again: the renames
// and deletions listed under [rename] in the Windows folder's "wininit.ini" are carried out
// in order ("target=source" moves source over target, "NUL=file" deletes file), and the file
// is kept as "wininit.bak".
DLLEXPORT void SimulateRestart();

// Runs the hook at each machine reset (plat/testing.h), so that caches of the old machine
// are dropped.
DLLEXPORT void AddMachineResetHook(void (*hook)());

}  // namespace plat

EXTERN_C DLLEXPORT BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
#define GetComputerName GetComputerNameA
#define MAX_COMPUTERNAME_LENGTH 15
