// The shared-memory interface of the HLLAPI server: the names of its kernel objects, the
// machine-wide directory of served letters and the per-session request block. Both blocks
// are read and written by client libraries in other processes, byte for byte as laid out here
// (integers little-endian).
#pragma once

#include <cstddef>

#include "plat/win32.h"

namespace hllshm {

constexpr char kMutexName[] = "TarvexHLLAPIMutex";
constexpr char kDirectoryName[] = "WHLLAPISM";
// Per session: the prefix followed by the session's letter.
constexpr char kBlockPrefix[] = "WHLLAPISM-";
constexpr char kClientEventPrefix[] = "WHLLAPIClient-";
constexpr char kServerEventPrefix[] = "WHLLAPIServer-";
constexpr char kAsyncMessageName[] = "WinHLLAPIAsync";

// The letters a server may take, in the order it chooses them.
constexpr char kLetterOrder[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kLetterSlots = 52;
constexpr BYTE kFreeSlot = 0xFF;
constexpr BYTE kRemovedMark = 0xAD;  // the last slot after any removal

// Request block status.
constexpr LONG kIdle = 0;
constexpr LONG kRequest = 1;
constexpr LONG kReply = 2;
constexpr LONG kStopped = -1;

constexpr DWORD kDataSize = 22580;

#pragma pack(push, 1)
struct DIRECTORY {
  LONG lCount;                    // 0: letters in use
  BYTE ucLetters[kLetterSlots];   // 4
  BYTE ucUnused1[416];            // 56
  DWORD dwWord472;                // 472: 0 when initialised
  BYTE ucByte476;                 // 476: 0 when initialised
  BYTE ucInUse[kLetterSlots];     // 477
  BYTE ucUnused2[151];            // 529
};

struct REQUEST_BLOCK {
  BYTE ucUnused[8];               // 0
  LONG lStatus;                   // 8
  DWORD dwClientValue;            // 12: handed to the processor, not used
  WORD wFunction;                 // 16
  WORD wLength;                   // 18: in and out
  WORD wPosition;                 // 20: position in, return code out
  WORD wUnused;                   // 22
  LONG lExtra;                    // 24: in and out
  BYTE data[kDataSize];           // 28
};
#pragma pack(pop)

static_assert(sizeof(DIRECTORY) == 680);
static_assert(offsetof(DIRECTORY, ucLetters) == 4);
static_assert(offsetof(DIRECTORY, dwWord472) == 472);
static_assert(offsetof(DIRECTORY, ucByte476) == 476);
static_assert(offsetof(DIRECTORY, ucInUse) == 477);
static_assert(sizeof(REQUEST_BLOCK) == 22608);
static_assert(offsetof(REQUEST_BLOCK, lStatus) == 8);
static_assert(offsetof(REQUEST_BLOCK, dwClientValue) == 12);
static_assert(offsetof(REQUEST_BLOCK, wFunction) == 16);
static_assert(offsetof(REQUEST_BLOCK, wLength) == 18);
static_assert(offsetof(REQUEST_BLOCK, wPosition) == 20);
static_assert(offsetof(REQUEST_BLOCK, lExtra) == 24);
static_assert(offsetof(REQUEST_BLOCK, data) == 28);

}  // namespace hllshm
