// A bounded ring of 32-bit key codes under its own critical section: the keyboard's
// type-ahead and keystroke-intercept queues. Any thread may use it.
#pragma once

#include "plat/threads.h"
#include "plat/win32.h"

class KEY_QUEUE {
 public:
  static constexpr UINT kSlots = 1024;  // at most kSlots - 1 keys wait

  KEY_QUEUE();
  ~KEY_QUEUE();
  KEY_QUEUE(const KEY_QUEUE&) = delete;
  KEY_QUEUE& operator=(const KEY_QUEUE&) = delete;

  void Clear();
  // 1 when stored, 0 when the queue is full (nothing is stored).
  int Push(DWORD key);
  int IsEmpty();
  int Count();
  // The oldest key (Pop also removes it); 0 when the queue is empty.
  DWORD Peek();
  DWORD Pop();

 private:
  CRITICAL_SECTION m_cs;
  DWORD m_dwRead = 0;
  DWORD m_dwWrite = 0;
  DWORD m_Keys[kSlots] = {};
};
