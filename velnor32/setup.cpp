/*
 * Runs a hidden main window that leads the user through installing an ODBC driver with the
 * installer library found in the command line's folder. Run fills gState, binds the installer's
 * functions, creates the window and pumps messages; WndProc and DlgProc then read gState, since
 * window procedures receive no context of their own. Control moves by posted messages: WM_CREATE
 * posts the welcome step, which leads to the administrator or straight to the finish, and the
 * finish closes the window and ends the loop. The installer must stay loaded until the loop has
 * ended, because WndProc calls into it.
 */
#include "setup.h"

#include <initializer_list>

#include "ctl3d.h"
#include "plat/module.h"
#include "plat/resources.h"

namespace velnor32 {
namespace {

typedef BOOL(WINAPI* SQLInstallODBCFn)(HWND hwndParent, LPCSTR lpszInfFile, LPCSTR lpszSrcPath, LPCSTR lpszDrivers);
typedef BOOL(WINAPI* SQLConfigDataSourceFn)(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver, LPCSTR lpszAttributes);
typedef BOOL(WINAPI* SQLManageDataSourcesFn)(HWND hwnd);

constexpr int kWindowBytes = 4;
constexpr LONG kWelcome = 0;  // the dialogs' user word
constexpr LONG kConfirmation = 1;

struct State {
  HINSTANCE instance = nullptr;
  DWORD version = 0;
  std::string programDir;  // up to and including its last backslash
  std::string infPath;
  std::string caption;
  HMODULE odbcint = nullptr;
  HMODULE odbccp32 = nullptr;
  SQLInstallODBCFn installODBC = nullptr;
  SQLConfigDataSourceFn configDataSource = nullptr;
  SQLManageDataSourcesFn manageDataSources = nullptr;
  BOOL installResult = FALSE;
};
State gState;

// LoadStringA returns the length without the terminator and cuts the text to fit, so at most 255
// characters come back. A missing string gives length 0 and selects the fallback.
std::string LoadText(UINT id, const char* fallback) {
  char buffer[256];
  int length = LoadStringA(gState.instance, id, buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string(fallback);
}

// A text with each "%s" replaced by the next argument.
std::string Format(UINT id, std::initializer_list<std::string> args) {
  // The fallback pattern keeps the arguments visible when the string resource is missing: {"A",
  // "B"} gives "A B". Inserted text is not scanned again, so a path containing "%s" stays as it
  // is. Surplus arguments are dropped, and a "%s" without an argument becomes nothing.
  std::string pattern = LoadText(id, "%s %s"), text;
  auto next = args.begin();
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] == 's') {
      if (next != args.end()) text += *next++;
      ++at;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

// GetVersion puts the major version in the lowest byte and sets the top bit on systems outside the
// NT family. Both tests are needed: 0x80000A03 has major 3 and the top bit, so it matches; Windows
// 95 has the bit but major 4, and NT 3.51 has major 3 without the bit.
bool IsWin32s(DWORD version) { return LOBYTE(LOWORD(version)) <= 3 && (version & 0x80000000u); }

std::string Trim(const char* text) {
  std::string s = text ? text : "";
  size_t first = s.find_first_not_of(" \t");
  // Null, empty and all-blank input end here, which also keeps npos out of the length sum below.
  // For "  C:\ODBC " the first index is 2 and the last 8, giving 7 characters.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string LoadFailure(const std::string& path) {
  // The error is read before anything else, since the string loading inside Format may overwrite
  // it. For the same reason this must be called directly after the failed LoadLibraryA.
  DWORD error = GetLastError();
  if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return Format(kLibraryNotFoundString, {path});
  if (error == ERROR_BAD_FORMAT) return Format(kLibraryBadFormatString, {path});
  return Format(kLibraryFailedString, {path, std::to_string(error)});
}

// Frees in the reverse order of loading, because ODBCCP32.DLL depends on ODBCINT.DLL. Clearing the
// handles makes a second call harmless, and clearing the function pointers leaves none pointing
// into an unloaded library.
void UnloadInstaller() {
  if (gState.odbccp32) FreeLibrary(gState.odbccp32);
  if (gState.odbcint) FreeLibrary(gState.odbcint);
  gState.odbccp32 = gState.odbcint = nullptr;
  gState.installODBC = nullptr;
  gState.configDataSource = nullptr;
  gState.manageDataSources = nullptr;
}

// Loads ODBCINT.DLL and then ODBCCP32.DLL from the folder and binds the installer's
// functions; on failure, the reason for the user.
bool LoadInstaller(const std::string& folder, std::string& reason) {
  // The folder must not be empty, as back() needs a character; Run checks this first. After a
  // failure the libraries already loaded stay loaded, and the caller has to call UnloadInstaller.
  std::string prefix = folder;
  if (prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  // This result is not tested here. Without the texts library ODBCCP32.DLL fails to initialise, so
  // the user sees the failure under the path of ODBCCP32.DLL.
  gState.odbcint = LoadLibraryA((prefix + "ODBCINT.DLL").c_str());
  std::string installer = prefix + "ODBCCP32.DLL";
  gState.odbccp32 = LoadLibraryA(installer.c_str());
  if (!gState.odbccp32) {
    reason = LoadFailure(installer);
    return false;
  }
  struct Binding {
    const char* name;
    FARPROC* target;
  } bindings[] = {
      {"SQLInstallODBC", reinterpret_cast<FARPROC*>(&gState.installODBC)},
      {"SQLConfigDataSource", reinterpret_cast<FARPROC*>(&gState.configDataSource)},
      {"SQLManageDataSources", reinterpret_cast<FARPROC*>(&gState.manageDataSources)},
  };
  // Stops at the first function that is missing, so the reason names that one and the later
  // pointers remain null.
  for (const Binding& binding : bindings) {
    *binding.target = GetProcAddress(gState.odbccp32, binding.name);
    if (!*binding.target) {
      reason = Format(kFunctionMissingString, {installer, binding.name});
      return false;
    }
  }
  return true;
}

void CenterDialog(HWND dialog) {
  RECT window, desktop;
  if (!GetWindowRect(dialog, &window) || !GetWindowRect(GetDesktopWindow(), &desktop)) return;
  RECT placed = CentredRect(window, desktop);
  MoveWindow(dialog, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
}

plat::DialogControl Button(int id, const char* text, bool isDefault, int x, int y, int cx, int cy) {
  return {id,   "BUTTON",
          text, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)),
          x,    y,
          cx,   cy};
}

plat::DialogControl Text(const char* text, int x, int y, int cx, int cy) {
  return {IDC_STATIC, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, x, y, cx, cy};
}

}  // namespace

RECT CentredRect(const RECT& window, const RECT& desktop) {
  // Only the size of the window matters, not its present position. A 301x201 window on a 1024x768
  // desktop gets x = 723 / 2 = 361 and y = 567 / 2 = 283.
  LONG width = window.right - window.left, height = window.bottom - window.top;
  LONG x = desktop.left + (desktop.right - desktop.left - width) / 2;
  LONG y = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  // The far edges are handled before the zero limits, so a window larger than the desktop ends
  // with its top left corner visible: width 1100 on 1024 gives -38, then -76, then 0.
  if (x + width > desktop.right) x = desktop.right - width;
  if (y + height > desktop.bottom) y = desktop.bottom - height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  return RECT{x, y, x + width, y + height};
}

void RegisterDialogs(HINSTANCE instance) {
  plat::DialogTemplate welcome;
  welcome.title = "TQ/ODBC R/W Setup";
  welcome.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  welcome.x = 36, welcome.y = 33, welcome.cx = 200, welcome.cy = 105;
  // The button ids 1 and 2 equal IDOK and IDCANCEL, so Enter chooses Next, while Esc and the
  // system menu's Close arrive in DlgProc as Exit.
  welcome.controls = {
      Button(kNextButton, "&Next >", true, 52, 85, 52, 14),
      Button(kExitButton, "E&xit", false, 108, 85, 52, 14),
      Text("Welcome to the TQ/ODBC R/W Setup utility.", 45, 10, 150, 8),
      Text("This program installs the TQ/ODBC R/W ODBC driver.", 50, 29, 145, 8),
      Text("Setup installs and configures TQ/ODBC R/W Open Database Connectivity component.  "
           "Choose Next to install or Exit to leave without installing TQ/ODBC R/W.",
           16, 41, 180, 27),
  };
  plat::RegisterDialogTemplate(instance, kWelcomeDialog, welcome);

  plat::DialogTemplate confirm;
  confirm.title = "TQ/ODBC R/W Setup";
  confirm.style = welcome.style;
  confirm.x = 34, confirm.y = 44, confirm.cx = 200, confirm.cy = 90;
  confirm.controls = {
      Button(kNextButton, "< &Back", true, 52, 70, 48, 14),
      Button(kConfirmExitButton, "E&xit", false, 104, 70, 48, 14),
      Text("The setup process is not complete.  If you exit now, TQ/ODBC R/W will not be installed.", 45, 10, 150, 30),
      Text("Choose Back to continue the TQ/ODBC R/W setup process or Exit to quit.", 10, 40, 180, 20),
  };
  plat::RegisterDialogTemplate(instance, kConfirmDialog, confirm);
}

int Run(HINSTANCE instance, const char* commandLine, const Options& options) {
  // A fresh state keeps the pointers and the install result of an earlier Run in the same process
  // out of this one.
  gState = State{};
  gState.instance = instance;
  gState.version = options.version;

  // The search for a running copy comes before anything is loaded or registered, so this return
  // has nothing to undo. The last active popup is raised rather than the main window, because the
  // main window is hidden behind its dialogs.
  if (HWND running = FindWindowA(kClassName, nullptr)) {
    HWND popup = GetLastActivePopup(running);
    if (!popup) popup = running;
    if (IsIconic(popup)) {
      ShowWindow(popup, SW_RESTORE);
    } else {
      BringWindowToTop(popup);
      SetForegroundWindow(popup);
    }
    return 0;
  }

  std::string program = options.programPath;
  if (program.empty()) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, path, sizeof path);
    // A return equal to the buffer size means the path was cut off; a shortened path would point
    // to the wrong folder for ODBC.INF.
    if (length == 0 || length >= sizeof path) return 0;
    program.assign(path, length);
  }
  // "C:\SETUP\SETUP.EXE" gives "C:\SETUP\". Without a backslash npos + 1 wraps to 0, the folder is
  // empty and ODBC.INF is a bare file name.
  gState.programDir = program.substr(0, program.find_last_of('\\') + 1);
  gState.infPath = gState.programDir + "ODBC.INF";

  RegisterDialogs(instance);
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.cbWndExtra = kWindowBytes;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(2));
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return 0;
  gState.caption = LoadText(kCaptionString, "TQ/ODBC R/W Setup");

  std::string folder = Trim(commandLine), reason;
  if (folder.empty() || !LoadInstaller(folder, reason)) {
    std::string text =
        folder.empty() ? LoadText(kNoDirectoryString, "") : Format(kInstallerMissingString, {folder, reason});
    MessageBoxA(nullptr, text.c_str(), gState.caption.c_str(), MB_OK | MB_ICONSTOP);
    UnloadInstaller();
    UnregisterClassA(kClassName, instance);
    return 0;
  }

  // The window is created without WS_VISIBLE and is not shown later; it serves as owner of the
  // dialogs. WM_CREATE runs inside this call, but the step it posts waits for the message loop, so
  // the kit is registered before the welcome dialog appears.
  HWND main = CreateWindowA(kClassName, gState.caption.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 400, 250, nullptr, nullptr,
                            instance, nullptr);
  if (!main) {
    UnloadInstaller();
    UnregisterClassA(kClassName, instance);
    return 0;
  }
  Ctl3dRegister(instance);
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 for an error; "> 0" ends the loop on both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Ctl3dUnregister(instance);
  UnloadInstaller();
  UnregisterClassA(kClassName, instance);
  if (gState.installResult) return 1;
  // A run that installed nothing leaves its mark under HKEY_LOCAL_MACHINE\SOFTWARE.
  HKEY software;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software) == ERROR_SUCCESS) {
    HKEY mark;
    if (RegCreateKeyA(software, "NewKey", &mark) == ERROR_SUCCESS) RegCloseKey(mark);
    RegCloseKey(software);
  }
  return 0;
}

}  // namespace velnor32

using namespace velnor32;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      if (IsWin32s(gState.version)) {
        MessageBoxA(hwnd, LoadText(kWin32sString, "").c_str(), gState.caption.c_str(), MB_OK | MB_ICONWARNING);
        PostMessageA(hwnd, kMsgFinish, 1002, 0);
      } else {
        PostMessageA(hwnd, kMsgWelcome, 0, 0);
      }
      return 0;
    case kMsgWelcome: {
      INT_PTR choice = DialogBoxParamA(gState.instance, MAKEINTRESOURCE(kWelcomeDialog), hwnd, DlgProc, kWelcome);
      // Everything but Next counts as leaving, including the -1 that DialogBoxParamA returns when
      // the dialog cannot be created.
      if (choice != kNextButton) {
        PostMessageA(hwnd, kMsgFinish, 1002, 0);
        return 0;
      }
      // The result is kept in gState because Run needs it for the exit code after the window is
      // gone.
      gState.installResult = gState.installODBC ? gState.installODBC(hwnd, gState.infPath.c_str(), "", nullptr) : FALSE;
      PostMessageA(hwnd, gState.installResult ? kMsgAdministrator : kMsgFinish, 1003, 0);
      return 0;
    }
    case kMsgAdministrator:
      if (gState.manageDataSources) gState.manageDataSources(hwnd);
      PostMessageA(hwnd, kMsgFinish, 1003, 0);
      return 0;
    case kMsgFinish:
      // WM_CLOSE falls to DefWindowProcA, which destroys the window; WM_DESTROY then posts the
      // quit message that Run's loop waits for.
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PALETTECHANGED:
      // The window that changed the palette is in wParam; its own change is ignored.
      if (reinterpret_cast<HWND>(wParam) != hwnd) Ctl3dColorChange();
      return 0;
    case WM_SYSCOLORCHANGE:
      Ctl3dColorChange();
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

INT_PTR CALLBACK DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg > WM_USER) UpdateWindow(hDlg);
  switch (msg) {
    case WM_INITDIALOG:
      CenterDialog(hDlg);
      // Both dialogs share this procedure, and the stored user word tells them apart when Exit or
      // Esc arrives.
      SetWindowLongA(hDlg, DWL_USER, static_cast<LONG>(lParam));
      Ctl3dSubclassDlg(hDlg, CTL3D_ALL);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kExitButton:
          if (GetWindowLongA(hDlg, DWL_USER) == kWelcome) {
            INT_PTR answer =
                DialogBoxParamA(gState.instance, MAKEINTRESOURCE(kConfirmDialog), hDlg, DlgProc, kConfirmation);
            // Back carries the id of Next. Any other answer, a failed confirmation dialog
            // included, closes the welcome dialog too.
            if (answer != kNextButton) EndDialog(hDlg, kExitButton);
          } else {
            EndDialog(hDlg, kExitButton);
          }
          return TRUE;
        case kNextButton:
          EndDialog(hDlg, kNextButton);
          return TRUE;
        case kConfirmExitButton:
          EndDialog(hDlg, kConfirmExitButton);
          return TRUE;
      }
      return FALSE;
    case WM_SETTEXT:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      // A dialog procedure passes a message's result through DWL_MSGRESULT and returns TRUE to say
      // it was handled.
      SetWindowLongA(hDlg, DWL_MSGRESULT, Ctl3dDlgFramePaint(hDlg, msg, wParam, lParam));
      return TRUE;
    case WM_SYSCOLORCHANGE:
      Ctl3dColorChange();
      return FALSE;
    default:
      // Colour messages are an exception: the brush itself is the return value, and a null brush
      // reads as FALSE, leaving the control to default handling.
      if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)
        return reinterpret_cast<INT_PTR>(Ctl3dCtlColorEx(msg, wParam, lParam));
      return FALSE;
  }
}

PLAT_EXPORT_ORDINALS(PLAT_ORDINAL(1, WndProc), PLAT_ORDINAL(2, DlgProc));
