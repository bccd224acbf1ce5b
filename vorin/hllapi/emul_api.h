// EMUL_API: the emulator programming interface. A request block of 16-bit words, written
// and read in place: keys and strings into a display session, copies of its presentation
// space and OIA, character codes, pass-through, state and numbers, frames the caller builds.
#pragma once

#include "plat/win32.h"

class HLL_SESSIONS;

namespace ema {
constexpr DWORD kBlockWords = 8;
constexpr DWORD kSendQueueLimit = 4;
constexpr WORD kNoKey = 9;
}  // namespace ema

class EMUL_API {
 public:
  explicit EMUL_API(HLL_SESSIONS* pNode) : m_pNode(pNode) {}
  ~EMUL_API() = default;
  EMUL_API(const EMUL_API&) = delete;
  EMUL_API& operator=(const EMUL_API&) = delete;

  void Request(WORD* pBlock);

 private:
  HLL_SESSIONS* m_pNode;
};
