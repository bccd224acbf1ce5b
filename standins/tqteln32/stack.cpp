/*
 * Loads the sockets library, binds its entry points by name and starts it, releasing it again if a
 * step fails.
 */
#include "stack.h"

#include <cstring>

bool LoadSockets(const char* path, HMODULE& module, SOCKETS& table) {
  static const char* const kNames[MR_ENTRY_COUNT] = {MR_ENTRY_NAMES};
  HMODULE loaded = LoadLibraryA(path);
  if (!loaded) return false;
  void* slots[MR_ENTRY_COUNT];
  for (int i = 0; i < MR_ENTRY_COUNT; ++i) {
    FARPROC proc = GetProcAddress(loaded, kNames[i]);
    if (!proc) {
      FreeLibrary(loaded);
      return false;
    }
    slots[i] = reinterpret_cast<void*>(proc);
  }
  static_assert(sizeof slots == sizeof table);
  // Copied by position, so names and SOCKETS members must keep the same order.
  memcpy(&table, slots, sizeof table);
  if (table.Startup() != 0) {
    FreeLibrary(loaded);
    return false;
  }
  module = loaded;
  return true;
}
