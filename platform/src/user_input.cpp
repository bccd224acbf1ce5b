// Registered messages, the keyboard state and the beep.
#include <atomic>
#include <mutex>

#include "plat/machine.h"
#include "uiback_internal.h"
#include "user_internal.h"

namespace plat {
namespace {

// Bit 0x80 of a key: down; bit 0x01: toggled (Caps Lock and the like).
std::mutex gKeyLock;
// Indexed by virtual-key code and guarded by gKeyLock.
BYTE gKeys[256];
// The beep values are atomic because MessageBeep updates them without a lock.
std::atomic<unsigned> gBeeps{0};
std::atomic<UINT> gLastBeep{0};

// The generic key of a left or right key, or 0.
int GenericKey(int vKey) {
  switch (vKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

void ResetInput() {
  ReleaseAllKeys();
  gBeeps = 0;
  gLastBeep = 0;
}

// The constructor of this static object registers the hook, so a machine reset also releases the
// keys and clears the beep values.
struct ResetRegistration {
  ResetRegistration() { AddMachineResetHook(ResetInput); }
} gResetRegistration;

SHORT KeyState(int vKey) {
  if (vKey < 0 || vKey > 255) return 0;
  std::lock_guard<std::mutex> guard(gKeyLock);
  BYTE k = gKeys[vKey];
  // 0x8000 is the sign bit of a SHORT, so a key that is down reads as negative. Codes outside 0 to
  // 255 read as up and not toggled.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

}  // namespace

void SetKeyDown(int vKey, bool down) {
  if (vKey <= 0 || vKey > 255) return;
  std::lock_guard<std::mutex> guard(gKeyLock);
  gKeys[vKey] = static_cast<BYTE>(down ? (gKeys[vKey] | 0x80) : (gKeys[vKey] & ~0x80));
  // The generic key is down while either side is: with both Shift keys down, releasing the left
  // one leaves VK_SHIFT down until the right one is released too. Setting VK_SHIFT itself does not
  // touch the sides.
  if (int generic = GenericKey(vKey)) {
    bool any = false;
    for (int side = 0; side < 256; ++side)
      if (GenericKey(side) == generic && (gKeys[side] & 0x80)) any = true;
    gKeys[generic] = static_cast<BYTE>(any ? (gKeys[generic] | 0x80) : (gKeys[generic] & ~0x80));
  }
}

void SetKeyToggled(int vKey, bool toggled) {
  if (vKey <= 0 || vKey > 255) return;
  std::lock_guard<std::mutex> guard(gKeyLock);
  gKeys[vKey] = static_cast<BYTE>(toggled ? (gKeys[vKey] | 0x01) : (gKeys[vKey] & ~0x01));
}

void ReleaseAllKeys() {
  std::lock_guard<std::mutex> guard(gKeyLock);
  for (BYTE& k : gKeys) k = 0;
}

unsigned BeepCount() { return gBeeps.load(); }

UINT LastBeepType() { return gLastBeep.load(); }

}  // namespace plat

// Drops the toggle bit, which GetKeyState keeps.
SHORT WINAPI GetAsyncKeyState(int vKey) { return static_cast<SHORT>(plat::KeyState(vKey) & 0x8000); }

SHORT WINAPI GetKeyState(int nVirtKey) { return plat::KeyState(nVirtKey); }

BOOL WINAPI MessageBeep(UINT uType) {
  // Counted before the back end is called, so the count does not depend on which one is selected.
  ++plat::gBeeps;
  plat::gLastBeep = uType;
  plat::ui::Current().Beep(uType);
  return TRUE;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
  if (lpString == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return plat::user::AddAtom(lpString);
}
