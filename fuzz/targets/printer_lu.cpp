// The printer LU over arbitrary SCS print data: a session activated and bound as the host
// does, then LU-LU data requests of random RUs in random chains and brackets, a front end that
// starts, refuses or puts off jobs and acknowledges print buffers or not. Every print buffer
// stays within its size, and the session gives every pool buffer back when it goes.
#include <cstring>

#include "fuzz_machine.h"
#include "engine/frontend.h"
#include "lu/tests/prt_rig.h"
#include "sna/sna_frame.h"

namespace {

uint8_t gAnswers = 0;  // the front end's answers to job starts, two bits each in turn
int gAnswerShift = 0;

LRESULT WINAPI NullFrontEnd(DWORD, DWORD msg, DWORD, DWORD l) {
  if (msg == 0x508 || msg == 0x50F) {
    const BYTE* p = reinterpret_cast<const BYTE*>(l);
    FUZZ_CHECK(p != nullptr);
    FUZZ_CHECK(static_cast<DWORD>(p[0] | (p[1] << 8)) <= prt::kMaxData);
  }
  if (msg != 0x507) return 0;
  DWORD a = (gAnswers >> gAnswerShift) & 3;
  gAnswerShift = (gAnswerShift + 2) & 7;
  return a == 3 ? 0 : a;
}

// Record flags.
enum : uint8_t {
  REC_BC = 0x01, REC_EC = 0x02, REC_BB = 0x04, REC_EB = 0x08, REC_ER = 0x10, REC_PACING = 0x20,
  REC_DONE = 0x40,   // the front end acknowledges the print buffer after this request
  REC_READY = 0x80,  // the front end calls OpenPrintReady after it
};

HMODULE gEngine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  if (FramePool() == nullptr) FUZZ_CHECK(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
  DispatcherInit(nullptr);
  SetFrontEndCallback(NullFrontEnd);
  gEngine = prtrig::EngineModule(fuzz::BesideProgram("VORIN.dll"));
  FUZZ_CHECK(gEngine != nullptr);
  return 0;
}

// Input: a setup byte (bit 0 jobs end at UNBIND, bit 1 a pacing window, bit 2 UNBIND at the
// end, bit 3 a custom translation flag), the front end's answers byte, then records: a flags
// byte, a length byte and the RU.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const LONG lFreeAtStart = FramePool()->GetFreeCount();
  const uint8_t bSetup = data[0];
  gAnswers = data[1];
  gAnswerShift = 0;
  LU_DESCRIPTOR d = prtrig::Settings();
  d.ucEndPrintOnUnbind = bSetup & 1;
  if (bSetup & 8) memcpy(d.szCodePage, "CP001", 6);  // no such file: code page 037
  prtrig::RIG rig;
  rig.node.bKeep = false;
  FUZZ_CHECK(rig.Open(gEngine, d) == 0);
  rig.Start((bSetup & 2) ? 3 : 0);

  size_t at = 2;
  while (at + 2 <= size) {
    const uint8_t flags = data[at];
    size_t n = data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<BYTE> ru(data + at, data + at + n);
    at += n;
    BYTE rh1 = 0x80;
    if (flags & REC_ER) rh1 |= 0x10;
    if (flags & REC_PACING) rh1 |= 0x01;
    BYTE rh2 = static_cast<BYTE>(((flags & REC_BB) ? 0x80 : 0) | ((flags & REC_EB) ? 0x40 : 0));
    rig.Deliver(rig.Data(flags & (REC_BC | REC_EC), rh1, rh2, ru));
    if (flags & REC_DONE) rig.pSession->PrintDone();
    if (flags & REC_READY) rig.pSession->OpenPrintReady();
    rig.Pump();
  }
  rig.pSession->PrintDone();
  rig.Pump();
  if (bSetup & 4) {
    rig.Deliver(rig.Unbind());
    rig.pSession->PrintDone();
    rig.Pump();
  }
  rig.Close();
  FUZZ_CHECK(FramePool()->GetFreeCount() == lFreeAtStart);
  return 0;
}
