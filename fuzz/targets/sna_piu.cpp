// SNA PIUs from wire images: SNA_PIU::SetPIU over arbitrary frame bytes, then every reading
// of the PIU the engine uses. A PIU made gives back exactly its image; one refused holds
// nothing; either way every pool buffer comes back.
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "sna/sna_codes.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"

namespace {

constexpr BYTE kFill = 0xA5;

void CheckImage(const SNA_PIU& piu, const uint8_t* data, size_t size) {
  FUZZ_CHECK(piu.GetLength() == size);
  std::vector<BYTE> image(size + 16, kFill);
  FUZZ_CHECK(piu.GetImage(image.data(), static_cast<DWORD>(image.size())) == size);
  FUZZ_CHECK(memcmp(image.data(), data, size) == 0);
  for (size_t i = size; i < image.size(); ++i) FUZZ_CHECK(image[i] == kFill);
  // A short destination takes what fits and nothing more.
  DWORD shortBy = static_cast<DWORD>(size / 2);
  std::fill(image.begin(), image.end(), kFill);
  FUZZ_CHECK(piu.GetImage(image.data(), shortBy) == shortBy);
  FUZZ_CHECK(memcmp(image.data(), data, shortBy) == 0);
  FUZZ_CHECK(image[shortBy] == kFill);
}

void CheckRu(SNA_PIU& piu, const uint8_t* ru, size_t n) {
  FUZZ_CHECK(piu.GetRULength() == static_cast<LONG>(n));
  std::vector<BYTE> got(n + 8, kFill);
  FUZZ_CHECK(piu.Read(got.data(), static_cast<DWORD>(got.size()), 0) == n);
  FUZZ_CHECK(memcmp(got.data(), ru, n) == 0);
  FUZZ_CHECK(got[n] == kFill);
  BYTE b = 0;
  FUZZ_CHECK(piu.GetRU(&b, static_cast<DWORD>(n)) == false);
  if (n) FUZZ_CHECK(piu.GetRU(&b, static_cast<DWORD>(n - 1)) && b == ru[n - 1]);
  // Byte by byte from the start (each seen first without moving on), then in one piece
  // from the middle.
  piu.Rewind();
  for (size_t i = 0; i < n; ++i) {
    BYTE peeked = 0;
    FUZZ_CHECK(piu.PeekNextByte(&peeked) && peeked == ru[i]);
    FUZZ_CHECK(piu.GetNextByte(&b) && b == ru[i]);
  }
  FUZZ_CHECK(!piu.PeekNextByte(&b) && !piu.GetNextByte(&b));
  piu.Seek(static_cast<DWORD>(n / 2));
  std::fill(got.begin(), got.end(), kFill);
  DWORD rest = piu.ReadNext(got.data(), static_cast<DWORD>(got.size()));
  FUZZ_CHECK(rest == n - n / 2);
  FUZZ_CHECK(memcmp(got.data(), ru + (n - rest), rest) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  FUZZ_CHECK(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LONG freeBefore = FramePool()->GetFreeCount();
  {
    SNA_PIU piu;
    piu.SetPIU(data, static_cast<DWORD>(size));
    const bool hasRh = size > 0 && (data[0] & sna::TH0_FIRST_SEGMENT);
    const size_t header = hasRh ? sna::PIU_HEADER_LENGTH : sna::TH_LENGTH;
    // The pool holds every image this target is given.
    FUZZ_CHECK(piu.IsEmpty() == (size < header));
    if (piu.IsEmpty()) {
      FUZZ_CHECK(piu.GetLength() == 0 && piu.CountBufs() == 0);
      BYTE b = 0;
      FUZZ_CHECK(!piu.GetNextByte(&b) && !piu.GetRU(&b, 0));
      return 0;
    }
    FUZZ_CHECK(piu.HasRH() == hasRh);
    for (int i = 0; i < 6; ++i) FUZZ_CHECK(piu.GetTH(i) == data[i]);
    CheckImage(piu, data, size);
    CheckRu(piu, data + header, size - header);

    SNA_PIU copy(piu);
    CheckImage(copy, data, size);

    // Cut to a shorter wire length, the PIU is the image's start.
    DWORD cut = static_cast<DWORD>(header + (size - header) / 3);
    copy.Truncate(cut);
    CheckImage(copy, data, cut);

    // Refilled from a shorter image, nothing of the longer one stays.
    piu.SetPIU(data, static_cast<DWORD>(header));
    FUZZ_CHECK(piu.GetRULength() == 0);
    CheckImage(piu, data, header);
  }
  FUZZ_CHECK(FramePool()->GetFreeCount() == freeBefore);
  return 0;
}
