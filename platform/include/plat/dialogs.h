// Dialogs, message boxes, the controls they hold (buttons, static texts, edits, progress
// bars) and the user-interface back end that shows them.
//
// Dialog templates. Win32 names a dialog by a resource of a module; here a program (or the
// resource loader) registers each template in code with plat::RegisterDialogTemplate, under
// the module handle and the id (or name) that DialogBoxParamA and CreateDialogParamA are
// later given. A template registered with module null serves every module.
//
// The back end. Nothing is drawn; what a person would see goes to one of two back ends,
// chosen by the environment (PLATFORM_UI=console or scripted; console when unset, but
// scripted once plat::ResetMachineForTests (plat/testing.h) ran, so that no test waits on stdin) or by
// plat::SetUiBackend:
// - console: a message box prints its caption, text and buttons on stdout and reads the
//   answer from stdin (a button's word, its first letter, or its number; an empty line is
//   the default button; end of input is Cancel, or the default button of a box without
//   one). A modal dialog prints its title, texts and buttons and reads which button to
//   press (its id or its label; empty: the default button; end of input: Cancel, and a
//   dialog still up after that ends with -1). Text
//   changes of a shown dialog print as lines; a progress bar redraws itself on one line.
// - scripted: the answers are given in advance as a list of steps (plat::ScriptUi of
//   plat/testing.h, or the
//   lines of the file $PLATFORM_UI_SCRIPT), and everything shown is recorded as events
//   (plat::UiEvents of plat/testing.h, and appended as lines to the file $PLATFORM_UI_EVENTS). A question
//   with no step for it never blocks: it is recorded as an "unscripted" event, reported on
//   stderr, and fails (MessageBoxA returns 0, a modal dialog ends with -1).
//
// Script steps, one a line ("#" starts a comment):
//   messagebox <answer> [text=<part of the text>] [caption=<part of the caption>]
//       answers the next message box that matches; <answer> is IDOK, OK, IDYES, 6, ...
//   press <control id> [dialog=<template id or name>] [when=<control id>:<text>]
//       clicks a button of the next dialog that waits for the user
//   cancel [dialog=...] [when=...]   the Escape key: WM_COMMAND IDCANCEL
//   close [dialog=...] [when=...]    the system menu's Close: WM_CLOSE
// A step takes the first question it applies to; other steps wait their turn in order.
// Modal dialogs ask when their queue is empty. A modeless dialog takes a step whose
// dialog= names it when its thread finds its queue empty; with when=, only once control
// <id> of that dialog has shown a text containing <text>.
//
// Events, one a line, fields separated by tabs (tabs, line ends and backslashes in values
// written as \t, \n and \\):
//   messagebox caption= text= style=0x.. answer=      (answer 0 when unscripted)
//   dialog id= title= then control=<id>:<class>:<text> for each control
//   text dialog= control= text=      (a text changed while its dialog was shown; control 0
//                                     is the dialog's title)
//   progress dialog= control= pos= min= max=
//   press dialog= control=  /  cancel dialog=  /  close dialog=
//   end dialog= result=      (a modal dialog ended)
//   beep type=0x..
//   unscripted ask=<messagebox or dialog> then the fields of that question
//   badstep line=      (a line of $PLATFORM_UI_SCRIPT that is not a step)
#pragma once

#include <string>
#include <vector>

#include "plat/user.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog window longs (offsets into a dialog's extra bytes).
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
#define DLGWINDOWEXTRA 30

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_SETFOREGROUND 0x200L
#define DS_CENTER 0x0800L

// Button, static and edit controls.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BN_CLICKED 0
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define IDC_STATIC (-1)

// Progress bars (common controls).
#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSA
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_STANDARD_CLASSES 0x00004000

// Message boxes (the icons are in user.h).
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

EXTERN_C DLLEXPORT int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

EXTERN_C DLLEXPORT HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define CreateDialogA(inst, name, parent, proc) CreateDialogParamA(inst, name, parent, proc, 0L)
EXTERN_C DLLEXPORT INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define DialogBoxA(inst, name, parent, proc) DialogBoxParamA(inst, name, parent, proc, 0L)
EXTERN_C DLLEXPORT BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
EXTERN_C DLLEXPORT LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Dispatches a message for the dialog or one of its controls and answers TRUE; FALSE for
// any other message. There is no keyboard navigation.
EXTERN_C DLLEXPORT BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
EXTERN_C DLLEXPORT HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
EXTERN_C DLLEXPORT int WINAPI GetDlgCtrlID(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
EXTERN_C DLLEXPORT UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
EXTERN_C DLLEXPORT BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
EXTERN_C DLLEXPORT LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                                      LPARAM lParam);

// The control classes are always registered; these only answer success.
EXTERN_C DLLEXPORT void WINAPI InitCommonControls(void);
EXTERN_C DLLEXPORT BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

#define MessageBox MessageBoxA
#define CreateDialogParam CreateDialogParamA
#define CreateDialog CreateDialogA
#define DialogBoxParam DialogBoxParamA
#define DialogBox DialogBoxA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA

namespace plat {

// A control of a dialog template: class "BUTTON", "STATIC", "EDIT" or PROGRESS_CLASS; a
// button with BS_DEFPUSHBUTTON is the default button. Positions are dialog units.
struct DialogControl {
  int id = IDC_STATIC;
  std::string className;
  std::string text;
  DWORD style = WS_CHILD | WS_VISIBLE;
  int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
  std::string title;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::vector<DialogControl> controls;
};

// Registers (or replaces) the template that a module's dialog id or name stands for.
DLLEXPORT void RegisterDialogTemplate(HINSTANCE module, int id, const DialogTemplate& dialog);
DLLEXPORT void RegisterDialogTemplate(HINSTANCE module, const char* name, const DialogTemplate& dialog);

enum class UiBackend { Console, Scripted };

// Chooses the back end for this process (overrides $PLATFORM_UI).
DLLEXPORT void SetUiBackend(UiBackend backend);
DLLEXPORT UiBackend CurrentUiBackend();

}  // namespace plat
