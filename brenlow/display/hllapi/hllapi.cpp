#include "hllapi.h"

#include <cstring>

#include "../../engine/trace.h"

namespace {
SESSION_OBJS g_HllapiObjs = {};
bool g_bHllapiAttached = false;
char g_cHllapiLetter = 0;
char g_szHllapiCodePage[4] = {};
}  // namespace

WORD HLLAPI::Init(char* letter, BYTE, const char* hostCodePage) {
  TRACE_DEBUG("HLLAPI::Init( char*, BYTE, char* )\r\n");
  if (letter == nullptr) return 1;
  // The shared-memory server, which may choose another letter, comes with HLLAPI's server;
  // until then the configured letter is kept.
  g_cHllapiLetter = *letter;
  memset(g_szHllapiCodePage, 0, sizeof g_szHllapiCodePage);
  if (hostCodePage != nullptr) memcpy(g_szHllapiCodePage, hostCodePage, 3);
  return 0;
}

void HLLAPI::Stop() {
  TRACE_DEBUG("HLLAPI::Stop( void )\r\n");
  g_cHllapiLetter = 0;
}

void HLLAPI::Attach(const SESSION_OBJS& objs) {
  g_HllapiObjs = objs;
  g_bHllapiAttached = true;
}

void HLLAPI::Detach() {
  g_HllapiObjs = SESSION_OBJS{};
  g_bHllapiAttached = false;
}

const SESSION_OBJS& HLLAPI::Attached() { return g_HllapiObjs; }
bool HLLAPI::IsAttached() { return g_bHllapiAttached; }
char HLLAPI::Letter() { return g_cHllapiLetter; }
const char* HLLAPI::HostCodePage() { return g_szHllapiCodePage; }
