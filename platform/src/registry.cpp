// The registry calls, over the per-computer stores of registry_store.cpp.
#include <algorithm>
#include <cstring>

#include "plat/machine.h"
#include "registry_store.h"

using plat::reg::KeyHandle;
using plat::reg::Node;
using plat::reg::Path;
using plat::reg::Store;

namespace {

// Predefined keys are fixed numbers, not entries of the handle table, so they are recognised by
// range before any handle lookup.
constexpr ULONG_PTR kFirstPredefined = 0x80000000u;
constexpr ULONG_PTR kLastPredefined = 0x80000003u;

bool IsPredefined(HKEY hKey) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(hKey);
  return v >= kFirstPredefined && v <= kLastPredefined;
}

// What a key handle names, resolved for one call.
struct Target {
  // Shared ownership keeps the store and the node alive until the call ends.
  std::shared_ptr<Store> store;
  std::shared_ptr<Node> node;
  DWORD access = 0;
  // Lets RegDeleteKeyA refuse to delete a predefined key itself.
  bool predefined = false;
};

// The node behind a predefined key of a store; HKEY_CLASSES_ROOT and HKEY_CURRENT_USER are made
// when missing, as they always exist on the target, and so is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
LONG PredefinedNode(Store& store, HKEY hKey, std::shared_ptr<Node>* out) {
  static const std::string_view kClasses[] = {"SOFTWARE", "Classes"};
  static const std::string_view kDefaultUser[] = {".DEFAULT"};
  // HKEY_LOCAL_MACHINE and HKEY_USERS leave this empty and so name the root of their hive.
  // HKEY_CLASSES_ROOT is SOFTWARE\Classes in the machine hive, and HKEY_CURRENT_USER is .DEFAULT
  // in the users hive.
  Path alias;
  plat::reg::Hive hive = plat::reg::kMachine;
  if (hKey == HKEY_CLASSES_ROOT) {
    alias.assign(std::begin(kClasses), std::end(kClasses));
  } else if (hKey == HKEY_CURRENT_USER) {
    hive = plat::reg::kUsers;
    alias.assign(std::begin(kDefaultUser), std::end(kDefaultUser));
  } else if (hKey == HKEY_USERS) {
    hive = plat::reg::kUsers;
  }
  Node* root = store.HiveRoot(hive).get();
  if (hive == plat::reg::kMachine) {
    Path software(std::begin(kClasses), std::end(kClasses));
    // Done for HKEY_LOCAL_MACHINE as well as HKEY_CLASSES_ROOT. The result is not checked: if this
    // fails for HKEY_CLASSES_ROOT, the lookup below misses and the second CreateKey returns the
    // error.
    if (!store.Find(root, software)) {
      std::shared_ptr<Node> made;
      DWORD disposition = 0;
      store.CreateKey(root, software, false, "", &made, &disposition);
    }
  }
  *out = store.Find(root, alias);
  if (*out) return ERROR_SUCCESS;
  DWORD disposition = 0;
  return store.CreateKey(root, alias, false, "", out, &disposition);
}

// Fills the target from either kind of key, with the registry lock held by the caller. A
// predefined key means the local store, which the empty name selects, with full access; other
// handles carry the store, node and access they were opened with.
LONG Resolve(HKEY hKey, Target* t) {
  if (IsPredefined(hKey)) {
    LONG err = plat::reg::GetStore("", &t->store);
    if (err != ERROR_SUCCESS) return err;
    t->store->Sync();
    t->access = KEY_ALL_ACCESS;
    t->predefined = true;
    return PredefinedNode(*t->store, hKey, &t->node);
  }
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  // Registry calls return their error instead of setting the last error, so the lookup must not
  // leave a trace there.
  DWORD saved = GetLastError();
  std::shared_ptr<KeyHandle> key = std::dynamic_pointer_cast<KeyHandle>(plat::LookupHandle(hKey));
  SetLastError(saved);
  // The cast gives null for a handle of another kind, such as a file, which is then refused like
  // an unknown one.
  if (!key || key->store->Dead()) return ERROR_INVALID_HANDLE;
  key->store->Sync();
  t->store = key->store;
  t->node = key->node;
  t->access = key->access;
  // Read after Sync, so that a deletion found by it counts. A handle keeps its node alive, and
  // this flag is what tells a deleted key from a living one.
  return t->node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Resolve for a call that opens or creates keys: a restart since the last look drops volatile keys.
LONG ResolveForOpen(HKEY hKey, Target* t) {
  LONG err = Resolve(hKey, t);
  if (err != ERROR_SUCCESS) return err;
  t->store->CheckBoot();
  // Checked a second time because CheckBoot may have dropped the very key the handle names.
  return t->node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// The opening of every call on a key: resolve the handle (for a call that opens or creates keys,
// after a look for a restart), split the subkey text when there is one, check the access the
// call needs (0: none).
LONG Begin(HKEY hKey, Target* t, DWORD need, Path* path = nullptr, LPCSTR subKey = nullptr, bool forOpen = false) {
  // The first error wins: a bad handle is reported before a bad subkey, and a bad subkey before
  // missing access.
  LONG err = forOpen ? ResolveForOpen(hKey, t) : Resolve(hKey, t);
  if (err == ERROR_SUCCESS && path) err = plat::reg::SplitPath(subKey, path);
  // All bits of need must be granted, not just one of them.
  if (err == ERROR_SUCCESS && (t->access & need) != need) err = ERROR_ACCESS_DENIED;
  return err;
}

// Turns the requested rights into those the handle will carry, and refuses nothing: unknown bits
// are dropped and generic ones are widened. 0xC0000000, generic read and write, gives KEY_READ |
// KEY_WRITE. The rights take effect later, when Begin compares them with what a call needs.
DWORD GrantedAccess(REGSAM sam) {
  constexpr DWORD kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericExecute = 0x20000000u,
                  kGenericAll = 0x10000000u, kMaximumAllowed = 0x02000000u;
  DWORD access = sam & KEY_ALL_ACCESS;
  if (sam & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  if (sam & kGenericRead) access |= KEY_READ;
  if (sam & kGenericWrite) access |= KEY_WRITE;
  if (sam & kGenericExecute) access |= KEY_EXECUTE;
  return access;
}

HKEY NewKey(const std::shared_ptr<Store>& store, std::shared_ptr<Node> node, DWORD access) {
  auto key = std::make_shared<KeyHandle>();
  key->store = store;
  key->node = std::move(node);
  key->access = access;
  // The store is told of each key handle made for it, before the handle is given out.
  store->Track(key);
  return reinterpret_cast<HKEY>(plat::NewHandle(key));
}

// Copies a name into a caller's buffer of *size characters; on success *size is its length,
// when it does not fit, the size it needs (with the NUL) and ERROR_MORE_DATA.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  // The size counts the NUL on the way in but not on the way out: "Run" needs 4 and reports 3.
  // With too small a size the buffer is left alone.
  if (*size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void PutTime(uint64_t ticks, PFILETIME out) {
  if (!out) return;
  // The low half is the value cut to 32 bits, so 0x100000002 gives low 2 and high 1.
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Shared by both open calls, which hold the lock and have checked phkResult. No right is needed on
// the parent key, and the new handle gets the rights asked for, whatever the parent handle has.
LONG OpenKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  Target t;
  Path path;
  LONG err = Begin(hKey, &t, 0, &path, lpSubKey, true);
  if (err != ERROR_SUCCESS) return err;
  std::shared_ptr<Node> node = t.store->Find(t.node.get(), path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewKey(t.store, std::move(node), GrantedAccess(samDesired));
  return ERROR_SUCCESS;
}

LONG CreateKey(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpClass, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult,
               LPDWORD lpdwDisposition) {
  Target t;
  Path path;
  LONG err = Begin(hKey, &t, 0, &path, lpSubKey, true);
  if (err != ERROR_SUCCESS) return err;
  // An existing key is simply opened, and then the class and the volatile option have no effect.
  // Only a missing key requires KEY_CREATE_SUB_KEY on the parent handle.
  std::shared_ptr<Node> node = t.store->Find(t.node.get(), path);
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  if (!node) {
    if (!(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    err = t.store->CreateKey(t.node.get(), path, (dwOptions & REG_OPTION_VOLATILE) != 0, lpClass ? lpClass : "",
                             &node, &disposition);
    if (err != ERROR_SUCCESS) return err;
  }
  // Written only on success; the value stays REG_OPENED_EXISTING_KEY unless the store made the
  // key.
  if (lpdwDisposition) *lpdwDisposition = disposition;
  *phkResult = NewKey(t.store, std::move(node), GrantedAccess(samDesired));
  return ERROR_SUCCESS;
}

// The predefined key a connection may reach on a computer: all four locally, the two hives remotely.
bool Connectable(HKEY hKey, bool local) {
  return local ? IsPredefined(hKey) : (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS);
}

}  // namespace

// The old calls with no subkey name give back the key they were handed, once it is valid.
static LONG SameKey(HKEY hKey, PHKEY phkResult) {
  // No new handle is made, so closing the result closes the key the caller passed in.
  Target t;
  LONG err = Begin(hKey, &t, 0);
  *phkResult = err == ERROR_SUCCESS ? hKey : nullptr;
  return err;
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // The lock is taken here, at the entry point, and the helpers above expect it to be held. It is
  // a plain mutex, so an entry point must not call another one while holding it.
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  return OpenKey(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  // Tested before the general path, because OpenKey would make a second handle even for an empty
  // name.
  if (lpSubKey == nullptr || *lpSubKey == 0) return SameKey(hKey, phkResult);
  *phkResult = nullptr;
  return OpenKey(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Volatile is the one option supported; a request with any other bit fails before the store is
  // touched.
  if (dwOptions & ~REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  return CreateKey(hKey, lpSubKey, lpClass, dwOptions, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  if (lpSubKey == nullptr || *lpSubKey == 0) return SameKey(hKey, phkResult);
  *phkResult = nullptr;
  // The old call has no way to pass options, class or rights, so the key is lasting, has an empty
  // class and gives full access.
  return CreateKey(hKey, lpSubKey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, phkResult, nullptr);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  // Nothing was allocated for a predefined key, so closing it succeeds and it remains usable.
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  DWORD saved = GetLastError();
  // The type is checked before CloseHandle, so a file or other handle passed by mistake is not
  // closed.
  bool isKey = hKey && std::dynamic_pointer_cast<KeyHandle>(plat::LookupHandle(hKey)) != nullptr;
  if (isKey) CloseHandle(hKey);
  SetLastError(saved);
  return isKey ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, 0);
  // Flushes the whole store the key belongs to, not just the key.
  return err == ERROR_SUCCESS ? t.store->Flush() : err;
}

LONG WINAPI RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::string name = lpMachineName ? lpMachineName : "";
  // Up to two leading backslashes are removed, so "\\HOST" and "HOST" name the same computer.
  size_t skip = 0;
  while (skip < name.size() && skip < 2 && name[skip] == '\\') ++skip;
  name.erase(0, skip);
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  bool local = name.empty() || plat::reg::FoldEqual(name, plat::ComputerName());
  // Checked before GetStore, so a key that cannot be connected to does not cause a store to be
  // opened.
  if (!Connectable(hKey, local)) return ERROR_INVALID_HANDLE;
  std::shared_ptr<Store> store;
  LONG err = plat::reg::GetStore(local ? std::string() : name, &store);
  if (err != ERROR_SUCCESS) return err;
  // Resolve is not used on this path, so the steps it and ResolveForOpen take on a store are done
  // here.
  store->Sync();
  store->CheckBoot();
  std::shared_ptr<Node> node;
  err = PredefinedNode(*store, hKey, &node);
  if (err != ERROR_SUCCESS) return err;
  *phkResult = NewKey(store, std::move(node), KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  // A null lpData with a size pointer is valid and asks only for the size.
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, KEY_QUERY_VALUE);
  if (err != ERROR_SUCCESS) return err;
  // A null name means the default value, which is stored under the empty name. The pointer refers
  // into the node and is good only while the lock is held.
  const plat::reg::Value* v = t.node->FindValue(lpValueName ? lpValueName : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (lpType) *lpType = v->type;
  if (lpcbData) {
    DWORD need = static_cast<DWORD>(v->data.size());
    if (lpData) {
      // For 10 bytes of data and a size of 4, the size becomes 10 and no data is copied; the type
      // has been written already.
      if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
      }
      // The bytes go out exactly as stored, with no NUL added to text that lacks one.
      memcpy(lpData, v->data.data(), need);
    }
    *lpcbData = need;
  }
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  Path path;
  // The right is checked on the handle passed in, not on the subkey. This read does not look for a
  // restart, unlike the calls that open or create keys.
  LONG err = Begin(hKey, &t, KEY_QUERY_VALUE, &path, lpSubKey);
  if (err != ERROR_SUCCESS) return err;
  std::shared_ptr<Node> node = t.store->Find(t.node.get(), path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // The default value as text; a key without one reads as the empty text.
  std::string_view text;
  if (const plat::reg::Value* v = node->FindValue("")) {
    if (v->type != REG_SZ && v->type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    text = v->data;
    // Stored text may hold a NUL, or none at all. Cutting at the first and adding one below gives
    // a terminated string in both cases.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
  }
  if (lpcbData) {
    // Counts the NUL, so "abc" needs 4 and a key without a default value needs 1. The comparison
    // is signed, so a negative size is also too small.
    LONG need = static_cast<LONG>(text.size() + 1);
    if (lpData) {
      if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
      }
      if (!text.empty()) memcpy(lpData, text.data(), text.size());
      lpData[text.size()] = 0;
    }
    *lpcbData = need;
  }
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // No data with a count of zero is allowed and stores an empty value.
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, KEY_SET_VALUE);
  if (err != ERROR_SUCCESS) return err;
  // Type and bytes are passed on as given: a string is stored with its NUL only if cbData counts
  // it.
  return t.store->SetValue(t.node.get(), lpValueName ? lpValueName : "", dwType,
                           std::string_view(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0));
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (dwType != REG_SZ || lpData == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  Path path;
  // Opens like a create call, with the look for a restart, because a missing subkey is made below.
  LONG err = Begin(hKey, &t, 0, &path, lpSubKey, true);
  if (err != ERROR_SUCCESS) return err;
  std::shared_ptr<Node> node = t.store->Find(t.node.get(), path);
  if (!node) {
    if (!(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    DWORD disposition = 0;
    err = t.store->CreateKey(t.node.get(), path, false, "", &node, &disposition);
    if (err != ERROR_SUCCESS) return err;
  } else if (path.empty() && !(t.access & KEY_SET_VALUE)) {
    // With an empty subkey the value goes to the key the handle itself names, so its own right to
    // set values counts.
    return ERROR_ACCESS_DENIED;
  }
  // The caller's length is ignored and the string is measured here; "abc" is stored as 4 bytes,
  // NUL included.
  return t.store->SetValue(node.get(), "", REG_SZ, std::string_view(lpData, strlen(lpData) + 1));
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, KEY_SET_VALUE);
  if (err != ERROR_SUCCESS) return err;
  // As in the query, a null name selects the default value.
  return t.store->DeleteValue(t.node.get(), lpValueName ? lpValueName : "");
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  Path path;
  LONG err = Begin(hKey, &t, 0, &path, lpSubKey);
  if (err != ERROR_SUCCESS) return err;
  // An empty subkey names the key behind the handle, which may be deleted that way unless it is
  // predefined. Without this test a hive root could be handed to DeleteKey.
  if (path.empty() && t.predefined) return ERROR_ACCESS_DENIED;
  std::shared_ptr<Node> node = t.store->Find(t.node.get(), path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  return t.store->DeleteKey(node.get());
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr || (lpClass && !lpcchClass))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, KEY_ENUMERATE_SUB_KEYS);
  if (err != ERROR_SUCCESS) return err;
  // Indexes start at 0, and the first one past the end gives ERROR_NO_MORE_ITEMS, which ends a
  // caller's loop.
  if (dwIndex >= t.node->children.size()) return ERROR_NO_MORE_ITEMS;
  const Node& child = *t.node->children[dwIndex];
  // Checked before anything is written, so a short class buffer leaves the name untouched, and the
  // later copy of the class cannot fail.
  if (lpClass && *lpcchClass < child.klass.size() + 1) {
    *lpcchClass = static_cast<DWORD>(child.klass.size() + 1);
    return ERROR_MORE_DATA;
  }
  err = CopyName(child.name, lpName, lpcchName);
  if (err != ERROR_SUCCESS) return err;
  if (lpClass) CopyName(child.klass, lpClass, lpcchClass);
  PutTime(child.written, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  // Takes no lock, since the call it makes does. The address is that of the local parameter, so
  // the length or needed size never reaches the caller.
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
      (lpData != nullptr && lpcbData == nullptr))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  LONG err = Begin(hKey, &t, KEY_QUERY_VALUE);
  if (err != ERROR_SUCCESS) return err;
  if (dwIndex >= t.node->values.size()) return ERROR_NO_MORE_ITEMS;
  const plat::reg::Value& v = *t.node->values[dwIndex];
  // The name is delivered before the data size is checked. After ERROR_MORE_DATA for the data, the
  // name size already holds the length: for "Path" it is 4, and a retry must set it to at least 5
  // again.
  err = CopyName(v.name, lpValueName, lpcchValueName);
  if (err != ERROR_SUCCESS) return err;
  if (lpType) *lpType = v.type;
  if (lpcbData) {
    DWORD need = static_cast<DWORD>(v.data.size());
    if (lpData) {
      if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
      }
      memcpy(lpData, v.data.data(), need);
    }
    *lpcbData = need;
  }
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
  if (lpReserved != nullptr || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(plat::reg::Lock());
  Target t;
  // One right covers everything reported here, the subkey figures included.
  LONG err = Begin(hKey, &t, KEY_QUERY_VALUE);
  if (err != ERROR_SUCCESS) return err;
  // A reference is enough, since t.node keeps the node alive and the lock keeps it from changing.
  const Node& node = *t.node;
  if (lpClass) {
    // As the target does: on a short buffer the size reported is the class's length without its NUL.
    if (*lpcchClass < node.klass.size() + 1) {
      *lpcchClass = static_cast<DWORD>(node.klass.size());
      return ERROR_MORE_DATA;
    }
    CopyName(node.klass, lpClass, lpcchClass);
  } else if (lpcchClass) {
    *lpcchClass = static_cast<DWORD>(node.klass.size());
  }
  // These stay 0 when there are no subkeys or values.
  size_t maxKey = 0, maxClass = 0, maxName = 0, maxData = 0;
  for (const auto& child : node.children) {
    // Name and class lengths leave out the NUL: subkeys "Run" and "RunOnce" give 7, so a buffer
    // for RegEnumKeyExA needs 8. The data length is in bytes as stored.
    maxKey = std::max(maxKey, child->name.size());
    maxClass = std::max(maxClass, child->klass.size());
  }
  for (const auto& v : node.values) {
    maxName = std::max(maxName, v->name.size());
    maxData = std::max(maxData, v->data.size());
  }
  // Each output is optional, and a null pointer skips it.
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(node.children.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxKey);
  if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(maxClass);
  if (lpcValues) *lpcValues = static_cast<DWORD>(node.values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
  if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
  // No security descriptor is kept for a key, so its size is reported as 0.
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  PutTime(node.written, lpftLastWriteTime);
  return ERROR_SUCCESS;
}
