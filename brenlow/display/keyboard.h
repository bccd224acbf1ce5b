// The keyboard of the display station: its state (lock, operator error, help, system
// request, insert mode, command-key mask, rulers), the routing of each key into typing, a
// local function or an AID key, and the type-ahead and keystroke-intercept queues.
//
// Locks: each queue has its own critical section (any thread). Typing and function keys run
// under the session lock (the CRITSEC of SESSION_OBJS); an AID key reaches the transport's
// SendAid with it held, and SendAid leaves it before taking the transport's own lock.
#pragma once

#include "../engine/records.h"
#include "key_queue.h"

// What the keyboard asks of Text Assist, which sits above it; the session binds it.
struct KEYBOARD_TA_LINK {
  int (*IsActive)(TEXT_ASSIST* ta);
  WORD (*PutChar)(TEXT_ASSIST* ta, DWORD key);
  WORD (*CommandKey)(TEXT_ASSIST* ta, DWORD key);
  WORD (*AidKey)(TEXT_ASSIST* ta, DWORD key);
};

// Kept for the process (one table serves every session); null unbinds.
void SetKeyboardTaLink(const KEYBOARD_TA_LINK* link);
const KEYBOARD_TA_LINK* KeyboardTaLink();

namespace kbd {
// Key codes as SendKey takes them.
constexpr DWORD kFunctionBit = 0x80000000u;
constexpr DWORD kDummyKey = 0x40000000u;
constexpr DWORD kShiftBit = 0x20000000u;    // added to an intercepted key while Shift is down
constexpr DWORD kControlBit = 0x10000000u;  // ... and while Control is down
constexpr bool IsFunction(DWORD code) { return (code & kFunctionBit) != 0; }
constexpr BYTE KeyOf(DWORD code) { return static_cast<BYTE>(code & 0xFF); }
constexpr DWORD Function(BYTE key) { return kFunctionBit | key; }

// Internal key codes.
constexpr BYTE kEnter = 0;
constexpr BYTE kClear = 2;
constexpr BYTE kSysReq = 3;
constexpr BYTE kAttention = 4;
constexpr BYTE kPf1 = 11;
constexpr BYTE kPf24 = 34;
constexpr BYTE kHelp = 40;
constexpr BYTE kLastAid = 49;
constexpr BYTE kInsert = 50;
constexpr BYTE kHome = 58;  // also the Record Backspace AID
constexpr BYTE kReset = 60;
constexpr BYTE kFieldMark = 62;
constexpr BYTE kOptionAOn = 70;
constexpr BYTE kOptionAOff = 71;
constexpr BYTE kOptionBOn = 72;
constexpr BYTE kOptionBOff = 73;
constexpr BYTE kStopDrain = 87;

// Operator error codes of the keyboard.
constexpr WORD kErrInvalidKey = 0x0002;
constexpr WORD kErrSysReqKey = 0x0006;

// Lock reason: an operator error happened while the keyboard was already locked.
constexpr BYTE kLockedBefore = 2;

// Results of the HLLAPI services.
constexpr WORD kHllOk = 0;
constexpr WORD kHllLocked = 5;        // refused key, or the wait status with an error
constexpr WORD kHllWaiting = 4;
constexpr WORD kHllNotStarted = 8;
constexpr WORD kHllEmpty = 25;
constexpr LPARAM kInterceptNotice = 50;
}  // namespace kbd

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);

  // ---- state ----
  DWORD GetCommandKeyMask() const { return m_dwCommandKeyMask; }
  void SetCommandKeyMask(DWORD mask) { m_dwCommandKeyMask = mask; }
  int IsLocked() const { return m_bLocked; }
  int Locked() const { return m_bLocked; }
  // Also the input-inhibited indicator.
  void SetLocked(int locked);
  WORD GetErrorCode() const { return m_wError; }
  WORD LastError() const { return m_wError; }
  void SetErrorCode(WORD code) { m_wError = code; }
  int GetHelpState() const { return m_bHelp; }
  void SetHelpState(int on) { m_bHelp = on ? 1 : 0; }
  // System-request mode: on saves and blanks the last row and puts the cursor at its start.
  int IsSysReq() const { return m_bSysReq; }
  void SetSysReq(int on);
  BYTE GetLockReason() const { return m_ucLockReason; }
  // Bit 0 row ruler, bit 1 column ruler.
  BYTE GetRulerState() const { return m_ucRulerState; }
  void SetRulerState(BYTE state) { m_ucRulerState = state; }
  int GetInsertMode() const { return m_bInsert; }
  // Also the insert indicator.
  void SetInsertMode(int on);
  void ClearKeyHold() { m_bKeyHold = 0; }
  void SetSysReqAidPending() { m_bSysReqAidPending = 1; }
  void ClearSysReqAidPending() { m_bSysReqAidPending = 0; }
  int IsSysReqAidPending() const { return m_bSysReqAidPending; }
  WORD SetReserved(WORD value) {
    m_wReserved = value;
    return 0;
  }
  WORD IsReserved() const { return m_wReserved; }
  WORD GetInterceptMode() const { return m_wInterceptMode; }

  // ---- keys ----
  // A data key from SendKey: marks keyboard input for the screen, then routes it. 0.
  WORD PutDataKey(DWORD key);
  WORD RouteDataKey(DWORD key);
  // 0, or the result of PutFunctionKey.
  WORD RouteFunctionKey(DWORD key);
  // 0, or the nonzero result of a failed AID send.
  WORD PutFunctionKey(DWORD key);
  // AID keys 0-49 and 58: 0, or SendAid's result.
  WORD PutAidKey(DWORD key);
  // Locks the keyboard and sends Enter; SendAid's result.
  WORD EnterKey();
  WORD ResetKey();
  // The operator-error state: the code on the error row, the keyboard locked, the error
  // record sent (ErrorKey) or only built (AidErrorKey, inside the transport's reply building).
  void ErrorKey(WORD code);
  void AidErrorKey(WORD code);

  // ---- queues ----
  void ClearTypeAhead() { m_TypeAhead.Clear(); }
  int PushTypeAhead(DWORD key) { return m_TypeAhead.Push(key); }
  int IsTypeAheadEmpty() { return m_TypeAhead.IsEmpty(); }
  int TypeAheadCount() { return m_TypeAhead.Count(); }
  DWORD PeekTypeAhead() { return m_TypeAhead.Peek(); }
  DWORD PopTypeAhead() { return m_TypeAhead.Pop(); }
  // The key with the Shift and Control bits of the moment added.
  int PushIntercept(DWORD key);
  int IsInterceptEmpty() { return m_Intercept.IsEmpty(); }
  DWORD PopIntercept() { return m_Intercept.Pop(); }

  // ---- HLLAPI services ----
  // 0, or 5 when typing refused the character (the queue is cleared, input inhibited shown).
  WORD HllapiTypeChar(BYTE character);
  // While locked only System Request, Attention and Reset are taken; else 5.
  WORD HllapiFunctionKey(DWORD key);
  // 1 start, 2 get a key, 3 stop, 4 ask (results 0, 8 not started or started twice, 25 empty).
  WORD InterceptControl(WORD request, WORD mode, DWORD* keyOut, HWND window, WORD message, WORD parameter);
  // 0 unlocked; 5 locked with an operator error shown; else 4.
  WORD GetWaitStatus();

 private:
  void LockSession();
  void UnlockSession();
  void EnterErrorState(WORD code, const char* trace);
  WORD LocalFunction(BYTE key);
  // The cursor and field editing keys of the local function table.
  void CursorFunction(SCREEN* screen, BYTE key);
  WORD AfterFailedSend(WORD result);
  WORD SendAid();
  int TextAssistActive() const;
  void NoticeIntercept();

  SESSION_OBJS* m_pObjs = nullptr;
  int m_bLocked = 0;
  WORD m_wError = 0;
  int m_bHelp = 0;
  int m_bSysReq = 0;
  BYTE m_ucLockReason = 0;
  BYTE m_ucRulerState = 0;
  int m_bInsert = 0;
  DWORD m_dwCommandKeyMask = 0;
  WORD m_wReserved = 0;
  WORD m_wInterceptMode = 0;
  HWND m_hInterceptWindow = nullptr;
  WORD m_wInterceptMessage = 0;
  WORD m_wInterceptParameter = 0;
  int m_bKeyHold = 0;
  int m_bSysReqAidPending = 0;
  KEY_QUEUE m_TypeAhead;
  KEY_QUEUE m_Intercept;
};
