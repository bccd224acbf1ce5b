// HALF_SESSION over arbitrary frames: a session set up as the host does (optionally active,
// bound and in data traffic), then a sequence of frames the link received or the LU sends,
// each followed by the LU session's answer. The session must keep answering and give every
// pool buffer back when it is reset.
#include <cstring>
#include <memory>

#include "hs_link.h"

namespace {

// What the LU session does after each frame, chosen by the record's first byte.
enum : uint8_t {
  ACT_NONE,
  ACT_POSITIVE,
  ACT_NEGATIVE,
  ACT_POSITIVE_DATA,
  ACT_NEGATIVE_DATA,
  ACT_NEGATIVE_TO,
  ACT_PACING,
  ACT_NEGATIVE_LONG,
};
// Where the record's frame goes.
enum : uint8_t { FRAME_RECEIVED, FRAME_SEND_DATA, FRAME_SEND_CONTROL, FRAME_SEND_SSCP };

const DWORD FRAME_SIZES[] = {FRAME_DATA_SIZE, 256, 100, 40, 16, 10, 9, 4096};

void Answer(sna::HALF_SESSION& hs, uint8_t bAction, const uint8_t* p, size_t n) {
  switch (bAction) {
    case ACT_POSITIVE: hs.SendPositiveResponse(); break;
    case ACT_NEGATIVE: hs.SendNegativeResponse(0x1003); break;
    case ACT_POSITIVE_DATA: hs.SendPositiveResponseData(p, static_cast<DWORD>(n)); break;
    case ACT_NEGATIVE_DATA: hs.SendNegativeResponseData(p, static_cast<DWORD>(n)); break;
    case ACT_NEGATIVE_TO: hs.SendNegativeResponseTo(fuzz::PiuOf(p, n), 0x0802); break;
    case ACT_PACING: hs.SendPacingResponse(); break;
    case ACT_NEGATIVE_LONG: hs.SendNegativeResponse(0x08350007); break;
    default: break;
  }
}

void Check(const sna::HALF_SESSION& hs, WORD wResult) {
  FUZZ_CHECK((wResult & 0xFF00) <= sna::HS_ANSWERED_NEGATIVE);
  FUZZ_CHECK(hs.GetSessionState() <= sna::HS_BOUND);
  FUZZ_CHECK(hs.GetDataTraffic() <= sna::HS_TRAFFIC_ACTIVE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFramePool();
  return 0;
}

// Input: a setup byte (bit 0 bind first, bit 1 initially active, bit 2 pacing answered,
// bit 3 short ACTLU response, bit 4 chaining link, bits 5-7 the link's frame size), then
// records: an action byte (bits 0-2 the answer, bits 3-4 where the frame goes), a 2-byte
// big-endian length and the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const LONG lFreeAtStart = FramePool()->GetFreeCount();
  uint8_t bSetup = data[0];
  fuzz::HS_LINK link;
  link.dwChaining = (bSetup >> 4) & 1;
  link.dwFrameSize = FRAME_SIZES[bSetup >> 5];
  auto hs = std::make_unique<sna::HALF_SESSION>();
  sna::HS_PARAMETERS parameters = {(bSetup >> 2) & 1u, (bSetup >> 3) & 1u, 0, 77, (bSetup >> 1) & 1u,
                                   fuzz::HS_LOCAL_ADDRESS};
  hs->Init(&link, parameters);

  if (bSetup & 1) {
    // The host's start: ACTLU, a BIND for LU type 1, its positive response, SDT.
    static const BYTE abBindRu[] = {0x31, 0x01, 0x03, 0x03, 0xB1, 0x90, 0x30, 0x80,
                                    0x00, 0x01, 0x85, 0x85, 0x00, 0x00, 0x01, 0x00};
    BYTE abBind[sizeof fuzz::HS_BIND_HEADER + sizeof abBindRu];
    memcpy(abBind, fuzz::HS_BIND_HEADER, sizeof fuzz::HS_BIND_HEADER);
    memcpy(abBind + sizeof fuzz::HS_BIND_HEADER, abBindRu, sizeof abBindRu);
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, fuzz::HS_ACTLU, sizeof fuzz::HS_ACTLU) == 0x203);
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, abBind, sizeof abBind) == 0x105);
    FUZZ_CHECK(hs->SendPositiveResponse() == 0);
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, fuzz::HS_SDT, sizeof fuzz::HS_SDT) == 0x216);
    FUZZ_CHECK(hs->GetSessionState() == sna::HS_BOUND);
  }

  size_t at = 1;
  while (at + 3 <= size) {
    uint8_t bAction = data[at];
    size_t n = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    const uint8_t* p = data + at;
    at += n;
    switch ((bAction >> 3) & 3) {
      case FRAME_RECEIVED: Check(*hs, fuzz::ReceiveBytes(*hs, p, n)); break;
      case FRAME_SEND_DATA: hs->SendData(fuzz::PiuOf(p, n)); break;
      case FRAME_SEND_CONTROL: {
        SNA_PIU* pPiu = fuzz::PiuOf(p, n);
        if (hs->SendControlRequest(pPiu) == 1) delete pPiu;
        break;
      }
      case FRAME_SEND_SSCP: hs->SendSscpData(fuzz::PiuOf(p, n)); break;
    }
    Answer(*hs, bAction & 7, p, n);
  }

  // Reset gives back every buffer, and the session starts again from ACTLU.
  hs->Reset();
  FUZZ_CHECK(FramePool()->GetFreeCount() == lFreeAtStart);
  size_t nSent = link.nSent;
  FUZZ_CHECK(fuzz::ReceiveBytes(*hs, fuzz::HS_ACTLU, sizeof fuzz::HS_ACTLU) == 0x203);
  FUZZ_CHECK(link.nSent == nSent + 1);
  FUZZ_CHECK(hs->GetSessionState() == sna::HS_ACTIVE);
  hs.reset();
  FUZZ_CHECK(FramePool()->GetFreeCount() == lFreeAtStart);
  return 0;
}
