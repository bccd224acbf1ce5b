// LINK_TRACE: the trace writer library "fennix.dll" from the engine's folder, which writes
// every frame exchanged with the link driver to the front end's trace file.
#pragma once

#include "plat/win32.h"

// The writer's entries, by ordinal.
enum : WORD { FENNIX_ORD_OPEN = 102, FENNIX_ORD_WRITE = 103, FENNIX_ORD_CLOSE = 104 };

class LINK_TRACE {
 public:
  explicit LINK_TRACE(HMODULE hModule) : m_hModule(hModule) {}
  ~LINK_TRACE() { Close(); }
  LINK_TRACE(const LINK_TRACE&) = delete;
  LINK_TRACE& operator=(const LINK_TRACE&) = delete;

  // Loads the writer and opens its trace: 0; 1 the writer is missing or lacks an entry.
  int Open(OFSTRUCT* pRecord, const char* pszRelease, const char* pszIdent);
  // Closes the trace and unloads the writer.
  void Close();
  // One frame of the link driver's I/O buffer, sent or received.
  void Write(BYTE ucDirection, const BYTE* pIoBuffer) const;

 private:
  typedef void(WINAPI* OPEN_FN)(OFSTRUCT*, const char*, const char*);
  typedef void(WINAPI* WRITE_FN)(BYTE, const BYTE*, const char*, DWORD);
  typedef void(WINAPI* CLOSE_FN)();

  HMODULE m_hModule;
  HMODULE m_hWriter = nullptr;
  WRITE_FN m_pfnWrite = nullptr;
};
