// Shared by the mutex stress test and its helper process: many takers of one mutex, each
// adding to a counter that only mutual exclusion keeps whole.
#pragma once

#include <sched.h>

#include "plat/win32.h"

// Adds rounds to *counter under the mutex, taking it by turns with a plain wait, a recursive
// one and a wait-all together with setEvent (a manual-reset event left set), which the
// kernel table decides. Answers the number of waits and releases that failed.
inline int HammerMutex(HANDLE mutex, HANDLE setEvent, volatile LONG* counter, int rounds) {
  int failures = 0;
  for (int i = 0; i < rounds; ++i) {
    DWORD r;
    int depth = 1;
    if (i % 4 == 2) {
      HANDLE both[2] = {mutex, setEvent};
      r = WaitForMultipleObjects(2, both, TRUE, INFINITE);
    } else {
      r = WaitForSingleObject(mutex, INFINITE);
      if (r == WAIT_OBJECT_0 && i % 4 == 3) {
        r = WaitForSingleObject(mutex, 0);
        depth = r == WAIT_OBJECT_0 ? 2 : 1;
      }
    }
    if (r != WAIT_OBJECT_0) ++failures;
    if (r != WAIT_OBJECT_0 && depth == 1) continue;
    LONG value = *counter;  // read and written apart: a lapse of exclusion loses counts
    if (i % 16 == 0) sched_yield();
    *counter = value + 1;
    for (; depth > 0; --depth) {
      if (!ReleaseMutex(mutex)) ++failures;
    }
  }
  return failures;
}
