#include "session.h"

#include <cstring>

#include "callback.h"
#include "debuglog.h"
#include "feapi.h"
#include "plat/files.h"
#include "plat/registry.h"
#include "trace.h"
#include "traceformat.h"

// ---- SESSION ----

SESSION::SESSION() {
  m_dwReserved = 0;
  m_hMsgModule = nullptr;
  memset(&m_Objs, 0, sizeof m_Objs);
  memset(m_Config, 0, sizeof m_Config);
  memset(&m_Intercept, 0, sizeof m_Intercept);
  memset(m_CodePages, 0, sizeof m_CodePages);
  memset(m_DisplayMap, 0, sizeof m_DisplayMap);
  memset(m_PrinterMap, 0, sizeof m_PrinterMap);
  m_szText[0] = 0;
}

SESSION::~SESSION() { TaForgetSession(&m_Objs); }

void SESSION::SetTrace(int, SessionTraceFile*) {}
void SESSION::Dump(DspDumpTarget*) {}

void SESSION::TakeParams(const SESSION_PARAMS* params) {
  m_dwReserved = params->dwReserved;
  m_hMsgModule = params->hMsgModule;
  if (params->pConfig != nullptr) memcpy(m_Config, params->pConfig, sizeof m_Config);
}

SESSION_OBJS* GetComponentBlock(SESSION* session) { return session ? session->Objs() : nullptr; }

// ---- code pages ----

BYTE SESSION::HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 'A' + 10);
  return 20;
}

BYTE SESSION::TranslateHostChar(BYTE host, BYTE kind) const {
  const BYTE* table = (kind == 2 || kind == 3) ? m_CodePages[2].pTable : m_CodePages[0].pTable;
  return table ? table[host] : host;
}

BYTE SESSION::Xlate(BYTE pc, BYTE type) const {
  const BYTE* table = type <= 3 ? m_CodePages[type].pTable : m_CodePages[1].pTable;
  return table ? table[256 + pc] : pc;
}

WORD SESSION::LoadResourceTable(const char* name, int slot) {
  HMODULE module = m_hMsgModule;
  HRSRC found = FindResourceA(module, name, "CODEPAGE");
  if (found == nullptr) return 0x11;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return 0x12;
  BYTE* table = static_cast<BYTE*>(LockResource(loaded));
  if (table == nullptr || SizeofResource(module, found) < 512) return 0x13;
  m_CodePages[slot].hResource = loaded;
  m_CodePages[slot].pTable = table;
  return 0;
}

BYTE SESSION::ReadMapFile(const char* fileName, BYTE kind) {
  char install[261] = {};
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, FeState().szRegistryRoot, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = 260;
    if (RegQueryValueExA(key, "InstallPath", nullptr, nullptr, reinterpret_cast<BYTE*>(install), &size) !=
        ERROR_SUCCESS)
      install[0] = 0;
    install[size < 260 ? size : 260] = 0;
    RegCloseKey(key);
  }
  char path[MAX_PATH + 32];
  TraceFormat(path, sizeof path, "%s\\ui\\%s", install, fileName);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  BYTE* target = (kind == 0 || kind == 1) ? m_DisplayMap : m_PrinterMap;
  int index = 0;
  bool lineEnd = false;
  BYTE result = 0;
  while (index < 512) {
    char two[2];
    DWORD got = 0;
    if (!ReadFile(file, two, 2, &got, nullptr) || got != 2) {
      result = 2;
      break;
    }
    if (index != 0 && index % 16 == 0 && !lineEnd) {
      if (two[0] != '\r' && two[1] != '\n') {
        result = 2;
        break;
      }
      lineEnd = true;
      continue;
    }
    BYTE high = HexDigit(two[0]);
    BYTE low = HexDigit(two[1]);
    if (high == 20 || low == 20) {
      result = 3;
      break;
    }
    target[index++] = static_cast<BYTE>(high * 16 + low);
    lineEnd = false;
  }
  CloseHandle(file);
  if (result != 0) return result;
  m_CodePages[(kind == 0 || kind == 1) ? 0 : 2].pTable = target;
  m_CodePages[(kind == 0 || kind == 1) ? 0 : 2].hResource = nullptr;
  return 0;
}

WORD SESSION::LoadCodePages(BYTE kind) {
  SESSION_CONFIG* config = ConfigOf(m_Config);
  char first[4] = {};
  char second[4] = {};
  memcpy(first, config->szHostCodePage, 3);
  memcpy(second, config->szSecondCodePage, 3);
  char name[32];
  switch (kind) {
    case 10: {
      const char* other = strncmp(first, "037", 3) == 0 ? "CP290" : strncmp(first, "290", 3) == 0 ? "CP037" : nullptr;
      if (other == nullptr) return 0x11;
      return LoadResourceTable(other, 0);
    }
    case 0: {
      char file[16];
      TraceFormat(file, sizeof file, "DSPCP%s.MAP", first);
      BYTE rc = ReadMapFile(file, 0);
      if (rc == 0) return 0;
      char extended[40];
      TraceFormat(extended, sizeof extended, "%s - ERR %d", file, rc);
      if (FeFormatMessage(m_hMsgModule, 1050, m_szText, sizeof m_szText, extended) != 0)
        SendSessionStatus(kStatusError, m_szText);
      TraceFormat(name, sizeof name, "CP%s", first);
      WORD status = LoadResourceTable(name, 0);
      if (status != 0) return status;
      m_CodePages[0].pTable[0x4A] = 0x5B;
      m_CodePages[0].pTable[0x6A] = 0x5D;
      return 0;
    }
    case 1:
      TraceFormat(name, sizeof name, "CP%s", second);
      return LoadResourceTable(name, 1);
    case 2: {
      char file[16];
      TraceFormat(file, sizeof file, "PRTCP%s.MAP", first);
      if (ReadMapFile(file, 2) == 0) return 0;
      if (FeFormatMessage(m_hMsgModule, 1050, m_szText, sizeof m_szText, file) != 0)
        SendSessionStatus(kStatusError, m_szText);
      TraceFormat(name, sizeof name, "CP%s", first);
      return LoadResourceTable(name, 2);
    }
    case 3:
      TraceFormat(name, sizeof name, "CP%s", second);
      return LoadResourceTable(name, 3);
    default:
      return 0;
  }
}

// ---- display sessions ----

namespace {

// The start of both display sessions: the same components, with the transport, interpreter
// and screen of the session's kind.
template <class S, class Transport, class Coh, class Screen>
WORD StartDisplay(S* self, SESSION_PARAMS* params, Transport& transport, Coh& coh, Screen& screen, bool appc) {
  SESSION_OBJS* objs = self->Objs();
  objs->pSession = self;
  objs->pDspTransport = &transport;
  objs->pCoh = &coh;
  objs->pScreen = &screen;
  objs->pKeyboard = &self->m_Keyboard;
  objs->pOia = &self->m_Oia;
  objs->pTextAssist = &self->m_TextAssist;
  objs->pReplyBuf = self->m_ReplyBuf;
  self->TakeDisplayParams(params);
  coh.Init(objs, params);
  self->m_Keyboard.Init(objs, params);
  self->m_Oia.Init(objs, params);
  self->m_TextAssist.Init(objs, params, self->Table(0));
  // Without its planes the screen cannot be shown or written: the start fails.
  if (screen.Init(objs, params) != 0) return kStsNullOrNoMemory;
  HLLAPI::Attach(*objs);
  DspTraceInit(0);
  if (appc) DspTrace("Start of Display Session");
  return transport.Init(objs, params);
}

template <class S, class Transport, class Screen>
void StopDisplay(S* self, Transport& transport, Screen& screen) {
  transport.Terminate();
  HLLAPI::Detach();
  screen.FreeBuffers();
  TaFreeBlocks();
  self->m_Oia.SetSystemAvailable(0);
}

}  // namespace

void SESSION::TakeDisplayParams(const SESSION_PARAMS* params) {
  TakeParams(params);
  LoadCodePages(0);
}

WORD APPC_DSP_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("APPC_DSP_SESSION::Start( SESSION_PARAMS* )\r\n");
  if (params == nullptr) return kStsNullOrNoMemory;
  return StartDisplay(this, params, m_DspAppc, m_Coh, m_Screen, true);
}

void APPC_DSP_SESSION::Stop() {
  TRACE_DEBUG("APPC_DSP_SESSION::Stop( void )\r\n");
  StopDisplay(this, m_DspAppc, m_Screen);
}

WORD TN_DSP_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("TN_DSP_SESSION::Start( SESSION_PARAMS* )\r\n");
  if (params == nullptr) return kStsNullOrNoMemory;
  return StartDisplay(this, params, m_DspTn, m_TnCoh, m_TnScreen, false);
}

void TN_DSP_SESSION::Stop() {
  TRACE_DEBUG("TN_DSP_SESSION::Stop( void )\r\n");
  StopDisplay(this, m_DspTn, m_TnScreen);
}

// ---- printer session ----

WORD PRT_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("PRT_SESSION::Start( SESSION_PARAMS* )\r\n");
  if (params == nullptr) return kStsNullOrNoMemory;
  TakeParams(params);
  m_Objs.pSession = this;
  memset(&m_Intercept, 0, sizeof m_Intercept);
  WORD rc = LoadCodePages(2);
  if (rc != 0) return rc;
  if (FeState().bDirectPrinting) {
    m_PrtDir.Init(&m_Objs, params);
  } else {
    rc = m_PrtAppc.Init(&m_Objs, params);
    if (rc != 0) return rc;
  }
  rc = m_Scs.Init(&m_Objs, params);
  if (rc != 0) return rc;
  rc = m_Printer.Init(&m_Objs, params);
  if (rc != 0) return rc;
  return FeState().bDirectPrinting ? m_PrtDir.Connect() : m_PrtAppc.Connect();
}

void PRT_SESSION::Stop() {
  TRACE_DEBUG("PRT_SESSION::Stop( void )\r\n");
  if (FeState().bDirectPrinting)
    m_PrtDir.Disconnect();
  else
    m_PrtAppc.Disconnect();
  m_Printer.PrintEnd();
}

void PRT_SESSION::SetTrace(int on, SessionTraceFile* traceFile) { m_PrtAppc.SetTrace(on, traceFile); }

void PRT_SESSION::Dump(DspDumpTarget* target) {
  if (target == nullptr) return;
  m_PrtAppc.Dump(target);
  m_Scs.Dump(target);
  m_Printer.Dump(target);
}
