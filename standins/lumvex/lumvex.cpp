// Lumvex.dll: double-byte code conversion between the host's code pages 930/939 and the PC's
// Shift-JIS. bLoadDBCSTables reads LUMVEX.TBL from the folder it is given.
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/win32.h"
#include "plat/files.h"

namespace {

// An 8-byte mark and two tables of 65536 two-byte codes: 262152 bytes.
constexpr DWORD kTableBytes = 8 + 2 * 65536 * 2;
std::mutex g_lock;
std::vector<WORD> g_toPc;
std::vector<WORD> g_toHost;

}  // namespace

EXTERN_C DLLEXPORT int WINAPI bLoadDBCSTables(const char* folder) {
  if (folder == nullptr) return 1;
  char path[MAX_PATH];
  size_t len = strnlen(folder, MAX_PATH);
  // The sizeof includes the closing NUL. No separator is added, so the folder must end with its
  // own.
  if (len + sizeof "LUMVEX.TBL" > sizeof path) return 1;
  memcpy(path, folder, len);
  memcpy(path + len, "LUMVEX.TBL", sizeof "LUMVEX.TBL");
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  // One byte more than a table file holds is asked for, so a longer file shows up as a wrong
  // count.
  std::vector<BYTE> data(kTableBytes + 1);
  DWORD got = 0;
  BOOL ok = ReadFile(file, data.data(), kTableBytes + 1, &got, nullptr);
  CloseHandle(file);
  // Eight bytes are compared: the seven characters and their NUL.
  if (!ok || got != kTableBytes || memcmp(data.data(), "LUMVEX1", 8) != 0) return 3;
  std::vector<WORD> toPc(65536), toHost(65536);
  const BYTE* p = data.data() + 8;
  for (int i = 0; i < 65536; ++i, p += 2) toPc[i] = static_cast<WORD>(p[0] | p[1] << 8);
  for (int i = 0; i < 65536; ++i, p += 2) toHost[i] = static_cast<WORD>(p[0] | p[1] << 8);
  // Both tables are complete before the lock is taken, so a failed load leaves the former ones in
  // use and lookups never see a half-filled table.
  std::lock_guard<std::mutex> guard(g_lock);
  g_toPc.swap(toPc);
  g_toHost.swap(toHost);
  return 0;
}

EXTERN_C DLLEXPORT WORD WINAPI wNHCToDBCS(WORD hostCode) {
  std::lock_guard<std::mutex> guard(g_lock);
  // A WORD cannot index past 65535, so only the unloaded table needs a test; it gives 0.
  return g_toPc.empty() ? 0 : g_toPc[hostCode];
}

EXTERN_C DLLEXPORT WORD WINAPI wDBCSToNHC(WORD pcCode) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_toHost.empty() ? 0 : g_toHost[pcCode];
}
