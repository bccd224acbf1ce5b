// The engine's process-wide state: one engine per loaded library.
#pragma once

#include "frontend.h"
#include "lu_descriptor.h"
#include "plat/win32.h"

#define VORIN_RELEASE_TEXT "XxXxXxXx.20X.00Print Server"
#define VORIN_IDENT_TEXT "YyYyYyYyYyYy"

struct ENGINE_STATE {
  HMODULE hModule = nullptr;
  HMODULE hLanguage = nullptr;
  char szLanguage[3] = {'U', 'S', 0};
  DWORD dwInitialised = 0;
  DWORD dwSessionState = 0;  // 0 never opened, 1 sessions open, 2 all closed again
  DWORD dwConfigured = 0;
  DWORD dwParameters = 0;
  WORD wOpenSessions = 0;
  void* pNode = nullptr;     // the SNA node while sessions run
  DWORD dwFrontEndWindow = 0;
  char szConfigName[80] = {};
  HGLOBAL hLinkCopy = nullptr;
  BYTE* pLinkCopy = nullptr;
  WORD wLinkCopyLen = 0;
  HGLOBAL hSessCopy = nullptr;
  BYTE* pSessCopy = nullptr;
  WORD wSessCopyLen = 0;
  LINK_OPEN_BLOCK linkOpen = {};
  LU_DESCRIPTOR aDescriptors[CFG_LU_COUNT] = {};
};

ENGINE_STATE& TheEngine();

// Keeps the library's own module handle (process attach).
void EngineAttach(HMODULE hModule);
