#include "components.h"

#include <new>

#include "callback.h"
#include "engine_state.h"
#include "plat/debug.h"
#include "trace.h"

// ---- THREAD_MGR ----

THREAD_MGR::THREAD_MGR() {
  for (THREAD_REC*& rec : m_pRecs) rec = nullptr;
}

THREAD_MGR::~THREAD_MGR() = default;

int THREAD_MGR::UsedSlots() const {
  int used = 0;
  for (THREAD_REC* rec : m_pRecs) used += rec != nullptr;
  return used;
}

// ---- CRITSEC ----

CRITSEC::CRITSEC() { InitializeCriticalSection(&m_cs); }
CRITSEC::~CRITSEC() { DeleteCriticalSection(&m_cs); }
void CRITSEC::Enter() { EnterCriticalSection(&m_cs); }
void CRITSEC::Leave() { LeaveCriticalSection(&m_cs); }

// ---- PU_API ----

PU_API::PU_API() = default;
PU_API::~PU_API() = default;

// Keeps the language library and the session kind, and binds a table of entry points from
// the process's library: 104 when it is not loaded, 105 when an entry point is missing.
WORD PU_API::Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
                  FARPROC* table) {
  m_hLangLib = language;
  m_ucKind = config ? ConfigOf(const_cast<BYTE*>(config))->ucKind : 0;
  m_hCpic = library;
  if (m_hCpic == nullptr) {
    ReportNumberedMessage(m_hLangLib, 1014, 10);
    return kStsLibraryNotLoaded;
  }
  if (!BindEntries(m_hCpic, names, count, table)) {
    ReportNumberedMessage(m_hLangLib, 1014, 15);
    Reset();
    return kStsEntryMissing;
  }
  return 0;
}

WORD PU_API::Init(HMODULE language, const BYTE* config) {
  return Bind(language, config, FeState().hCpic, kCpicEntryNames, CPIC_ENTRY_COUNT, m_Entries);
}

// The library belongs to OpenSession, which unloads it at CloseSession or Terminate: the
// conversation object only lets go of its copy of the handle.
void PU_API::Reset() {
  m_hCpic = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}

// ---- TNPU_API ----

WORD TNPU_API::Init(HMODULE language, const BYTE* config) {
  return Bind(language, config, FeState().hTelnet, kTelnetEntryNames, TL_ENTRY_COUNT, m_TlEntries);
}

void TNPU_API::Reset() {
  m_hCpic = nullptr;
  for (FARPROC& entry : m_TlEntries) entry = nullptr;
}

// ---- DSPAPPC ----

DSPAPPC::DSPAPPC() { TRACE_DEBUG("DSPAPPC::DSPAPPC( void )\r\n"); }

DSPAPPC::~DSPAPPC() {
  TRACE_DEBUG("DSPAPPC::~DSPAPPC( void )\r\n");
  delete m_pConv;
}

WORD DSPAPPC::Publish(SESSION_OBJS* objs, SESSION_PARAMS* params, PU_API* conv) {
  m_pConv = conv;
  objs->pConv = conv;
  objs->pThreadMgr = &m_ThreadMgr;
  objs->pSessLock = &m_SessLock;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  return conv->Init(m_hLangLib, m_pConfig);
}

void DSPAPPC::ResetFields() { m_nState = 0; }

WORD DSPAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  delete m_pConv;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

// The conversation start-up (allocation, start-up record, scheduler thread) belongs to the
// display protocol; without it no worker is started.
WORD DSPAPPC::Connect() {
  TRACE_DEBUG("DSPAPPC::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD DSPAPPC::Terminate() {
  TRACE_DEBUG("DSPAPPC::Terminate( void )\r\n");
  if (!m_bStarted) {
    m_nState = 0;
    return 0;
  }
  m_bStarted = 0;
  m_nState = 0;
  return 0;
}

// Until the display protocol drives the conversation, a send request is counted and nothing
// goes to the host.
WORD DSPAPPC::SendAid() {
  TRACE_DEBUG("DSPAPPC::SendAid( void )\r\n");
  ++m_nSendAid;
  return kStsThreadNotCreated;
}

// ---- DSPTN ----

DSPTN::~DSPTN() { TRACE_DEBUG("DSPTN::~DSPTN( void )\r\n"); }

WORD DSPTN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPTN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  if (m_pConv != nullptr) return 0xFFFF;
  TNPU_API* conv = new (std::nothrow) TNPU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

WORD DSPTN::Connect() {
  TRACE_DEBUG("DSPTN::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD DSPTN::Terminate() {
  TRACE_DEBUG("DSPTN::Terminate( void )\r\n");
  m_bStarted = 0;
  m_nState = 0;
  return 0;
}

// ---- PRTAPPC ----

PRTAPPC::PRTAPPC() { TRACE_DEBUG("PRTAPPC::PRTAPPC( void )\r\n"); }

PRTAPPC::~PRTAPPC() {
  TRACE_DEBUG("PRTAPPC::~PRTAPPC( void )\r\n");
  delete m_pConv;
}

WORD PRTAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsNullOrNoMemory;
  delete m_pConv;
  m_pConv = conv;
  objs->pConv = conv;
  objs->pPrtAppc = this;
  objs->pThreadMgr = &m_ThreadMgr;
  objs->pSessLock = &m_Lock;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  WORD rc = conv->Init(m_hLangLib, m_pConfig);
  if (rc != 0) return rc;
  m_nState = 1;
  return 0;
}

// The printer start-up record and the conversation worker belong to the printer protocol;
// without them no worker is started.
WORD PRTAPPC::Connect() {
  TRACE_DEBUG("PRTAPPC::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD PRTAPPC::Disconnect() {
  TRACE_DEBUG("PRTAPPC::Disconnect( void )\r\n");
  m_nState = 1;
  return 0;
}

void PRTAPPC::SetTrace(int on, SessionTraceFile* traceFile) {
  m_Lock.Enter();
  m_pTrace = on ? traceFile : nullptr;
  m_Lock.Leave();
}

void PRTAPPC::Dump(DspDumpTarget*) { TRACE_DEBUG("PRTAPPC::Dump( DspDumpTarget* )\r\n"); }
