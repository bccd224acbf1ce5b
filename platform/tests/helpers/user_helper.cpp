// A second process for the window and dialog tests. Modes:
//   register NAME...        prints the number each name registers as, one a line (hex)
//   listen CLASS TITLE      creates a window, prints "hwnd <hex> tid <n>", then serves:
//                           "PlatTestPing" posted to the window: prints "ping <w> <l>" and
//                           posts "PlatTestPong" (w = its window, l + 1) to window w;
//                           "PlatTestPing" posted to the thread: prints "thread <w> <l>";
//                           WM_USER+5 sent: answers wParam * 2; WM_CLOSE ends with 0
//   single CLASS            one instance per machine: prints "running <hex>" and ends with 3
//                           when a window of CLASS exists, else serves as listen does
//   msgbox STYLE TEXT CAPTION   shows a message box; the exit code is its answer
//   dialog [stubborn]       shows a two-button dialog; the exit code is its result (a stubborn
//                           one ignores Cancel)
//   progress                shows a modeless dialog whose bar goes from 0 to 4 of 4
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/win32.h"

namespace {

UINT gPing, gPong;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == gPing) {
    printf("ping %u %ld\n", wParam, static_cast<long>(lParam));
    fflush(stdout);
    PostMessageA(reinterpret_cast<HWND>(wParam), gPong, reinterpret_cast<WPARAM>(hwnd), lParam + 1);
    return 0;
  }
  if (msg == WM_USER + 5) return static_cast<LRESULT>(wParam * 2);
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Serve(const char* cls, const char* title) {
  gPing = RegisterWindowMessageA("PlatTestPing");
  gPong = RegisterWindowMessageA("PlatTestPong");
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = cls;
  if (!RegisterClassA(&wc)) return 10;
  HWND hwnd = CreateWindowA(cls, title, WS_OVERLAPPEDWINDOW, 0, 0, 400, 250, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 11;
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  printf("hwnd %lx tid %u\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)), tid);
  fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == gPing) {
      printf("thread %u %ld\n", msg.wParam, static_cast<long>(msg.lParam));
      fflush(stdout);
      continue;
    }
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

bool gStubborn;

INT_PTR CALLBACK ChoiceProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && !(gStubborn && LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  alarm(30);  // never outlive a test that lost track of us
  if (argc < 2) return 2;
  if (!strcmp(argv[1], "register")) {
    for (int i = 2; i < argc; ++i) printf("%x\n", RegisterWindowMessageA(argv[i]));
    return 0;
  }
  if (!strcmp(argv[1], "listen") && argc == 4) return Serve(argv[2], argv[3]);
  if (!strcmp(argv[1], "single") && argc == 3) {
    if (HWND running = FindWindowA(argv[2], nullptr)) {
      HWND popup = GetLastActivePopup(running);
      if (IsIconic(popup))
        ShowWindow(popup, SW_RESTORE);
      else
        BringWindowToTop(popup);
      printf("running %lx\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(running)));
      return 3;
    }
    return Serve(argv[2], "single");
  }
  if (!strcmp(argv[1], "msgbox") && argc == 5)
    return MessageBoxA(nullptr, argv[3], argv[4], static_cast<UINT>(strtoul(argv[2], nullptr, 0)));
  if (!strcmp(argv[1], "dialog")) {
    gStubborn = argc > 2 && !strcmp(argv[2], "stubborn");
    plat::DialogTemplate t;
    t.title = "Setup";
    t.controls = {{IDC_STATIC, "STATIC", "Install the driver now?"},
                  {1, "BUTTON", "&Next >", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON},
                  {2, "BUTTON", "E&xit", WS_CHILD | WS_VISIBLE}};
    plat::RegisterDialogTemplate(nullptr, 1000, t);
    return static_cast<int>(DialogBoxParamA(nullptr, MAKEINTRESOURCE(1000), nullptr, ChoiceProc, 0));
  }
  if (!strcmp(argv[1], "progress")) {
    plat::DialogTemplate t;
    t.title = "Installing...";
    t.style |= WS_VISIBLE;
    t.controls = {{1001, PROGRESS_CLASS, ""}, {1002, "STATIC", "Searching..."}};
    plat::RegisterDialogTemplate(nullptr, 104, t);
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(104), nullptr, ChoiceProc, 0);
    if (!dlg) return 1;
    SendDlgItemMessageA(dlg, 1001, PBM_SETRANGE, 0, MAKELPARAM(0, 4));
    for (int pos = 1; pos <= 4; ++pos) {
      if (pos == 3) SetDlgItemTextA(dlg, 1002, "half way");
      SendDlgItemMessageA(dlg, 1001, PBM_SETPOS, pos, 0);
    }
    return DestroyWindow(dlg) ? 0 : 1;
  }
  return 2;
}
