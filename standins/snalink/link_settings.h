// The link driver's settings: registry values under HKEY_LOCAL_MACHINE\SOFTWARE\SnaLink.
//
//   HostAddress     REG_SZ     where the SNA host listens: "unix:PATH" or "tcp:127.0.0.1:PORT"
//   HostProgram     REG_SZ     optional: a host program the driver starts at open, as
//                              HostProgram --listen HostAddress [HostScript]
//   HostScript      REG_SZ     optional: the script handed to HostProgram as it is (a host path)
//   ConnectTimeout  REG_DWORD  optional: milliseconds the open waits for the host to listen
//                              (default 3000 with HostProgram, else one attempt)
#pragma once

#include <string>

#include "plat/wintypes.h"

namespace snalink {

constexpr const char* LINK_SETTINGS_KEY = "SOFTWARE\\SnaLink";

struct LINK_SETTINGS {
  std::string strAddress;
  std::string strProgram;
  std::string strScript;
  DWORD dwConnectTimeout = 0;
};

// False when the key or HostAddress is missing.
bool ReadLinkSettings(LINK_SETTINGS& settings);

}  // namespace snalink
