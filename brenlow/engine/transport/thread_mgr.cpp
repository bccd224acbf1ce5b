#include "thread_mgr.h"

THREAD_MGR::THREAD_MGR() {
  for (THREAD_REC*& rec : m_pRecs) rec = nullptr;
}

THREAD_MGR::~THREAD_MGR() = default;

int THREAD_MGR::UsedSlots() const {
  int used = 0;
  for (THREAD_REC* rec : m_pRecs) used += rec != nullptr;
  return used;
}
