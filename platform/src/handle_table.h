// What the layer itself asks of the process's handle table.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

#include "plat/handles.h"

namespace plat {

// The table's lock: held for a probe of a few entries, so a waiter spins, then yields.
class SpinLock {
 public:
  void lock() {
    for (unsigned spins = 0; m_word.exchange(1, std::memory_order_acquire) != 0;) {
      while (m_word.load(std::memory_order_relaxed) != 0) {
        if (++spins < 128) __builtin_ia32_pause();
        else sched_yield();
      }
    }
  }
  void unlock() { m_word.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> m_word{0};
};

extern SpinLock gHandleLock;

// The object behind an open handle, or null; with gHandleLock held, which keeps the object
// open while it is used in place (briefly, without reaching the handle table).
KernelObject* FindOpenHandle(HANDLE handle);

}  // namespace plat
