// The server core: client slots, the copy in and out of a call, the dispatch, the session a
// call names, the blocking waits and the asynchronous Wait.
#include "hllapi.h"

#include <cstring>

#include "../display/keyboard.h"
#include "../display/screen.h"
#include "../engine/dispatcher.h"
#include "../engine/engine_state.h"
#include "../lu/lu_session.h"
#include "hll_keyboard.h"

using namespace hll;

namespace {
constexpr DWORD kEotScanMax = scr::kMaxPositions;
constexpr WORD kWaitFunction = 4;
}  // namespace

// Has to run before the first Call, because a slot copies the message number when it is claimed.
// RegisterWindowMessageA gives the same number to every program that registers the same text,
// which is how a client recognises the posts.
void HLLAPI::Init(HLL_SESSIONS* pSessions) {
  m_pSessions = pSessions;
  m_dwBlocking = 0;
  for (HLLAPI_CLIENT& c : m_aClients) c = HLLAPI_CLIENT{};
  m_dwAsyncMessage = RegisterWindowMessageA("WinHLLAPIAsync");
  m_dwFileTransferMessage = RegisterWindowMessageA("WinHLLAPIAsyncFileTransfer");
}

void HLLAPI::Reset() {
  // Each idle entry holds this server's address and a slot number, so none may stay with the
  // dispatcher once the server stops.
  for (HLLAPI_CLIENT& c : m_aClients) RemoveAsyncWait(c);
  m_pSessions = nullptr;
  m_dwAsyncMessage = m_dwFileTransferMessage = 0;
}

// Looks for the client's own slot first and claims a free one only when there is none, so a client
// never holds two. Any pointer may be null. The return code is copied in as well as out: a
// function that sets none hands the caller's own value back.
void HLLAPI::Call(DWORD dwClient, WORD* pwFunction, void* pData, WORD* pwLength, WORD* pwReturnCode,
                  DWORD* pdwExtra) {
  HLLAPI_CLIENT* pSlot = nullptr;
  for (HLLAPI_CLIENT& c : m_aClients)
    if (c.dwInUse && c.dwClientId == dwClient) {
      pSlot = &c;
      break;
    }
  if (pSlot == nullptr) {
    for (HLLAPI_CLIENT& c : m_aClients)
      if (!c.dwInUse) {
        pSlot = &c;
        c.dwClientId = dwClient;
        c.dwInUse = 1;
        c.dwAsyncMessage = m_dwAsyncMessage;
        c.dwConnected = 0;
        c.dwNullToSpace = 0;
        c.params = DefaultSessionParams();
        break;
      }
  }
  if (pSlot == nullptr) {
    if (pwReturnCode) *pwReturnCode = RC_NO_SLOT;
    return;
  }
  HLLAPI_CLIENT& c = *pSlot;
  c.wFunction = pwFunction ? *pwFunction : 0;
  c.pData = pData ? static_cast<BYTE*>(pData) : m_aucBlock;
  // The size of the caller's memory is unknown, so Fits accepts every length for it; only the
  // server's own block has a real limit, 256 bytes.
  c.dwDataCapacity = pData ? 0xFFFFFFFFu : kServerBlock;
  c.wLength = pwLength ? *pwLength : 0;
  c.wReturnCode = pwReturnCode ? *pwReturnCode : 0;
  c.dwExtra = pdwExtra ? *pdwExtra : 0;
  Process(c);
  if (pwLength) *pwLength = c.wLength;
  if (pwReturnCode) *pwReturnCode = c.wReturnCode;
  if (pdwExtra) *pdwExtra = c.dwExtra;
}

// With the end-of-text option on, the length word is derived from the string: HELLO followed by
// the end character gives 5, whatever the caller passed.
void HLLAPI::CopyIn(HLLAPI_CLIENT& c) {
  if (!c.params.ucStrEnd) return;
  // A string without its end-of-text character is taken as empty (and refused).
  const DWORD dwMax = c.dwDataCapacity < kEotScanMax ? c.dwDataCapacity : kEotScanMax;
  const void* pEnd = memchr(c.pData, c.params.ucEot, dwMax);
  c.wLength = pEnd ? static_cast<WORD>(static_cast<const BYTE*>(pEnd) - c.pData) : 0;
}

void HLLAPI::Process(HLLAPI_CLIENT& c) {
  switch (c.wFunction) {
    case 1: return Connect(c);
    case 2: return Disconnect(c);
    case 3: return SendKey(c);
    case 4: return Wait(c);
    case 5: return CopyPs(c);
    case 6: return SearchPs(c, false);
    case 7: return QueryCursor(c);
    case 8: return CopyPsToString(c);
    case 9: return SetParams(c);
    case 10: return QuerySessions(c);
    case 11: return Reserve(c, 1);
    case 12: return Reserve(c, 0);
    case 13: return CopyOia(c);
    case 14: return QueryFieldAttribute(c);
    case 15: return CopyStringToPs(c, false);
    case 18: return Pause(c);
    case 20: return QuerySystem(c);
    // ResetSystem sets no return code itself.
    case 21: ResetSystem(c); c.wReturnCode = RC_OK; return;
    case 22: return QuerySessionStatus(c);
    case 23: return HostNotification(c, 1);
    case 24: return HostNotification(c, 2);
    case 25: return HostNotification(c, 3);
    case 30: return SearchPs(c, true);
    case 31: return FindField(c, 1);
    case 32: return FindField(c, 2);
    case 33: return CopyStringToPs(c, true);
    case 34: return CopyFieldToString(c);
    case 40: return SetCursor(c);
    case 41: return CloseIntercept(c, 1);
    case 42: return CloseIntercept(c, 2);
    case 43: return CloseIntercept(c, 3);
    case 50: return KeyIntercept(c, false);
    case 51: return GetKey(c);
    case 52: return PostInterceptStatus(c);
    case 53: return StopKeyIntercept(c);
    case 90: return FileTransfer(c, true, false);
    case 91: return FileTransfer(c, false, false);
    case 99: return ConvertPosition(c);
    case 101: return ConnectWindowServices(c);
    case 102: return DisconnectWindowServices(c);
    case 103: return QueryWindowCoordinates(c);
    case 104: return WindowStatus(c);
    case 105: return ChangeWindowName(c);
    case 501: return AsyncWait(c);
    case 502: return AsyncHostNotification(c);
    case 503: return AsyncCloseIntercept(c);
    case 504: return KeyIntercept(c, true);
    case 505: return FileTransfer(c, true, true);
    case 506: return FileTransfer(c, false, true);
    case 507: return Cleanup(c);
    case 508: return CancelAsync(c);
    // The blocking flag belongs to the server, not to the client. These two calls can arrive while
    // a wait is running, through a message that BlockingWait dispatches.
    case 509: c.dwExtra = m_dwBlocking ? 1 : 0; return;
    case 510:
      c.dwExtra = m_dwBlocking ? 0 : kNothingToCancel;
      // Dropping the flag ends the loop in BlockingWait at its next check.
      m_dwBlocking = 0;
      return;
    case 511:
    case 512: c.dwExtra = 0; return;
    default: c.wReturnCode = RC_UNKNOWN_FUNCTION; return;
  }
}

LU_SESSION* HLLAPI::NamedSession(HLLAPI_CLIENT& c, bool bByteOnly, bool bWindow, BYTE* pucId) {
  BYTE id = c.pData[0];
  // A blank or zero id stands for the session the client is already connected to.
  if (!bByteOnly && (id == ' ' || id == 0)) {
    const DWORD dwConnected = bWindow ? c.dwWsConnected : c.dwConnected;
    if (!dwConnected) {
      c.wReturnCode = RC_NOT_CONNECTED;
      return nullptr;
    }
    id = bWindow ? c.ucWsPsId : c.ucPsId;
  }
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(id) : nullptr;
  if (p == nullptr) c.wReturnCode = RC_NOT_CONNECTED;
  // The id is handed back even when no session answers to it, but not when a blank id found no
  // connection.
  if (pucId) *pucId = id;
  return p;
}

bool HLLAPI::Connected(HLLAPI_CLIENT& c) {
  if (c.dwConnected && Refresh(c)) return true;
  c.wReturnCode = RC_NOT_CONNECTED;
  return false;
}

bool HLLAPI::Refresh(HLLAPI_CLIENT& c) {
  // The session may have closed, or its components changed, since the last call.
  LU_SESSION* p = m_pSessions ? m_pSessions->HllSession(c.ucPsId) : nullptr;
  // The same id or address may belong to a newer session, so the generation has to match too.
  if (p == nullptr || p != c.pSession || p->Generation() != c.qwGeneration) return false;
  const LU_COMPONENTS* pc = p->GetComponents();
  c.pScreen = pc->pScreen;
  c.pOia = pc->pOia;
  c.pKeyboard = pc->pKeyboard;
  // The OIA may be null here; only the screen and the keyboard are required.
  return c.pScreen && c.pKeyboard;
}

DWORD HLLAPI::Size(const HLLAPI_CLIENT& c) const { return c.pScreen->GetBufferSize(); }

// Builds the option bits for a copy. Bit 0x08 needs ucEab as well as ucXlate, and 0x10 is set when
// ucDisplay is off. With ucAttrb, ucEab, ucXlate and ucDisplay on and dwNullToSpace off the result
// is 0x0E.
DWORD HLLAPI::CopyFlags(const HLLAPI_CLIENT& c) const {
  DWORD f = 0;
  if (c.dwNullToSpace) f |= 0x01;
  if (c.params.ucAttrb) f |= 0x02;
  if (c.params.ucEab) f |= 0x04;
  if (c.params.ucEab && c.params.ucXlate) f |= 0x08;
  if (!c.params.ucDisplay) f |= 0x10;
  return f;
}

void HLLAPI::RemoveAsyncWait(HLLAPI_CLIENT& c) {
  if (c.pAsyncWait) DispatcherRemove(c.pAsyncWait);
  c.pAsyncWait = nullptr;
}

void HLLAPI::FreeSlot(HLLAPI_CLIENT& c) {
  // The idle callback finds its client by slot number, so an entry left behind would act for the
  // slot's next owner.
  RemoveAsyncWait(c);
  // Window services go with the slot: the next client to take it starts without them.
  c.pWsSession = nullptr;
  c.pWsScreen = nullptr;
  c.pWsOia = nullptr;
  c.pWsKeyboard = nullptr;
  c.dwWsConnected = 0;
  c.dwClientId = 0;
  c.dwInUse = 0;
  c.dwConnected = 0;
  c.pSession = nullptr;
  c.pScreen = nullptr;
  c.pOia = nullptr;
  c.pKeyboard = nullptr;
}

// Reaches every session of the node, not just the caller's, and ends a blocking wait in progress.
// The caller's slot stays in use but is no longer connected.
void HLLAPI::ResetSystem(HLLAPI_CLIENT& c) {
  for (DWORD slot = 0; m_pSessions && slot < kLuSlots; ++slot) {
    LU_SESSION* p = m_pSessions->HllSessionInSlot(static_cast<BYTE>(slot));
    if (p == nullptr) continue;
    LU_COMPONENTS* pc = p->GetComponents();
    if (pc->pKeyboard && pc->pScreen) {
      pc->pScreen->HostNotify(3, 0, 0, 0, 0);
      HllKeyIntercept(pc->pKeyboard, hlk::kStop, 0, nullptr, 0, 0, 0);
      HllSetKeyboardOwner(pc->pKeyboard, 0);
    }
    p->CloseIntercept(lus::kInterceptStop, 0, 0, 0);
  }
  m_dwBlocking = 0;
  c.dwConnected = 0;
  c.pSession = nullptr;
  c.pScreen = nullptr;
  c.pOia = nullptr;
  c.pKeyboard = nullptr;
  // These four options outlive a reset; the others return to their defaults.
  HLLAPI_SESSION_PARAMS kept = c.params;
  c.params = DefaultSessionParams();
  c.params.ucNewOia = kept.ucNewOia;
  c.params.ucWriteAccess = kept.ucWriteAccess;
  c.params.ucKey = kept.ucKey;
  c.params.ucRetry = kept.ucRetry;
}

void HLLAPI::SetParams(HLLAPI_CLIENT& c) {
  if (c.wLength == 0 || !Fits(c, c.wLength)) {
    c.wReturnCode = RC_PARAMETER;
    return;
  }
  WORD wTokens = 0;
  c.wReturnCode = ParseSessionParams(reinterpret_cast<char*>(c.pData), c.wLength, &c.params, &wTokens);
  // On a refusal the length word carries the count that ParseSessionParams left in wTokens.
  if (c.wReturnCode != RC_OK) c.wLength = wTokens;
}

WORD HLLAPI::BlockingWait(const std::function<WORD()>& test, bool bSleep) {
  // One wait at a time for the whole server: a second one, started from a message dispatched
  // below, is refused instead of nesting.
  if (m_dwBlocking) return RC_BLOCKED;
  m_dwBlocking = 1;
  const HWND hFrontEnd = reinterpret_cast<HWND>(TheEngine().dwFrontEndWindow);
  WORD rc = 0xFFFF;
  while (m_dwBlocking && rc == 0xFFFF) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is posted again so that the application's own loop still sees it after
      // this one has taken it off the queue.
      if (msg.message == WM_QUIT && msg.hwnd == hFrontEnd) {
        rc = RC_NO_SLOT;
        PostMessageA(hFrontEnd, WM_QUIT, msg.wParam, msg.lParam);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // The test runs only when the queue is empty, so waiting messages go first.
      continue;
    }
    rc = test();
    // WaitMessage sleeps until a message arrives. Wait and Pause pass false because their tests
    // watch the clock, and time running out brings no message.
    if (rc == 0xFFFF && bSleep) WaitMessage();
  }
  m_dwBlocking = 0;
  return rc;
}

// The time limit applies to WAIT_TWAIT alone and is checked first, so at 60 seconds the answer is
// RC_BUSY even if the keyboard has just come free. The unsigned difference survives the tick
// counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
WORD HLLAPI::WaitCondition(HLLAPI_CLIENT& c) const {
  if (c.params.ucWait == hlp::WAIT_TWAIT && GetTickCount() - c.dwWaitStart >= kWaitLimitMs) return RC_BUSY;
  const DWORD s = HllKeyboardStatus(c.pKeyboard);
  // Status 0 and 5 end the wait; any other value keeps it going.
  return s == 5 ? RC_INHIBITED : s == 0 ? RC_OK : 0xFFFF;
}

void HLLAPI::Wait(HLLAPI_CLIENT& c) {
  if (!Connected(c)) return;
  if (c.params.ucWait == hlp::WAIT_NWAIT) {
    c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
    return;
  }
  c.dwWaitStart = GetTickCount();
  const WORD rc = BlockingWait([&] { return WaitCondition(c); }, false);
  // A wait cancelled before any result keeps the code it came with.
  if (rc != 0xFFFF) c.wReturnCode = rc;
}

void HLLAPI::Pause(HLLAPI_CLIENT& c) {
  // The length counts half seconds: 4 gives 2000 ms, and 0 ends at the first test. The largest,
  // 65535, still fits a DWORD.
  const DWORD dwStart = GetTickCount(), dwSpan = static_cast<DWORD>(c.wLength) * kPauseUnitMs;
  // Decided once, before the wait. Without a connection the pause is a plain timer.
  const bool bIpause = c.params.ucPause && c.dwConnected && c.pScreen;
  const WORD rc = BlockingWait(
      [&]() -> WORD {
        if (GetTickCount() - dwStart >= dwSpan) return RC_OK;
        if (bIpause) {
          const DWORD dw = c.pScreen->HostNotify(4, 0, 0, 0, 0);
          if (dw >= 21 && dw <= 23) return RC_HOST_UPDATE;
        }
        return 0xFFFF;
      },
      false);
  if (rc != 0xFFFF) c.wReturnCode = rc;
}

void HLLAPI::AsyncWait(HLLAPI_CLIENT& c) {
  const DWORD dwWindow = c.dwExtra;
  // The extra word brings the window in and takes the result out. It is cleared here so that the
  // early returns don't hand the window back.
  c.dwExtra = 0;
  if (!Connected(c)) return;
  if (c.params.ucWait == hlp::WAIT_NWAIT) {
    c.wReturnCode = static_cast<WORD>(HllKeyboardStatus(c.pKeyboard));
    return;
  }
  // A slot has room for one pending wait.
  if (c.pAsyncWait) {
    c.wReturnCode = RC_BLOCKED;
    return;
  }
  c.dwAsyncWindow = dwWindow;
  // The call came in as 501; AsyncWaitIdle acts only while the slot shows function 4.
  c.wFunction = kWaitFunction;
  c.dwWaitStart = GetTickCount();
  c.pAsyncWait = DispatcherAddIdle(&HLLAPI::AsyncWaitIdle, reinterpret_cast<DWORD>(this),
                                   static_cast<DWORD>(&c - m_aClients));
  c.wReturnCode = RC_OK;
  // Session id in the high byte, function in the low: id 0x41 gives 0x4104. The same value is
  // posted later as wParam, so the client can match the message to this call.
  c.dwExtra = static_cast<DWORD>(c.ucPsId) << 8 | kWaitFunction;
}

// Runs on each idle turn until WaitCondition gives a code, then posts once and removes itself. It
// is static because the dispatcher hands back just two DWORDs.
void HLLAPI::AsyncWaitIdle(DWORD dwServer, DWORD dwSlot) {
  HLLAPI* pServer = reinterpret_cast<HLLAPI*>(dwServer);
  if (dwSlot >= kClients) return;
  HLLAPI_CLIENT& c = pServer->m_aClients[dwSlot];
  if (c.wFunction != kWaitFunction || !pServer->Refresh(c)) return;
  const WORD rc = pServer->WaitCondition(c);
  if (rc == 0xFFFF) return;
  // The code sits in the high word of lParam: RC_INHIBITED arrives as 0x00050004.
  PostMessageA(reinterpret_cast<HWND>(c.dwAsyncWindow), c.dwAsyncMessage, static_cast<DWORD>(c.ucPsId) << 8 | kWaitFunction,
               static_cast<DWORD>(rc) << 16 | kWaitFunction);
  pServer->RemoveAsyncWait(c);
}
