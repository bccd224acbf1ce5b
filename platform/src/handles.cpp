#include "plat/handles.h"

#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

// Handle values are multiples of 4 from 0x100, as on the target; never reused while open.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  ULONG_PTR next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of other modules
  return *table;
}

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  ULONG_PTR value;
  do {
    value = t.next;
    t.next += 4;
    if (t.next >= 0x7FFF0000u) t.next = 0x100;
  } while (t.objects.count(value) != 0);
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

}  // namespace plat

BOOL WINAPI CloseHandle(HANDLE hObject) {
  std::shared_ptr<plat::KernelObject> released;
  {
    plat::HandleTable& t = plat::Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(hObject));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    released = std::move(it->second);
    t.objects.erase(it);
  }
  // The object's destructor runs outside the table lock: it may close host resources.
  released.reset();
  return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, LPHANDLE lpTarget,
                            DWORD, BOOL, DWORD dwOptions) {
  if (hSourceProcess != GetCurrentProcess() || hTargetProcess != GetCurrentProcess() || lpTarget == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<plat::KernelObject> object = plat::LookupHandle(hSource);
  if (!object) return FALSE;
  *lpTarget = plat::NewHandle(object);
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSource);
  return TRUE;
}
