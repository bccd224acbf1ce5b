// The engine around a half-session for the fuzz targets: a link that checks and frees what it
// is given, the engine's frame pool, and PIUs built from exact-size copies of input bytes.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_machine.h"
#include "sna/half_session.h"

namespace fuzz {

class HS_LINK : public HS_SERVICES {
 public:
  WORD Send(SNA_PIU* pPiu) override {
    FUZZ_CHECK(pPiu != nullptr);
    DWORD n = pPiu->GetLength();
    FUZZ_CHECK(n >= sna::TH_LENGTH);
    std::vector<BYTE> image(n + 16);
    FUZZ_CHECK(pPiu->GetImage(image.data(), static_cast<DWORD>(image.size())) == n);
    last.assign(image.begin(), image.begin() + n);
    ++nSent;
    delete pPiu;
    return 0;
  }
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override {
    *pdwSize = dwFrameSize;
    *pdwChaining = dwChaining;
  }
  bool LoadText(UINT uId, char* psz, int cch) override {
    FUZZ_CHECK(psz != nullptr && cch > 0);
    snprintf(psz, static_cast<size_t>(cch), "%s", uId == 5 ? "Sent: " : "Received: ");
    return true;
  }
  void TextLine(DWORD, const char* psz) override { FUZZ_CHECK(strnlen(psz, 4096) < 4096); }

  std::vector<BYTE> last;  // the image of the last PIU sent
  size_t nSent = 0;
  DWORD dwFrameSize = FRAME_DATA_SIZE;
  DWORD dwChaining = 0;
};

// The engine's pool, built once per process.
inline void UseFramePool() {
  UseFreshMachine();
  if (FramePool() == nullptr) FUZZ_CHECK(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
}

// A PIU of the given bytes, read from a copy of exactly their length so that a read past
// them is caught.
inline SNA_PIU* PiuOf(const uint8_t* p, size_t n) {
  std::unique_ptr<BYTE[]> copy(new BYTE[n ? n : 1]);
  if (n) memcpy(copy.get(), p, n);
  return new SNA_PIU(copy.get(), static_cast<DWORD>(n));
}

// The host activates the LU: ACTLU from the SSCP to the LU at address 2.
constexpr BYTE HS_ACTLU[] = {0x2D, 0x00, 0x02, 0x00, 0x00, 0x01, 0x6B, 0x80, 0x00, 0x0D, 0x01, 0x01};
// The primary LU at address 1 to the LU: the header of a BIND, then its RU.
constexpr BYTE HS_BIND_HEADER[] = {0x2D, 0x00, 0x02, 0x01, 0x00, 0x01, 0x6B, 0x80, 0x00};
constexpr BYTE HS_SDT[] = {0x2D, 0x00, 0x02, 0x01, 0x00, 0x01, 0x6B, 0x80, 0x00, 0xA0};
constexpr BYTE HS_LOCAL_ADDRESS = 0x02;

inline WORD ReceiveBytes(sna::HALF_SESSION& hs, const uint8_t* p, size_t n) {
  std::unique_ptr<SNA_PIU> piu(PiuOf(p, n));
  return hs.Receive(piu.get());
}

}  // namespace fuzz
