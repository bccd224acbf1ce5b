// The engine's automation client: the front end's application object "RV.Application.1" and
// the host entries it gives for an instance name, with a watcher thread for the instance.
#pragma once

#include "ole/automation.h"
#include "plat/win32.h"

class FE_OLE {
 public:
  static constexpr size_t kNameSize = 228;
  static constexpr LONG kFirstEntry = 156;
  static constexpr LONG kNextEntry = 157;

  FE_OLE(HWND window, const char* name);
  ~FE_OLE();
  FE_OLE(const FE_OLE&) = delete;
  FE_OLE& operator=(const FE_OLE&) = delete;

  // The application object (created, run), or null.
  IDispatch* CreateApplication();
  // 1 with the entry's byte array in *array (the caller reads and destroys it), or 0.
  int GetFirstHostEntry(SAFEARRAY** array);
  int GetNextHostEntry(SAFEARRAY** array);
  // Starts the watcher of the instance: 0 when one runs already or the name is empty.
  int StartWatch();
  // Stops the watcher and lets go of the objects.
  void Release();
  void Close();

  // ANSI text as wide characters in one process-wide buffer of 256.
  static const OLECHAR* ToWide(const char* text);

  HWND Window() const { return m_hWindow; }
  HANDLE InstanceEvent() const { return m_hInstanceEvent; }
  HANDLE Thread() const { return m_hThread; }
  const char* Name() const { return m_szName; }

 private:
  int GetHostEntry(LONG which, SAFEARRAY** array);
  void DropEntryObjects();
  static DWORD WINAPI WatchThread(LPVOID self);

  HWND m_hWindow;
  char m_szName[kNameSize];
  HANDLE m_hStopEvent;      // signalled by Release: the watcher ends
  HANDLE m_hInstanceEvent;  // "<name>.init": the front end's instance ends
  HANDLE m_hThread;
  IDispatch* m_pApplication;
  IDispatch* m_pHostList;
  IDispatch* m_pHostEntry;
  WORD m_wEntryHigh;
  WORD m_wEntryLow;
};
