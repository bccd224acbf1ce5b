#include "plat/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "plat/testing.h"
#include "plat/winerror.h"

namespace {

// A moveable block's handle is the address of its entry + 4 (so it never equals a block
// pointer, which the allocator aligns to 8); a fixed block's handle is its pointer.
struct Block {
  bool moveable;
  void* data;       // null for a moveable block of size 0 (discarded)
  SIZE_T size;
  unsigned locks;   // moveable blocks only
};

struct Table {
  std::mutex lock;
  std::unordered_map<ULONG_PTR, Block*> blocks;
  unsigned failNext = 0;
};

Table& Blocks() {
  static Table* table = new Table;
  return *table;
}

constexpr unsigned kMaxLocks = 0xFF;

// The live block behind a handle, or null with ERROR_INVALID_HANDLE.
Block* Find(Table& t, HGLOBAL h) {
  auto it = t.blocks.find(reinterpret_cast<ULONG_PTR>(h));
  if (it != t.blocks.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Storage for a block of `bytes`; a fixed block of 0 bytes still gets a unique address.
void* Storage(SIZE_T bytes, bool zero) {
  size_t n = bytes ? bytes : 1;
  return zero ? calloc(1, n) : malloc(n);
}

}  // namespace

namespace plat {
void FailNextGlobalAllocs(unsigned count) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  t.failNext = count;
}
}  // namespace plat

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  if (t.failNext > 0 || dwBytes > 0x7FFFFFFFu) {
    if (t.failNext > 0) --t.failNext;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool moveable = (uFlags & GMEM_MOVEABLE) != 0;
  bool zero = (uFlags & GMEM_ZEROINIT) != 0;
  void* data = nullptr;
  if (!moveable || dwBytes > 0) {
    data = Storage(dwBytes, zero);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  Block* block = new Block{moveable, data, dwBytes, 0};
  ULONG_PTR handle;
  if (moveable) {
    handle = reinterpret_cast<ULONG_PTR>(block) + 4;
  } else {
    handle = reinterpret_cast<ULONG_PTR>(data);
  }
  t.blocks[handle] = block;
  return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = Find(t, hMem);
  if (!b) return nullptr;
  if (!b->moveable) return b->data;
  if (!b->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (b->locks < kMaxLocks) ++b->locks;
  return b->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = Find(t, hMem);
  if (!b) return FALSE;
  if (!b->moveable) return TRUE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (b->locks < kMaxLocks) --b->locks;
  if (b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.blocks.find(reinterpret_cast<ULONG_PTR>(hMem));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  // A locked block is freed as well, as on the target.
  free(it->second->data);
  delete it->second;
  t.blocks.erase(it);
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = Find(t, hMem);
  if (!b) return 0;
  return b->data ? b->size : 0;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  Table& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  Block* b = Find(t, hMem);
  if (!b) return nullptr;
  if (uFlags & GMEM_MODIFY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (t.failNext > 0 || dwBytes > 0x7FFFFFFFu) {
    if (t.failNext > 0) --t.failNext;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T oldSize = b->data ? b->size : 0;
  bool zero = (uFlags & GMEM_ZEROINIT) != 0;
  // A block may move only when it is moveable and unlocked, or the caller allows it
  // (GMEM_MOVEABLE); otherwise it may only shrink in place.
  bool mayMove = b->moveable ? (b->locks == 0 || (uFlags & GMEM_MOVEABLE)) : (uFlags & GMEM_MOVEABLE) != 0;
  if (b->moveable && dwBytes == 0 && b->locks == 0) {
    free(b->data);
    b->data = nullptr;
    b->size = 0;
    return hMem;
  }
  if (dwBytes <= oldSize && b->data) {
    b->size = dwBytes;
    return hMem;
  }
  if (!mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = Storage(dwBytes, false);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (oldSize) memcpy(data, b->data, oldSize);
  if (zero && dwBytes > oldSize) memset(static_cast<char*>(data) + oldSize, 0, dwBytes - oldSize);
  free(b->data);
  b->data = data;
  b->size = dwBytes;
  if (b->moveable) return hMem;
  // A fixed block's handle is its address: it changes with the block.
  t.blocks.erase(reinterpret_cast<ULONG_PTR>(hMem));
  t.blocks[reinterpret_cast<ULONG_PTR>(data)] = b;
  return reinterpret_cast<HGLOBAL>(data);
}
