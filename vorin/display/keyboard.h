// KEYBOARD: the operator's keyboard of a display session. It keeps the input-inhibit status
// the OIA shows and the insert mode, types characters into the presentation space, runs the
// editing keys and turns the AID keys into inbound data (keyboard_keys.cpp: the dispatch by
// session state; keyboard_send.cpp: reads, short reads, SIGNAL and LUSTAT).
#pragma once

#include "../hllapi/keyqueue.h"
#include "../print/lu_services.h"

class SCREEN_HANDLER;
class SNA_PIU;

namespace kbd {
constexpr DWORD kInputAllowed = 0x110, kInputWait = 0x111, kNotNumeric = 0x113, kProtected = 0x114,
                kFunctionRefused = 0x115, kProgramCheck = 0x118;
// Bit 31 of a key word of SendKey: a function key, its code in the low byte.
constexpr DWORD kFunctionKeyBit = 0x80000000u;
// Key codes.
enum : BYTE {
  KEY_ENTER = 0,
  KEY_CURSOR_SELECT = 1,
  KEY_CLEAR = 2,
  KEY_SYSREQ = 3,
  KEY_ATTN = 4,
  KEY_PF1 = 11,
  KEY_PF24 = 34,
  KEY_PA1 = 35,
  KEY_PA2 = 36,
  KEY_PA3 = 37,
  KEY_INSERT = 50,
  KEY_NEW_LINE = 51,
  KEY_CURSOR_UP = 52,
  KEY_CURSOR_DOWN = 53,
  KEY_BACKSPACE = 54,
  KEY_CURSOR_LEFT = 55,
  KEY_CURSOR_RIGHT = 56,
  KEY_TAB = 57,
  KEY_HOME = 58,
  KEY_DELETE = 59,
  KEY_RESET = 60,
  KEY_DUP = 61,
  KEY_FIELD_MARK = 62,
  KEY_ERASE_EOF = 63,
  KEY_ERASE_INPUT = 64,
  KEY_PRINT = 65,
  KEY_LEFT_FAST = 66,
  KEY_RIGHT_FAST = 67,
  KEY_BACK_TAB = 68,
  KEY_SHIFT_LOCK_ON = 70,
  KEY_SHIFT_LOCK_OFF = 71,
  KEY_SHIFT_ON = 72,
  KEY_SHIFT_OFF = 73,
};
// The HLLAPI answers of a key.
enum : DWORD { kHllapiDone = 0, kHllapiBusy = 4, kHllapiInhibited = 5 };
// Keystroke intercept: operations, modes and answers.
enum : WORD { kInterceptStart = 1, kInterceptGet = 2, kInterceptStop = 3, kInterceptQuery = 4 };
enum : WORD { kInterceptOff = 0, kInterceptFunctionKeys = 1, kInterceptAllKeys = 2 };
enum : WORD { kInterceptDone = 0, kInterceptNotStarted = 8, kInterceptNoKey = 25 };
// The lParam of the message posted for an intercepted key.
constexpr LPARAM kInterceptLParam = 50;
}  // namespace kbd

class KEYBOARD {
 public:
  KEYBOARD() = default;
  ~KEYBOARD() = default;
  KEYBOARD(const KEYBOARD&) = delete;
  KEYBOARD& operator=(const KEYBOARD&) = delete;

  void Init(LU_COMPONENTS components);
  // Stores the status and hands it to the OIA, which posts only a change of group.
  void SetStatus(DWORD dwStatus, WORD wNumber);
  void Unlock();
  void Reset();
  DWORD GetStatus() const { return m_dwStatus; }
  DWORD GetHllapiStatus() const;
  bool IsInsertMode() const { return (m_ucFlags & kInsertMode) != 0; }

  // Keys of the front end; both return the status word.
  DWORD CharKey(BYTE c);
  DWORD FunctionKey(BYTE ucCode);
  // Keys of an HLLAPI client: the HLLAPI status, or 0, 4 or 5.
  DWORD HllapiCharKey(BYTE c);
  DWORD HllapiFunctionKey(BYTE ucCode);
  void SetHllapiOwner(WORD wOwner) { m_wHllapiOwner = wOwner; }
  WORD GetHllapiOwner() const { return m_wHllapiOwner; }

  // Keystroke intercept (keyboard_intercept.cpp): start takes the mode (1 function keys, 2
  // all keys) and, with a window, where each intercepted key is posted; get stores the oldest
  // key at *pdwKey. Answers 0, 8 not started (for start: already started) or 25 no key.
  WORD KeyIntercept(WORD wOperation, WORD wMode = 0, DWORD* pdwKey = nullptr, DWORD dwWindow = 0,
                    DWORD dwMessage = 0, WORD wTaskId = 0);
  WORD GetInterceptMode() const { return m_wInterceptMode; }

  // The operator has typed into the presentation space since the host last unlocked the
  // keyboard or an AID went: the host's new bracket or BID would overrun that input.
  bool IsInputPending() const { return m_bInputPending; }

  // Operator actions (keyboard_send.cpp).
  void SendAID();
  void SendShortRead();
  void Attention();
  void SysReq();

 private:
  enum : BYTE { kInsertMode = 0x01 };
  void TypeChar(BYTE c);
  void Dispatch(BYTE ucCode);
  void DispatchBound(BYTE ucCode);
  void DispatchSscp(BYTE ucCode);
  // The keys every active state takes alike; false for one it does not know.
  bool CommonKey(BYTE ucCode);
  void SetAid(BYTE ucAid);
  void InsertOff();
  void ToggleInsert();
  bool CanSend() const;
  void Refuse() { SetStatus(kbd::kFunctionRefused, 0); }
  // Queues an intercepted key and posts it to the intercept window, if any.
  void Intercept(DWORD dwEntry);
  // A new PIU of the header and RU given; null when the pool has no buffer.
  static SNA_PIU* NewPiu(const BYTE* pRh, const BYTE* pRu, DWORD cbRu);

  LU_SERVICES* m_pSession = nullptr;
  SCREEN* m_pScreen = nullptr;
  OIA* m_pOia = nullptr;
  sna::HALF_SESSION* m_pHalfSession = nullptr;
  SCREEN_HANDLER* m_pHandler = nullptr;
  BYTE m_ucFlags = 0;
  DWORD m_dwStatus = kbd::kInputAllowed;
  WORD m_wHllapiOwner = 0;
  WORD m_wInterceptMode = kbd::kInterceptOff;
  DWORD m_dwInterceptWindow = 0;
  DWORD m_dwInterceptMessage = 0;
  WORD m_wInterceptTask = 0;
  KEYQUEUE m_keyQueue;
  bool m_bInputPending = false;
};
