/*
 * Serves HLLAPI requests over named shared memory, with one server to a process and one letter to
 * a server. Starting claims a letter, creates the events, the request block and the directory, and
 * then runs a thread. That thread sleeps on the client event, hands a block marked kRequest to the
 * linked Call, writes the results back, marks it kReply and sets the server event. Start and stop
 * change the directory under a named mutex, because servers in other processes share it. Stopping
 * ends the thread before the mapping it reads is released.
 */
#include "server.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "plat/win32.h"
#include "shm_layout.h"

namespace {

struct SERVER {
  HANDLE hClientEvent = nullptr;
  HANDLE hServerEvent = nullptr;
  HANDLE hBlock = nullptr;
  hllshm::REQUEST_BLOCK* pBlock = nullptr;
  HANDLE hDirectory = nullptr;
  hllshm::DIRECTORY* pDirectory = nullptr;
  // Non-null means that the server runs; start, stop and HllapiServerRuns all go by it.
  HANDLE hThread = nullptr;
  char cLetter = 0;
  std::atomic<int> bStop{0};
  HLLAPI_SERVER_LINK link = {};
};

SERVER& Server() {
  static SERVER server;
  return server;
}

// The status word is 4-byte aligned in the mapping: read and written whole, in order.
LONG* StatusWord(hllshm::REQUEST_BLOCK* block) {
  return reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(block) + offsetof(hllshm::REQUEST_BLOCK, lStatus));
}
// The sequentially consistent order makes the status a gate for the other fields: whoever reads
// kReply this way also sees the results stored before it.
LONG LoadStatus(hllshm::REQUEST_BLOCK* block) { return __atomic_load_n(StatusWord(block), __ATOMIC_SEQ_CST); }
void StoreStatus(hllshm::REQUEST_BLOCK* block, LONG status) {
  __atomic_store_n(StatusWord(block), status, __ATOMIC_SEQ_CST);
}

bool Listed(const hllshm::DIRECTORY* d, char letter) {
  for (int i = 0; i < hllshm::kLetterSlots; ++i)
    if (d->ucLetters[i] == static_cast<BYTE>(letter)) return true;
  return false;
}

// The first letter of the order that no running server lists: 0 when every one is taken,
// or when the directory cannot be read.
char ChooseLetter() {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, hllshm::kDirectoryName);
  // A directory that cannot be opened, as before the first server creates it, is taken as having
  // no letters in use.
  if (mapping == nullptr) return hllshm::kLetterOrder[0];
  auto* d = static_cast<hllshm::DIRECTORY*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(hllshm::DIRECTORY)));
  char chosen = 0;
  if (d != nullptr) {
    for (const char* p = hllshm::kLetterOrder; *p != 0 && chosen == 0; ++p)
      if (!Listed(d, *p)) chosen = *p;
    UnmapViewOfFile(d);
  }
  CloseHandle(mapping);
  return chosen;
}

void CloseIf(HANDLE& h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// Everything the server holds, the thread already gone.
void Release(SERVER& s) {
  // The stopped status is stored before the view goes, so that a client with the block still
  // mapped can see it. Each member is tested on its own, which lets a start that failed halfway
  // use this function too.
  if (s.pBlock != nullptr) {
    StoreStatus(s.pBlock, hllshm::kStopped);
    UnmapViewOfFile(s.pBlock);
    s.pBlock = nullptr;
  }
  CloseIf(s.hBlock);
  if (s.pDirectory != nullptr) {
    UnmapViewOfFile(s.pDirectory);
    s.pDirectory = nullptr;
  }
  CloseIf(s.hDirectory);
  CloseIf(s.hClientEvent);
  CloseIf(s.hServerEvent);
  CloseIf(s.hThread);
  s.cLetter = 0;
}

DWORD WINAPI ServerThread(LPVOID) {
  SERVER& s = Server();
  // The stop flag is looked at before every wait, so a stop during a call ends the thread.
  while (!s.bStop.load()) {
    if (WaitForSingleObject(s.hClientEvent, INFINITE) != WAIT_OBJECT_0) continue;
    // Stopping sets the same event to wake the thread, so the flag is checked again before the
    // block is read as a request.
    if (s.bStop.load()) break;
    hllshm::REQUEST_BLOCK* b = s.pBlock;
    if (LoadStatus(b) == hllshm::kRequest) {
      // The fields are taken once; the client may not change them under the call.
      WORD function = b->wFunction, length = b->wLength, position = b->wPosition;
      LONG extra = b->lExtra;
      // The data area is passed in place, so its results need no copying back. Length, position
      // and extra are local copies and are stored afterwards, before the status turns to kReply.
      s.link.Call(static_cast<LONG>(b->dwClientValue), &function, b->data, &length, &position, &extra,
                  hllshm::kDataSize);
      b->wLength = length;
      b->wPosition = position;
      b->lExtra = extra;
      StoreStatus(b, hllshm::kReply);
    }
    ResetEvent(s.hClientEvent);
    SetEvent(s.hServerEvent);
  }
  return 0;
}

}  // namespace

WORD HllapiServerStart(char* letter, const HLLAPI_SERVER_LINK& link) {
  SERVER& s = Server();
  if (letter == nullptr || link.Call == nullptr || link.Abort == nullptr) return 1;
  if (s.hThread != nullptr) {
    // One server a process: a new configuration of the same session keeps it.
    if (*letter != 0 && static_cast<BYTE>(*letter) != 0xFF && *letter != s.cLetter) return 1;
    *letter = s.cLetter;
    return 0;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, hllshm::kMutexName);
  if (mutex == nullptr) return 1;
  // Held from the choice of the letter to its entry in the directory, so that two servers starting
  // together cannot both pick the same free letter.
  WaitForSingleObject(mutex, INFINITE);
  auto fail = [&]() -> WORD {
    Release(s);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 1;
  };
  char chosen = *letter;
  if (chosen == 0 || static_cast<BYTE>(chosen) == 0xFF) chosen = ChooseLetter();
  if (chosen == 0) return fail();
  char name[32];
  snprintf(name, sizeof name, "%s%c", hllshm::kClientEventPrefix, chosen);
  s.hClientEvent = CreateEventA(nullptr, FALSE, FALSE, name);
  if (s.hClientEvent == nullptr) return fail();
  // Creating a named event that exists still returns a handle, and only the last error tells the
  // difference. It has to be read before another call can change it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) return fail();  // the letter is served elsewhere
  snprintf(name, sizeof name, "%s%c", hllshm::kServerEventPrefix, chosen);
  s.hServerEvent = CreateEventA(nullptr, FALSE, FALSE, name);
  snprintf(name, sizeof name, "%s%c", hllshm::kBlockPrefix, chosen);
  s.hBlock = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(hllshm::REQUEST_BLOCK), name);
  if (s.hServerEvent == nullptr || s.hBlock == nullptr) return fail();
  s.pBlock = static_cast<hllshm::REQUEST_BLOCK*>(
      MapViewOfFile(s.hBlock, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(hllshm::REQUEST_BLOCK)));
  s.hDirectory = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(hllshm::DIRECTORY),
                                    hllshm::kDirectoryName);
  if (s.pBlock == nullptr || s.hDirectory == nullptr) return fail();
  s.pDirectory = static_cast<hllshm::DIRECTORY*>(
      MapViewOfFile(s.hDirectory, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(hllshm::DIRECTORY)));
  if (s.pDirectory == nullptr) return fail();
  // The flag, the link and the status must be in place before the thread is created, as it may use
  // them at once.
  s.bStop = 0;
  s.link = link;
  StoreStatus(s.pBlock, hllshm::kIdle);
  s.hThread = CreateThread(nullptr, 0, ServerThread, nullptr, 0, nullptr);
  if (s.hThread == nullptr) return fail();
  hllshm::DIRECTORY* d = s.pDirectory;
  // A new mapping is filled with zeros, so a count of 0 marks a directory still to be set up. One
  // whose last server has left is set up again in the same way.
  if (d->lCount <= 0 || d->lCount > hllshm::kLetterSlots) {
    d->lCount = 0;
    memset(d->ucLetters, hllshm::kFreeSlot, sizeof d->ucLetters);
    memset(d->ucInUse, 0, sizeof d->ucInUse);
    d->dwWord472 = 0;
    d->ucByte476 = 0;
  }
  if (!Listed(d, chosen) && d->lCount < hllshm::kLetterSlots) {
    d->ucLetters[d->lCount] = static_cast<BYTE>(chosen);
    d->ucInUse[d->lCount] = 1;
    ++d->lCount;
  }
  s.cLetter = chosen;
  *letter = chosen;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

WORD HllapiServerStop() {
  SERVER& s = Server();
  HANDLE mutex = CreateMutexA(nullptr, FALSE, hllshm::kMutexName);
  if (mutex == nullptr) return 1;
  // The thread ends first: a call in progress is told to stop, then the thread is woken.
  if (s.hThread != nullptr) {
    // The order matters: Abort ends a blocking call, and the flag is set before the event. If the
    // thread then resets that event after its call, it still finds the flag at the top of its
    // loop.
    s.link.Abort(true);
    s.bStop = 1;
    SetEvent(s.hClientEvent);
    // The mutex is not yet held here, so a call that is slow to end does not keep other servers
    // from starting or stopping.
    WaitForSingleObject(s.hThread, INFINITE);
    // Cleared again so that calls after a later start are not cut short.
    s.link.Abort(false);
  }
  WaitForSingleObject(mutex, INFINITE);
  hllshm::DIRECTORY* d = s.pDirectory;
  if (d != nullptr && s.cLetter != 0) {
    for (int i = 0; i < hllshm::kLetterSlots; ++i) {
      if (d->ucLetters[i] != static_cast<BYTE>(s.cLetter)) continue;
      // Moves the later letters down, keeping them packed where the next start appends at lCount:
      // A, B, C without A becomes B, C, and the count drops from 3 to 2.
      for (int j = i; j < hllshm::kLetterSlots - 1; ++j) d->ucLetters[j] = d->ucLetters[j + 1];
      d->ucLetters[hllshm::kLetterSlots - 1] = hllshm::kRemovedMark;
      d->ucInUse[hllshm::kLetterSlots - 1] = 0;
      if (d->lCount > 0) --d->lCount;
      break;
    }
  }
  Release(s);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

bool HllapiServerRuns() { return Server().hThread != nullptr; }

// Reads the shared directory, so it counts the servers of other processes too; without a directory
// the answer is 0.
LONG HllapiServerCount() {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, hllshm::kDirectoryName);
  if (mapping == nullptr) return 0;
  auto* d = static_cast<hllshm::DIRECTORY*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(hllshm::DIRECTORY)));
  LONG count = d != nullptr ? d->lCount : 0;
  if (d != nullptr) UnmapViewOfFile(d);
  CloseHandle(mapping);
  return count;
}
