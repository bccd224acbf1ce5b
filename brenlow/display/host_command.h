// Programs a host asks the session to start with the host command marker of Write to
// Display. Off unless the engine's registry value turns it on; a program is started by
// name with its arguments, never through a command interpreter.
#pragma once

#include <string>
#include <vector>

#include "plat/wintypes.h"

// HKEY_LOCAL_MACHINE, beside the engine's trace settings: "Enabled", a DWORD, 1 turns it on.
constexpr const char* kHostCommandKey = "SOFTWARE\\Tarvex\\TQ/Orvane\\CurrentVersion\\Brenlow\\Host Commands";
constexpr const char* kHostCommandValue = "Enabled";

bool HostCommandsEnabled();
// The program and its arguments: the text split at blanks.
std::vector<std::string> HostCommandArgs(const std::string& text);
// Starts the program when host commands are on; false when off or it cannot be started.
bool StartHostCommand(const std::string& text);
