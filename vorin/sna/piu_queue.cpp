/*
 * Keeps PIU pointers as DWORD values in a PTR_LIST, adding at either end and taking from the head.
 */
#include "piu_queue.h"

#include "sna_piu.h"

static_assert(sizeof(SNA_PIU*) == sizeof(DWORD), "the list holds 32-bit values");

bool PIU_QUEUE::PushBack(SNA_PIU* pPiu) { return m_list.AddTail(reinterpret_cast<DWORD>(pPiu)) != nullptr; }

bool PIU_QUEUE::PushFront(SNA_PIU* pPiu) { return m_list.AddHead(reinterpret_cast<DWORD>(pPiu)) != nullptr; }

// An empty list gives null, which ends the loop in DeleteAll.
SNA_PIU* PIU_QUEUE::Pop() { return m_list.GetCount() ? reinterpret_cast<SNA_PIU*>(m_list.RemoveHead()) : nullptr; }

void PIU_QUEUE::DeleteAll() {
  while (SNA_PIU* p = Pop()) delete p;
  m_list.RemoveAll();
}
