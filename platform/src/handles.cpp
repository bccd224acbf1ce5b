#include "plat/handles.h"

#include <mutex>
#include <vector>

#include "handle_table.h"

namespace plat {
namespace {

// Handle values are multiples of 4 from 0x100, as on the target; never reused while open.
// Open addressing over a power-of-two array: values are handed out in sequence, so value / 4
// spreads them without a hash.
class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<KernelObject> object) {
    if ((m_used + 1) * 2 > m_entries.size()) Grow();
    ULONG_PTR value;
    do {
      value = m_next;
      m_next += 4;
      if (m_next >= 0x7FFF0000u) m_next = 0x100;
    } while (Find(value) != nullptr);
    Entry* e = &m_entries[Home(value)];
    while (e->value > kTomb) e = Next(e);
    if (e->value == kEmpty) ++m_used;  // a tomb reused was counted already
    e->value = value;
    e->object = std::move(object);
    ++m_live;
    return reinterpret_cast<HANDLE>(value);
  }

  // The object behind the value, or null.
  KernelObject* Find(ULONG_PTR value) {
    Entry* e = FindEntry(value);
    return e ? e->object.get() : nullptr;
  }
  std::shared_ptr<KernelObject> Reference(ULONG_PTR value) {
    Entry* e = FindEntry(value);
    return e ? e->object : nullptr;
  }

  std::shared_ptr<KernelObject> Remove(ULONG_PTR value) {
    Entry* e = FindEntry(value);
    if (e == nullptr) return nullptr;
    e->value = kTomb;
    --m_live;
    return std::move(e->object);
  }

 private:
  static constexpr ULONG_PTR kEmpty = 0, kTomb = 1;
  struct Entry {
    ULONG_PTR value = kEmpty;
    std::shared_ptr<KernelObject> object;
  };

  Entry* FindEntry(ULONG_PTR value) {
    if (value <= kTomb || m_entries.empty()) return nullptr;
    for (Entry* e = &m_entries[Home(value)]; e->value != kEmpty; e = Next(e)) {
      if (e->value == value) return e;
    }
    return nullptr;
  }

  size_t Home(ULONG_PTR value) const { return (value >> 2) & (m_entries.size() - 1); }
  Entry* Next(Entry* e) { return e + 1 == m_entries.data() + m_entries.size() ? m_entries.data() : e + 1; }

  // Doubles when live entries fill a quarter, else rebuilds to drop the tombs.
  void Grow() {
    size_t size = m_entries.empty() ? 64 : m_entries.size();
    if ((m_live + 1) * 4 > size) size *= 2;
    std::vector<Entry> old(size);
    old.swap(m_entries);
    m_used = 0;
    for (Entry& e : old) {
      if (e.value <= kTomb) continue;
      Entry* to = &m_entries[Home(e.value)];
      while (to->value != kEmpty) to = Next(to);
      *to = std::move(e);
      ++m_used;
    }
  }

  std::vector<Entry> m_entries;
  size_t m_used = 0;  // entries not empty (live or tomb)
  size_t m_live = 0;
  ULONG_PTR m_next = 0x100;
};

// Built at compile time and never destroyed: it outlives static destructors of other modules.
union TableStorage {
  HandleTable table;
  constexpr TableStorage() : table() {}
  ~TableStorage() {}
};
constinit TableStorage gStorage;

HandleTable& Table() { return gStorage.table; }

}  // namespace

constinit SpinLock gHandleLock;

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard guard(gHandleLock);
  return Table().Add(std::move(object));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> found;
  {
    std::lock_guard guard(gHandleLock);
    found = Table().Reference(reinterpret_cast<ULONG_PTR>(handle));
  }
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

KernelObject* FindOpenHandle(HANDLE handle) { return Table().Find(reinterpret_cast<ULONG_PTR>(handle)); }

}  // namespace plat

BOOL WINAPI CloseHandle(HANDLE hObject) {
  std::shared_ptr<plat::KernelObject> released;
  {
    std::lock_guard guard(plat::gHandleLock);
    released = plat::Table().Remove(reinterpret_cast<ULONG_PTR>(hObject));
  }
  if (!released) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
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
