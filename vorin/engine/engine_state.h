// The engine's process-wide state: one engine per loaded library.
#pragma once

#include "lu_descriptor.h"
#include "plat/win32.h"

class SNA_NODE;

#define VORIN_RELEASE_TEXT "XxXxXxXx.20X.00Print Server"
#define VORIN_IDENT_TEXT "YyYyYyYyYyYy"

// The session state: no session was ever opened, sessions are open, all closed again.
enum : DWORD { SESSION_STATE_NEVER = 0, SESSION_STATE_OPEN = 1, SESSION_STATE_ALL_CLOSED = 2 };

struct ENGINE_STATE {
  HMODULE hModule = nullptr;
  HMODULE hLanguage = nullptr;
  char szLanguage[3] = {'U', 'S', 0};
  DWORD dwInitialised = 0;
  DWORD dwSessionState = SESSION_STATE_NEVER;
  DWORD dwConfigured = 0;
  DWORD dwParameters = 0;
  WORD wOpenSessions = 0;
  SNA_NODE* pNode = nullptr;  // the SNA node while sessions run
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
