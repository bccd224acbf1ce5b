/*
 * Carries requests to a session server through named shared memory. Open checks the letter in the
 * directory, then opens the session's block, its two events and the turn mutex; Call takes the
 * mutex and Exchange does one round trip. The status word hands the block over: the client sets 1
 * when the request is complete, the server answers with 2, and the client returns it to 0. The
 * events only cut the waiting short; the status decides.
 */
#include "hllapi_client.h"

#include <cstdio>
#include <cstring>

namespace hllclient {

namespace {
// The status word is 4-byte aligned in the mapping: read and written whole, in order.
LONG* StatusWord(BLOCK* b) { return reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(b) + offsetof(BLOCK, status)); }
LONG Status(BLOCK* b) { return __atomic_load_n(StatusWord(b), __ATOMIC_SEQ_CST); }
void SetStatus(BLOCK* b, LONG status) { __atomic_store_n(StatusWord(b), status, __ATOMIC_SEQ_CST); }
}  // namespace

int CLIENT::ListLetters(char* out, int room) {
  int n = 0;
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "WHLLAPISM");
  if (mapping == nullptr) return 0;
  auto* d = static_cast<DIRECTORY*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DIRECTORY)));
  if (d != nullptr) {
    // The count comes from shared memory, so it is held to 0..52, the size of the letters array.
    LONG count = d->count < 0 ? 0 : d->count > 52 ? 52 : d->count;
    for (LONG i = 0; i < count && n < room; ++i) out[n++] = static_cast<char>(d->letters[i]);
    UnmapViewOfFile(d);
  }
  CloseHandle(mapping);
  return n;
}

bool CLIENT::Open(char letter) {
  Close();
  char letters[52];
  int n = ListLetters(letters, sizeof letters);
  // Without a directory n is 0, the search finds nothing and Open fails.
  if (memchr(letters, letter, static_cast<size_t>(n)) == nullptr) return false;
  char name[32];
  snprintf(name, sizeof name, "WHLLAPISM-%c", letter);
  m_hBlock = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  snprintf(name, sizeof name, "WHLLAPIClient-%c", letter);
  m_hClient = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
  snprintf(name, sizeof name, "WHLLAPIServer-%c", letter);
  m_hServer = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
  snprintf(name, sizeof name, "WHLLAPIClientTurn-%c", letter);
  // The mutex is created if no other client has done so yet, while the block and events must
  // already exist.
  m_hTurn = CreateMutexA(nullptr, FALSE, name);
  if (m_hBlock != nullptr)
    m_pBlock = static_cast<BLOCK*>(MapViewOfFile(m_hBlock, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BLOCK)));
  if (m_pBlock == nullptr || m_hClient == nullptr || m_hServer == nullptr || m_hTurn == nullptr) {
    Close();
    return false;
  }
  return true;
}

void CLIENT::Close() {
  if (m_pBlock != nullptr) UnmapViewOfFile(m_pBlock);
  m_pBlock = nullptr;
  for (HANDLE* h : {&m_hBlock, &m_hClient, &m_hServer, &m_hTurn}) {
    if (*h != nullptr) CloseHandle(*h);
    *h = nullptr;
  }
}

RESULT CLIENT::Call(REQUEST& r, DWORD timeoutMs) {
  if (m_pBlock == nullptr) return kNotOpen;
  if (Status(m_pBlock) == -1) return kGone;
  // Clients of one session take turns; a client that died holding its turn leaves it.
  DWORD turn = WaitForSingleObject(m_hTurn, timeoutMs);
  // WAIT_ABANDONED also grants ownership, so the mutex must be released in that case too.
  if (turn != WAIT_OBJECT_0 && turn != WAIT_ABANDONED) return kTimedOut;
  // Exchange gets the full timeoutMs again, and uses it once for a leftover request and once for
  // its own reply, so a call can last about three times timeoutMs.
  RESULT result = Exchange(r, timeoutMs);
  ReleaseMutex(m_hTurn);
  return result;
}

RESULT CLIENT::Exchange(REQUEST& r, DWORD timeoutMs) {
  BLOCK* b = m_pBlock;
  DWORD start = GetTickCount();
  // A request that a client which has gone left behind is still the server's until it replies.
  while (Status(b) == 1) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    if (GetTickCount() - start >= timeoutMs) return kTimedOut;
    WaitForSingleObject(m_hServer, 50);
  }
  if (Status(b) == -1) return kGone;
  // A reply signal left by an earlier client that did not wait for it is dropped first.
  ResetEvent(m_hServer);
  b->function = r.function;
  b->length = r.length;
  b->position = r.position;
  b->extra = r.extra;
  size_t in = r.inLength < kDataSize ? r.inLength : kDataSize;
  if (r.in != nullptr) memcpy(b->data, r.in, in);
  // The status is stored after all the fields, so a server that sees 1 also sees the whole
  // request; the event follows, so that it wakes to a status already set.
  SetStatus(b, 1);
  SetEvent(m_hClient);
  start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    // The status stays 1 here, and the next caller waits for the server to finish with the block
    // before writing to it.
    if (elapsed >= timeoutMs) return kTimedOut;
    // Waits last at most 200 ms, so a status of -1 is noticed without a signal; with 120 ms left,
    // the wait is 120.
    WaitForSingleObject(m_hServer, timeoutMs - elapsed < 200 ? timeoutMs - elapsed : 200);
    LONG status = Status(b);
    if (status == -1) return kGone;
    if (status == 2) break;
  }
  r.length = b->length;
  r.position = b->position;
  r.extra = b->extra;
  size_t out = r.outLength < kDataSize ? r.outLength : kDataSize;
  if (r.out != nullptr) memcpy(r.out, b->data, out);
  SetStatus(b, 0);
  return kDone;
}

}  // namespace hllclient
