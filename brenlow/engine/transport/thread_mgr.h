// The worker threads of one transport: six slots.
#pragma once

#include "plat/win32.h"

struct THREAD_REC;

class THREAD_MGR {
 public:
  static constexpr int kSlots = 6;
  THREAD_MGR();
  ~THREAD_MGR();
  int UsedSlots() const;

 private:
  THREAD_REC* m_pRecs[kSlots];
};
