// Frames from the host as the link driver delivers them: each input is a run of frames the
// link driver double hands out, polled through SNA_NODE::Poll (LINK_DRIVER::Receive, the PU's
// answers, the LU activation table, routing to an LU session). Whatever came, every pool
// buffer comes back and the node still answers a good ACTPU and routes a good frame after it.
//
// Input: byte 0 picks the link type, byte 1 bit 0 the short-response setting; then frames,
// each a 2-byte big-endian word (low 12 bits: the frame's length; bit 15: a 16-bit length
// field for the driver to report instead of the true one follows) and the frame's bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "dispatcher.h"
#include "fake_link_driver.h"
#include "fuzz_machine.h"
#include "idle_session.h"
#include "plat/module.h"
#include "sna/sna_codes.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"
#include "sna_node.h"

namespace {

typedef std::vector<BYTE> Bytes;

constexpr BYTE kLinkTypes[] = {0x23, 0x20, 0x21, 0x24, 0x01, 0x02};
constexpr size_t kMaxFrames = 64;
// What the driver's receive buffer holds at the default frame size.
constexpr size_t kMaxFrame = LINK_MIN_IO_FRAME - LINK_IO_FRAME;
constexpr BYTE kLuNumber = 1, kLuAddress = 2;

HMODULE gDriver = nullptr;
fakelink::STATE* gFake = nullptr;

Bytes Frame(Bytes th, const Bytes& rh, const Bytes& ru) {
  th.insert(th.end(), rh.begin(), rh.end());
  th.insert(th.end(), ru.begin(), ru.end());
  return th;
}

// An LU session that reads every PIU it is handed through and keeps the last image.
class READING_SESSION : public IDLE_SESSION {
 public:
  READING_SESSION() : IDLE_SESSION(LU_STATE_INACTIVE) {}
  void Receive(SNA_PIU* pPiu) override {
    last.assign(pPiu->GetLength(), 0);
    last.resize(pPiu->GetImage(last.data(), static_cast<DWORD>(last.size())));
    FUZZ_CHECK(last.size() == pPiu->GetLength());
    BYTE b;
    LONG n = 0;
    while (pPiu->GetNextByte(&b)) ++n;
    FUZZ_CHECK(n == pPiu->GetRULength());
    ++received;
    delete pPiu;
  }

  Bytes last;
  int received = 0;
};

READING_SESSION* gSession = nullptr;
NODE_LU_SESSION* MakeSession(BYTE) { return gSession = new READING_SESSION(); }

LINK_OPEN_BLOCK Block(BYTE ucLinkType, DWORD dwShortResponse) {
  LINK_OPEN_BLOCK b{};
  b.ucLinkType = ucLinkType;
  b.wMaxFrame = LINK_DEFAULT_FRAME;
  b.dwShortResponse = dwShortResponse;
  std::string path = fuzz::BesideProgram("DRVTEST.DLL");
  FUZZ_CHECK(path.size() < sizeof b.szDriverPath);
  memcpy(b.szDriverPath, path.c_str(), path.size());
  return b;
}

// Polls until the driver has handed out every frame (one poll may take several).
void Drain(size_t frames) {
  for (size_t i = 0; i <= frames && !gFake->rx.empty(); ++i) DispatcherIdle();
  FUZZ_CHECK(gFake->rx.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  FUZZ_CHECK(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
  DispatcherInit(nullptr);
  SetLuSessionFactory(&MakeSession);
  gDriver = LoadLibraryA(fuzz::BesideProgram("DRVTEST.DLL").c_str());
  FUZZ_CHECK(gDriver != nullptr);
  auto state = plat::ProcAs<fakelink::STATE_FN>(GetProcAddress(gDriver, "FakeLinkState"));
  FUZZ_CHECK(state != nullptr);
  gFake = state();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const LONG freeBefore = FramePool()->GetFreeCount();
  *gFake = fakelink::STATE{};
  gFake->status.ucLinkUp = 1;
  gFake->status.ucHostSessionUp = 1;

  size_t at = 2;
  while (at + 2 <= size && gFake->rx.size() < kMaxFrames) {
    const WORD word = static_cast<WORD>((data[at] << 8) | data[at + 1]);
    at += 2;
    fakelink::RX_FRAME f;
    if ((word & 0x8000) && at + 2 <= size) {
      f.nLengthField = data[at] | (data[at + 1] << 8);
      at += 2;
    }
    size_t n = word & 0x0FFF;
    if (n > size - at) n = size - at;
    if (n > kMaxFrame) n = kMaxFrame;
    f.frame.assign(data + at, data + at + n);
    at += n;
    gFake->rx.push_back(std::move(f));
  }
  const size_t frames = gFake->rx.size();

  {
    auto node = std::make_unique<SNA_NODE>(nullptr, nullptr);
    FUZZ_CHECK(node->Open(Block(kLinkTypes[data[0] % sizeof kLinkTypes], data[1] & 1), nullptr, nullptr, nullptr) == 0);
    LU_DESCRIPTOR desc{};
    desc.ucSlot = 0;
    desc.ucLuNumber = kLuNumber;
    desc.ucLocalAddr = kLuAddress;
    desc.ucLuType = 3;
    FUZZ_CHECK(node->OpenLU(0x100 + kLuNumber, &desc, 0) == NODE_LU_OPEN);
    READING_SESSION* session = gSession;
    Drain(frames);

    // A good ACTPU is still answered with its positive response.
    gFake->tx.clear();
    gFake->rx.push_back({Frame({0x2D, 0, 0, 1, 0, 1}, {0x6B, 0x80, 0}, {0x11, 0x01, 0x05})});
    Drain(1);
    FUZZ_CHECK(node->IsPuActive());
    bool answered = false;
    for (const Bytes& f : gFake->tx)
      answered |= f.size() > sna::PIU_HEADER_LENGTH && f[3] == 0 && (f[6] & 0x80) && f[9] == 0x11;
    FUZZ_CHECK(answered);

    // A frame for the session's address reaches it whole.
    const BYTE address = node->Table().GetAddress(0);
    if (address != LU_NONE && address != sna::SSCP_ADDRESS) {
      const Bytes good = Frame({0x2C, 0, address, 1, 0, 5}, {0x03, 0x80, 0}, {0x5A});
      const int before = session->received;
      gFake->rx.push_back({good});
      Drain(1);
      FUZZ_CHECK(session->received == before + 1 && session->last == good);
    }
    FUZZ_CHECK(node->CloseLU(kLuNumber) == NODE_CLOSED);
  }
  FUZZ_CHECK(FramePool()->GetFreeCount() == freeBefore);
  return 0;
}
