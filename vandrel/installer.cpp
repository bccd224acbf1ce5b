// Start, command line, the progress dialog and the installation sequence.
#include <cctype>

#include "plat/debug.h"
#include "plat/process.h"
#include "plat/strings.h"
#include "vandrel.h"

namespace vandrel {
namespace {

// Runs the installer from its command line to its exit code. VandrelMain either serves a switch
// and returns, or registers and creates the progress dialog and pumps messages. The dialog
// procedure posts itself kInstallMessage, whose handler runs InstallSequence: split the payload,
// load the model, extract the cabinets, then commit. State from Global() links these steps:
// exitCode starts at 1 and drops to 0 after a full extraction, scratchFiles lists what must be
// deleted on an early end, and extracting and destroyed let a closed dialog wait for the
// extraction to stop.
void RegisterProgressDialog(HINSTANCE module) {
  plat::DialogTemplate t;
  t.title = "Installing...";
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
  t.cx = 216;
  t.cy = 66;
  auto control = [&](int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
    plat::DialogControl c;
    c.id = id;
    c.className = cls;
    c.text = text;
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    t.controls.push_back(c);
  };
  control(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 160, 46, 50, 14);
  control(kProgressId, PROGRESS_CLASS, "", 0, 44, 29, 166, 10);
  control(IDC_STATIC, "STATIC", "File:", SS_LEFT, 44, 6, 14, 8);
  control(IDC_STATIC, "STATIC", "To:", SS_LEFT, 44, 16, 12, 8);
  control(kFileTextId, "STATIC", "Searching...", SS_LEFT, 59, 6, 151, 8);
  control(kTargetTextId, "STATIC", "", SS_LEFT, 59, 16, 151, 8);
  control(kPercentTextId, "STATIC", "0% Complete", SS_LEFT, 44, 40, 71, 8);
  // With SS_ICON the text "#103" names icon resource 103, and the control takes its size from the
  // icon, so 0 by 0 is enough.
  control(IDC_STATIC, "STATIC", "#103", SS_ICON, 6, 10, 0, 0);
  plat::RegisterDialogTemplate(module, kDialogId, t);
}

// Tells why the installation failed; an empty reason was told already.
void Complain(const std::string& reason) {
  if (reason.empty()) return;
  std::string text = "The knowledge package could not be installed: " + reason + ".";
  MessageBeep(MB_ICONHAND);
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONHAND);
}

void InstallSequence(HWND dialog) {
  State& g = Global();
  OwnName own;
  if (!GetOwnName(own)) {
    Complain("the program's own file cannot be found");
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return;
  }
  // The cabinets go to the temporary directory, which is writable wherever the program
  // was started from.
  char temp[MAX_PATH], ini[MAX_PATH];
  DWORD n = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns the needed length when the buffer is too small, so n at or above its size
  // is a failure too. GetTempFileNameA with 0 also creates the file, so later exits must delete
  // it.
  if (n == 0 || n >= sizeof temp || !GetTempFileNameA(temp, "CXI", 0, ini)) {
    Complain("no temporary file can be made");
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return;
  }
  std::string cabDir = temp;
  std::string first = cabDir + (cabDir.back() == '\\' ? "" : "\\") + own.stem + "1.cab";
  std::vector<std::string> cabinets;
  std::string reason;
  if (!SplitPayload(ini, cabDir, &cabinets, &reason)) {
    DeleteFileA(ini);
    for (const std::string& cab : cabinets) DeleteFileA(cab.c_str());
    Complain(reason);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return;
  }
  // LoadPackageIni can end the process through Fatal, which deletes the files listed here, so the
  // list must be filled first. The header goes in last so that pop_back below removes just that
  // name.
  g.scratchFiles = cabinets;
  g.scratchFiles.push_back(ini);
  auto model = std::make_unique<PackageModel>();
  bool loaded = model->LoadPackageIni(ini);
  DeleteFileA(ini);
  g.scratchFiles.pop_back();
  if (!loaded) {
    for (const std::string& cab : cabinets) DeleteFileA(cab.c_str());
    g.scratchFiles.clear();
    Complain("the package's header is damaged");
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return;
  }
  g.totalSize = model->TotalSize();
  // The range counts in hundreds of bytes: 250000 bytes give 2500 steps.
  SendDlgItemMessageA(dialog, kProgressId, PBM_SETRANGE32, 0, static_cast<LPARAM>(g.totalSize / 100));
  g.extracting = true;
  bool extracted = ExtractCabinets(first, dialog, model.get(), OnCabinetFile, cabinets, &reason);
  g.extracting = false;
  // A run that extracted without error still counts as failed when a header entry was not met in
  // the cabinets; no knowledge list is then committed.
  const FileEntry* missing = extracted ? model->MissingEntry() : nullptr;
  if (missing) {
    extracted = false;
    reason = missing->name.empty() ? std::string("its header names a file without a name")
                                   : "its cabinets lack the file \"" + missing->name + "\"";
  }
  if (extracted) {
    g.exitCode = 0;
    g.extractionSucceeded = true;
    model->CommitKnowledgeLists();
  } else if (!g.destroyed) {
    Complain(reason);
  }
  g.scratchFiles.clear();
  model->CleanUp();
  // The window is already gone, so a posted WM_CLOSE would reach no handler and the process must
  // end here.
  if (g.destroyed) ExitProcess(static_cast<UINT>(g.exitCode));
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

}  // namespace

State& Global() {
  static State state;
  return state;
}

// Does not return: callers such as the FileSet constructor rely on it to stop before they use a
// missing directory or key.
void Fatal(const std::string& text, const char* caption) {
  MessageBoxA(nullptr, text.c_str(), caption, MB_OK | MB_ICONHAND);
  for (const std::string& file : Global().scratchFiles) DeleteFileA(file.c_str());
  ExitProcess(1);
}

INT_PTR CALLBACK InstallDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  State& g = Global();
  switch (message) {
    case WM_INITDIALOG:
      g.exitCode = 1;
      // Posted, not called, so that CreateDialogParamA can return and the message loop starts the
      // installation.
      PostMessageA(dialog, kInstallMessage, 0, 0);
      return TRUE;
    case kInstallMessage:
      InstallSequence(dialog);
      return TRUE;
    case WM_CLOSE:
    case kCloseMessage:
      // 100 tells that the application set was installed; a failed or cut short
      // installation stays a failure.
      if (g.appSetPassed && g.extractionSucceeded) g.exitCode = 100;
      // DestroyWindow sends WM_DESTROY before it returns, so the exit code must be final by now.
      DestroyWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      // Cancel ends the installation as closing the dialog does, between two files.
      if (LOWORD(wParam) != IDCANCEL) return FALSE;
      PostMessageA(dialog, WM_CLOSE, 0, 0);
      return TRUE;
    case WM_DESTROY:
      // Closed while the cabinet kit holds the cabinets open: the installation ends when the
      // kit has stopped and the cabinets are gone.
      if (g.extracting) {
        g.destroyed = true;
        return TRUE;
      }
      for (const std::string& file : g.scratchFiles) DeleteFileA(file.c_str());
      ExitProcess(static_cast<UINT>(g.exitCode));
    default:
      return FALSE;
  }
}

int VandrelMain(HINSTANCE instance, const char* commandLine) {
  State& g = Global();
  g.module = instance;
  g.appSetPassed = 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return 31;

  std::string args = commandLine ? commandLine : "";
  if (args.size() >= 2 && (args[0] == '/' || args[0] == '-' || args[0] == '+')) {
    char sw = static_cast<char>(std::toupper(static_cast<unsigned char>(args[1])));
    if (sw == 'D') {
      // "/D:out.ini" gives "out.ini"; "/D" alone or "/D out.ini" gives an empty name, passed on as
      // null.
      std::string name = args.size() > 2 && args[2] == ':' ? args.substr(3) : std::string();
      std::string reason;
      int written = ExtractSetupIni(name.empty() ? nullptr : name.c_str(), &reason);
      if (!written) Complain(reason);
      // The exit code is nonzero on success here, the reverse of /U, which returns 0.
      return written;
    }
    if (sw == 'U') {
      std::string reason;
      std::vector<std::string> cabinets;
      if (!SplitPayload(".\\Setup.ini", "", &cabinets, &reason)) {
        Complain(reason);
        return 1;
      }
      return 0;
    }
  }

  // Registers the progress bar class; without it the dialog could not be created.
  InitCommonControls();
  RegisterProgressDialog(instance);
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCE(kDialogId), nullptr, InstallDlgProc, 0);
  if (!dialog) {
    OutputDebugStringA("Create failed!\n\r");
    return 1;
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return g.exitCode;
}

}  // namespace vandrel
