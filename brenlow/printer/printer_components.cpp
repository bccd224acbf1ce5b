/*
 * Ties the printer session's components to the shared SESSION_OBJS table and manages what they
 * own. Each session component's Init checks its arguments, keeps the table pointer and enters
 * itself there, so others can reach it. PRTDIR also holds the DIR_API binding, and its Init result
 * is the result of that binding. Failures come back as status codes.
 */
#include "printer_components.h"

#include <cstring>
#include <new>

#include "../engine/callback.h"
#include "../engine/components.h"
#include "../engine/engine_state.h"
#include "../engine/trace.h"

// ---- SCS ----

SCS::SCS() { TRACE_DEBUG("SCS::SCS( void )\r\n"); }
SCS::~SCS() { TRACE_DEBUG("SCS::~SCS( void )\r\n"); }

WORD SCS::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCS::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  objs->pScs = this;
  return 0;
}

void SCS::Dump(DspDumpTarget*) { TRACE_DEBUG("SCS::Dump( DspDumpTarget* )\r\n"); }

// ---- PRINTER ----

PRINTER::PRINTER() { TRACE_DEBUG("PRINTER::PRINTER( void )\r\n"); }

PRINTER::~PRINTER() {
  TRACE_DEBUG("PRINTER::~PRINTER( void )\r\n");
  delete[] m_pConfigCopy;
}

WORD PRINTER::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRINTER::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  objs->pPrinter = this;
  return 0;
}

WORD PRINTER::SetConfig(const BYTE* record) {
  TRACE_DEBUG("PRINTER::SetConfig( BYTE* )\r\n");
  if (record == nullptr) return kStsNullOrNoMemory;
  DWORD size;
  // The record's first four bytes give its whole length, which sets both the allocation and the
  // copy.
  memcpy(&size, record, sizeof size);
  BYTE* copy = new (std::nothrow) BYTE[size];
  if (copy == nullptr) return kStsNullOrNoMemory;
  memcpy(copy, record, size);
  // Released only once the new copy exists, so a failed allocation keeps the old record.
  delete[] m_pConfigCopy;
  m_pConfigCopy = copy;
  return 0;
}

WORD PRINTER::PrintEnd() {
  TRACE_DEBUG("PRINTER::PrintEnd( void )\r\n");
  if (!m_bJobOpen) return 0;
  // Cleared before the front end is called, so a further PrintEnd, even from within that call,
  // returns at once and the job is ended once.
  m_bJobOpen = 0;
  FE_PrintEnd();
  return 0;
}

void PRINTER::Dump(DspDumpTarget*) { TRACE_DEBUG("PRINTER::Dump( DspDumpTarget* )\r\n"); }

// ---- DIR_API ----

const char* const DIR_API::kNames[DIR_API::kEntries] = {
    "GetDefaultSystemEx", "ConnectSystemEx", "SignonToServer", "Send", "Receive", "GetStatus",
    "Disconnect", "Cleanup", "Startup", "GetXlateTable", "Xlate",
};

DIR_API::DIR_API() = default;
DIR_API::~DIR_API() = default;

WORD DIR_API::Init(HMODULE language) {
  m_hLangLib = language;
  // The module is taken from the front end's state, not loaded here, and Free only forgets the
  // handle.
  HMODULE lib = FeState().hDoblin;
  if (lib == nullptr) {
    ReportNumberedMessage(m_hLangLib, 1014, 10);
    return 0x68;
  }
  // Must be set before binding, because Free does nothing while m_hLib is null and the failure
  // path below relies on it.
  m_hLib = lib;
  // The table is indexed by the Entry enumerators, so kNames must keep their order.
  if (!BindEntries(lib, kNames, kEntries, m_Entries)) {
    ReportNumberedMessage(m_hLangLib, 1014, 15);
    Free();
    return 0x69;
  }
  return 0;
}

void DIR_API::Free() {
  if (m_hLib == nullptr) return;
  // After a failed binding this entry may be null, hence the test. The call must come before the
  // table is cleared.
  if (m_Entries[Cleanup] != nullptr) ProcAs<DOBLIN_CLEANUP>(m_Entries[Cleanup])();
  // A null handle makes Bound() false and a second Free harmless.
  m_hLib = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}

// ---- PRTDIR ----

PRTDIR::PRTDIR() { TRACE_DEBUG("PRTDIR::PRTDIR( void )\r\n"); }
PRTDIR::~PRTDIR() { TRACE_DEBUG("PRTDIR::~PRTDIR( void )\r\n"); }

WORD PRTDIR::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTDIR::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  // Only the pointer is kept, so the configuration record stays the caller's.
  m_pConfig = params->pConfig;
  objs->pPrtDir = this;
  // Points at a member, so it is valid only as long as this PRTDIR. Both entries are made before
  // the binding is tried and remain if it fails.
  objs->pDirApi = &m_DirApi;
  return m_DirApi.Init(params->hMsgModule);
}

// Signing on to the print server and the list worker belong to direct printing; without
// them no worker is started.
WORD PRTDIR::Connect() {
  TRACE_DEBUG("PRTDIR::Connect( void )\r\n");
  return kStsThreadNotCreated;
}

WORD PRTDIR::Disconnect() {
  TRACE_DEBUG("PRTDIR::Disconnect( void )\r\n");
  // Returns to the state a new object starts in.
  m_ucState = 2;
  return 0;
}
