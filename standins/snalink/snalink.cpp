// The SNA link driver: the engine's link entries over a stream to an SNA host program.
#include <cstring>
#include <memory>

#include "link_port.h"
#include "link_records.h"
#include "link_settings.h"
#include "link_stream.h"
#include "plat/win32.h"

using namespace snalink;

namespace {

// Open failures (the low byte of the open's result).
constexpr WORD OPEN_NO_SETTINGS = 1;
constexpr WORD OPEN_NO_HANDLE = 2;
constexpr WORD OPEN_NO_HOST_PROGRAM = 3;
constexpr WORD OPEN_BAD_ADDRESS = 6;

constexpr int MAX_LINKS = 4;
// An entry's index plus one is its handle, and a null pointer marks a free slot.
std::unique_ptr<LINK_PORT> gLinks[MAX_LINKS];
char gszLanguage[3] = "US";

const char kRelease[] = "SNALINK 1.0";
const char kLinkKind[] = "stream link";
const char kNone[] = "";

LINK_PORT* Port(DWORD handle) {
  if (handle == 0 || handle > MAX_LINKS) return nullptr;
  return gLinks[handle - 1].get();
}

}  // namespace

EXTERN_C DLLEXPORT void WINAPI SetLanguage(const char* pszLanguage) {
  if (!pszLanguage) return;
  gszLanguage[0] = pszLanguage[0];
  // The second character is read only when the first is not the terminator, so an empty string is
  // not read past its end.
  gszLanguage[1] = pszLanguage[0] ? pszLanguage[1] : 0;
  gszLanguage[2] = 0;
}

// A result with a zero low byte is a success and carries the handle in its high byte; otherwise
// the low byte is the failure code and no slot was taken.
static WORD WINAPI LinkOpen(void* /*pLinkRecord*/, LINK_CALLBACK callback, void* /*pSessionRecord*/, DWORD) {
  LINK_SETTINGS settings;
  if (!ReadLinkSettings(settings)) return OPEN_NO_SETTINGS;
  LINK_ADDRESS address;
  std::string error;
  if (!ParseAddress(settings.strAddress, address, error)) return OPEN_BAD_ADDRESS;
  int slot = 0;
  while (slot < MAX_LINKS && gLinks[slot]) ++slot;
  // Checked before the host program is started, so a full table does not leave a program running
  // without a link.
  if (slot == MAX_LINKS) return OPEN_NO_HANDLE;
  if (!settings.strProgram.empty()) {
    std::vector<std::string> args{settings.strProgram, "--listen", settings.strAddress};
    if (!settings.strScript.empty()) args.push_back(settings.strScript);
    if (!plat::RunProgram(args, false, nullptr)) return OPEN_NO_HOST_PROGRAM;
  }
  gLinks[slot] = std::make_unique<LINK_PORT>(settings, address, callback);
  // A failed connection does not fail the open: the handle is valid and later status polls try
  // again.
  gLinks[slot]->Connect(settings.dwConnectTimeout);
  // Slot 0 gives 0x0100 and slot 3 gives 0x0400.
  return static_cast<WORD>((slot + 1) << 8);
}

static void WINAPI LinkAfterOpen(DWORD, DWORD, DWORD) {}

static WORD WINAPI LinkConfigure(DWORD handle, void*, LINK_CALLBACK, HWND, void*) { return Port(handle) ? 0 : 1; }

static void WINAPI LinkReleaseNames(LINK_RELEASE_BLOCK* block) {
  if (!block) return;
  block->wCount = 1;
  block->apszText[0] = kRelease;
  block->apszText[1] = kLinkKind;
  block->apszText[2] = kNone;
}

static void WINAPI LinkStatus(DWORD handle, LINK_STATUS* status) {
  if (!status) return;
  LINK_PORT* port = Port(handle);
  if (!port) {
    // An unknown handle reads as a link that is down. The map flags stay 0, so the map of 0xFF
    // bytes does not count as valid.
    memset(status, 0, sizeof *status);
    memset(status->aucMap, 0xFF, sizeof status->aucMap);
    return;
  }
  port->FillStatus(*status);
}

static void WINAPI LinkReset(DWORD handle) {
  if (LINK_PORT* port = Port(handle)) port->Reset();
}

static WORD WINAPI LinkReceive(DWORD handle, BYTE* pIoBuffer) {
  LINK_PORT* port = Port(handle);
  if (!port || !pIoBuffer) return RECEIVE_NONE;
  return port->Receive(pIoBuffer);
}

static WORD WINAPI LinkSend(DWORD handle, const BYTE* pIoBuffer) {
  LINK_PORT* port = Port(handle);
  if (!port) return SEND_LINK_DOWN;
  if (!pIoBuffer) return SEND_BAD_FRAME;
  return port->Send(pIoBuffer);
}

// 1 while the link is up (a new LU then waits for the host session), else 0.
static WORD WINAPI LinkQuery(DWORD handle) {
  LINK_PORT* port = Port(handle);
  return port && port->LinkUp() ? 1 : 0;
}

static WORD WINAPI LinkLuOpen(DWORD handle, DWORD slot) {
  LINK_PORT* port = Port(handle);
  // SetLuOpen ignores a slot out of range without a word, so the check here is what lets the
  // caller see a failure.
  if (!port || slot >= LINK_SLOTS) return 1;
  port->SetLuOpen(slot, true);
  return 0;
}

static WORD WINAPI LinkLuClose(DWORD handle, DWORD slot) {
  LINK_PORT* port = Port(handle);
  if (!port || slot >= LINK_SLOTS) return 1;
  port->SetLuOpen(slot, false);
  return 0;
}

static void WINAPI LinkClose(DWORD handle) {
  // Port checks the handle before it serves as an index. Destroying the port closes its socket and
  // frees the slot, so a later open may give out the same handle again.
  if (Port(handle)) gLinks[handle - 1].reset();
}

static void WINAPI LinkDump(DWORD handle, LINK_DUMP_BLOCK* block) {
  if (!block) return;
  // An unknown handle leaves the block as the caller passed it.
  if (LINK_PORT* port = Port(handle)) port->FillDump(*block);
}

// The entries are static functions exported by number, so these ordinals are what a client binds
// to, and changing one breaks it.
PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(2, LinkOpen), PLAT_ORDINAL(3, LinkDump), PLAT_ORDINAL(5, LinkStatus),
                     PLAT_ORDINAL(6, LinkReceive), PLAT_ORDINAL(7, LinkQuery), PLAT_ORDINAL(8, LinkReset),
                     PLAT_ORDINAL(9, LinkAfterOpen), PLAT_ORDINAL(11, LinkClose), PLAT_ORDINAL(12, LinkSend),
                     PLAT_ORDINAL(13, LinkLuOpen), PLAT_ORDINAL(14, LinkLuClose), PLAT_ORDINAL(15, LinkReleaseNames),
                     PLAT_ORDINAL(20, LinkConfigure));

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    // Closes the sockets of links that are still open when the module goes.
    for (auto& link : gLinks) link.reset();
  }
  return TRUE;
}
