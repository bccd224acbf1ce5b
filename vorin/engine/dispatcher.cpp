#include "dispatcher.h"

#include <new>

// An entry removed while a walk is under way is only marked; the outermost walk unlinks
// and frees it, so neither a callback removing another entry nor a nested walk can leave
// a walk holding a freed entry.
struct IDLE_ENTRY {
  IDLE_ENTRY* pNext;
  IDLE_CALLBACK pfnCallback;
  DWORD dwArg1;
  DWORD dwArg2;
  bool bRemoved;
};

namespace {

struct DISPATCHER {
  bool bStarted = false;
  HMODULE hModule = nullptr;
  IDLE_ENTRY* pHead = nullptr;
  int nWalkDepth = 0;
};

DISPATCHER gDispatcher;

void Sweep() {
  IDLE_ENTRY** link = &gDispatcher.pHead;
  while (*link) {
    IDLE_ENTRY* entry = *link;
    if (entry->bRemoved) {
      *link = entry->pNext;
      delete entry;
    } else {
      link = &entry->pNext;
    }
  }
}

}  // namespace

void DispatcherInit(HMODULE hModule) {
  if (gDispatcher.bStarted) return;
  gDispatcher.hModule = hModule;
  gDispatcher.pHead = nullptr;
  gDispatcher.bStarted = true;
}

IDLE_ENTRY* DispatcherAddIdle(IDLE_CALLBACK pfn, DWORD dwArg1, DWORD dwArg2) {
  if (!gDispatcher.bStarted || pfn == nullptr) return nullptr;
  IDLE_ENTRY* entry = new (std::nothrow) IDLE_ENTRY{gDispatcher.pHead, pfn, dwArg1, dwArg2, false};
  if (entry) gDispatcher.pHead = entry;
  return entry;
}

DWORD DispatcherRemove(IDLE_ENTRY* pEntry) {
  if (!gDispatcher.bStarted || pEntry == nullptr) return 0;
  for (IDLE_ENTRY* e = gDispatcher.pHead; e; e = e->pNext) {
    if (e != pEntry || e->bRemoved) continue;
    DWORD arg = e->dwArg1;
    e->bRemoved = true;
    if (gDispatcher.nWalkDepth == 0) Sweep();
    return arg;
  }
  return 0;
}

void DispatcherIdle() {
  if (!gDispatcher.bStarted) return;
  ++gDispatcher.nWalkDepth;
  for (IDLE_ENTRY* e = gDispatcher.pHead; e; e = e->pNext) {
    if (!e->bRemoved) e->pfnCallback(e->dwArg1, e->dwArg2);
  }
  if (--gDispatcher.nWalkDepth == 0) Sweep();
}

void DispatcherTerm() {
  for (IDLE_ENTRY* e = gDispatcher.pHead; e; e = e->pNext) e->bRemoved = true;
  if (gDispatcher.nWalkDepth == 0) Sweep();
}
