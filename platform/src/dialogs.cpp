// Dialogs: the template registry, modal and modeless creation, the dialog manager's default
// procedure, the dialog-item helpers and the hooks that tell the back end what a dialog shows.
#include <cstdio>
#include <cstring>
#include <map>

#include "uiback_internal.h"
#include "user_internal.h"

namespace plat {
namespace {

// Keyed by module and by the text from TemplateKey. A null module holds templates that any module
// can fall back on.
struct Templates {
  std::mutex lock;
  std::map<std::pair<ULONG_PTR, std::string>, DialogTemplate> byKey;
};

Templates& T() {
  static Templates* t = new Templates;
  return *t;
}

// "1000" for an id (also written "#1000"), the upper-case name for a name.
std::string TemplateKey(LPCSTR name) {
  // Must come first: an id is not a readable address, so it cannot be made into a string.
  if (IS_INTRESOURCE(name)) return std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(name)));
  std::string key = name;
  // A lone "#" stays a name. Numbers keep their low 16 bits as ids do, so "#66536" gives "1000".
  if (key.size() > 1 && key[0] == '#' && key.find_first_not_of("0123456789", 1) == std::string::npos)
    return std::to_string(strtoul(key.c_str() + 1, nullptr, 10) & 0xFFFF);
  return user::UpperAscii(key);
}

bool FindTemplate(HINSTANCE module, const std::string& key, DialogTemplate* out) {
  std::lock_guard<std::mutex> guard(T().lock);
  // The module's own template wins over one registered under null. The result is copied out, so
  // the registry lock is not held while windows are created.
  for (HINSTANCE m : {module, static_cast<HINSTANCE>(nullptr)}) {
    auto it = T().byKey.find({reinterpret_cast<ULONG_PTR>(m), key});
    if (it != T().byKey.end()) {
      *out = it->second;
      return true;
    }
  }
  return false;
}

}  // namespace

void RegisterDialogTemplate(HINSTANCE module, int id, const DialogTemplate& dialog) {
  std::lock_guard<std::mutex> guard(T().lock);
  // Registering the same module and id again replaces the earlier template.
  T().byKey[{reinterpret_cast<ULONG_PTR>(module), std::to_string(id & 0xFFFF)}] = dialog;
}

void RegisterDialogTemplate(HINSTANCE module, const char* name, const DialogTemplate& dialog) {
  if (name == nullptr) return;
  std::string key = TemplateKey(name);
  std::lock_guard<std::mutex> guard(T().lock);
  T().byKey[{reinterpret_cast<ULONG_PTR>(module), key}] = dialog;
}

}  // namespace plat

namespace plat::user {
namespace {

// Dialog units to pixels for the 8-point dialog font (base units 6 x 13).
int DluX(int x) { return x * 6 / 4; }
// Integer division drops the fraction: 10 units give 130 / 8 = 16 pixels down, and 10 * 6 / 4 = 15
// across.
int DluY(int y) { return y * 13 / 8; }

// The view of a dialog for the back end; false when the window is not a dialog.
bool ViewLocked(HWND hwnd, ui::DialogView* v) {
  // The caller must already hold Lock().
  std::shared_ptr<Window> w = FindLocked(hwnd);
  if (!w || !w->dialog) return false;
  v->hwnd = hwnd;
  v->key = w->dialog->key;
  v->title = w->title;
  v->modal = w->dialog->modal;
  for (HWND c : w->children) {
    std::shared_ptr<Window> k = FindLocked(c);
    if (!k) continue;
    ui::ControlView cv;
    cv.id = k->id;
    cv.cls = UpperAscii(ClassNameOf(*k));
    cv.text = k->title;
    cv.style = k->style;
    cv.enabled = !(k->style & WS_DISABLED);
    cv.visible = (k->style & WS_VISIBLE) != 0;
    v->controls.push_back(cv);
  }
  return true;
}

// Takes Lock() itself, so it must not be called with it held: the mutex is not recursive.
bool View(HWND hwnd, ui::DialogView* v) {
  std::lock_guard<std::mutex> guard(Lock());
  return ViewLocked(hwnd, v);
}

// The dialog a window belongs to when that dialog is shown: itself or its parent.
HWND ShownDialogOf(HWND hwnd, int* control) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = FindLocked(hwnd);
  if (!w) return nullptr;
  // Control 0 stands for the dialog itself; otherwise the control's id is reported. Just the
  // direct parent is looked at, not further ancestors.
  if (w->dialog) {
    *control = 0;
    return w->dialog->shown ? hwnd : nullptr;
  }
  std::shared_ptr<Window> p = w->parent ? FindLocked(w->parent) : nullptr;
  if (!p || !p->dialog || !p->dialog->shown) return nullptr;
  *control = w->id;
  return p->handle;
}

// Turns the back end's answer into posted messages, so that it passes through the message loop
// like real input, and then reports it through Acted. None posts and reports nothing.
void Perform(const ui::DialogView& v, const ui::Action& a) {
  switch (a.kind) {
    case ui::ActionKind::Press: PostMessageA(GetDlgItem(v.hwnd, a.control), BM_CLICK, 0, 0); break;
    case ui::ActionKind::Cancel: {
      HWND focus = GetFocus();
      // Escape goes to the focused window if that is the dialog or lies inside it, else to the
      // dialog; IsDialogMessageA accepts both.
      HWND target = focus && (focus == v.hwnd || IsChild(v.hwnd, focus)) ? focus : v.hwnd;
      PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      break;
    }
    case ui::ActionKind::Close: PostMessageA(v.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case ui::ActionKind::None: return;
  }
  ui::Current().Acted(v, a);
}

// The count lives in the queue of the window's own thread, where OfferModelessSteps reads it to
// skip the search when no modeless dialog is shown.
void AdjustModeless(HWND hwnd, int delta) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w || !w->queue) return;
  std::lock_guard<std::mutex> guard(w->queue->lock);
  w->queue->modelessDialogs += delta;
}

bool DialogEnded(HWND hwnd, INT_PTR* result) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = FindLocked(hwnd);
  // A destroyed dialog counts as ended and leaves *result alone, so the modal loop stops with the
  // value it had.
  if (!w || !w->dialog) return true;
  *result = w->dialog->result;
  return w->dialog->ended;
}

// Creates the dialog hidden, then its controls, then installs the dialog procedure and sends
// WM_INITDIALOG. Returns null with the last error set when the template is unknown or a control
// cannot be created.
HWND CreateDialogFrom(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  if (name == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::string key = TemplateKey(name);
  DialogTemplate t;
  if (!FindTemplate(inst, key, &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Visibility is held back until the controls exist and WM_INITDIALOG has run; the template's own
  // flag is consulted again at the end.
  DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
  int cx = DluX(t.cx), cy = DluY(t.cy);
  int x = DluX(t.x), y = DluY(t.y);
  // Centres on the desktop, not on the owner: a width of 300 on a 1024-pixel desktop gives x =
  // 362.
  if (t.style & DS_CENTER) {
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    x = (desk.right - cx) / 2;
    y = (desk.bottom - cy) / 2;
  }
  HWND dlg = CreateWindowExA(0, "#32770", t.title.c_str(), style, x, y, cx, cy, owner, nullptr, inst, nullptr);
  if (dlg == nullptr) return nullptr;
  {
    // Set before the dialog can be shown, because NoteVisibility decides by the modal flag whether
    // to count it.
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(dlg);
    if (w && w->dialog) {
      w->dialog->key = key;
      w->dialog->modal = modal;
    }
  }
  HWND focus = nullptr, first = nullptr;
  for (const DialogControl& c : t.controls) {
    HWND ctl = CreateWindowExA(0, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, DluX(c.x), DluY(c.y),
                               DluX(c.cx), DluY(c.cy), dlg,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(c.id)), inst, nullptr);
    if (ctl == nullptr) {
      // Saved because DestroyWindow may overwrite the error that explains the failure.
      DWORD err = GetLastError();
      DestroyWindow(dlg);
      SetLastError(err);
      return nullptr;
    }
    if (!first) first = ctl;
    // Picks the first enabled tab stop; without one the first control serves, and an empty
    // template leaves it null.
    if (!focus && (c.style & WS_TABSTOP) && !(c.style & WS_DISABLED)) focus = ctl;
  }
  if (!focus) focus = first;
  // Installed only now, so the procedure is not called through DefDlgProcA before all controls
  // exist.
  SetWindowLongA(dlg, DWL_DLGPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)));
  LRESULT setFocus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
  if (!Find(dlg)) return nullptr;
  // A nonzero answer asks for the default focus; zero means the procedure has dealt with the focus
  // itself.
  if (setFocus && focus && Find(focus)) SetFocus(focus);
  // Modal dialogs are shown later, by the loop in DialogBoxParamA.
  if ((t.style & WS_VISIBLE) && !modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// For these messages the dialog procedure's return value is itself the answer; for others it only
// says "handled" and the answer is in DWL_MSGRESULT.
bool IsSpecialResult(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG: return true;
    default: return false;
  }
}

// The Escape key or a click of IDCANCEL: a disabled Cancel button only beeps.
void CommandCancel(HWND dlg) {
  HWND ctl = GetDlgItem(dlg, IDCANCEL);
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  // Sent even if the dialog has no Cancel control; lParam is then null.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

}  // namespace

void NoteVisibility(HWND hwnd, bool visible) {
  ui::DialogView v;
  bool change = false;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hwnd);
    // Repeated calls with the same state stop here, which keeps the modeless count balanced and
    // the back end from hearing of a change twice.
    if (!w || !w->dialog || w->dialog->shown == visible) return;
    w->dialog->shown = visible;
    // The view is copied under the lock and the back end is called after its release, so that it
    // can use window functions that take the lock.
    change = ViewLocked(hwnd, &v);
  }
  if (!change) return;
  if (!v.modal) AdjustModeless(hwnd, visible ? 1 : -1);
  if (visible)
    ui::Current().Shown(v);
  else
    ui::Current().Hidden(v);
}

void NoteTextChanged(HWND hwnd) {
  int control = 0;
  HWND dlg = ShownDialogOf(hwnd, &control);
  if (!dlg) return;
  ui::DialogView v;
  if (!View(dlg, &v)) return;
  std::string text;
  if (control == 0) {
    text = v.title;
  } else if (const ui::ControlView* c = v.Control(control)) {
    text = c->text;
  }
  ui::Current().Text(v, control, text);
}

void NoteProgress(HWND hwnd) {
  int control = 0;
  HWND dlg = ShownDialogOf(hwnd, &control);
  // Progress is reported for controls only, not for the dialog itself.
  if (!dlg || control == 0) return;
  ui::DialogView v;
  int pos, min, max;
  {
    // Position, range and view are read under one lock so that they belong together.
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hwnd);
    if (!w || !ViewLocked(dlg, &v)) return;
    pos = w->pbPos;
    min = w->pbMin;
    max = w->pbMax;
  }
  ui::Current().Progress(v, control, pos, min, max);
}

// Offers each shown modeless dialog of this thread to the back end until one yields an action,
// performs that and returns true. At most one action is taken per call.
bool OfferModelessSteps() {
  if (!ui::MayOfferModeless()) return false;
  std::shared_ptr<Queue> q = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->modelessDialogs <= 0) return false;
  }
  for (HWND h : WindowsOfThread(CurrentTid())) {
    ui::DialogView v;
    {
      // Looked up afresh for each handle, since the back end's earlier calls may have hidden or
      // destroyed a window in the list.
      std::lock_guard<std::mutex> guard(Lock());
      std::shared_ptr<Window> w = FindLocked(h);
      if (!w || !w->dialog || w->dialog->modal || !w->dialog->shown || !ViewLocked(h, &v)) continue;
    }
    ui::Action a = ui::Current().OfferModeless(v);
    if (a.kind != ui::ActionKind::None) {
      Perform(v, a);
      return true;
    }
  }
  return false;
}

}  // namespace plat::user

using namespace plat::user;

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  return CreateDialogFrom(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

// Runs the modal loop. Waiting messages go first; when the queue is first empty the dialog is
// shown, and each later time the back end is asked for an action, whose posted messages the next
// rounds handle. A dialog ended during WM_INITDIALOG is therefore not shown by this loop.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  HWND dlg = CreateDialogFrom(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, true);
  if (dlg == nullptr) return -1;
  HWND owner = GetWindow(dlg, GW_OWNER);
  // Remembers whether the owner was enabled, so that one disabled beforehand stays disabled
  // afterwards.
  bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  INT_PTR result = 0;
  bool shown = false;
  while (!DialogEnded(dlg, &result)) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Posted again so that the caller's own message loop also sees the quit.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!IsDialogMessageA(dlg, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    if (!shown) {
      shown = true;
      ShowWindow(dlg, SW_SHOWNORMAL);
      continue;
    }
    plat::ui::DialogView v;
    if (!View(dlg, &v)) break;
    plat::ui::Action a = plat::ui::Current().AskModal(v);
    // With no message waiting and no action to take, nothing would end the dialog, so it is closed
    // with -1 instead of looping forever.
    if (a.kind == plat::ui::ActionKind::None)
      EndDialog(dlg, -1);
    else
      Perform(v, a);
  }
  if (disabledOwner) EnableWindow(owner, TRUE);
  plat::ui::DialogView v;
  // Fails if the dialog was destroyed meanwhile; then there is nothing left to report or destroy.
  if (View(dlg, &v)) {
    plat::ui::Current().Ended(v, result);
    DestroyWindow(dlg);
  }
  return result;
}

// Only records the result. The loop in DialogBoxParamA notices the flag and destroys a modal
// dialog; a modeless one is hidden and remains until its creator destroys it.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  bool modal;
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<Window> w = FindLocked(hDlg);
    if (!w || !w->dialog) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->dialog->ended = true;
    w->dialog->result = nResult;
    modal = w->dialog->modal;
  }
  if (!modal) ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

// Gives the dialog procedure the first chance at each message and applies the defaults only when
// it returns zero.
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(static_cast<LONG_PTR>(GetWindowLongA(hDlg, DWL_DLGPROC)));
  if (proc) {
    INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
    if (handled) return IsSpecialResult(Msg) ? handled : GetWindowLongA(hDlg, DWL_MSGRESULT);
    // The procedure may have destroyed the dialog, which leaves no window for the defaults.
    if (!Find(hDlg)) return 0;
  }
  switch (Msg) {
    // Closing becomes a posted Cancel command, handled on a later turn of the loop, while Escape
    // sends it at once. A disabled Cancel button refuses both with a beep.
    case WM_CLOSE: {
      HWND ctl = GetDlgItem(hDlg, IDCANCEL);
      if (ctl && !IsWindowEnabled(ctl))
        MessageBeep(0);
      else
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
      return 0;
    }
    case WM_INITDIALOG: return 0;
    default: return DefWindowProcA(hDlg, Msg, wParam, lParam);
  }
}

// TRUE means the message has been dealt with, dispatching included, so the caller must not
// dispatch it again.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
  if (lpMsg == nullptr || hDlg == nullptr) return FALSE;
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
  if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_ESCAPE) {
    CommandCancel(hDlg);
    return TRUE;
  }
  if (lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_RETURN) {
    plat::ui::DialogView v;
    // Enter presses the default button, or IDOK if no control is marked as default. If several
    // are, the last one counts.
    int id = IDOK;
    if (View(hDlg, &v))
      for (const auto& c : v.controls)
        if (c.IsDefault()) id = c.id;
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
    return TRUE;
  }
  DispatchMessageA(lpMsg);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  std::lock_guard<std::mutex> guard(Lock());
  std::shared_ptr<Window> w = RequireLocked(hDlg);
  if (!w) return nullptr;
  // Searches direct children in order, so the first of several controls with the same id is found.
  for (HWND c : w->children) {
    std::shared_ptr<Window> k = FindLocked(c);
    if (k && k->id == nIDDlgItem) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) { return GetWindowLongA(hWnd, GWL_ID); }

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  return ctl ? SetWindowTextA(ctl, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  if (!ctl) {
    // A missing control yields an empty string rather than leaving the buffer unset.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(ctl, lpString, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  // Room for the longest result, "-2147483648", which takes 12 bytes with its terminator. The
  // value 0xFFFFFFFF reads "-1" when signed and "4294967295" when not.
  char text[16];
  if (bSigned)
    snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
  else
    snprintf(text, sizeof text, "%u", uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  // Zero can be the control's own answer or mean that there is no such control.
  return ctl ? SendMessageA(ctl, Msg, wParam, lParam) : 0;
}

void WINAPI InitCommonControls(void) {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  // The size field must match exactly; beyond that check nothing is set up here.
  if (picce == nullptr || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
