// The link driver test double (DRVTEST.DLL, and DRVNOLANG.DLL without "SetLanguage").
#include "fake_link_driver.h"

#include <cstring>

using fakelink::STATE;

namespace {

// The one instance behind all entries: a test gets its address from FakeLinkState, scripts answers
// in it and reads the recorded calls back.
STATE gState;
constexpr BYTE kHandle = 3;

WORD Length(const BYTE* io) { return static_cast<WORD>(io[LINK_IO_LENGTH] | (io[LINK_IO_LENGTH + 1] << 8)); }

}  // namespace

EXTERN_C DLLEXPORT STATE* WINAPI FakeLinkState() { return &gState; }

#ifndef FAKE_LINK_NO_LANGUAGE
EXTERN_C DLLEXPORT void WINAPI SetLanguage(const char* p) { gState.strLanguage = p ? p : ""; }
#endif

static WORD WINAPI Open(void*, LINK_CALLBACK, void*, DWORD) {
  ++gState.nOpens;
  // Success is a zero low byte with the handle in the high byte, 0x0300 here. A scripted result
  // counts only if its low byte is not zero; 0x0500 would still answer 0x0300.
  return (gState.wOpenResult & 0xFF) ? gState.wOpenResult : static_cast<WORD>(kHandle << 8);
}
static void WINAPI AfterOpen(DWORD h, DWORD, DWORD) {
  gState.handles.push_back(h);
  ++gState.nAfterOpen;
}
static WORD WINAPI Configure(DWORD h, void*, LINK_CALLBACK, DWORD, LINK_CONFIGURE_RECORD* r) {
  gState.handles.push_back(h);
  ++gState.nConfigure;
  // The name may fill its field without a terminator, so the length is bounded by the field's
  // size.
  gState.strConfigName = r ? std::string(r->szConfigName, strnlen(r->szConfigName, sizeof r->szConfigName)) : "";
  return 0;
}
static void WINAPI ReleaseNames(LINK_RELEASE_BLOCK* b) {
  ++gState.nReleaseNames;
  static const char kName[] = "TEST LINK";
  if (b) b->apszText[0] = kName;
}
static void WINAPI Status(DWORD h, LINK_STATUS* s) {
  gState.handles.push_back(h);
  *s = gState.status;
  // The count is raised before the comparison: with nMapFromCall 3, calls 1 and 2 show no flags
  // and call 3 is the first that does. Only the caller's copy is changed.
  if (++gState.nStatusCalls < gState.nMapFromCall) s->cMapFlags = 0;
  if (!gState.bOverrideWaiting) s->ucFrameWaiting = gState.rx.empty() ? 0 : 1;
}
static void WINAPI Reset(DWORD) { ++gState.nResets; }
static WORD WINAPI Receive(DWORD, BYTE* io) {
  if (gState.rx.empty()) return 1;
  fakelink::RX_FRAME f = gState.rx.front();
  gState.rx.pop_front();
  if (!f.frame.empty()) memcpy(io + LINK_IO_FRAME, f.frame.data(), f.frame.size());
  // The length field counts two more than the frame, so 10 bytes report 12, low byte first. A
  // scripted value of 0 or more replaces it, which lets a test announce a length that does not
  // match the frame.
  WORD field = static_cast<WORD>(f.nLengthField >= 0 ? f.nLengthField : f.frame.size() + 2);
  io[LINK_IO_LENGTH] = static_cast<BYTE>(field);
  io[LINK_IO_LENGTH + 1] = static_cast<BYTE>(field >> 8);
  return 0;
}
static WORD WINAPI Send(DWORD, BYTE* io) {
  WORD answer = 0;
  if (!gState.sendAnswers.empty()) {
    answer = gState.sendAnswers.front();
    gState.sendAnswers.pop_front();
  }
  // A frame is recorded only when the answer is 0; a refused one uses up its scripted answer and
  // leaves nothing in tx.
  if (answer == 0) {
    WORD field = Length(io);
    gState.txLengthFields.push_back(field);
    // The two extra counts are taken off again, and a field below 2 gives an empty frame instead
    // of a negative length.
    gState.tx.emplace_back(io + LINK_IO_FRAME, io + LINK_IO_FRAME + (field >= 2 ? field - 2 : 0));
  }
  return answer;
}
static WORD WINAPI Query(DWORD) { return gState.wQuery; }
static WORD WINAPI LuOpen(DWORD, DWORD slot) {
  gState.luOpened.push_back(slot);
  return 0;
}
static WORD WINAPI LuClose(DWORD, DWORD slot) {
  gState.luClosed.push_back(slot);
  return 0;
}
static void WINAPI Close(DWORD) { ++gState.nCloses; }
static void WINAPI Dump(DWORD h, LINK_DUMP_BLOCK* b) {
  gState.handles.push_back(h);
  ++gState.nDumps;
  // An empty vector's data() need not be null, so the null address is given explicitly.
  auto at = [](const std::vector<BYTE>& v) -> const void* { return v.empty() ? nullptr : v.data(); };
  b->wLevels = gState.wDumpLevels;
  b->wDataLength = static_cast<WORD>(gState.dumpData[0].size());
  b->pData = at(gState.dumpData[0]);
  b->dwBufferLength = static_cast<DWORD>(gState.dumpBuffer[0].size());
  b->pBuffer = at(gState.dumpBuffer[0]);
  // Level 0 has fields of its own, and levels 1 and 2 go to aLevels[0] and [1]. They are filled
  // whatever wLevels says, so it is up to the engine to heed the count.
  for (int i = 0; i < 2; ++i) {
    b->aLevels[i] = {static_cast<DWORD>(gState.dumpData[i + 1].size()), at(gState.dumpData[i + 1]),
                     static_cast<DWORD>(gState.dumpBuffer[i + 1].size()), at(gState.dumpBuffer[i + 1])};
  }
}

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(2, Open), PLAT_ORDINAL(3, Dump), PLAT_ORDINAL(5, Status), PLAT_ORDINAL(6, Receive), PLAT_ORDINAL(7, Query),
                     PLAT_ORDINAL(8, Reset), PLAT_ORDINAL(9, AfterOpen), PLAT_ORDINAL(11, Close), PLAT_ORDINAL(12, Send),
                     PLAT_ORDINAL(13, LuOpen), PLAT_ORDINAL(14, LuClose), PLAT_ORDINAL(15, ReleaseNames),
                     PLAT_ORDINAL(20, Configure));
