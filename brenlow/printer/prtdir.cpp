// The direct-printing worker: its life, its state loop and the requests of each state.
#include "prtdir.h"

#include <cstdio>
#include <cstring>

#include "../engine/callback.h"
#include "../engine/codes.h"
#include "../engine/debuglog.h"
#include "../engine/engine_state.h"
#include "../engine/trace.h"
#include "plat/debug.h"
#include "printer.h"
#include "scs.h"

namespace {

// Indexed by the state value, as is kActions below. The enum starts at 1, so entry 0 is a filler,
// and a new state needs its entry at the same position in both tables.
const char* const kStateNames[] = {"", "ST_LIST", "ST_TIMEOUT", "ST_RETRIEVE_ATTRIB", "ST_OPEN",
                                   "ST_SEEK", "ST_READ", "ST_CLOSE", "ST_HOLD", "ST_DELETE"};
// A 0 stands for a state that sends nothing: for it SendRequest returns 0 without touching the
// connection.
constexpr WORD kActions[] = {0, npds::kActList, 0, npds::kActAttrib, npds::kActOpen, npds::kActSeek,
                             npds::kActRead, npds::kActClose, npds::kActHold, npds::kActDelete};
constexpr DWORD kDisconnectWaitMs = 30000;  // between the lines of a long wait for the worker

// A blank-padded configuration field up to its first blank, NUL-terminated.
void CopyField(char* out, size_t size, const char* field, size_t width) {
  size_t n = 0;
  // The test on n + 1 keeps one byte for the NUL: a full field of width 8 into 9 bytes copies all
  // eight characters and ends at out[8].
  while (n < width && n + 1 < size && field[n] != ' ' && field[n] != 0) {
    out[n] = field[n];
    ++n;
  }
  out[n] = 0;
}

}  // namespace

// The output is zeroed first, so bytes that the translation does not write read as zero and not as
// old content. A count of 0 makes no call.
void PRTDIR::XLATE::ToHost(const char* text, BYTE* out, size_t count) {
  memset(out, 0, count);
  if (count) m_Api.CallXlate2(kDoblinToHost, reinterpret_cast<const BYTE*>(text), out, static_cast<DWORD>(count));
}

void PRTDIR::XLATE::ToPc(const BYTE* data, char* out, size_t count) {
  memset(out, 0, count);
  if (count) m_Api.CallXlate2(kDoblinToPc, data, reinterpret_cast<BYTE*>(out), static_cast<DWORD>(count));
}

PRTDIR::PRTDIR() { TRACE_DEBUG("PRTDIR::PRTDIR( void )\r\n"); }

PRTDIR::~PRTDIR() {
  TRACE_DEBUG("PRTDIR::~PRTDIR( void )\r\n");
  // Retire clears m_hThread before it runs its action, so an object freed from that action does
  // not disconnect a second time. The semaphore is tested on its own because a Connect that failed
  // can leave it without a thread.
  if (m_hThread != nullptr) Disconnect();
  if (m_hReceiveSemaphore != nullptr) CloseHandle(m_hReceiveSemaphore);
}

WORD PRTDIR::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTDIR::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  objs->pPrtDir = this;
  objs->pDirApi = &m_DirApi;
  // A repeated Init drops the semaphore of the earlier use. It does not stop a worker, which would
  // still be waiting on that handle, so Disconnect has to come first.
  if (m_hReceiveSemaphore != nullptr) CloseHandle(m_hReceiveSemaphore);
  m_hReceiveSemaphore = nullptr;
  m_dwConnection = 0;
  WORD rc = m_DirApi.Init(m_hLangLib);
  if (rc != 0) return rc;
  m_ucState = ST_LIST;
  m_bEndOfFile = m_bJobStartFailed = m_bFileNotPrinted = 0;
  m_wListCount = m_wReadyCount = m_wAttribCount = 0;
  m_dwListBytes = 0;
  m_wPrintDataLength = 0;
  return 0;
}

// The name in the engine state wins over the configuration's. The buffer belongs to the calling
// thread, so the pointer holds until that thread calls again; nine bytes take the eight-character
// field and its NUL.
const char* PRTDIR::SystemName() const {
  static thread_local char name[9];
  if (FeState().szRouterSystem[0] != 0) return FeState().szRouterSystem;
  name[0] = 0;
  if (m_pConfig) CopyField(name, sizeof name, reinterpret_cast<const SESSION_CONFIG*>(m_pConfig)->szSystem, 8);
  return name;
}

const char* PRTDIR::DeviceName() const {
  static thread_local char name[11];
  if (FeState().szDirectDevice[0] != 0) return FeState().szDirectDevice;
  name[0] = 0;
  if (m_pConfig) CopyField(name, sizeof name, reinterpret_cast<const SESSION_CONFIG*>(m_pConfig)->szDevice, 10);
  return name;
}

DWORD PRTDIR::Connect() {
  TRACE_DEBUG("PRTDIR::Connect( void )\r\n");
  if (m_hReceiveSemaphore == nullptr) {
    // The semaphore starts signalled, so the first wait in ReceiveReply can return before a reply
    // is there; the status check after that wait sends it back to waiting. If the sign-on below
    // fails, the handle is kept and the next Connect uses it again.
    m_hReceiveSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    if (m_hReceiveSemaphore == nullptr) return kFail;
  }
  WORD rc = m_DirApi.CallSignonToServer(SystemName(), m_hReceiveSemaphore, kDoblinPrintServer, &m_dwConnection);
  if (rc != 0) return rc;
  FE_STATE& s = FeState();
  if (s.hDirectDataEvent == nullptr) {
    // Opened without OpenSession's event: the worker's stop event is made here.
    char name[32];
    int number = m_pConfig ? reinterpret_cast<const SESSION_CONFIG*>(m_pConfig)->ucSessionNumber : 0;
    snprintf(name, sizeof name, "Session5P%d", number);
    // This is an auto-reset event: one wait uses the signal up. That is why the stop is also kept
    // in m_bStop, which stays set for the checks that follow.
    s.hDirectDataEvent = CreateEventA(nullptr, FALSE, FALSE, name);
  }
  // Cleared before the thread starts, since an earlier Disconnect left it set and the new worker
  // would end at its first check.
  m_bStop = false;
  if (s.hDirectDataEvent != nullptr) m_hThread = CreateThread(nullptr, 0, ThreadMain, this, 0, &m_dwThreadId);
  if (m_hThread == nullptr) {
    // Without a worker nobody would read the connection, so the sign-on is undone before the error
    // is returned.
    m_DirApi.CallDisconnect(m_dwConnection);
    return kStsThreadNotCreated;
  }
  return 0;
}

// An id of 0 means that no worker is running. The worker sets the id itself when it starts, so the
// answer is right inside any callback made from its loop.
bool PRTDIR::OnWorkerThread() const { return m_dwWorkerId != 0 && GetCurrentThreadId() == m_dwWorkerId; }

void PRTDIR::SetRetireAction(void (*action)(void*), void* argument) {
  m_pfnRetire = action;
  m_pRetireArgument = argument;
}

DWORD PRTDIR::Disconnect() {
  TRACE_DEBUG("PRTDIR::Disconnect( void )\r\n");
  FE_STATE& s = FeState();
  // Set before the event is signalled, so that a worker which is busy and not waiting also finds
  // the stop at its next check.
  m_bStop = true;
  if (OnWorkerThread()) {
    // The worker cannot wait for itself: it checks the stop before every wait, and the stop
    // event it keeps until it ends is no longer the process's (a next session makes its own).
    m_bRetiring = true;
    m_hRetiredEvent = s.hDirectDataEvent;
    s.hDirectDataEvent = nullptr;
    WORD rc = m_DirApi.CallDisconnect(m_dwConnection);
    if (rc == 0) {
      DebugPrint("PRTDIR::Disconnect() SESSION_CNT_ST_DISCONNECTED");
      FE_SessionState(1);
    }
    // The worker is still on the stack here. Its thread handle, the semaphore and the retired
    // event are left for Retire, which runs after the state loop has returned.
    return rc;
  }
  if (s.hDirectDataEvent != nullptr) SetEvent(s.hDirectDataEvent);
  DWORD code = 0;
  // The exit code is not used; the call only shows whether the handle is good. Without a worker
  // the semaphore is all that is released here, and the connection is not closed.
  if (m_hThread == nullptr || !GetExitCodeThread(m_hThread, &code)) {
    if (m_hReceiveSemaphore != nullptr) CloseHandle(m_hReceiveSemaphore);
    m_hReceiveSemaphore = nullptr;
    return kFail;
  }
  // The worker ends at its next wait; one inside the front end's callback is waited for.
  while (WaitForSingleObject(m_hThread, s.bDetaching ? kDetachWaitMs : kDisconnectWaitMs) == WAIT_TIMEOUT) {
    // The flag is read again after each timeout, so a detach that begins during a 30000 ms wait is
    // noticed when that wait runs out. Giving up is needed then, as a thread cannot finish its
    // exit while the process detach holds the loader lock.
    if (s.bDetaching) {
      m_hThread = nullptr;  // process detach: the worker keeps its handles
      return kFail;
    }
    DebugPrint("PRTDIR::Disconnect() still waiting for the worker");
  }
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  // The event and the semaphore are closed only now that the thread has ended, because the worker
  // waits on both. The connection comes last for the same reason: the worker may have been inside
  // a call on it.
  if (s.hDirectDataEvent != nullptr) CloseHandle(s.hDirectDataEvent);
  s.hDirectDataEvent = nullptr;
  if (m_hReceiveSemaphore != nullptr) CloseHandle(m_hReceiveSemaphore);
  m_hReceiveSemaphore = nullptr;
  WORD rc = m_DirApi.CallDisconnect(m_dwConnection);
  if (rc == 0) {
    DebugPrint("PRTDIR::Disconnect() SESSION_CNT_ST_DISCONNECTED");
    FE_SessionState(1);
  }
  return rc;
}

DWORD WINAPI PRTDIR::ThreadMain(void* self) {
  auto* prtdir = static_cast<PRTDIR*>(self);
  // Set before the loop, whose first step already calls the front end: a Disconnect from inside
  // such a callback must be recognised as the worker's own, or it would wait for itself.
  prtdir->m_dwWorkerId = GetCurrentThreadId();
  prtdir->ProcessLIPIThread();
  if (prtdir->m_bRetiring)
    prtdir->Retire();  // may free prtdir: nothing of it is used after
  else
    prtdir->m_dwWorkerId = 0;
  return 0;
}

void PRTDIR::Retire() {
  // The action and its argument are copied to locals because the action may free this object. For
  // the same reason the members are put in order before the call and nothing follows it.
  void (*action)(void*) = m_pfnRetire;
  void* argument = m_pRetireArgument;
  m_pfnRetire = nullptr;
  m_bRetiring = false;
  if (m_hRetiredEvent != nullptr) CloseHandle(m_hRetiredEvent);
  m_hRetiredEvent = nullptr;
  if (m_hReceiveSemaphore != nullptr) CloseHandle(m_hReceiveSemaphore);
  m_hReceiveSemaphore = nullptr;
  CloseHandle(m_hThread);  // the thread runs on to its end without its handle
  m_hThread = nullptr;
  m_dwThreadId = 0;
  m_dwWorkerId = 0;
  if (action != nullptr) action(argument);
}

void PRTDIR::AnnounceNames() {
  char queue[11] = {};
  // Ten bytes are copied into a zeroed array of eleven, so the text is terminated. Unlike the
  // system and device names, the queue name keeps its padding blanks.
  if (m_pConfig) memcpy(queue, reinterpret_cast<const SESSION_CONFIG*>(m_pConfig)->szMsgQueue, 10);
  FE_SetSystemName(SystemName());
  FE_SetDeviceName(DeviceName());
  FE_SetMessageQueue(queue);
  FE_SessionState(0);
}

// The flag is tested before the wait because a Disconnect from this thread has already taken the
// event handle away, and after it because a stop may arrive just as the time runs out.
bool PRTDIR::Wait(DWORD milliseconds) {
  if (m_bStop) return false;
  return WaitForSingleObject(FeState().hDirectDataEvent, milliseconds) != WAIT_OBJECT_0 && !m_bStop;
}

// Each pass runs the operation of one state, picks the next state from its result and then looks
// for a stop. A file that prints goes from list through attributes, open, seek, read and close to
// hold or delete; a failure up to the read leads to the pause and a new listing.
void PRTDIR::ProcessLIPIThread() {
  m_ucState = ST_LIST;
  AnnounceNames();
  for (;;) {
    BYTE state = m_ucState;
    DebugPrint("[PRTDIR] - %s", kStateNames[state]);
    // Must be set before the operation runs: it selects the request that SendRequest builds and
    // the way ProcessReply reads the answer, and it is all that tells Close, Hold and Delete from
    // Seek.
    m_wTemplateActionId = kActions[state];
    WORD rc = 0;
    BYTE next = ST_TIMEOUT;
    switch (state) {
      case ST_LIST:
        rc = List();
        // The sense is reversed here: 0 from List means that there is nothing to print, and a
        // nonzero result moves on to the attributes.
        next = rc == 0 ? ST_TIMEOUT : ST_RETRIEVE_ATTRIB;
        break;
      case ST_TIMEOUT: {
        DWORD seconds = FeState().dwListInterval;
        // The product must neither wrap nor become 0xFFFFFFFF, which is INFINITE. An interval of
        // 4,294,967 seconds still gives 4,294,967,000 ms; from 4,294,968 seconds on the wait is
        // 0xFFFFFFFE ms.
        DWORD ms = seconds > 0xFFFFFFFEu / 1000 ? 0xFFFFFFFEu : seconds * 1000;
        rc = Wait(ms) ? 0 : kStop;
        next = ST_LIST;
        break;
      }
      case ST_RETRIEVE_ATTRIB:
        rc = Retrieve_Attrib();
        next = rc == 0 ? ST_OPEN : ST_TIMEOUT;
        break;
      case ST_OPEN:
        rc = Open();
        next = rc == 0 ? ST_SEEK : ST_TIMEOUT;
        break;
      case ST_SEEK:
        rc = Seek();
        next = rc == 0 ? ST_READ : ST_TIMEOUT;
        break;
      case ST_READ:
        rc = Read();
        // The host's end-of-file code is the normal way for a read to finish, so it counts as
        // success.
        next = rc == 0 || rc == npds::kRcEndOfFile ? ST_CLOSE : ST_TIMEOUT;
        // Read does not end the job when it returns another error, so the job would stay open into
        // the next file. A stop leaves the job alone.
        if (next == ST_TIMEOUT && rc != kStop) EndJob();  // the file is printed again in full later
        break;
      case ST_CLOSE:
        rc = Close();
        if (m_bFileNotPrinted) {
          // A refused or failed job leaves the file on the queue for the next listing.
          DebugPrint("[PRTDIR] - the file was not printed: it stays on the queue");
          next = ST_TIMEOUT;
        } else {
          // Any save value other than *YES leads to deletion, and that includes the empty text
          // left when the attribute was not in the reply.
          next = strncmp(m_szChosenSave, "*YES", 4) == 0 ? ST_HOLD : ST_DELETE;
        }
        break;
      case ST_HOLD:
        rc = Hold();
        // Hold and delete go straight back to the list without the pause, so a queue of several
        // files prints without waiting for the interval between them.
        next = ST_LIST;
        break;
      case ST_DELETE:
        rc = Delete();
        next = ST_LIST;
        break;
      default:
        next = ST_LIST;
        break;
    }
    DebugPrint("[PRTDIR] - %s: rc = %d", kStateNames[state] + 3, rc);
    // Both are tested because a Disconnect made inside a callback sets only the flag, while the
    // operation around it may return an ordinary result.
    if (rc == kStop || m_bStop) return;
    m_ucState = next;
  }
}

WORD PRTDIR::List() {
  m_wListCount = 0;
  m_dwListBytes = 0;
  WORD rc = SendRequest();
  if (rc == 0) rc = ReceiveReply();
  if (rc == kStop) return rc;
  // A failed listing is reported as nothing to print, so the worker pauses and asks again; only a
  // stop is passed on as it is.
  if (rc != 0) return 0;
  return FindReadyFile();
}

WORD PRTDIR::Retrieve_Attrib() {
  m_wAttribCount = 0;
  // One request and one reply for each ready file, in order, so that entry i of the attribute
  // store describes entry i of the ready files. FindEarlistFile relies on that match, so the first
  // failure gives up the whole round.
  for (m_wAttribFile = 0; m_wAttribFile < m_wReadyCount; ++m_wAttribFile) {
    WORD rc = SendRequest();
    if (rc == 0) rc = ReceiveReply();
    if (rc != 0) return rc;
  }
  return FindEarlistFile();
}

WORD PRTDIR::Open() {
  // ProcessOpenData fills the length again from the reply. After a failed open it stays 0, so the
  // identification of an earlier file is not taken for this one's.
  m_wOpenLength = 0;
  WORD rc = SendRequest();
  return rc ? rc : ReceiveReply();
}

WORD PRTDIR::Seek() {
  WORD rc = SendRequest();
  return rc ? rc : ReceiveReply();
}

// The three share Seek's body: one request and one reply, told apart by the action id that the
// state loop has set.
WORD PRTDIR::Close() { return Seek(); }
WORD PRTDIR::Hold() { return Seek(); }
WORD PRTDIR::Delete() { return Seek(); }

WORD PRTDIR::Read() {
  m_bEndOfFile = 0;
  m_Read.Start();
  WORD rc = SendRequest();
  if (rc == 0) rc = ReceiveReply();
  for (;;) {
    if (rc == kStop) return rc;
    if (rc == npds::kRcEndOfFile) {
      DebugPrint("PRTDIR::Read() EOF replied\n");
      m_bEndOfFile = 1;
      EndJob();
      return rc;
    }
    // Any other error ends the read: the file is left open and listed again later.
    if (rc != 0 || m_bEndOfFile) return rc;
    // One reply may arrive in several receives. While the assembler expects more, the loop only
    // receives again; once the reply is complete, the next stretch of the file has to be asked
    // for.
    if (!m_Read.Continues()) {
      m_Read.Start();
      // The read request is still in m_Out, as nothing has built another since, so the same bytes
      // are sent again without SendRequest and its draining.
      rc = SendMessage(m_uLastRequestLength);
      if (rc != 0) return rc;
    }
    rc = ReceiveReply();
  }
}

WORD PRTDIR::SendRequest() {
  DrainStale();
  size_t length = 0;
  BYTE* out = m_Out;
  size_t cap = sizeof m_Out;
  // Open, delete and hold name the file by the code point from the listing; seek, read and close
  // use the one that the open reply returned, so they need a successful Open before them.
  switch (m_wTemplateActionId) {
    case npds::kActList:
      length = npds::ListRequest(m_Xlate, DeviceName(), out, cap);
      break;
    case npds::kActAttrib:
      length = npds::AttribRequest(m_ReadyFiles[m_wAttribFile], m_wReadyLength[m_wAttribFile], out, cap);
      break;
    case npds::kActOpen:
      length = npds::OpenRequest(m_ChosenFile, m_wChosenLength, out, cap);
      break;
    case npds::kActDelete:
      length = npds::DeleteRequest(m_ChosenFile, m_wChosenLength, out, cap);
      break;
    case npds::kActSeek:
      length = npds::SeekRequest(m_OpenFile, m_wOpenLength, out, cap);
      break;
    case npds::kActRead:
      length = npds::ReadRequest(m_OpenFile, m_wOpenLength, out, cap);
      break;
    case npds::kActClose:
      length = npds::CloseRequest(m_OpenFile, m_wOpenLength, out, cap);
      break;
    case npds::kActHold:
      length = npds::HoldRequest(m_Xlate, m_ChosenFile, m_wChosenLength, out, cap);
      break;
    default:
      return 0;
  }
  // The request builders return 0 when the message would not fit in the buffer, and nothing is
  // sent then.
  if (length == 0) {
    DebugPrint("[PRTDIR] - request %d does not fit its buffer", m_wTemplateActionId);
    return npds::kBadReply;
  }
  m_uLastRequestLength = length;
  return SendMessage(length);
}

WORD PRTDIR::SendMessage(size_t length) {
  return m_DirApi.CallSend(m_dwConnection, m_Out, static_cast<DWORD>(length));
}

// Bytes waiting before a request are the rest of an earlier reply that was not used; they
// are read and dropped so that the next reply starts a message.
void PRTDIR::DrainStale() {
  // The limit of 64 receives keeps a connection that never runs dry from holding the worker here.
  for (int i = 0; i < 64; ++i) {
    memset(m_Status, 0, sizeof m_Status);
    if (m_DirApi.CallGetStatus(m_dwConnection, m_Status) != 0 || m_Status[kDoblinStatusRcvReady] == 0) return;
    DWORD received = 0;
    if (m_DirApi.CallReceive(m_dwConnection, m_Rx, npds::kReadWanted, &received) != 0 || received == 0) return;
    DebugPrint("[PRTDIR] - %lu stale bytes dropped", static_cast<unsigned long>(received));
  }
}

// Opens the job when none is open; a job that cannot be opened drops the file's data.
bool PRTDIR::StartJob(bool forData) {
  m_bJobStartFailed = 0;
  PRINTER* printer = m_pObjs ? m_pObjs->pPrinter : nullptr;
  if (printer != nullptr) printer->PrintStart();
  // PrintStart's own result is not looked at: whether a job is open afterwards decides.
  if (printer == nullptr || !printer->IsPrintStarted()) {
    m_bJobStartFailed = 1;
    // A refusal while only settings are applied does not mark the file, because ProcessData tries
    // again with the first data.
    if (forData) m_bFileNotPrinted = 1;  // its data is dropped
    OutputDebugStringA("[VASKO] PrintStart() Failed\n");
  }
  if (m_bJobStartFailed) {
    OutputDebugStringA("[VASKO] PrintStart() already Failed\n");
    return false;
  }
  return true;
}

void PRTDIR::SetDefaultSetting() {
  if (!StartJob(false)) return;
  m_pObjs->pPrinter->DirectLinkSetting(m_Settings.wCpi, m_Settings.wLpi, m_Settings.wPageWidth,
                                       m_Settings.wPageLength, m_Settings.wOrientation, m_Settings.wFontID,
                                       m_Settings.wDrawer, m_Settings.wPrintQuality);
  // FindEarlistFile clears the flag before it gets here, so for a chosen file the job stays open
  // for the data.
  if (m_bEndOfFile) EndJob();
}

// Ends the job; the held line goes out first so that a refusal of it is seen before the end
// of the job clears the print latches.
void PRTDIR::EndJob() {
  PRINTER* printer = m_pObjs ? m_pObjs->pPrinter : nullptr;
  if (printer == nullptr) return;
  if (printer->IsPrintStarted()) printer->FlushBufNoJustify();
  if (g_bPrintFailed.load() || g_bPrintCancelled.load()) m_bFileNotPrinted = 1;
  printer->PrintEnd();
}

WORD PRTDIR::ProcessData(const BYTE* data, size_t length) {
  // A refused job still returns 0, so that the file is read to its end and closed in the usual
  // way, with its data dropped.
  if (!StartJob(true)) return 0;
  while (length > 0) {
    // SCS gets at most 16384 bytes at a time, which also fits the WORD length: 40000 bytes go as
    // 16384, 16384 and 7232. SCS keeps its state between the pieces, so a control may be cut at
    // such a border.
    size_t n = length < kDataSize ? length : kDataSize;
    memcpy(m_PrintData, data, n);
    m_wPrintDataLength = static_cast<WORD>(n);
    WORD rc = m_pObjs->pScs ? m_pObjs->pScs->ProcessRxBuf(m_PrintData, m_wPrintDataLength, 1) : 0;
    if (g_bPrintFailed.load() || g_bPrintCancelled.load()) m_bFileNotPrinted = 1;
    if (rc != 0) return rc;
    data += n;
    length -= n;
  }
  // ProcessReply sets the flag before it hands over the last data, so the job ends only after that
  // data has been printed.
  if (m_bEndOfFile) EndJob();
  return 0;
}
