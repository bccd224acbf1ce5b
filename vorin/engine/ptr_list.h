// PTR_LIST: a doubly linked list of 32-bit values, nodes allocated in blocks of ten.
#pragma once

#include "plat/wintypes.h"

class PTR_LIST {
 public:
  PTR_LIST() = default;
  ~PTR_LIST() { RemoveAll(); }
  // Copying is ruled out because two lists sharing the same blocks would both delete them.
  PTR_LIST(const PTR_LIST&) = delete;
  PTR_LIST& operator=(const PTR_LIST&) = delete;

  PTR_LIST* AddTail(DWORD dwValue);
  PTR_LIST* AddHead(DWORD dwValue);
  DWORD RemoveHead();
  void RemoveAll();
  DWORD GetCount() const { return m_dwCount; }
  DWORD GetBlockCount() const;

 private:
  // Lives inside a BLOCK, so a single node must never be deleted.
  struct NODE {
    NODE* pPrev;
    NODE* pNext;
    DWORD dwValue;
  };
  struct BLOCK {
    BLOCK* pNext;
    NODE aNodes[10];
  };
  NODE* NewNode();

  BLOCK* m_pBlocks = nullptr;
  // Nodes on the free chain; the nodes of all blocks equal m_dwFree plus m_dwCount.
  DWORD m_dwFree = 0;
  NODE* m_pFree = nullptr;
  DWORD m_dwCount = 0;
  NODE* m_pHead = nullptr;
  NODE* m_pTail = nullptr;
};
