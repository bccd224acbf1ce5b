// Message boxes, answered by the user-interface back end.
#include "uiback_internal.h"
#include "user_internal.h"

// Turns the style bits into a list of buttons, asks the back end for an answer and returns it,
// with the owner disabled meanwhile. An answer of 0 counts as cancelled.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  plat::ui::MessageBoxView box;
  box.buttons = plat::ui::MessageBoxButtons(uType);
  if (box.buttons.empty()) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  box.caption = lpCaption ? lpCaption : "Error";
  box.text = lpText ? lpText : "";
  box.style = uType;
  size_t def = (uType & MB_DEFMASK) >> 8;
  // MB_DEFBUTTON2 gives index 1, which a one-button box lacks, so button 0 is used.
  box.defaultButton = box.buttons[def < box.buttons.size() ? def : 0];
  // The owner takes no input while the box is up.
  HWND owner = hWnd;
  if (owner && !plat::user::Find(owner)) owner = nullptr;
  // An owner already disabled stays so.
  bool disabled = owner && IsWindowEnabled(owner);
  if (disabled) EnableWindow(owner, FALSE);
  int answer = plat::ui::Current().AskMessageBox(box);
  if (disabled) EnableWindow(owner, TRUE);
  if (answer == 0) SetLastError(ERROR_CANCELLED);
  return answer;
}
