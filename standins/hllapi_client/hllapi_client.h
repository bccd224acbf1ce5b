// A client library of an HLLAPI session server: it finds a session by its letter in the
// machine-wide directory, writes each request into the session's shared block, signals the
// session and waits for the reply. Clients of one session take turns through a mutex of
// their own, so that one request at a time is in the block.
#pragma once

#include <cstddef>

#include "plat/win32.h"

namespace hllclient {

#pragma pack(push, 1)
// The server's shared blocks, byte for byte (integers little-endian).
struct DIRECTORY {
  LONG count;
  BYTE letters[52];
  BYTE unused1[416];
  DWORD word472;
  BYTE byte476;
  BYTE inUse[52];
  BYTE unused2[151];
};
struct BLOCK {
  BYTE unused[8];
  LONG status;     // 0 idle, 1 request, 2 reply, -1 the server has gone
  DWORD clientValue;
  WORD function;
  WORD length;
  WORD position;   // the return code on the way back
  WORD unused2;
  LONG extra;
  BYTE data[22580];
};
#pragma pack(pop)
static_assert(sizeof(DIRECTORY) == 680);
static_assert(sizeof(BLOCK) == 22608);
static_assert(offsetof(BLOCK, status) == 8 && offsetof(BLOCK, function) == 16 && offsetof(BLOCK, extra) == 24 &&
              offsetof(BLOCK, data) == 28);

constexpr size_t kDataSize = sizeof(BLOCK::data);

// Results of a request.
enum RESULT { kDone = 0, kGone = 1, kTimedOut = 2, kNotOpen = 3 };

struct REQUEST {
  WORD function = 0;
  WORD length = 0;
  WORD position = 0;   // in: the position; out: the return code
  LONG extra = 0;
  const BYTE* in = nullptr;  // bytes put into the data area (inLength of them)
  size_t inLength = 0;
  BYTE* out = nullptr;       // the data area after the reply (outLength bytes of it)
  size_t outLength = 0;
};

class CLIENT {
 public:
  CLIENT() = default;
  ~CLIENT() { Close(); }
  CLIENT(const CLIENT&) = delete;
  CLIENT& operator=(const CLIENT&) = delete;

  // The letters the directory lists (empty without a directory).
  static int ListLetters(char* out, int room);
  // False when the letter is not served.
  bool Open(char letter);
  void Close();
  RESULT Call(REQUEST& request, DWORD timeoutMs);

 private:
  RESULT Exchange(REQUEST& request, DWORD timeoutMs);
  HANDLE m_hBlock = nullptr;
  BLOCK* m_pBlock = nullptr;
  HANDLE m_hClient = nullptr;
  HANDLE m_hServer = nullptr;
  HANDLE m_hTurn = nullptr;  // the clients' own mutex of the session
};

}  // namespace hllclient
