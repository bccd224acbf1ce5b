// Write Structured Field as a host sends it: the first byte chooses the session (bit 0 a
// colour display, bit 1 27 x 132, bit 2 the TN5250 interpreter), the rest is a record's data,
// played through the interpreter; then the structured-field handler alone over the same
// bytes in a buffer of their own size, whose answer must fit what it was given.
#include <cstring>
#include <vector>

#include "../../brenlow/display/coh_link.h"
#include "../../brenlow/display/keyboard.h"
#include "../../brenlow/display/oia.h"
#include "../../brenlow/display/structured_fields.h"
#include "../../brenlow/display/tncoh.h"
#include "../../brenlow/display/tnscreen.h"
#include "../../brenlow/engine/transport/dspappc.h"
#include "display_station.h"
#include "fuzz_machine.h"

namespace {

// What Text Assist was handed last.
const BYTE* g_pTaData = nullptr;
UINT g_uTaLength = 0;
int g_nTaCalls = 0;

const COH_LINK* Link() {
  static const COH_LINK link = [] {
    COH_LINK l = {};
    l.WriteStructuredField = [](SESSION_OBJS* o, const BYTE* b, UINT n, UINT* c) {
      return sf::WriteStructuredField(o, b, n, c, false);
    };
    l.ClearWritePending = [](SESSION_OBJS* o) { o->pScreen->ClearWritePending(); };
    l.MarkWritePending = [](SESSION_OBJS* o) { o->pScreen->MarkWritePending(); };
    l.TaProcessWsf = [](TEXT_ASSIST*, const BYTE* data, UINT length) -> WORD {
      // Text Assist reads what it is handed: every byte of it must be there.
      volatile BYTE sum = 0;
      for (UINT i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
      g_pTaData = data;
      g_uTaLength = length;
      ++g_nTaCalls;
      return 0;
    };
    return l;
  }();
  return &link;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDisplaySession(Link());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > 0xFFFF) return 0;
  int kind = data[0] & 3;
  bool telnet = (data[0] & 4) != 0;
  size_t length = size - 1;
  std::vector<BYTE> record(data + 1, data + size);
  BYTE header[10] = {static_cast<BYTE>((length + 10) >> 8), static_cast<BYTE>(length + 10), 0x12, 0xA0, 0, 0, 4,
                     0, 0, 3};
  std::vector<BYTE> reply(kReplyBufferSize, 0);
  SESSION_OBJS objs = {};
  COH appc;
  TNCOH tn;
  COH& coh = telnet ? tn : appc;
  Keyboard keyboard;
  OIA oia;
  TNSCREEN screen;
  DSPAPPC transport;
  int ta = 0;
  objs.pDspTransport = &transport;
  objs.pTextAssist = reinterpret_cast<TEXT_ASSIST*>(&ta);
  fuzz::InitStation(&objs, &coh, &keyboard, &oia, &screen, reply.data(), kind);

  WORD r = coh.Process_RX(record.empty() ? nullptr : record.data(), static_cast<WORD>(length), header, 3);
  FUZZ_CHECK(r == 0 || r == 31 || (telnet && r == 8));
  FUZZ_CHECK(objs.dwReplyLen <= kReplyBufferSize);

  // The handler alone: the bytes after a command, in a buffer of exactly their size.
  if (length > 0) {
    std::vector<BYTE> exact(record.begin(), record.end());
    coh.Process_RX(nullptr, 0, header, 3);  // the record's header for the reply
    objs.dwReplyLen = 0;
    g_nTaCalls = 0;
    UINT consumed = 0xFFFFFFFF;
    sf::KIND k = sf::Classify(exact.data(), exact.size());
    WORD result = sf::WriteStructuredField(&objs, exact.data(), static_cast<UINT>(exact.size()), &consumed, telnet);
    FUZZ_CHECK(consumed <= exact.size());
    if (k == sf::QUERY) {
      FUZZ_CHECK(result == 0 && consumed == 5);
      size_t want = telnet ? sf::kQueryReplyTelnet : sf::kQueryReplyAppc;
      FUZZ_CHECK(objs.dwReplyLen == want);
      FUZZ_CHECK(reply[0] == 0 && reply[1] == want);
      sf::DEVICE d = sf::EmulatedDevice(fuzz::DisplayConfig(kind));
      size_t at = telnet ? 40 : 41;
      FUZZ_CHECK(memcmp(reply.data() + at, d.type, 4) == 0 && memcmp(reply.data() + at + 4, d.model, 3) == 0);
      FUZZ_CHECK(transport.GetReplyPending() == 1);
    } else if (k == sf::TYPE_72 && !telnet) {
      FUZZ_CHECK(result == 1 && consumed == 0 && objs.dwReplyLen == sf::kType72Reply);
    } else {
      FUZZ_CHECK(result == 1 && consumed == exact.size());
      FUZZ_CHECK(g_nTaCalls == 1 && g_pTaData == exact.data() && g_uTaLength == exact.size());
    }
  }
  screen.FreeBuffers();
  return 0;
}
