/*
 * Implements the list on a private pool of nodes. Adding takes a node from the free chain,
 * removing puts it back, and memory returns to the heap when RemoveAll deletes the blocks.
 */
#include "ptr_list.h"

#include <new>

PTR_LIST::NODE* PTR_LIST::NewNode() {
  if (m_pFree == nullptr) {
    BLOCK* block = new (std::nothrow) BLOCK;
    if (block == nullptr) return nullptr;
    block->pNext = m_pBlocks;
    m_pBlocks = block;
    // Threads the ten new nodes onto the free chain through pNext, the same field that links them
    // once they are in the list.
    for (NODE& node : block->aNodes) {
      node.pNext = m_pFree;
      m_pFree = &node;
    }
    m_dwFree += 10;
  }
  NODE* node = m_pFree;
  m_pFree = node->pNext;
  --m_dwFree;
  return node;
}

// Returns nullptr when no node can be allocated, leaving the list as it was.
PTR_LIST* PTR_LIST::AddTail(DWORD dwValue) {
  NODE* node = NewNode();
  if (node == nullptr) return nullptr;
  node->dwValue = dwValue;
  node->pNext = nullptr;
  node->pPrev = m_pTail;
  if (m_pTail) m_pTail->pNext = node;
  else m_pHead = node;
  m_pTail = node;
  ++m_dwCount;
  return this;
}

PTR_LIST* PTR_LIST::AddHead(DWORD dwValue) {
  NODE* node = NewNode();
  if (node == nullptr) return nullptr;
  node->dwValue = dwValue;
  node->pPrev = nullptr;
  node->pNext = m_pHead;
  if (m_pHead) m_pHead->pPrev = node;
  else m_pTail = node;
  m_pHead = node;
  ++m_dwCount;
  return this;
}

DWORD PTR_LIST::RemoveHead() {
  NODE* node = m_pHead;
  // An empty list gives 0, which a stored 0 also gives; GetCount tells them apart.
  if (node == nullptr) {
    m_dwCount = 0;
    return 0;
  }
  m_pHead = node->pNext;
  if (m_pHead) m_pHead->pPrev = nullptr;
  else m_pTail = nullptr;
  --m_dwCount;
  DWORD value = node->dwValue;
  node->pNext = m_pFree;
  m_pFree = node;
  ++m_dwFree;
  return value;
}

void PTR_LIST::RemoveAll() {
  while (m_pBlocks) {
    BLOCK* next = m_pBlocks->pNext;
    delete m_pBlocks;
    m_pBlocks = next;
  }
  m_dwFree = 0;
  m_pFree = nullptr;
  m_dwCount = 0;
  m_pHead = m_pTail = nullptr;
}

DWORD PTR_LIST::GetBlockCount() const {
  DWORD n = 0;
  for (BLOCK* b = m_pBlocks; b; b = b->pNext) ++n;
  return n;
}
