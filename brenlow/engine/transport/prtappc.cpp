/*
 * Runs a 5250 printer session over an APPC conversation. Connect sends the start-up record with
 * the allocation and starts a worker thread, whose Schedule moves through the states in m_ucState:
 * post for data, receive, then confirm or send as the host's status demands, and post again.
 * Receive gathers a record in m_RxBuf and hands it to the start-up check or to ProcessDataRecord,
 * which starts and ends print jobs and feeds the data to the SCS interpreter. Disconnect, called
 * from outside the worker, sends the termination record and waits for the worker to see the
 * answer. m_Lock serialises the conversation calls of both sides.
 */
#include "prtappc.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../../printer/printer.h"
#include "../../printer/scs.h"
#include "../callback.h"
#include "../code_pages.h"
#include "../codes.h"
#include "../debuglog.h"
#include "../engine_state.h"
#include "../trace.h"
#include "plat/debug.h"
#include "pu_api.h"

namespace {

// GetStateName indexes this table by m_ucState, so the order must follow the numbering of the
// states. The first entry serves values out of range.
constexpr const char* kStateNames[] = {"Unknown", "Reset", "Allocate", "Post", "Receive", "Send",
                                       "PrepToRecv", "Confirm", "ConfirmDealloc", "ConfirmSend", "Terminate"};
constexpr BYTE kTermination[10] = {0x00, 0x0A, 0x12, 0xA0, 0x40, 0x00, 0x04, 0x00, 0x00, 0x00};
// Both waits in Disconnect give up when their counter exceeds this limit, after 31 sleeps of 500
// ms, or about 15.5 seconds.
constexpr int kPollLimit = 30;
constexpr char kDroppedText[] = "The print job was not started: its data is not printed.";
constexpr DWORD kPollMs = 500;

// Receive outcomes of CPI-C.
constexpr LONG kDataNone = 0;
constexpr LONG kDataComplete = 1;
constexpr LONG kDataCompleteRecord = 2;
constexpr LONG kDataIncomplete = 3;
constexpr LONG kStatusNone = 0;
constexpr LONG kStatusSend = 1;
constexpr LONG kStatusConfirm = 2;
constexpr LONG kStatusConfirmSend = 3;
constexpr LONG kStatusConfirmDealloc = 4;

// Record fields are big-endian: the bytes 0x12 0xA0 give 0x12A0 on a host of either byte order.
WORD Be16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

// The host's start-up response codes, their messages and whether they refuse the session.
struct STARTUP_RESPONSE {
  const char* code;
  UINT id;
};
constexpr STARTUP_RESPONSE kAccepted[] = {{"I901", 1045}, {"I902", 1046}, {"I903", 1047}, {"I906", 1048}};
constexpr STARTUP_RESPONSE kRefused[] = {
    {"2702", 1019}, {"2703", 1020}, {"2777", 1021}, {"8901", 1022}, {"8902", 1023}, {"8903", 1024},
    {"8906", 1025}, {"8907", 1026}, {"8910", 1027}, {"8912", 1028}, {"8916", 1029}, {"8917", 1030},
    {"8918", 1031}, {"8920", 1032}, {"8921", 1033}, {"8922", 1034}, {"8923", 1035}, {"8925", 1036},
    {"8928", 1037}, {"8929", 1038}, {"8934", 1039}, {"8935", 1040}, {"8936", 1041}, {"8937", 1042},
    {"8940", 1043}, {"I904", 1044}};
constexpr UINT kUnknownResponse = 1049;

// EBCDIC digits and capital letters of a response code as text.
char CodeChar(BYTE b) {
  // EBCDIC letters lie in three separate runs, so each needs its own base. The bytes C9 F9 F0 F2
  // become "I902"; a byte outside the runs becomes '?', which matches no listed code.
  if (b >= 0xF0 && b <= 0xF9) return static_cast<char>('0' + (b - 0xF0));
  if (b >= 0xC1 && b <= 0xC9) return static_cast<char>('A' + (b - 0xC1));
  if (b >= 0xD1 && b <= 0xD9) return static_cast<char>('J' + (b - 0xD1));
  if (b >= 0xE2 && b <= 0xE9) return static_cast<char>('S' + (b - 0xE2));
  return '?';
}

}  // namespace

PRTAPPC::PRTAPPC() { TRACE_DEBUG("PRTAPPC::PRTAPPC( void )\r\n"); }

PRTAPPC::~PRTAPPC() {
  TRACE_DEBUG("PRTAPPC::~PRTAPPC( void )\r\n");
  // The worker uses m_pConv, so it has to be gone before the conversation is deleted.
  if (m_pWorker != nullptr) m_ThreadMgr.Unregister(m_pWorker);
  delete m_pConv;
}

WORD PRTAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("PRTAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsNullOrNoMemory;
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsNullOrNoMemory;
  // The old conversation is given up only once its replacement exists, so a failed allocation
  // leaves the object as it was. This class owns the conversation; the pointer placed in objs is
  // only borrowed.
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
  ResetConversation();
  m_szDataEvent[0] = 0;
  m_pWorker = nullptr;
  return 0;
}

// Puts the conversation's bookkeeping back to its start. It runs before each Connect and after a
// failed worker pass, and touches neither the conversation object nor the worker.
void PRTAPPC::ResetConversation() {
  m_ucState = kReset;
  m_pWrite = nullptr;
  m_bStartupAccepted = 0;
  m_bTermReceived = 0;
  m_bJobStartFailed = 0;
  m_bDropReported = 0;
  m_bStartupJustProcessed = 0;
  m_nConnected = 0;
}

// A name of the configuration, up to its first zero, in the host's code page, padded with
// blanks; the fallback (already host text) when it is empty.
void PRTAPPC::CopyName(BYTE* out, const char* name, size_t width, const char* fallback) {
  // Without a session there is no code page table, and the name's bytes are copied untranslated.
  const CODE_PAGES* pages = m_pObjs ? CodePagesOf(m_pObjs->pSession) : nullptr;
  size_t n = 0;
  while (n < width && name[n] != 0) ++n;
  // The whole width is copied from the fallback, so a fallback must supply at least that many
  // bytes.
  if (n == 0) {
    memcpy(out, fallback, width);
    return;
  }
  for (size_t i = 0; i < width; ++i)
    out[i] = i < n ? (pages ? pages->Xlate(static_cast<BYTE>(name[i]), 2) : static_cast<BYTE>(name[i])) : 0x40;
}

// Fills the fixed-layout start-up record that Connect passes to Allocate as initial data. Nothing
// is written to the buffer when the configuration is out of range. The buffer must hold
// kStartupLength bytes.
WORD PRTAPPC::BuildStartupRecord(BYTE* buffer, WORD* length) {
  if (buffer == nullptr || length == nullptr || m_pConfig == nullptr) return kStsNullOrNoMemory;
  const SESSION_CONFIG* c = ConfigOf(m_pConfig);
  BYTE model = c->ucPrinterModel;
  BYTE session = c->ucSessionNumber;
  // The session number becomes one of four letters and a digit from 1 to 9 further down, which
  // leaves room for exactly 36 sessions.
  if (model > 3 || session == 0 || session > 36) return kBadConfig;
  static const BYTE kHead[21] = {0x00, 0x5D, 0x12, 0xF5, 0x00, 0x59, 0x12, 0xE2, 0x00, 0x55, 0x12,
                                 0xA0, 0x01, 0x00, 0x05, 0x10, 0x01, 0x00, 0x00, 0x00, 0x23};
  memset(buffer, 0, kStartupLength);
  memcpy(buffer, kHead, sizeof kHead);
  static const char kZeros[10] = {};
  CopyName(buffer + 21, c->szDevice, 10, kZeros);
  static const BYTE kTypes[3][4] = {{0xF5, 0xF2, 0xF2, 0xF4}, {0xF5, 0xF2, 0xF1, 0xF9}, {0xF5, 0xF5, 0xF5, 0xF3}};
  static const BYTE kModels[3][4] = {{0xF0, 0xF0, 0xF0, 0xF2}, {0x40, 0x40, 0xC4, 0xF1}, {0x40, 0xC2, 0xF0, 0xF1}};
  // Models 2 and 3 share the last row of both tables.
  int kind = model >= 2 ? 2 : model;
  memcpy(buffer + 31, kTypes[kind], 4);
  memcpy(buffer + 35, kModels[kind], 4);
  buffer[55] = 0x00;
  buffer[56] = 0x26;
  buffer[57] = 0xD7;
  if (model == 1) {
    buffer[58] = 0xF0;
    buffer[59] = 0xF1;
    buffer[60] = 0xF1;
  }
  buffer[68] = model == 0 ? 0x00 : 0xC1;
  CopyName(buffer + 69, c->szMsgQueue, 10, "\xD8\xE2\xE8\xE2\xD6\xD7\xD9\x40\x40\x40");   // QSYSOPR
  CopyName(buffer + 79, c->szMsgQueueLib, 10, "\x5C\xD3\xC9\xC2\xD3\x40\x40\x40\x40\x40"); // *LIBL
  // Sessions are numbered in groups of nine: session 9 gives S9, session 10 gives T1 and session
  // 36 gives V9. Taking 1 off before dividing keeps each ninth session in its own group.
  buffer[89] = static_cast<BYTE>(0xE2 + (session - 1) / 9);  // S, T, U, V
  buffer[90] = static_cast<BYTE>(0xF0 + (session % 9 == 0 ? 9 : session % 9));
  buffer[91] = 0x03;
  buffer[92] = 0x00;
  *length = kStartupLength;
  if (m_pObjs && m_pObjs->pPrinter) m_pObjs->pPrinter->SetSystemInfo(nullptr, nullptr, buffer + 69);
  return 0;
}

WORD PRTAPPC::Connect() {
  TRACE_DEBUG("PRTAPPC::Connect( void )\r\n");
  if (m_pConv == nullptr || m_pConfig == nullptr) return kStsNullOrNoMemory;
  ResetConversation();
  // A worker left from an earlier connection is removed before the new conversation is allocated,
  // so that only one thread drives the state machine.
  if (m_pWorker != nullptr) {
    m_ThreadMgr.Unregister(m_pWorker);
    m_pWorker = nullptr;
  }
  const SESSION_CONFIG* c = ConfigOf(m_pConfig);
  // A configured name starting with "*" stands for the system OpenSession settled on.
  char partner[17] = {};
  if (c->szSystem[0] == '*')
    memcpy(partner, FeState().szRouterSystem, strnlen(FeState().szRouterSystem, sizeof c->szSystem));
  else
    memcpy(partner, c->szSystem, sizeof c->szSystem);
  BYTE record[kStartupLength];
  WORD length = 0;
  WORD rc = BuildStartupRecord(record, &length);
  if (rc != 0) return rc;
  char mode[9] = {};
  memcpy(mode, c->szMode, sizeof c->szMode);
  LONG tpLength = 4, modeLength = static_cast<LONG>(strlen(mode)), initLength = length;
  LONG partnerLength = static_cast<LONG>(strlen(partner));
  CM_RETCODE cm = CM_OK;
  rc = m_pConv->Allocate("0009", &tpLength, mode, &modeLength, record, &initLength, partner, &partnerLength, &cm);
  if (rc != 0) return rc;
  // After the allocation this side holds the right to send. PrepToRecv passes it to the host and,
  // on success, moves the state to kPost, which is where the worker begins. It can be called
  // without the lock here because the worker is not yet registered.
  m_ucState = kSend;
  WORD first = PrepToRecv();
  snprintf(m_szDataEvent, sizeof m_szDataEvent, "Session5P%d", c->ucSessionNumber);
  snprintf(m_szStopEvent, sizeof m_szStopEvent, "Term5P%d", c->ucSessionNumber);
  const char* names[2] = {m_szStopEvent, m_szDataEvent};
  m_pWorker = m_ThreadMgr.Register(ThreadCallback, this, 2, names, kThreadNoTimeout);
  if (m_pWorker == nullptr) return kNoWorker;
  m_ThreadMgr.Start(m_pWorker);
  return first;
}

// A result of 0 means that a step failed: the conversation's state is reset and the front end is
// told. Any other result leaves the state alone for the next pass.
int CDECL PRTAPPC::ThreadCallback(void* user, DWORD, int) {
  PRTAPPC* self = static_cast<PRTAPPC*>(user);
  int result = self->Schedule();
  if (result == 0) {
    self->ResetConversation();
    FE_SessionState(1);
  }
  return result;
}

// Runs one state's method under the lock and turns its return code into success or failure. The
// error is formatted and reported after the lock is released, so the printer's error handler does
// not run while holding it. The fallback text is used when the message module has no text for the
// id.
bool PRTAPPC::Step(WORD (PRTAPPC::*step)(), UINT messageId, const char* fallback, bool quiet) {
  m_Lock.Enter();
  WORD rc = (this->*step)();
  m_Lock.Leave();
  if (rc == 0) return true;
  if (quiet) return false;
  char text[80];
  if (FeFormatMessage(m_hLangLib, messageId, text, sizeof text, static_cast<int>(rc)) <= 0)
    snprintf(text, sizeof text, fallback, rc);
  OutputDebugStringA(text);
  if (m_pObjs && m_pObjs->pPrinter) m_pObjs->pPrinter->PrinterError(text);
  return false;
}

// Repeats steps until one fails or there is nothing left to do for now. A usual pass begins in
// kReceive, goes through kConfirm to kPost and returns 1 once Post has armed the data event and
// set kReceive again. Returning 0 makes ThreadCallback reset the conversation.
int PRTAPPC::Schedule() {
  for (;;) {
    switch (m_ucState) {
      case kPost:
        return Step(&PRTAPPC::Post, 1002, "[PRTAPPC] Post() error: %d\n") ? 1 : 0;
      case kReceive:
        // A failure after the front end cancelled printing ends the pass unreported.
        if (!Step(&PRTAPPC::Receive, 1003, "[PRTAPPC] Receive() error: %d\n", g_bPrintCancelled.load() != 0))
          return 0;
        break;
      case kSend:
        if (!Step(&PRTAPPC::Send, 1004, "[PRTAPPC] Send() error: %d\n")) return 0;
        break;
      case kPrepToRecv:
        if (!Step(&PRTAPPC::PrepToRecv, 1005, "[PRTAPPC] PrepToRecv() error: %d\n")) return 0;
        break;
      case kConfirm:
        if (!Step(&PRTAPPC::Confirmed, 1006, "[PRTAPPC] Confirmed() error: %d\n")) {
          FE_SessionState(2);
          return 0;
        }
        // The session counts as connected only when its start-up reply has been confirmed. The
        // value -1 records that; the next Post changes it to 1 and informs the front end, after
        // the receive has been armed.
        if (m_bStartupJustProcessed) {
          m_nConnected = -1;
          m_bStartupJustProcessed = 0;
        }
        break;
      case kConfirmDealloc:
        if (!Step(&PRTAPPC::ConfirmedDealloc, 1007, "[PRTAPPC] ConfirmedDealloc() error: %d\n")) return 0;
        break;
      case kConfirmSend:
        if (!Step(&PRTAPPC::ConfirmedSend, 1008, "[PRTAPPC] ConfirmedSend() error: %d\n")) return 0;
        break;
      case kTerminate:
        // Terminate is called directly, not through Step, because it takes the lock itself around
        // each conversation call.
        return Terminate() ? 1 : 0;
      default:
        return 1;
    }
  }
}

// The host's answer to the termination record.
bool PRTAPPC::Terminate() {
  if (m_bTermReceived) return true;
  LONG requested = kRxBufSize, data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE cm = CM_OK;
  m_Lock.Enter();
  WORD rc = m_pConv->ReceiveImmediate(m_RxBuf, &requested, &data, &received, &status, &rts, &cm);
  m_Lock.Leave();
  // A host that asked for confirmation gets it before the conversation is deallocated below.
  if (rc == 0 && (status == kStatusConfirm || status == kStatusConfirmDealloc)) {
    CM_RETCODE confirmed = CM_OK;
    m_Lock.Enter();
    WORD crc = m_pConv->Confirmed(&confirmed);
    m_Lock.Leave();
    if (crc != 0 || confirmed != CM_OK) return false;
  }
  // CM_DEALLOCATED_NORMAL says that the partner has already ended the conversation, so only the
  // other outcomes need a Deallocate from this side.
  if (!(rc == 0 && cm == CM_DEALLOCATED_NORMAL)) {
    CM_RETCODE deallocated = CM_OK;
    m_Lock.Enter();
    m_pConv->Deallocate(&deallocated);
    m_Lock.Leave();
  }
  // Disconnect polls this flag from another thread and tidies up as soon as it is set, so it is
  // set only after the last conversation call.
  m_bTermReceived = 1;
  OutputDebugStringA("[VASKO] termination record received\n");
  return true;
}

WORD PRTAPPC::Post() {
  CM_RETCODE cm = CM_OK;
  WORD rc = m_pConv->PostOnReceive(m_szDataEvent, &cm);
  if (rc != 0) return rc;
  if (m_nConnected == -1) {
    m_nConnected = 1;
    FE_SessionState(0);
  }
  m_ucState = kReceive;
  return 0;
}

// Receives one piece of a record and, once the record is complete, processes it and chooses the
// next state from the host's status. m_pWrite marks where the next piece goes, and null means that
// a new record begins. With 1000 bytes stored, the next call writes at m_RxBuf + 1000 and asks for
// 1000 bytes less than the full buffer.
WORD PRTAPPC::Receive() {
  LONG requested;
  if (m_pWrite == nullptr) {
    requested = kRxBufSize;
    m_pWrite = m_RxBuf;
  } else {
    requested = static_cast<LONG>(kRxBufSize - (m_pWrite - m_RxBuf));
    if (requested <= 0) {
      m_pWrite = nullptr;
      return kTooLong;
    }
  }
  LONG data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE cm = CM_OK;
  WORD rc = m_pConv->ReceiveImmediate(m_pWrite, &requested, &data, &received, &status, &rts, &cm);
  if (rc != 0) {
    OutputDebugStringA("[VASKO] Receive() returns error\n");
    return rc;
  }
  g_bPrintFailed = 0;
  g_bPrintCancelled = 0;
  // Another return code is tolerated only with a complete record, which then carries a response
  // code to look up. A refusal ends the receive here; otherwise the record goes on to normal
  // processing.
  if (cm != CM_OK) {
    if (data != kDataCompleteRecord) return kUnexpected;
    if (WORD check = CheckStartupResponse()) return check;
  }
  if (received < 0 || received > requested) received = 0;  // the library gives no more than asked
  const char* dataText = nullptr;
  switch (data) {
    case kDataNone:
      break;
    case kDataComplete:
    case kDataCompleteRecord:
      m_pWrite += received;
      dataText = "Complete data";
      break;
    case kDataIncomplete:
      m_pWrite += received;
      // A full buffer with the record still incomplete can't be continued, so it fails at once.
      if (m_pWrite - m_RxBuf >= static_cast<ptrdiff_t>(kRxBufSize)) {
        m_pWrite = nullptr;
        return kTooLong;
      }
      // m_pWrite stays set on this path, so the receive after the next post appends to this piece.
      m_ucState = kPost;
      return 0;
    default:
      return kUnexpected;
  }
  WORD length = static_cast<WORD>(m_pWrite - m_RxBuf);
  WORD handled = 0;
  if (m_bStartupAccepted) {
    // An empty receive brings only a status. It must not clear m_bStartupJustProcessed, because
    // the confirm request for the start-up reply can arrive this way, and Schedule needs the flag
    // at that moment to mark the session connected.
    if (!(data == kDataNone && length == 0)) {
      handled = ProcessDataRecord(length);
      m_bStartupJustProcessed = 0;
    }
  } else {
    handled = ProcessStartupReply(length);
    m_bStartupJustProcessed = 1;
    if (status == kStatusNone) {
      // Traced now, because the following call receives into the same m_RxBuf.
      Trace("RECEIVE", dataText, nullptr, nullptr, length);
      LONG again = kRxBufSize, data2 = 0, received2 = 0, rts2 = 0;
      CM_RETCODE cm2 = CM_OK;
      WORD rc2 = m_pConv->ReceiveImmediate(m_RxBuf, &again, &data2, &received2, &status, &rts2, &cm2);
      if (rc2 != 0) {
        OutputDebugStringA("[VASKO] Receive() returns error\n");
        m_pWrite = nullptr;
        return rc2;
      }
      g_bPrintFailed = 0;
      g_bPrintCancelled = 0;
      // The host's status may follow its reply a little later: nothing there yet leaves the
      // status to the next receive.
      if (cm2 == CM_UNSUCCESSFUL && data2 == kDataNone && received2 == 0) {
        status = kStatusNone;
        cm2 = CM_OK;
      }
      // This second receive is there to fetch a status only, so data arriving with it is an error.
      if (cm2 != CM_OK || data2 != kDataNone) {
        m_pWrite = nullptr;
        return kUnexpected;
      }
    }
  }
  m_pWrite = nullptr;
  if (handled != 0) return handled;
  static const char* const kStatusTexts[] = {nullptr, "Send", "Confirm", "Confirm send", "Confirm dealloc"};
  switch (status) {
    case kStatusNone: m_ucState = kPost; break;
    case kStatusSend: m_ucState = kSend; break;
    case kStatusConfirm: m_ucState = kConfirm; break;
    case kStatusConfirmSend: m_ucState = kConfirmSend; break;
    case kStatusConfirmDealloc: m_ucState = kConfirmDealloc; break;
    default: return kUnknownStatus;
  }
  m_lStatus = status;
  Trace("RECEIVE", dataText, status == kStatusNone ? "No status" : kStatusTexts[status],
        rts == 1 ? "Yes" : rts == 0 ? "No" : nullptr, length);
  return 0;
}

WORD PRTAPPC::Send() {
  // The flag is read once, so that the header, the error bytes and the length agree even if the
  // front end cancels meanwhile.
  bool cancelled = g_bPrintCancelled.load() != 0;
  static const BYTE kNormal[9] = {0x00, 0x0A, 0x12, 0xA0, 0x01, 0x02, 0x04, 0x00, 0x00};
  static const BYTE kCancelled[9] = {0x00, 0x0E, 0x12, 0xA0, 0x01, 0x02, 0x08, 0x80, 0x00};
  memcpy(m_Reply, cancelled ? kCancelled : kNormal, 9);
  m_Reply[9] = m_ucLastOpcode;
  static const BYTE kError[4] = {0x08, 0x11, 0x02, 0x00};
  if (cancelled) memcpy(m_Reply + 10, kError, 4);
  // These lengths match the first two bytes of the headers above, 0x000A for 10 and 0x000E for 14,
  // and have to change together with them.
  LONG length = cancelled ? 14 : 10, rts = 0;
  CM_RETCODE cm = CM_OK;
  WORD rc = m_pConv->SendData(m_Reply, &length, &rts, &cm);
  m_ucState = kPrepToRecv;
  return rc;
}

WORD PRTAPPC::PrepToRecv() {
  Trace("PREP-TO-RECV", nullptr, nullptr, "No", 0);
  CM_RETCODE cm = CM_OK;
  WORD rc = m_pConv->PrepareToReceive(&cm);
  if (rc == 0) m_ucState = kPost;
  return rc;
}

WORD PRTAPPC::Confirmed() {
  CM_RETCODE cm = CM_OK;
  WORD rc = m_pConv->Confirmed(&cm);
  if (rc == 0) m_ucState = kPost;
  return rc;
}

WORD PRTAPPC::ConfirmedDealloc() {
  WORD rc = Confirmed();
  // Confirmed has just set kPost, so the state is overwritten after the call. In kReset Schedule
  // finds nothing to run and the pass ends. ConfirmedSend relies on the same order to reach kSend.
  if (rc == 0) m_ucState = kReset;
  return rc;
}

WORD PRTAPPC::ConfirmedSend() {
  WORD rc = Confirmed();
  if (rc == 0) m_ucState = kSend;
  return rc;
}

WORD PRTAPPC::ProcessStartupReply(WORD length) {
  m_bJobStartFailed = 0;
  // The length is tested before any byte is read, so the fields taken below, up to r + 28, begin
  // inside the received data. The record must also state the same length itself.
  if (length < 38) return kMalformed;
  const BYTE* r = m_RxBuf;
  if (Be16(r) != length || Be16(r + 2) != c5250::kRecordType || Be16(r + 6) != 0x0560 || Be16(r + 8) < 0x0200)
    return kMalformed;
  if (!(r[4] & 0x80) || !(r[10] & 0x20)) return kRecordError;
  if (m_pObjs && m_pObjs->pPrinter) m_pObjs->pPrinter->SetSystemInfo(r + 20, r + 28, nullptr);
  // From here on Receive sends records to ProcessDataRecord instead of this method.
  m_bStartupAccepted = 1;
  return 0;
}

WORD PRTAPPC::ProcessDataRecord(WORD length) {
  const BYTE* r = m_RxBuf;
  if (length < c5250::kHeaderLength || Be16(r + 2) != c5250::kRecordType) return kMalformed;
  if (r[4] & 0x40) return kRecordError;
  // Send returns this opcode to the host in the last byte of its header.
  m_ucLastOpcode = r[c5250::kOffOpcode];
  PRINTER* printer = m_pObjs ? m_pObjs->pPrinter : nullptr;
  if (printer == nullptr) return 0;
  // A bare 16-byte output-only record opens a print job. It also clears the marks of a previous
  // job that failed to start, so the new job gets its own attempt and its own report.
  if (length == 16 && r[7] == 0 && r[8] == 0 && m_ucLastOpcode == c5250::kOpOutputOnly) {
    m_bJobStartFailed = 0;
    m_bDropReported = 0;
    printer->PrintStart();
    if (!printer->IsPrintStarted()) {
      m_bJobStartFailed = 1;
      OutputDebugStringA("[VASKO] PrintStart() Failed\n");
    }
    return 0;
  }
  // An invite whose data is a single 0x00 or 0x0C followed by nothing but zeros closes the job.
  // With exactly 17 bytes the loop has nothing to check and the record qualifies. Any other
  // content falls through and is treated as print data.
  if (length >= 17 && (r[7] == 0x08 || r[7] == 0x18) && r[8] == 0 && m_ucLastOpcode == c5250::kOpInvite &&
      (r[16] == 0x00 || r[16] == 0x0C)) {
    bool zeros = true;
    for (WORD i = 17; i < length; ++i) zeros = zeros && r[i] == 0;
    if (zeros) {
      printer->PrintEnd();
      return 0;
    }
  }
  // Data of a job that could not start is swallowed with a result of 0, which keeps the
  // conversation alive until the next job opens.
  if (m_bJobStartFailed) {
    OutputDebugStringA("[VASKO] PrintStart() already Failed\n");
    // The front end hears once per job that the data of the job it refused is not printed.
    if (!m_bDropReported) {
      m_bDropReported = 1;
      printer->PrinterError(kDroppedText);
    }
    return 0;
  }
  // Data may arrive without an opening record, in which case the job is started here.
  if (!printer->IsPrintStarted()) {
    printer->PrintStart();
    if (!printer->IsPrintStarted()) {
      m_bJobStartFailed = 1;
      OutputDebugStringA("[VASKO] PrintStart() Failed\n");
      m_bDropReported = 1;
      printer->PrinterError(kDroppedText);
      return 0;
    }
  }
  if (m_ucLastOpcode == c5250::kOpOutputOnly) return 0;
  // The variable header's length counts from byte 6: a value of 4 puts the data at offset 10. An
  // offset equal to the length is allowed and gives empty data; one beyond it would make the
  // subtraction below wrap.
  size_t offset = 6 + static_cast<size_t>(r[c5250::kOffVarHeaderLength]);
  if (offset > length) return kMalformed;
  m_wLastDataLength = static_cast<WORD>(length - offset);
  SCS* scs = m_pObjs->pScs;
  return scs ? scs->ProcessRxBuf(r + offset, m_wLastDataLength, 1) : 0;
}

// Translates the four-character response code at offset 16 of the record and reports it to the
// front end. Accepted codes go out as information and refusals as such with an error result, which
// stops Receive. A code in neither table is reported as an error, yet returns 0. If no message
// text is found, the code itself is shown.
WORD PRTAPPC::CheckStartupResponse() {
  char code[5];
  for (int i = 0; i < 4; ++i) code[i] = CodeChar(m_pWrite ? m_pWrite[16 + i] : m_RxBuf[16 + i]);
  code[4] = 0;
  UINT id = kUnknownResponse;
  int type = kStatusError;
  WORD result = 0;
  for (const auto& r : kAccepted)
    if (strcmp(code, r.code) == 0) {
      id = r.id;
      type = kStatusInfo;
    }
  for (const auto& r : kRefused)
    if (strcmp(code, r.code) == 0) {
      id = r.id;
      type = kStatusStartupRefusal;
      result = kUnexpected;
    }
  if (FeFormatMessage(m_hLangLib, id, m_szMessage, sizeof m_szMessage) <= 0)
    snprintf(m_szMessage, sizeof m_szMessage, "%s", code);
  SendSessionStatus(type, m_szMessage);
  return result;
}

void PRTAPPC::Trace(const char* command, const char* data, const char* status, const char* rts, WORD length) {
  if (m_pTrace == nullptr) return;
  char state[20];
  GetStateName(state, sizeof state);
  m_pTrace->Write(command, state, data, status, rts, m_RxBuf, length);
}

// Ends the session from outside the worker. Without a connection it only removes the worker.
// Otherwise it must first win the right to send, then send the termination record and wait for the
// worker to handle the answer.
WORD PRTAPPC::Disconnect() {
  TRACE_DEBUG("PRTAPPC::Disconnect( void )\r\n");
  if (m_nConnected == 0) {
    if (m_pWorker != nullptr) m_ThreadMgr.Unregister(m_pWorker);
    m_pWorker = nullptr;
    m_ucState = kReset;
    return 0;
  }
  m_nConnected = 0;
  CM_RETCODE cm = CM_OK;
  // In kReceive the host holds the right to send. The armed post is cancelled, the right is
  // requested, and receives are polled until the host grants it, with or without a confirmation to
  // answer.
  if (m_ucState == kReceive) {
    m_Lock.Enter();
    WORD rc = m_pConv->CancelPost(m_szDataEvent, &cm);
    m_Lock.Leave();
    if (rc != 0 || cm != CM_OK) return kDisconnectFailed;
    m_Lock.Enter();
    rc = m_pConv->RequestToSend(&cm);
    m_Lock.Leave();
    if (rc != 0 || cm != CM_OK) return kDisconnectFailed;
    // Failed receives count toward the limit too, so the wait always ends.
    for (int attempts = 0;; ++attempts) {
      if (attempts > kPollLimit) {
        OutputDebugStringA("[VASKO] timeout after RequestToSend\n");
        return kDisconnectFailed;
      }
      LONG requested = kRxBufSize, data = 0, received = 0, status = 0, rts = 0;
      m_Lock.Enter();
      rc = m_pConv->ReceiveImmediate(m_RxBuf, &requested, &data, &received, &status, &rts, &cm);
      m_Lock.Leave();
      if (rc == 0 && status == kStatusConfirmSend) {
        m_Lock.Enter();
        rc = m_pConv->Confirmed(&cm);
        m_Lock.Leave();
        if (rc != 0) return kDisconnectFailed;
        break;
      }
      if (rc == 0 && status == kStatusSend) break;
      Sleep(kPollMs);
    }
  }
  LONG length = sizeof kTermination, rts = 0;
  m_Lock.Enter();
  WORD rc = m_pConv->SendData(kTermination, &length, &rts, &cm);
  m_Lock.Leave();
  if (rc != 0) return kDisconnectFailed;
  m_Lock.Enter();
  m_pConv->PrepareToReceive(&cm);
  // Set before the post is armed, because the event wakes the worker, which chooses its step by
  // this state and has to run Terminate, not Receive.
  m_ucState = kTerminate;
  m_pConv->PostOnReceive(m_szDataEvent, &cm);
  m_Lock.Leave();
  OutputDebugStringA("[sess]POST_ON_RTSrecv sent\n");
  for (int checks = 0; !m_bTermReceived; ++checks) {
    if (checks > kPollLimit) {
      OutputDebugStringA("[VASKO] timeout waiting for termination record\n");
      return kDisconnectFailed;
    }
    Sleep(kPollMs);
  }
  // Cleared for the next connection, whose Terminate would otherwise return at once.
  m_bTermReceived = 0;
  if (m_pWorker != nullptr) m_ThreadMgr.Unregister(m_pWorker);
  m_pWorker = nullptr;
  m_ucState = kReset;
  OutputDebugStringA("[sess]Leave\n");
  FE_SessionState(1);
  return 0;
}

// Takes the lock that Step holds while a step runs, so the trace pointer can't change between
// Trace's null check and its use there. Switching on with a null file keeps the current one.
void PRTAPPC::SetTrace(int on, SessionTraceFile* traceFile) {
  m_Lock.Enter();
  if (on == 0)
    m_pTrace = nullptr;
  else if (traceFile != nullptr)
    m_pTrace = traceFile;
  m_Lock.Leave();
}

void PRTAPPC::Dump(DspDumpTarget* target) {
  TRACE_DEBUG("PRTAPPC::Dump( DspDumpTarget* )\r\n");
  if (target == nullptr) return;
  static const char kCaption[] = "PRTAPPC Receive Buffer";
  DspDumpWrite(reinterpret_cast<const BYTE*>(kCaption), sizeof kCaption - 1, 0);
  DspDumpWrite(m_RxBuf, m_wLastDataLength, 0);
}

WORD PRTAPPC::GetStateName(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return kStsNullOrNoMemory;
  buffer[0] = 0;
  const char* name = m_ucState >= kReset && m_ucState <= kTerminate ? kStateNames[m_ucState] : kStateNames[0];
  // A name as long as the buffer is refused, since strcpy also needs room for the terminator:
  // "ConfirmDealloc" has 14 characters and needs 15 bytes. The buffer then holds an empty string.
  if (strlen(name) >= size) return kStsNullOrNoMemory;
  strcpy(buffer, name);
  return 0;
}
