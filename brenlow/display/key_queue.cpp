/*
 * Keeps keys in arrival order in a fixed ring: Push writes at the write index, Pop takes from the
 * read index, and equal indexes mean empty. The lock covers one operation at a time, so another
 * thread may act between an IsEmpty and a Pop.
 */
#include "key_queue.h"

namespace {
// Holds the queue's lock for one operation.
class HOLD {
 public:
  explicit HOLD(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~HOLD() { LeaveCriticalSection(m_cs); }
  HOLD(const HOLD&) = delete;
  HOLD& operator=(const HOLD&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};

constexpr DWORD Next(DWORD index) { return (index + 1) % KEY_QUEUE::kSlots; }
}  // namespace

KEY_QUEUE::KEY_QUEUE() {
  InitializeCriticalSection(&m_cs);
  Clear();
}

KEY_QUEUE::~KEY_QUEUE() { DeleteCriticalSection(&m_cs); }

void KEY_QUEUE::Clear() {
  HOLD hold(&m_cs);
  m_dwRead = m_dwWrite = 0;
}

int KEY_QUEUE::Push(DWORD key) {
  HOLD hold(&m_cs);
  DWORD next = Next(m_dwWrite);
  // One slot stays unused so that full differs from empty: with read 0 and write 1023, next is 0
  // and the key is refused.
  if (next == m_dwRead) return 0;
  m_Keys[m_dwWrite] = key;
  m_dwWrite = next;
  return 1;
}

int KEY_QUEUE::IsEmpty() {
  HOLD hold(&m_cs);
  return m_dwRead == m_dwWrite;
}

int KEY_QUEUE::Count() {
  HOLD hold(&m_cs);
  // After a wrap the write index is the smaller one: read 1020 and write 3 give (3 + 1024 - 1020)
  // % 1024 = 7.
  return static_cast<int>((m_dwWrite + kSlots - m_dwRead) % kSlots);
}

DWORD KEY_QUEUE::Peek() {
  HOLD hold(&m_cs);
  return m_dwRead == m_dwWrite ? 0 : m_Keys[m_dwRead];
}

DWORD KEY_QUEUE::Pop() {
  HOLD hold(&m_cs);
  if (m_dwRead == m_dwWrite) return 0;
  DWORD key = m_Keys[m_dwRead];
  m_dwRead = Next(m_dwRead);
  return key;
}
