// Velnor32: the setup program of the TQ/ODBC R/W driver.
#pragma once

#include <string>

#include "plat/dialogs.h"
#include "plat/win32.h"

namespace velnor32 {

constexpr const char* kClassName = "ODBCSETUP";

// Resources.
constexpr int kWelcomeDialog = 1000;
constexpr int kConfirmDialog = 1001;
constexpr UINT kCaptionString = 16;
constexpr UINT kWin32sString = 22;
constexpr UINT kNoDirectoryString = 23;
constexpr UINT kInstallerMissingString = 24;
constexpr UINT kLibraryNotFoundString = 25;
constexpr UINT kLibraryBadFormatString = 26;
constexpr UINT kLibraryFailedString = 27;
constexpr UINT kFunctionMissingString = 28;

// Controls.
constexpr int kNextButton = 1;  // and Back in the confirmation dialog
constexpr int kExitButton = 2;  // Exit in the welcome dialog
constexpr int kConfirmExitButton = 300;

// The main window's private messages.
constexpr UINT kMsgWelcome = 2024;
constexpr UINT kMsgAdministrator = 2026;
constexpr UINT kMsgFinish = 2027;

struct Options {
  // The program's own Win32 path; empty: the module's file name.
  std::string programPath;
  // The GetVersion word of the system.
  DWORD version = 0;
};

// The program: its exit code, 1 when the driver was installed, else 0.
int Run(HINSTANCE instance, const char* commandLine, const Options& options);

// The dialog templates of dialogs 1000 and 1001, registered for the module.
void RegisterDialogs(HINSTANCE instance);

// Where a dialog's rectangle goes on a desktop: centred, kept inside, never at a negative place.
RECT CentredRect(const RECT& window, const RECT& desktop);

}  // namespace velnor32

EXTERN_C DLLEXPORT LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
EXTERN_C DLLEXPORT INT_PTR CALLBACK DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
