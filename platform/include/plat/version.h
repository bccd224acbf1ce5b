// Version information of a file on disk.
//
// A file's version information is the first VS_VERSIONINFO block found in it: the block's
// header (length, value length, type), the UTF-16 key "VS_VERSION_INFO", padding to 4 bytes
// and a VS_FIXEDFILEINFO whose signature is 0xFEEF04BD. A module built with a version
// resource holds one; so can any other file. A file without such a block has no version
// information (ERROR_RESOURCE_TYPE_NOT_FOUND).
#pragma once

#include <string>

#include "plat/wintypes.h"

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

EXTERN_C DLLEXPORT DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
EXTERN_C DLLEXPORT BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                                   LPVOID lpData);
// Only the root block "\" (the VS_FIXEDFILEINFO) is served.
EXTERN_C DLLEXPORT BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer,
                                              UINT* puLen);

#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA

namespace plat {
// The bytes of a VS_VERSIONINFO block with the given fixed part (for modules' resources and
// tests): header, key, padding, value; no children.
DLLEXPORT std::string MakeVersionInfo(DWORD fileVersionMS, DWORD fileVersionLS);
}  // namespace plat
