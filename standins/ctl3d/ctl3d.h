// The 3-D controls kit, a static library linked into the programs that use it. A program
// registers itself at start and unregisters at the end; its dialogs have their controls
// subclassed, take their control colours from the kit and let it paint their frames.
// There is no drawing on this system: the kit keeps the state a painter would use.
#pragma once

#include "plat/user.h"
#include "plat/win32.h"

// Ctl3dSubclassDlg: which controls of a dialog to subclass.
#define CTL3D_BUTTONS 0x0001
#define CTL3D_LISTBOXES 0x0002
#define CTL3D_EDITS 0x0004
#define CTL3D_COMBOS 0x0008
#define CTL3D_STATICTEXTS 0x0010
#define CTL3D_STATICFRAMES 0x0020
#define CTL3D_ALL 0xffff

// The button-face colour's brush that Ctl3dCtlColorEx answers with (COLOR_BTNFACE + 1).
#define CTL3D_FACE_BRUSH ((HBRUSH)(UINT_PTR)16)

// TRUE; each registration of a module counts until its Ctl3dUnregister.
BOOL WINAPI Ctl3dRegister(HINSTANCE hinstApp);
// FALSE when the module was not registered.
BOOL WINAPI Ctl3dUnregister(HINSTANCE hinstApp);
// Whether any module is registered.
BOOL WINAPI Ctl3dEnabled(void);
// Subclasses the dialog's child controls of the kinds grbit names; FALSE when no module is
// registered or hwndDlg is not a window.
BOOL WINAPI Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit);
// Whether a control is subclassed by the kit.
BOOL WINAPI Ctl3dIsSubclassed(HWND hwnd);
// The system colours changed: TRUE when registered.
BOOL WINAPI Ctl3dColorChange(void);
// The brush for a WM_CTLCOLOR* message: the face brush for every control but edits and list
// boxes, which keep the window colour (null); null as well when no module is registered.
HBRUSH WINAPI Ctl3dCtlColorEx(UINT wm, WPARAM wParam, LPARAM lParam);
// WM_SETTEXT, WM_NCPAINT and WM_NCACTIVATE of a dialog: the default handling, then the 3-D
// frame; the result is the default handling's.
LONG WINAPI Ctl3dDlgFramePaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// How many times the kit painted a dialog's frame.
UINT WINAPI Ctl3dFramePaints(HWND hwnd);
