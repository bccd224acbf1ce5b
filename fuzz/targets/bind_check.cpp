// CheckBind over arbitrary BIND images, as each LU type the engine serves and one it does
// not, and the same images as the BIND an active half-session receives.
#include <cstring>
#include <memory>
#include <vector>

#include "hs_link.h"
#include "sna/bind_check.h"

namespace {

constexpr size_t CHECKED = 16;
constexpr DWORD SENSE_MASK = 0xFFFFFF00;
constexpr DWORD SENSE_BIND_BYTE = 0x08350000;

DWORD CheckCopy(const std::vector<BYTE>& v, size_t n) {
  std::unique_ptr<BYTE[]> copy(new BYTE[n ? n : 1]);
  if (n) memcpy(copy.get(), v.data(), n);
  return sna::CheckBind(n ? copy.get() : nullptr, n);
}

// The answer a half-session that the host activated gives to the image as a BIND RU.
void ReceiveAsBind(const std::vector<BYTE>& ru, DWORD dwSense) {
  fuzz::HS_LINK link;
  sna::HALF_SESSION hs;
  hs.Init(&link, {1, 0, 0, 77, 0, fuzz::HS_LOCAL_ADDRESS});
  FUZZ_CHECK(fuzz::ReceiveBytes(hs, fuzz::HS_ACTLU, sizeof fuzz::HS_ACTLU) == 0x203);
  std::vector<BYTE> frame(fuzz::HS_BIND_HEADER, fuzz::HS_BIND_HEADER + sizeof fuzz::HS_BIND_HEADER);
  frame.insert(frame.end(), ru.begin(), ru.end());
  size_t nSent = link.nSent;
  WORD wResult = fuzz::ReceiveBytes(hs, frame.data(), frame.size());
  if (ru.empty() || ru[0] != sna::RQ_BIND) return;  // another request
  if (dwSense == 0) {
    FUZZ_CHECK(wResult == 0x105);
    FUZZ_CHECK(link.nSent == nSent);
    FUZZ_CHECK(hs.SendPositiveResponse() == 0);
    FUZZ_CHECK(hs.GetSessionState() == sna::HS_BOUND);
  } else {
    // The negative response carries the 4 sense bytes, then the request code.
    FUZZ_CHECK(wResult == 0x305);
    FUZZ_CHECK(link.nSent == nSent + 1 && link.last.size() == sna::PIU_HEADER_LENGTH + 5);
    const BYTE* s = link.last.data() + sna::PIU_HEADER_LENGTH;
    FUZZ_CHECK((DWORD(s[0]) << 24 | DWORD(s[1]) << 16 | DWORD(s[2]) << 8 | s[3]) == dwSense);
    FUZZ_CHECK(s[4] == sna::RQ_BIND);
    FUZZ_CHECK(hs.GetSessionState() == sna::HS_ACTIVE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFramePool();
  return 0;
}

// Input: a BIND RU. It is checked as it is, then with its LU type byte set to 1, 2, 3 and 4
// (when it is long enough to hold one).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const LONG lFreeAtStart = FramePool()->GetFreeCount();
  std::vector<BYTE> base(data, data + size);
  for (int nType = 0; nType <= 4; ++nType) {
    if (nType > 0 && size <= sna::BIND_LU_TYPE) break;
    std::vector<BYTE> v = base;
    if (nType > 0) v[sna::BIND_LU_TYPE] = static_cast<BYTE>(nType);
    DWORD dwSense = CheckCopy(v, v.size());
    BYTE bLuType = v.size() > sna::BIND_LU_TYPE ? v[sna::BIND_LU_TYPE] : 0;

    // 0, or the sense naming one of the checked bytes; types other than 1-3 pass unexamined.
    FUZZ_CHECK(dwSense == 0 || ((dwSense & SENSE_MASK) == SENSE_BIND_BYTE && (dwSense & 0xFF) < CHECKED));
    if (bLuType < 1 || bLuType > 3) FUZZ_CHECK(dwSense == 0);

    // Bytes past the checked ones change nothing; a short RU reads as if padded with zeros.
    std::vector<BYTE> padded(v.begin(), v.begin() + (v.size() < CHECKED ? v.size() : CHECKED));
    FUZZ_CHECK(CheckCopy(padded, padded.size()) == dwSense);
    padded.resize(CHECKED, 0);
    FUZZ_CHECK(CheckCopy(padded, padded.size()) == dwSense);

    // The byte named is the first bad one: what follows it (but the LU type) does not matter.
    if (dwSense != 0) {
      size_t nBad = dwSense & 0xFF;
      for (size_t i = nBad + 1; i < CHECKED; ++i)
        if (i != sna::BIND_LU_TYPE) padded[i] = static_cast<BYTE>(~padded[i]);
      FUZZ_CHECK(CheckCopy(padded, padded.size()) == dwSense);
    }
    ReceiveAsBind(v, dwSense);
  }
  FUZZ_CHECK(FramePool()->GetFreeCount() == lFreeAtStart);
  return 0;
}
