// The 3270 data stream handler over arbitrary outbound streams: a display or 3270 printer
// session bound as the host does, then chains of request units through the half-session
// into COH and the presentation space, then every inbound reply of the screen they left.
// The addresses must stay inside the space, replies inside their buffer, and every pool
// buffer must come back.
#include <cstring>
#include <memory>

#include "display/coh.h"
#include "display/keyboard.h"
#include "display/oia.h"
#include "display/screen.h"
#include "frontend.h"
#include "hs_link.h"
#include "lu_descriptor.h"
#include "print/printer.h"

namespace {

// Drives a 3270 session built from the library's own half-session, COH, screen, keyboard, OIA and
// printer objects, with this class standing in for the LU around them. The components reach each
// other through one LU_COMPONENTS, which is filled in before their Init calls. Each input record
// becomes one PIU; the result of HALF_SESSION::Receive decides whether COH gets it, and Check then
// tests the screen. Responses come back through this class to the half-session. The session
// objects are built anew for each input, while the frame pool and the front-end callback are set
// up once.
class FUZZ_SESSION : public LU_SERVICES {
 public:
  // A custom table flips the high bit, 0x41 to 0xC1, and bypasses aucToPc.
  BYTE ToPC(BYTE b) override { return bCustom ? static_cast<BYTE>(b ^ 0x80) : aucToPc[b]; }
  BYTE ToHost(BYTE b) const override { return static_cast<BYTE>(b + 0x40); }
  void Unbind() override {}
  void SendPositiveResponse() override { pHs->SendPositiveResponse(); }
  void SendNegativeResponse(DWORD dwSense) override { pHs->SendNegativeResponse(dwSense); }
  void SetPrintWait(DWORD) override {}
  DWORD GetNotifyTarget() const override { return 1; }
  bool LoadText(UINT, char*, int) override { return false; }
  // Borrowed; it must be set before a component can answer, because both response overrides go
  // through it.
  sna::HALF_SESSION* pHs = nullptr;
  bool bCustom = false;
  BYTE aucToPc[256] = {};
};

LRESULT WINAPI FrontEnd(DWORD, DWORD, DWORD, DWORD) { return 0; }

// The cell counts of models 2 to 5: 24 x 80, 32 x 80, 43 x 80 and 27 x 132.
bool Tabled(DWORD dwSize) { return dwSize == 1920 || dwSize == 2560 || dwSize == 3440 || dwSize == 3564; }

// Both positions must be below the cell count, while the video end mark sits one past the last
// cell, at index size.
void Check(const SCREEN& screen) {
  const DWORD size = screen.GetBufferSize();
  FUZZ_CHECK(Tabled(size));
  FUZZ_CHECK(screen.GetBufferAddress() < size);
  FUZZ_CHECK(screen.GetCursor() < size);
  FUZZ_CHECK(screen.Video(size) == scr::VIDEO_END);
  FUZZ_CHECK(screen.ReplyLength() <= scr::kReplyCapacity);
}

// Record flags.
enum : uint8_t { REC_LAST = 0x01, REC_CD = 0x02, REC_SSCP = 0x04 };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFramePool();
  SetFrontEndCallback(FrontEnd);
  return 0;
}

// Input: a setup byte (bit 0 printer, bits 1-2 the model less 2, bit 3 pass-through, bit 4
// host code, bit 5 a custom table, bit 6 queries allowed), then records: a flags byte (bit 0
// ends the chain, bit 1 changes direction, bit 2 SSCP-LU text), a 2-byte big-endian length
// and the request unit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Counted before the inner block opens, so that the comparison at the end runs after the block's
  // objects are destroyed.
  const LONG lFreeAtStart = FramePool()->GetFreeCount();
  const uint8_t bSetup = data[0];
  const bool bPrinter = bSetup & 1;
  {
    fuzz::HS_LINK link;
    auto hs = std::make_unique<sna::HALF_SESSION>();
    sna::HS_PARAMETERS parameters = {1, 0, 0, 1, 0, fuzz::HS_LOCAL_ADDRESS};
    hs->Init(&link, parameters);
    // Six bytes of transmission header, three of request header, then the BIND from 0x31. The same
    // BIND serves displays and printers.
    static const BYTE abBind[] = {0x2D, 0x00, 0x02, 0x01, 0x00, 0x01, 0x6B, 0x80, 0x00, 0x31, 0x01, 0x03, 0x03,
                                  0xB1, 0x90, 0x30, 0x80, 0x00, 0x01, 0x85, 0x85, 0x00, 0x00, 0x01, 0x00};
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, fuzz::HS_ACTLU, sizeof fuzz::HS_ACTLU) == 0x203);
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, abBind, sizeof abBind) == 0x105);
    // BIND is left to the caller to answer, so this response has to precede SDT.
    FUZZ_CHECK(hs->SendPositiveResponse() == 0);
    FUZZ_CHECK(fuzz::ReceiveBytes(*hs, fuzz::HS_SDT, sizeof fuzz::HS_SDT) == 0x216);

    FUZZ_SESSION session;
    session.pHs = hs.get();
    session.bCustom = (bSetup >> 5) & 1;
    // This is not the inverse of ToHost: 0x41 becomes 0x21 here, and ToHost turns 0x21 into 0x61.
    for (int i = 0; i < 256; ++i) session.aucToPc[i] = static_cast<BYTE>(i >= 0x40 ? i - 0x20 : i);
    LU_DESCRIPTOR settings;
    memset(&settings, 0, sizeof settings);
    settings.ucTopMargin = 1;
    settings.ucBottomMargin = 66;
    settings.ucRightMargin = 132;
    settings.ucCrLfDsc = 1;
    settings.dwDscMaxCharPerLine = 132;
    OIA oia;
    KEYBOARD keyboard;
    PRINTER printer;
    SCREEN screen;
    COH coh;
    LU_COMPONENTS c{};
    c.pSession = &session;
    c.pOia = &oia;
    c.pKeyboard = bPrinter ? nullptr : &keyboard;
    c.pPrinter = &printer;
    c.pScreen = &screen;
    c.pHandler = &coh;
    c.pHalfSession = hs.get();
    oia.Init(&session);
    keyboard.Init(c);
    printer.Open(c, &settings, 1);
    printer.SetLuType(bPrinter ? prt::kLuType3270 : prt::kLuTypeScs);
    // Two setup bits give models 2 to 5; a setup byte of 0x06, for example, selects model 5.
    FUZZ_CHECK(screen.Init(c, static_cast<BYTE>(2 + ((bSetup >> 1) & 3)),
                           bPrinter ? scr::kKindPrinter : scr::kKindDisplay, 0x20, nullptr) == 0);
    coh.Init(c, bPrinter ? 3 : 2, 5, session.bCustom);
    screen.SetPassThrough((bSetup >> 3) & 1);
    screen.SetQueryAllowed((bSetup >> 6) & 1);
    screen.SetDdmBufferSize(0x2000);
    if (bSetup & 0x10) {
      screen.SetHostCodeMode(1);
      screen.ToHost();
    }
    hs->bQueryFlags = 0x83;
    if (bPrinter) printer.StartJob();

    WORD wSeq = 2;
    bool bFirst = true;
    size_t at = 1;
    while (at + 3 <= size) {
      const uint8_t bFlags = data[at];
      size_t n = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
      at += 3;
      // A length beyond the input is cut to what remains: with 10 bytes in all, a first record
      // claiming 256 gets 6.
      if (n > size - at) n = size - at;
      std::vector<BYTE> image;
      if (bFlags & REC_SSCP) {
        // SSCP text is a whole chain in one element and leaves bFirst alone, so it can fall
        // between the elements of an LU-LU chain.
        image = {0x2C, 0x00, 0x02, 0x00, static_cast<BYTE>(wSeq >> 8), static_cast<BYTE>(wSeq), 0x03, 0x80, 0x00};
      } else {
        const bool bLast = bFlags & REC_LAST;
        BYTE rh2 = 0;
        if (bFirst && hs->GetBracketState() == sna::BRACKET_BETWEEN) rh2 |= sna::RH2_BEGIN_BRACKET;
        if (bLast && (bFlags & REC_CD)) rh2 |= sna::RH2_CHANGE_DIRECTION;
        // A lone element carries 0x03 and asks for a definite response (0x80); a first element
        // with more to follow carries 0x02 and asks for exception responses only (0x90).
        image = {0x2C, 0x00, 0x02, 0x01, static_cast<BYTE>(wSeq >> 8), static_cast<BYTE>(wSeq),
                 static_cast<BYTE>((bFirst ? 0x02 : 0) | (bLast ? 0x01 : 0)), static_cast<BYTE>(bLast ? 0x80 : 0x90),
                 rh2};
        bFirst = bLast;
      }
      ++wSeq;
      image.insert(image.end(), data + at, data + at + n);
      at += n;
      // The PIU stays owned here, and Receive and COH only borrow it, so it is released on each
      // turn of the loop.
      std::unique_ptr<SNA_PIU> piu(fuzz::PiuOf(image.data(), image.size()));
      const WORD r = hs->Receive(piu.get());
      // The low byte is the kind of request and the high byte says who answers. LU-LU data reaches
      // COH only if the answer is left to the caller.
      if ((r & 0xFF00) == sna::HS_CALLER_ANSWERS && (r & 0xFF) == sna::KIND_LU_LU_FMD) {
        coh.Process(piu.get());
      } else if ((r & 0xFF) == sna::KIND_SSCP_LU_FMD && !bPrinter) {
        coh.ProcessText(piu.get());
      }
      Check(screen);
      FUZZ_CHECK(coh.TransferCount() <= static_cast<LONG>(coh::kTransferBufferSize));
    }
    if (bPrinter) printer.EndJob();

    // Every reply of the screen the stream left.
    for (DWORD mode : {scr::REPLY_FIELD, scr::REPLY_EXTENDED, scr::REPLY_CHARACTER}) {
      screen.ReadBuffer(mode);
      Check(screen);
    }
    screen.ReadModified(0);
    screen.ReadModified(1);
    screen.SendQueryReply();
    screen.SendSscpText();
    Check(screen);
    // The edits start wherever the stream left the buffer address, which Check has just found to
    // be inside the space.
    screen.SetCursor(screen.GetBufferAddress());
    screen.InsertChar('x');
    screen.DeleteChar();
    screen.EraseEOF();
    screen.BackTab();
    Check(screen);
    hs->Reset();
  }
  FUZZ_CHECK(FramePool()->GetFreeCount() == lFreeAtStart);
  return 0;
}
