/*
 * Keeps the state of a 3-D controls kit in process-wide maps, all guarded by gLock. Ctl3dRegister
 * must come first: subclassing, colours and paint counting are refused or skipped while
 * gRegistered is empty. Ctl3dSubclassDlg then swaps the window procedure of matching children for
 * SubclassProc, which forwards messages to the procedure saved in gSubclassed until the control is
 * destroyed.
 */
#include "ctl3d.h"

#include <map>
#include <mutex>

#include "plat/strings.h"

namespace {

std::mutex gLock;
std::map<HINSTANCE, int> gRegistered;
std::map<HWND, WNDPROC> gSubclassed;  // control -> its own procedure
std::map<HWND, UINT> gFramePaints;

bool AnyRegistered() {
  std::lock_guard<std::mutex> guard(gLock);
  return !gRegistered.empty();
}

WORD KindOf(HWND control) {
  char name[32] = {};
  if (GetClassNameA(control, name, sizeof name) <= 0) return 0;
  if (!lstrcmpiA(name, "BUTTON")) return CTL3D_BUTTONS;
  if (!lstrcmpiA(name, "LISTBOX")) return CTL3D_LISTBOXES;
  if (!lstrcmpiA(name, "EDIT")) return CTL3D_EDITS;
  if (!lstrcmpiA(name, "COMBOBOX")) return CTL3D_COMBOS;
  // Both static bits are returned, so asking for either kind selects the control.
  if (!lstrcmpiA(name, "STATIC")) return CTL3D_STATICTEXTS | CTL3D_STATICFRAMES;
  return 0;
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC own = nullptr;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gSubclassed.find(hwnd);
    if (it != gSubclassed.end()) {
      own = it->second;
      // The entry goes before the last message is forwarded, so a later window with the same
      // handle value starts unsubclassed.
      if (msg == WM_NCDESTROY) gSubclassed.erase(it);
    }
  }
  if (!own) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(own));
  return CallWindowProcA(own, hwnd, msg, wParam, lParam);
}

struct SubclassRequest {
  HWND dialog;
  WORD kinds;
};

BOOL CALLBACK SubclassChild(HWND child, LPARAM param) {
  const auto* request = reinterpret_cast<const SubclassRequest*>(param);
  // EnumChildWindows also visits nested descendants; the parent test keeps only direct children.
  // TRUE continues the enumeration.
  if (GetParent(child) != request->dialog || !(KindOf(child) & request->kinds)) return TRUE;
  std::lock_guard<std::mutex> guard(gLock);
  // Subclassing twice would save SubclassProc as the control's own procedure, and it would call
  // itself endlessly.
  if (gSubclassed.count(child)) return TRUE;
  LONG own = SetWindowLongA(child, GWL_WNDPROC, reinterpret_cast<LONG>(&SubclassProc));
  if (own) gSubclassed[child] = reinterpret_cast<WNDPROC>(own);
  return TRUE;
}

}  // namespace

BOOL WINAPI Ctl3dRegister(HINSTANCE hinstApp) {
  std::lock_guard<std::mutex> guard(gLock);
  ++gRegistered[hinstApp];
  return TRUE;
}

BOOL WINAPI Ctl3dUnregister(HINSTANCE hinstApp) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = gRegistered.find(hinstApp);
  if (it == gRegistered.end()) return FALSE;
  // Two registrations need two unregistrations before the module's entry goes.
  if (--it->second == 0) gRegistered.erase(it);
  return TRUE;
}

BOOL WINAPI Ctl3dEnabled(void) { return AnyRegistered() ? TRUE : FALSE; }

BOOL WINAPI Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit) {
  if (!AnyRegistered() || !IsWindow(hwndDlg)) return FALSE;
  SubclassRequest request{hwndDlg, grbit};
  EnumChildWindows(hwndDlg, &SubclassChild, reinterpret_cast<LPARAM>(&request));
  return TRUE;
}

BOOL WINAPI Ctl3dIsSubclassed(HWND hwnd) {
  std::lock_guard<std::mutex> guard(gLock);
  return gSubclassed.count(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI Ctl3dColorChange(void) { return AnyRegistered() ? TRUE : FALSE; }

HBRUSH WINAPI Ctl3dCtlColorEx(UINT wm, WPARAM, LPARAM) {
  if (!AnyRegistered() || wm < WM_CTLCOLORMSGBOX || wm > WM_CTLCOLORSTATIC) return nullptr;
  if (wm == WM_CTLCOLOREDIT || wm == WM_CTLCOLORLISTBOX) return nullptr;
  return CTL3D_FACE_BRUSH;
}

LONG WINAPI Ctl3dDlgFramePaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs before gLock is taken, because default handling can send messages that reach
  // SubclassProc, which takes the same non-recursive lock.
  LONG result = static_cast<LONG>(DefWindowProcA(hwnd, msg, wParam, lParam));
  if (AnyRegistered() && IsWindow(hwnd)) {
    std::lock_guard<std::mutex> guard(gLock);
    ++gFramePaints[hwnd];
  }
  return result;
}

UINT WINAPI Ctl3dFramePaints(HWND hwnd) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = gFramePaints.find(hwnd);
  return it == gFramePaints.end() ? 0 : it->second;
}
