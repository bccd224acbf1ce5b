#include "plat/version.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plat/paths.h"
#include "plat/winerror.h"

namespace {

// The key as UTF-16LE, with its terminating NUL.
const char kKey[] = "VS_VERSION_INFO";
constexpr size_t kKeyBytes = sizeof(kKey) * 2;
constexpr size_t kHeader = 6;
// Offset of the value: header and key, padded to 4 bytes.
constexpr size_t kValueOffset = (kHeader + kKeyBytes + 3) & ~size_t{3};
// Files bigger than this are not searched.
constexpr long kMaxFile = 64L * 1024 * 1024;

std::string KeyBytes() {
  std::string k;
  for (size_t i = 0; i < sizeof(kKey); ++i) {
    k += kKey[i];
    k += '\0';
  }
  return k;
}

WORD Word(const std::string& s, size_t at) {
  return static_cast<WORD>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

// Finds the block: its offset and length in the file's bytes.
bool FindBlock(const char* winName, std::string& bytes, size_t& start, size_t& length) {
  if (!winName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string host;
  if (!plat::ToHostPath(winName, host)) return false;
  FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile) {
    std::fclose(f);
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  bytes.assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = bytes.empty() ? 0 : std::fread(&bytes[0], 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  const std::string key = KeyBytes();
  for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 2)) {
    if (at < kHeader) continue;
    size_t s = at - kHeader;
    size_t len = Word(bytes, s);
    size_t valueLen = Word(bytes, s + 2);
    if (valueLen < sizeof(VS_FIXEDFILEINFO) || len < kValueOffset + sizeof(VS_FIXEDFILEINFO)) continue;
    if (s + len > bytes.size()) continue;
    DWORD sig;
    std::memcpy(&sig, bytes.data() + s + kValueOffset, sizeof sig);
    if (sig != VS_FFI_SIGNATURE) continue;
    start = s;
    length = len;
    return true;
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return false;
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  std::string bytes;
  size_t start, length;
  if (!FindBlock(lptstrFilename, bytes, start, length)) return 0;
  return static_cast<DWORD>(length);
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string bytes;
  size_t start, length;
  if (!FindBlock(lptstrFilename, bytes, start, length)) return FALSE;
  if (dwLen < length) {
    // As Win32 does: the start of the block, cut at the buffer.
    std::memcpy(lpData, bytes.data() + start, dwLen);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return dwLen >= kValueOffset + sizeof(VS_FIXEDFILEINFO);
  }
  std::memcpy(lpData, bytes.data() + start, length);
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (std::strcmp(lpSubBlock, "\\") != 0 && std::strcmp(lpSubBlock, "") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  const BYTE* block = static_cast<const BYTE*>(pBlock);
  WORD length = static_cast<WORD>(block[0] | (block[1] << 8));
  WORD valueLength = static_cast<WORD>(block[2] | (block[3] << 8));
  if (length < kValueOffset + sizeof(VS_FIXEDFILEINFO) || valueLength < sizeof(VS_FIXEDFILEINFO)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  *lplpBuffer = const_cast<BYTE*>(block + kValueOffset);
  if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

namespace plat {

std::string MakeVersionInfo(DWORD fileVersionMS, DWORD fileVersionLS) {
  VS_FIXEDFILEINFO ffi{};
  ffi.dwSignature = VS_FFI_SIGNATURE;
  ffi.dwStrucVersion = VS_FFI_STRUCVERSION;
  ffi.dwFileVersionMS = fileVersionMS;
  ffi.dwFileVersionLS = fileVersionLS;
  ffi.dwProductVersionMS = fileVersionMS;
  ffi.dwProductVersionLS = fileVersionLS;
  ffi.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
  ffi.dwFileType = 1;         // VFT_APP
  size_t total = kValueOffset + sizeof ffi;
  std::string out(total, '\0');
  out[0] = static_cast<char>(total & 0xFF);
  out[1] = static_cast<char>(total >> 8);
  out[2] = static_cast<char>(sizeof ffi);
  out.replace(kHeader, kKeyBytes, KeyBytes());
  std::memcpy(&out[kValueOffset], &ffi, sizeof ffi);
  return out;
}

}  // namespace plat
