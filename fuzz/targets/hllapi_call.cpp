// The HLLAPI server over arbitrary calls: session parameter strings, then calls of every
// function with arbitrary in-out words and data strings against a display session with a
// formatted presentation space. Nothing may be read or written past the caller's buffer or
// the server's block, and the parameters stay inside their values.
#include <cstring>
#include <vector>

#include "display/keyboard.h"
#include "display/screen.h"
#include "frontend.h"
#include "hllapi/hll_params.h"
#include "hllapi/hllapi.h"
#include "hllapi/tests/hll_display_session.h"
#include "hs_link.h"
#include "lu/lu_session.h"

namespace {

// A client's buffer: at least large enough for the largest space with its extended bytes.
constexpr size_t kBuffer = 2 * 3564 + 64;

class FUZZ_SESSION final : public HLL_DISPLAY_SESSION {
 public:
  FUZZ_SESSION() : HLL_DISPLAY_SESSION(2, 2, "FUZZLU01") {}
};

class FUZZ_NODE final : public HLL_SESSIONS {
 public:
  LU_SESSION* HllSession(BYTE ucId) const override { return ucId == 2 ? pSession : nullptr; }
  LU_SESSION* HllSessionInSlot(BYTE ucSlot) const override { return ucSlot == 0 ? pSession : nullptr; }
  WORD HllMaxFrameSize() const override { return 265; }
  BYTE HllLinkType() const override { return 0x27; }
  BYTE HllLuSlot(BYTE) const override { return 0; }
  DWORD HllSendQueueCount() const override { return 0; }
  LU_SESSION* pSession = nullptr;
};

LRESULT WINAPI FrontEnd(DWORD, DWORD, DWORD, DWORD) { return 0; }

// Functions that wait for a key, a time or a transfer are not called.
bool Blocks(WORD f) { return f == 4 || f == 18 || f == 51 || f == 90 || f == 91; }

void CheckParams(const HLLAPI_SESSION_PARAMS& p) {
  FUZZ_CHECK(p.ucWait <= 2 && p.ucAttrb <= 1 && p.ucStrEnd <= 1 && p.ucReset <= 1 && p.ucSrchOrigin <= 1);
  FUZZ_CHECK(p.ucSrchDir <= 1 && p.ucTrace <= 1 && p.ucConnect <= 1 && p.ucPause <= 1 && p.ucQuiet <= 1);
  FUZZ_CHECK(p.ucXlate <= 1 && p.ucEab <= 1 && p.ucNewOia <= 1 && p.ucCfgSize <= 1 && p.ucDisplay <= 1);
  FUZZ_CHECK(p.ucWriteAccess <= 5 && p.ucKey <= 1 && p.ucRetry <= 1);
}

WORD Word(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFramePool();
  SetFrontEndCallback(FrontEnd);
  return 0;
}

// Input: records of a 2-byte function, a 2-byte length, a 2-byte return code, a flags byte
// (bit 0: no data pointer), a data size byte, then that many data bytes. The first record's
// data also goes through the parameter parser on its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  {
    std::vector<char> text(data, data + size);
    text.push_back('\0');  // never an empty vector; the parser sees size bytes
    HLLAPI_SESSION_PARAMS params = DefaultSessionParams();
    WORD wTokens = 0xFFFF;
    const WORD rc = ParseSessionParams(text.data(), static_cast<DWORD>(size), &params, &wTokens);
    FUZZ_CHECK(rc == 0 || rc == 2);
    FUZZ_CHECK(memchr(text.data(), ',', size) == nullptr);
    if (rc == 2) FUZZ_CHECK(wTokens <= size);
    CheckParams(params);
  }

  FUZZ_SESSION session;
  SCREEN& s = session.screen;
  // A formatted space: a protected label, an input field, a field that wraps.
  for (const auto& [p, a] : {std::pair<DWORD, BYTE>{10, 0x20}, {30, 0x00}, {100, 0x20}, {1900, 0x00}}) {
    s.SetBufferAddress(p);
    s.StartField(a);
    for (char c : {'A', 'B', ' ', 'C'}) s.PutDataChar(static_cast<BYTE>(c));
  }
  FUZZ_NODE node;
  node.pSession = &session;
  HLLAPI* pServer = new HLLAPI;
  pServer->Init(&node);
  size_t at = 0;
  for (int n = 0; at + 8 <= size && n < 64; ++n) {
    WORD wFunction = Word(data + at), wLength = Word(data + at + 2), wRc = Word(data + at + 4);
    const BYTE ucFlags = data[at + 6];
    size_t cb = data[at + 7];
    at += 8;
    if (cb > size - at) cb = size - at;
    if (Blocks(wFunction)) wFunction = 9;
    // A client's string is as long as the length it gives.
    std::vector<BYTE> buffer(wLength > kBuffer ? wLength : kBuffer, 0);
    memcpy(buffer.data(), data + at, cb);
    at += cb;
    DWORD dwExtra = 0;
    pServer->Call(1 + (ucFlags >> 4), &wFunction, (ucFlags & 1) ? nullptr : buffer.data(), &wLength, &wRc, &dwExtra);
    for (DWORD i = 0; i < hll::kClients; ++i) CheckParams(pServer->Client(i).params);
    FUZZ_CHECK(s.GetCursor() < s.GetBufferSize());
  }
  pServer->Reset();
  delete pServer;
  return 0;
}
