// PIU_QUEUE: a first-in, first-out list of PIUs. The queue owns what it holds; whoever pops
// a PIU owns it, and the owner empties the queue before it goes.
#pragma once

#include "../engine/ptr_list.h"

class SNA_PIU;

class PIU_QUEUE {
 public:
  // False when no list node could be had; the PIU stays the caller's.
  bool PushBack(SNA_PIU* pPiu);
  bool PushFront(SNA_PIU* pPiu);
  SNA_PIU* Pop();
  DWORD GetCount() const { return m_list.GetCount(); }
  // Deletes every queued PIU.
  void DeleteAll();

 private:
  PTR_LIST m_list;
};
