// The engine's exports: each checks the lifecycle and hands the work on.
#include <cctype>
#include <cstring>
#include <new>

#include "diagnostic.h"
#include "dispatcher.h"
#include "engine_state.h"
#include "export_results.h"
#include "link_config.h"
#include "vorin_exports.h"
#include "ftp_status.h"
#include "../lu/dsp_lu_session.h"
#include "../lu/node_session.h"
#include "../sna/sna_frame.h"
#include "sna_node.h"

namespace {

ENGINE_STATE& E() { return TheEngine(); }

// Replaces the copy of one configuration record. The new block is made before the old one
// goes, so a failure leaves the previous copy whole; a record of length 0 has no copy.
bool ReplaceCopy(HGLOBAL& hBlock, BYTE*& pBlock, WORD& wCopyLen, WORD wLen) {
  if (wLen == 0) {
    if (hBlock) {
      GlobalUnlock(hBlock);
      GlobalFree(hBlock);
    }
    hBlock = nullptr;
    pBlock = nullptr;
    wCopyLen = 0;
    return true;
  }
  HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, wLen);
  if (hNew == nullptr) return false;
  BYTE* pNew = static_cast<BYTE*>(GlobalLock(hNew));
  if (pNew == nullptr) {
    GlobalFree(hNew);
    return false;
  }
  // The block stays locked as long as the engine holds its pointer, so it is unlocked before it is
  // freed.
  if (hBlock) {
    GlobalUnlock(hBlock);
    GlobalFree(hBlock);
  }
  hBlock = hNew;
  pBlock = pNew;
  wCopyLen = wLen;
  return true;
}

// Length 0 takes the branch of ReplaceCopy that cannot fail, so the results need no check.
void FreeCopies() {
  ReplaceCopy(E().hLinkCopy, E().pLinkCopy, E().wLinkCopyLen, 0);
  ReplaceCopy(E().hSessCopy, E().pSessCopy, E().wSessCopyLen, 0);
}

// Numbers above 0xFF are refused before the cast, which would otherwise turn 0x101 into session 1.
NODE_LU_SESSION* Session(DWORD dwSession) {
  return (E().pNode && dwSession <= 0xFF) ? E().pNode->FindSession(static_cast<BYTE>(dwSession)) : nullptr;
}
bool HaveSession(DWORD dwSession) { return Session(dwSession) != nullptr; }

void DeleteNode() {
  delete E().pNode;
  E().pNode = nullptr;
}

void ReportPool(const char* pszText) { FeShowText(0, pszText); }

// Reads the configuration again and copies its records into the blocks the engine holds;
// records whose size changed do not fit those blocks.
DWORD ReloadConfiguration() {
  LINK_CONFIG& config = TheLinkConfig();
  if (config.Reload() != 0) return VR_OPEN_LINK_3;
  WORD linkLen = 0, sessLen = 0;
  // CopyRecords is given no lengths, so it runs last, once both sizes are known to equal those of
  // the blocks. If the session record grew from 100 to 120 bytes, the answer is VR_OPEN_LINK_1 and
  // the blocks keep their old contents.
  if (config.GetRecordSizes(0, &linkLen, &sessLen) != 0 || E().pLinkCopy == nullptr || linkLen != E().wLinkCopyLen ||
      sessLen != E().wSessCopyLen || config.CopyRecords(0, E().pLinkCopy, E().pSessCopy) != 0)
    return VR_OPEN_LINK_1;
  return VR_OK;
}

// Returns VR_OK with pNode set, or an error with no node left. The caller deletes an old node
// first, because the assignment below would lose it.
DWORD OpenNode() {
  // linkOpen is fetched again only further down, so the link type tested here is the one from the
  // previous attempt to open. In a process that has not yet closed its last session, the reload is
  // skipped.
  if (E().dwSessionState == SESSION_STATE_ALL_CLOSED &&
      (E().linkOpen.ucLinkType == 0x27 || E().linkOpen.ucLinkType == 0x2D)) {
    if (DWORD r = ReloadConfiguration()) return r;
  }
  if (TheLinkConfig().GetLinkOpenParms(0, &E().linkOpen) != 0) return VR_OPEN_LINK_FAILED;
  // The node is stored in the shared state before Open runs, so a stop event arriving during Open
  // finds a node and LinkDriverCallback answers 0.
  E().pNode = new (std::nothrow) SNA_NODE(E().hModule, E().hLanguage);
  if (E().pNode == nullptr) return VR_OPEN_LINK_FAILED;
  WORD r = E().pNode->Open(E().linkOpen, E().pLinkCopy, E().pSessCopy, &LinkDriverCallback);
  if (r == 0) return VR_OK;
  DeleteNode();
  switch (r) {
    case 1: return VR_OPEN_LINK_1;
    case 2: return VR_OPEN_LINK_2;
    case 3: return VR_OPEN_LINK_3;
    default: return VR_OPEN_LINK_FAILED;
  }
}

}  // namespace

// Initialize builds the language library's file name from these letters, so a change has to come
// before it. Text after the second letter is ignored: "DEU" is kept as "DE".
DWORD WINAPI SetLanguage(LPCSTR pszLanguage) {
  if (E().dwInitialised || pszLanguage == nullptr || pszLanguage[0] == 0 || pszLanguage[1] == 0) return VR_LANGUAGE_REFUSED;
  // The letters become part of a file name: only letters are taken.
  if (!isalpha(static_cast<unsigned char>(pszLanguage[0])) || !isalpha(static_cast<unsigned char>(pszLanguage[1])))
    return VR_LANGUAGE_REFUSED;
  E().szLanguage[0] = pszLanguage[0];
  E().szLanguage[1] = pszLanguage[1];
  E().szLanguage[2] = 0;
  return VR_OK;
}

// Every failing return comes before dwInitialised is set, so a front end that was refused can call
// again.
DWORD WINAPI Initialize(LPCSTR pszFrontEndVersion, LPSTR pszRelease, FRONT_END_CALLBACK pfn) {
  if (E().dwInitialised) return VR_INIT_ALREADY_OR_NO_LANGUAGE;
  // Written before the version check, so a front end refused for its version still receives the
  // release text. Its buffer must hold 28 bytes, terminating zero included.
  if (pszRelease) memcpy(pszRelease, VORIN_RELEASE_TEXT, sizeof VORIN_RELEASE_TEXT);
  static_assert(sizeof VORIN_RELEASE_TEXT == 28);
  if (pszFrontEndVersion == nullptr || strnlen(pszFrontEndVersion, 15) < 15) return VR_INIT_BAD_FRONT_END;
  // The length check above guarantees that positions 13 and 14 lie inside the text. They are read
  // as a two-digit level: '0' and '7' give 7, which is compared with the digits at the same
  // positions of the release text.
  char hi = pszFrontEndVersion[13], lo = pszFrontEndVersion[14];
  if (!isdigit(static_cast<unsigned char>(hi)) || !isdigit(static_cast<unsigned char>(lo))) return VR_INIT_BAD_FRONT_END;
  int level = (hi - '0') * 10 + (lo - '0');
  int own = (VORIN_RELEASE_TEXT[13] - '0') * 10 + (VORIN_RELEASE_TEXT[14] - '0');
  if (level < own) return VR_INIT_BAD_FRONT_END;

  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(E().hModule, path, MAX_PATH);
  // GetModuleFileNameA answers 0 on failure and the buffer size when the path was cut off; both
  // are refused here, as is a name too short to lose four characters.
  if (n < 4 || n >= MAX_PATH - 1) {
    E().hLanguage = nullptr;
    return VR_INIT_ALREADY_OR_NO_LANGUAGE;
  }
  // The four characters of the extension make way for D, the language and .DLL, so ENGINE.DLL with
  // US becomes ENGINEDUS.DLL. The path grows by three characters, which the 8 spare bytes of the
  // buffer cover even for the longest path accepted.
  path[n - 4] = 0;
  strcat(path, "D");
  strcat(path, E().szLanguage);
  strcat(path, ".DLL");
  E().hLanguage = LoadLibraryA(path);
  if (E().hLanguage == nullptr) return VR_INIT_ALREADY_OR_NO_LANGUAGE;

  E().dwInitialised = 1;
  SetFramePoolReport(&ReportPool);
  CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE);
  DispatcherInit(E().hModule);
  SetFrontEndCallback(pfn);
  return VR_OK;
}

DWORD WINAPI SetConfig(DWORD dwReserved, LPCSTR pszName) {
  // The node is opened with pointers to the two copies, so they must not be replaced while
  // sessions are open.
  if (!E().dwInitialised || E().dwSessionState == SESSION_STATE_OPEN || dwReserved != 0) return VR_CONFIG_REFUSED;
  // The strcpy at the end relies on this limit: 79 characters and the terminating zero just fill
  // szConfigName.
  if (pszName == nullptr || strlen(pszName) >= sizeof E().szConfigName) return VR_CONFIG_REFUSED;
  LINK_CONFIG& config = TheLinkConfig();
  if (config.Load(E().hModule, pszName) != 0) return VR_CONFIG_LOAD_FAILED;
  WORD linkLen = 0, sessLen = 0;
  if (config.GetRecordSizes(0, &linkLen, &sessLen) != 0) return VR_CONFIG_REFUSED;
  if (!ReplaceCopy(E().hLinkCopy, E().pLinkCopy, E().wLinkCopyLen, linkLen)) return VR_CONFIG_NO_MEMORY;
  if (!ReplaceCopy(E().hSessCopy, E().pSessCopy, E().wSessCopyLen, sessLen)) return VR_CONFIG_NO_MEMORY;
  if (config.CopyRecords(0, E().pLinkCopy, E().pSessCopy) != 0) return VR_CONFIG_REFUSED;
  for (int i = 0; i < CFG_LU_COUNT; ++i)
    if (config.GetLUDescriptor(0, i, &E().aDescriptors[i]) != 0) return VR_CONFIG_REFUSED;
  // Set only after the records and all descriptors were read, so Inquire and OpenSession stay
  // refused until one configuration has been taken in full.
  E().dwConfigured = 1;
  strcpy(E().szConfigName, pszName);
  return VR_OK;
}

// Calls pfn once for each usable descriptor before returning. The record is a local of the loop,
// so the callback must copy whatever it wants to keep.
DWORD WINAPI Inquire(INQUIRE_CALLBACK pfn) {
  if (!E().dwConfigured) return VR_NOT_CONFIGURED;
  if (pfn == nullptr) return VR_OK;
  for (const LU_DESCRIPTOR& d : E().aDescriptors) {
    if (d.ucLocalAddr == 0 || d.ucLuType == 0xFF) continue;
    INQUIRE_RECORD record{};
    record.ucLuType = d.ucLuType;
    record.ucLuNumber = d.ucLuNumber;
    memcpy(record.szSessName, d.szSessName, 8);
    record.ucModel = d.ucModel;
    record.ucInUse = (E().pNode != nullptr && E().pNode->GetSessionInSlot(d.ucSlot) != nullptr) ? 1 : 0;
    pfn(&record);
  }
  return VR_OK;
}

DWORD WINAPI SetParameters(DWORD dwWindow) {
  if (E().dwSessionState == SESSION_STATE_OPEN) return VR_SESSIONS_OPEN;
  E().dwFrontEndWindow = dwWindow;
  E().dwParameters = 1;
  return VR_OK;
}

// The first session also brings up the node, and later ones share it. The count and the state
// change only after the session has opened, so a failure leaves both as they were.
DWORD WINAPI OpenSession(DWORD dwLu, DWORD dwFrontEnd, DWORD dwUser) {
  if (!E().dwParameters) return VR_OPEN_NO_PARAMETERS;
  // A node needs a running engine and a live copy of the configuration.
  if (!E().dwInitialised || !E().dwConfigured || E().pLinkCopy == nullptr) return VR_OPEN_NO_PARAMETERS;
  BYTE lu = static_cast<BYTE>(dwLu);
  LU_DESCRIPTOR* found = nullptr;
  for (LU_DESCRIPTOR& d : E().aDescriptors) {
    if (d.ucLuNumber == lu) {
      found = &d;
      break;
    }
  }
  if (found == nullptr) return VR_OPEN_NO_SUCH_LU;
  bool bCreated = false;
  if (E().wOpenSessions == 0 || E().pNode == nullptr) {
    DeleteNode();
    if (DWORD r = OpenNode()) return r;
    bCreated = true;
  }
  if (E().pNode->OpenLU(dwFrontEnd, found, dwUser) != NODE_LU_OPEN) {
    // Only a node made by this call is dropped; one that already carries other sessions stays.
    if (bCreated) DeleteNode();
    return VR_OPEN_SESSION_FAILED;
  }
  ++E().wOpenSessions;
  E().dwSessionState = SESSION_STATE_OPEN;
  return VR_OK;
}

void WINAPI IdleProcess(void) { DispatcherIdle(); }

DWORD WINAPI SendKey(DWORD dwSession, DWORD dwKey) {
  NODE_LU_SESSION* p = Session(dwSession);
  if (p == nullptr) return VR_NO_SESSION;
  // A session without a keyboard takes the key and does nothing.
  if (auto* pDisplay = dynamic_cast<DSP_LU_SESSION*>(p)) {
    KEYBOARD& k = pDisplay->Keyboard();
    // The bit only chooses the method; both methods receive just the low byte of dwKey.
    if (dwKey & kbd::kFunctionKeyBit) {
      k.FunctionKey(static_cast<BYTE>(dwKey));
    } else {
      k.CharKey(static_cast<BYTE>(dwKey));
    }
  }
  return VR_OK;
}

DWORD WINAPI PrintDone(DWORD dwSession, DWORD) {
  NODE_LU_SESSION* p = Session(dwSession);
  if (p == nullptr) return VR_NO_SESSION;
  return p->PrintDone() ? VR_PRINT_REFUSED : VR_OK;
}

DWORD WINAPI OpenPrintReady(DWORD dwSession) {
  NODE_LU_SESSION* p = Session(dwSession);
  if (p == nullptr) return VR_NO_SESSION;
  // The result 1 covers two cases: no such session, and a session whose own OpenPrintReady
  // answered nonzero.
  return p->OpenPrintReady() ? VR_NO_SESSION : VR_OK;
}

// Closes nothing itself. The walk goes on past the first session that cannot close, so with the
// signalling request each blocking session is told, not just one.
DWORD WINAPI QueryCloseAll(DWORD dwRequest) {
  if (!E().dwInitialised || E().pNode == nullptr || E().wOpenSessions == 0) return VR_CLOSEALL_NO_SESSIONS;
  DWORD result = VR_OK;
  for (BYTE slot = 0; slot < CFG_LU_COUNT; ++slot) {
    NODE_LU_SESSION* p = E().pNode->GetSessionInSlot(slot);
    if (p == nullptr || p->CanClose()) continue;
    result = VR_CLOSEALL_BLOCKED;
    if (dwRequest == VR_CLOSEALL_SIGNAL) p->SignalCloseRequest();
  }
  return result;
}

DWORD WINAPI CloseSession(DWORD dwSession) {
  if (E().pNode == nullptr) return VR_CLOSE_NO_NODE;
  if (dwSession > 0xFF) return VR_CLOSE_NO_SUCH_SESSION;
  // An unknown session or an intercepted close returns from the switch, before the count is
  // touched.
  switch (E().pNode->CloseLU(static_cast<BYTE>(dwSession))) {
    case NODE_NO_SESSION: return VR_CLOSE_NO_SUCH_SESSION;
    case NODE_CLOSE_INTERCEPTED: return VR_CLOSE_INTERCEPTED;
    default: break;
  }
  if (E().wOpenSessions > 0) --E().wOpenSessions;
  // The last close takes the node down, and the all-closed state lets the next OpenNode reload the
  // configuration for certain link types.
  if (E().wOpenSessions == 0) {
    E().dwSessionState = SESSION_STATE_ALL_CLOSED;
    DeleteNode();
  }
  return VR_OK;
}

DWORD WINAPI Terminate(void) {
  if (!E().dwInitialised || E().wOpenSessions != 0) return VR_SESSIONS_OPEN;
  // This nulls pLinkCopy, and OpenSession then refuses until SetConfig has made a new copy;
  // dwConfigured itself is not cleared here.
  FreeCopies();
  StopLinkTrace();
  DeleteFramePool();
  DispatcherTerm();
  // EngineAttach starts hLanguage off as the engine's own module. Only a handle that LoadLibraryA
  // returned in Initialize may be freed, hence the comparison.
  if (E().hLanguage && E().hLanguage != E().hModule) FreeLibrary(E().hLanguage);
  E().hLanguage = nullptr;
  E().dwInitialised = 0;
  return VR_OK;
}

DWORD WINAPI Diagnostic(DWORD dwKind, DWORD dwAction, OFSTRUCT* pRecord) {
  return RunDiagnostic(dwKind, dwAction, pRecord);
}

void WINAPI HllapiEntry(DWORD dwClient, WORD* pwFunction, void* pData, WORD* pwLength, WORD* pwReturnCode, DWORD* pdwExtra) {
  if (pwReturnCode && pwFunction == nullptr && pData == nullptr && pwLength == nullptr && pdwExtra == nullptr) {
    // The probe form: are sessions busy with the host?
    const WORD probe = *pwReturnCode;
    bool bAnyActive = false, bAnyInactive = false;
    // Without a node the loop ends at once and both flags stay false.
    for (BYTE slot = 0; E().pNode && slot < CFG_LU_COUNT; ++slot) {
      NODE_LU_SESSION* p = E().pNode->GetSessionInSlot(slot);
      if (p == nullptr) continue;
      (p->GetState() == LU_STATE_INACTIVE ? bAnyInactive : bAnyActive) = true;
    }
    // The value passed in selects the question, and some answers leave it unchanged. With session
    // 1 active and session 2 inactive, probe 0 gives 500, probe 2 stays 2, and probe 255 gives 0
    // because one inactive session is enough. With no session at all, probe 0 stays 0 and 255
    // gives 500.
    if (probe == 0) {
      if (bAnyActive) *pwReturnCode = VR_HLLAPI_BUSY;
    } else if (probe < VR_HLLAPI_PROBE_ALL_INACTIVE) {
      NODE_LU_SESSION* p = Session(probe);
      if (p && p->GetState() != LU_STATE_INACTIVE) *pwReturnCode = VR_HLLAPI_BUSY;
    } else {
      *pwReturnCode = bAnyInactive ? 0 : VR_HLLAPI_BUSY;
    }
    return;
  }
  if (E().pNode == nullptr) {
    if (pwReturnCode) *pwReturnCode = VR_HLLAPI_NO_NODE;
    return;
  }
  E().pNode->Hllapi().Call(dwClient, pwFunction, pData, pwLength, pwReturnCode, pdwExtra);
}

void WINAPI emul_api_entry(void* pBlock) {
  // Without a node there is no emulator-API handler; the request block stays as it was.
  if (E().pNode) E().pNode->EmulApi().Request(static_cast<WORD*>(pBlock));
}

DWORD WINAPI FtpCallback(DWORD dwSession, DWORD dwMessage, DWORD, const FTP_STATUS* pStatus) {
  // Success here also proves that the node exists and the number fits a byte, which the call below
  // depends on.
  if (!HaveSession(dwSession)) return VR_NO_SESSION;
  FTP_REPORT report;
  MapFtpStatus(dwMessage, pStatus, &report);
  if (report.bReport) E().pNode->Hllapi().FileTransferEvent(static_cast<BYTE>(dwSession), report.dwKind, report.dwValue);
  return VR_OK;
}

// SNA_NODE::Open receives this function as its callback. Every event gets 0 except a stop event
// while no node exists.
WORD WINAPI LinkDriverCallback(DWORD, WORD wEvent, WORD, LPCSTR) {
  return (wEvent == VR_LINK_EVENT_STOP && E().pNode == nullptr) ? VR_LINK_NO_NODE : 0;
}
