/*
 * Keeps keys in arrival order: Put moves only the tail, Get only the head, and equal indexes mean
 * empty.
 */
#include "keyqueue.h"

bool KEYQUEUE::Put(DWORD dwEntry) {
  const DWORD dwNext = (m_dwTail + 1) % kEntries;
  if (dwNext == m_dwHead) {
    MessageBeep(0);
    return false;
  }
  m_adwRing[m_dwTail] = dwEntry;
  m_dwTail = dwNext;
  return true;
}

DWORD KEYQUEUE::Get() {
  if (IsEmpty()) return 0;
  const DWORD dwEntry = m_adwRing[m_dwHead];
  m_dwHead = (m_dwHead + 1) % kEntries;
  return dwEntry;
}
