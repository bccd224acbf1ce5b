// Windows, window classes, per-thread message queues and registered messages.
//
// There is no drawing: windows are message targets with a class, a procedure, a title,
// styles, extra bytes and a rectangle. Every window has a handle that is unique on the
// machine (all processes that share a root), so a window of one process can be found
// (FindWindowA) and posted to (PostMessageA) from another.
//
// Messages: each thread gets a queue at its first call that needs one. SendMessageA calls
// the procedure directly on the window's own thread; from another thread or process the
// message is delivered to that thread and the sender waits for the answer, handling
// messages sent to itself meanwhile. Only the 32-bit values of wParam and lParam travel
// to another process; system messages that carry pointers (WM_SETTEXT, WM_GETTEXT, ...)
// are refused there with ERROR_MESSAGE_SYNC_ONLY.
//
// Thread ids are the host's thread ids and process ids the host's process ids.
#pragma once

#include "plat/winerror.h"
#include "plat/wintypes.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// Window classes.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA, *PWNDCLASSA;
typedef WNDCLASSA WNDCLASS;
static_assert(sizeof(WNDCLASSA) == 40);

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;
static_assert(sizeof(CREATESTRUCTA) == 48);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG, *PMSG;
static_assert(sizeof(MSG) == 28);

#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L
#define CW_USEDEFAULT ((int)0x80000000)

// Special window handles.
#define HWND_DESKTOP ((HWND)0)
#define HWND_BROADCAST ((HWND)0xFFFF)
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

// Window longs; dialog windows also have DWL_MSGRESULT, DWL_DLGPROC and DWL_USER (dialogs.h).
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// PeekMessage options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_IME_CHAR 0x0286
#define WM_PALETTECHANGED 0x0311
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SC_CLOSE 0xF060

// Virtual keys that the keyboard state knows.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// MessageBeep sounds (also the message-box icons of dialogs.h).
#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK

// Classes.
EXTERN_C DLLEXPORT ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
EXTERN_C DLLEXPORT BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
EXTERN_C DLLEXPORT BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);
EXTERN_C DLLEXPORT int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);

// Windows.
EXTERN_C DLLEXPORT HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                               DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                               HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExA(0L, cls, name, style, x, y, w, h, parent, menu, inst, param)
EXTERN_C DLLEXPORT BOOL WINAPI DestroyWindow(HWND hWnd);
// A window of any process of this machine.
EXTERN_C DLLEXPORT BOOL WINAPI IsWindow(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI IsWindowVisible(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI IsWindowEnabled(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI IsIconic(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
EXTERN_C DLLEXPORT LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
EXTERN_C DLLEXPORT LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
EXTERN_C DLLEXPORT LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C DLLEXPORT LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                                  LPARAM lParam);
// Top-level windows of every process of the machine, matched by class name (or atom) and
// title, each compared without case; a null argument matches any. Message-only windows are
// not found. The most recently created match wins.
EXTERN_C DLLEXPORT HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
EXTERN_C DLLEXPORT DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
EXTERN_C DLLEXPORT HWND WINAPI GetParent(HWND hWnd);
EXTERN_C DLLEXPORT HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
EXTERN_C DLLEXPORT BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
EXTERN_C DLLEXPORT HWND WINAPI GetDesktopWindow(void);
EXTERN_C DLLEXPORT HWND WINAPI GetLastActivePopup(HWND hWnd);
EXTERN_C DLLEXPORT HWND WINAPI GetFocus(void);
EXTERN_C DLLEXPORT HWND WINAPI SetFocus(HWND hWnd);
// There is no screen: these change only the recorded state and answer as Win32 does.
EXTERN_C DLLEXPORT BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
EXTERN_C DLLEXPORT BOOL WINAPI UpdateWindow(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI SetForegroundWindow(HWND hWnd);
EXTERN_C DLLEXPORT BOOL WINAPI BringWindowToTop(HWND hWnd);
// Rectangles in pixels; the desktop is 1024 x 768. Moving sends no messages.
EXTERN_C DLLEXPORT BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
EXTERN_C DLLEXPORT BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
EXTERN_C DLLEXPORT BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
EXTERN_C DLLEXPORT BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                            UINT uFlags);
EXTERN_C DLLEXPORT BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
// A window of another process answers with the title it last gave a top-level window.
EXTERN_C DLLEXPORT int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
EXTERN_C DLLEXPORT int WINAPI GetWindowTextLengthA(HWND hWnd);

// Messages.
EXTERN_C DLLEXPORT BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C DLLEXPORT BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C DLLEXPORT LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C DLLEXPORT BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
EXTERN_C DLLEXPORT BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                            UINT wRemoveMsg);
// There is no keyboard input to translate: answers FALSE.
EXTERN_C DLLEXPORT BOOL WINAPI TranslateMessage(const MSG* lpMsg);
EXTERN_C DLLEXPORT LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
EXTERN_C DLLEXPORT BOOL WINAPI WaitMessage(void);
EXTERN_C DLLEXPORT void WINAPI PostQuitMessage(int nExitCode);
// The same name, in any case, gives the same number (0xC000 to 0xFFFF) in every process of
// the machine. Window classes take their atoms from the same table.
EXTERN_C DLLEXPORT UINT WINAPI RegisterWindowMessageA(LPCSTR lpString);

// Keyboard state and the beep.
EXTERN_C DLLEXPORT SHORT WINAPI GetAsyncKeyState(int vKey);
EXTERN_C DLLEXPORT SHORT WINAPI GetKeyState(int nVirtKey);
EXTERN_C DLLEXPORT BOOL WINAPI MessageBeep(UINT uType);

#define RegisterClass RegisterClassA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassName GetClassNameA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define FindWindow FindWindowA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define SendMessage SendMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define RegisterWindowMessage RegisterWindowMessageA

namespace plat {

// The keyboard state that GetAsyncKeyState and GetKeyState report, set by a front end or a
// test. Setting VK_LSHIFT or VK_RSHIFT also sets VK_SHIFT (likewise Control and Menu).
DLLEXPORT void SetKeyDown(int vKey, bool down);
DLLEXPORT void SetKeyToggled(int vKey, bool toggled);
DLLEXPORT void ReleaseAllKeys();

// How many times MessageBeep sounded in this process, and the sound of the last one.
DLLEXPORT unsigned BeepCount();
DLLEXPORT UINT LastBeepType();

}  // namespace plat
