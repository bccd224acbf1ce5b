/*
 * Looks up strings and binary resources in a table that a module exports under a known symbol, and
 * hands out pointers into that table instead of loading anything. A resource handle is the address
 * of its table entry: FindResourceA produces it, and LoadResource and SizeofResource check it
 * against the same module's table before reading the entry. A handle must therefore be used with
 * the module it was found in. Failures are reported through SetLastError with a null or zero
 * result.
 */
#include "plat/resources.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

HMODULE ModuleOrProgram(HMODULE module) { return module ? module : GetModuleHandleA(nullptr); }

// The module's table, or null with ERROR_RESOURCE_DATA_NOT_FOUND.
const ResourceTable* TableOf(HMODULE module) {
  const auto* table =
      static_cast<const ResourceTable*>(ModuleOwnSymbol(ModuleOrProgram(module), PLAT_RESOURCE_TABLE_SYMBOL));
  // A table of another version counts as absent, since its layout can't be relied on.
  if (table == nullptr || table->version != kResourceTableVersion) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return table;
}

// A resource identifier: a number (MAKEINTRESOURCE or "#123") or a name.
struct Key {
  const char* name = nullptr;
  WORD id = 0;
};

Key KeyOf(LPCSTR value) {
  Key key;
  if (IS_INTRESOURCE(value)) {
    key.id = LOWORD(value);
    return key;
  }
  // At most five digits are accepted, so "#123" becomes id 123, while "#0", "#70000" and "#12x"
  // fall through and are looked up as literal names.
  if (value[0] == '#' && value[1] != 0 && strlen(value) <= 6 && strspn(value + 1, "0123456789") == strlen(value + 1)) {
    unsigned long n = strtoul(value + 1, nullptr, 10);
    if (n > 0 && n <= 0xFFFF) {
      key.id = static_cast<WORD>(n);
      return key;
    }
  }
  key.name = value;
  return key;
}

// Names compare without regard to case. An entry that has a name is never matched by number, even
// if its id is equal.
bool Matches(const Key& key, const char* name, WORD id) {
  if (key.name) return name != nullptr && strcasecmp(key.name, name) == 0;
  return name == nullptr && key.id == id;
}

// The entry behind a resource handle of the module, or null with ERROR_INVALID_HANDLE.
const ResourceEntry* EntryOf(HMODULE module, HRSRC handle) {
  const ResourceTable* table = TableOf(module);
  auto first = reinterpret_cast<ULONG_PTR>(table ? table->entries : nullptr);
  auto at = reinterpret_cast<ULONG_PTR>(handle);
  // The address must fall exactly on an entry within the table. A missing table also ends here, so
  // ERROR_INVALID_HANDLE replaces the error TableOf set.
  if (table == nullptr || at < first || (at - first) % sizeof(ResourceEntry) != 0 ||
      (at - first) / sizeof(ResourceEntry) >= table->entryCount) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return table->entries + (at - first) / sizeof(ResourceEntry);
}

}  // namespace
}  // namespace plat

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Terminated before any lookup, so the caller holds an empty string on every later failure.
  lpBuffer[0] = 0;
  const plat::ResourceTable* table = plat::TableOf(hInstance);
  if (table == nullptr) return 0;
  const plat::ResourceString* end = table->strings + table->stringCount;
  // The binary search relies on the table's strings being sorted by ascending id.
  const plat::ResourceString* hit = std::lower_bound(
      table->strings, end, uID, [](const plat::ResourceString& s, UINT id) { return s.id < id; });
  if (uID > 0xFFFF || hit == end || hit->id != uID) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One place is kept for the terminator: a 10-character string in a buffer of 4 is cut to 3, and
  // 3 is returned.
  size_t count = std::min<size_t>(hit->length, static_cast<size_t>(cchBufferMax) - 1);
  memcpy(lpBuffer, hit->text, count);
  lpBuffer[count] = 0;
  return static_cast<int>(count);
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (lpName == nullptr || lpType == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const plat::ResourceTable* table = plat::TableOf(hModule);
  if (table == nullptr) return nullptr;
  plat::Key type = plat::KeyOf(lpType);
  plat::Key name = plat::KeyOf(lpName);
  // Tells a missing type from a missing name within a known type when the search fails.
  bool typeSeen = false;
  for (DWORD i = 0; i < table->entryCount; ++i) {
    const plat::ResourceEntry& entry = table->entries[i];
    if (!plat::Matches(type, entry.typeName, entry.typeId)) continue;
    typeSeen = true;
    if (plat::Matches(name, entry.name, entry.nameId)) {
      return reinterpret_cast<HRSRC>(const_cast<plat::ResourceEntry*>(&entry));
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const plat::ResourceEntry* entry = plat::EntryOf(hModule, hResInfo);
  return entry ? static_cast<HGLOBAL>(entry->data) : nullptr;
}

// LoadResource already returned the data pointer, so there is nothing to convert.
LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const plat::ResourceEntry* entry = plat::EntryOf(hModule, hResInfo);
  return entry ? entry->size : 0;
}

// Nothing was allocated, so nothing is released; FALSE is this call's success value.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
