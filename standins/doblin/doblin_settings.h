// The library's settings: HKEY_LOCAL_MACHINE\SOFTWARE\Doblin ("DefaultSystem", "HostCodePage",
// "ConnectTimeout" and "ReplyTimeout" in milliseconds) and one key per host system under
// its "Systems" key ("Kind" DWORD, "PrintServer" "ADDRESS:PORT").
#pragma once

#include <string>

#include "plat/win32.h"

namespace doblin {

constexpr const char* kSettingsKey = "SOFTWARE\\Doblin";

struct SETTINGS {
  std::string strDefaultSystem;
  std::string strHostCodePage = "IBM037";
  DWORD dwConnectTimeout = 5000;
  DWORD dwReplyTimeout = 30000;
};

struct SYSTEM_ENTRY {
  DWORD dwKind = 0;
  std::string strServer;  // empty: no print server
};

// False when the library's key does not exist.
bool ReadSettings(SETTINGS& settings);
// False when the system has no key.
bool ReadSystem(const char* system, SYSTEM_ENTRY& entry);

}  // namespace doblin
