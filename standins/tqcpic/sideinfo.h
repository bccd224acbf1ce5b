// The side-information file TQCPIC.INI in the Windows folder: the systems the library reaches,
// their partner programs and sign-on values, the default system and the router's systems.
//
//   [TQCPIC]
//   DefaultSystem=S1          ; optional
//   Timeout=30000             ; ms to wait for a partner's answer, optional
//   [Systems]
//   S1=C:\APPC\S1.SCK         ; each system and the local stream socket of its partner
//   [System S1]               ; optional
//   LUName=S1LU               ; second name in the system list (default: the system name)
//   UserID=QUSER
//   Password=SECRET
//   Instances=MAIN,SPARE      ; only these instances start the system (default: any)
//   [Router]
//   Systems=R1,R2             ; systems reached through the router program
#pragma once

#include <string>
#include <vector>

#include "plat/wintypes.h"

namespace tqcpic {

constexpr const char* kSideInfoFile = "TQCPIC.INI";
constexpr size_t kMaxSystems = 32;
constexpr size_t kMaxRouterSystems = 9;
constexpr size_t kMaxSystemName = 8;
constexpr DWORD kDefaultTimeoutMs = 30000;

struct SYSTEM_INFO {
  std::string strName;
  std::string strLuName;
  std::string strUserId;
  std::string strPassword;
  std::string strPartner;  // Win32 path of the partner's socket
  std::vector<std::string> instances;
};

struct SIDE_INFO {
  std::string strDefaultSystem;
  DWORD dwTimeoutMs = kDefaultTimeoutMs;
  std::vector<SYSTEM_INFO> systems;
  std::vector<std::string> routerSystems;

  // The system whose name (or, failing that, LU name) equals name; null when none.
  const SYSTEM_INFO* Find(const std::string& name) const;
};

// Reads the file. False with a message naming the file, the place and the fault when it is
// missing or malformed.
bool LoadSideInfo(SIDE_INFO& info, std::string& error);

}  // namespace tqcpic
