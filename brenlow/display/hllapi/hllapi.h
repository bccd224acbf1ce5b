// The HLLAPI function processor: the one state block of the process, the session
// parameters, the dispatch of client requests to their functions, the blocking wait, the
// asynchronous wait thread and the window services. Requests arrive one at a time on the
// shared-memory server's thread (server.h); the session's components are attached while a
// display session runs.
//
// Every length and position a client hands in is checked on entry against the data area it
// came in (its capacity) and the presentation space; nothing is read or written past either.
#pragma once

#include <atomic>

#include "../../engine/records.h"
#include "close_intercept.h"

// The 21 session parameters, in their fixed order.
struct HLLAPI_SESSION_PARAMS {
  BYTE ucWaitMode;      // 0 TWAIT, 1 LWAIT, 2 NWAIT
  BYTE ucAttrb;
  BYTE ucStrEot;
  BYTE ucNoReset;
  BYTE ucSrchFrom;
  BYTE ucSrchBkwd;
  BYTE ucTron;
  BYTE ucConPhys;
  BYTE ucIPause;
  BYTE ucQuiet;
  BYTE ucXlate;
  BYTE ucEab;
  BYTE ucEotChar;
  BYTE ucEscChar;
  BYTE ucTimeoutChar;
  BYTE ucNewOia;
  BYTE ucCfgSize;
  BYTE ucDisplay;
  BYTE ucWriteAccess;
  BYTE ucKey;
  BYTE ucRetry;
};
static_assert(sizeof(HLLAPI_SESSION_PARAMS) == 21);

namespace hll {
constexpr BYTE kTwait = 0;
constexpr BYTE kLwait = 1;
constexpr BYTE kNwait = 2;
// A data area handed in without one: the call's own scratch area.
constexpr DWORD kScratchSize = 256;
}  // namespace hll

class HLLAPI {
 public:
  // ---- the engine's entry points ----
  // SetConfig of a display session: 0 when the server runs (it may choose the letter and
  // write it through the pointer), 1 otherwise.
  static WORD Init(char* letter, BYTE sessionKind, const char* codePage);
  // Terminate: the server stops (a call in progress ends first).
  static WORD Stop();
  static WORD Attach(const SESSION_OBJS& objs, CLOSE_INTERCEPT* intercept = nullptr);
  // Session stop: the asynchronous wait ends and a call in progress finishes first.
  static void Detach();
  static const SESSION_OBJS& Attached();
  static bool IsAttached();
  static char Letter();
  static const char* HostCodePage();
  // The server thread's entry: capacity is the size of the data area (null data: a scratch
  // area of kScratchSize bytes).
  static void Call(LONG reserved, WORD* function, BYTE* data, WORD* length, WORD* position, LONG* extra,
                   DWORD capacity = hll::kScratchSize);
  // The server is going: blocking calls end at their next pass.
  static void Abort(bool on);
  // Shortens the 60-second wait limits (tests).
  static void SetWaitLimit(DWORD ms);
  static const HLLAPI_SESSION_PARAMS& Params();

  // ---- the processor ----
  void process();

 private:
  HLLAPI();
  ~HLLAPI();
  HLLAPI(const HLLAPI&) = delete;
  HLLAPI& operator=(const HLLAPI&) = delete;
  static HLLAPI& Instance();
  void ResetParams();
  bool Aborted() const { return m_bAbort.load() != 0 || m_bDetaching.load() != 0; }
  WORD WaitStatus() const;
  WORD CopyOptions() const;
  UINT PsSize() const;
  UINT ConfiguredOrCurrentSize() const;
  bool Fits(DWORD bytes) const { return bytes <= m_dwCapacity; }
  // The STREOT length: false when no EOT character lies in the data area.
  bool StringLength();
  // The string's length taken and the session connected: false with the return code set.
  bool StringReady();
  // Short-name rule A: false (with R 1) when a blank or 0 asks for a connection there is not.
  bool ShortNameA();
  bool ShortNameB();
  bool ShortNameC();
  WORD Task(WORD kind) const { return static_cast<WORD>(static_cast<BYTE>(m_cLetter) * 256 + kind); }
  static int FindKeyword(const char* token);
  static bool Match4(const BYTE* text, const char* form);
  void FormatKey(DWORD key);
  enum BLOCKING { kBlockWait, kBlockPause, kBlockGetKey };
  WORD BlockingLoop(BLOCKING kind);
  WORD StartAsyncWaitThread();
  bool StopAsyncWaitThread();
  static DWORD WINAPI AsyncWaitThread(LPVOID self);
  WORD ResetSystemState();

  // Functions 0 to 99.
  void oemfunction();
  void ConnectPresentationSpace();
  void DisconnectPresentationSpace();
  void SendKey();
  void Wait();
  void CopyPresentationSpace();
  void SearchPresentationSpace();
  void QueryCursorLocation();
  void CopyPresentationSpaceToString();
  void SetSessionParameters();
  void QuerySessions();
  void Reserve();
  void Release();
  void CopyOia();
  void QueryFieldAttribute();
  void CopyStringToPresentationSpace();
  void Pause();
  void QuerySystem();
  void ResetSystem();
  void QuerySessionStatus();
  void StartHostNotification();
  void QueryHostUpdate();
  void StopHostNotification();
  void SearchField();
  void FindFieldPosition();
  void FindFieldLength();
  void CopyStringToField();
  void CopyFieldToString();
  void SetCursor();
  void StartKeystrokeIntercept();
  void GetKey();
  void PostInterceptStatus();
  void StopKeystrokeIntercept();
  void ConvertPositionRowCol();
  // Window services and the Windows functions.
  void ConnectWindowServices();
  void DisconnectWindowServices();
  void QueryWindowCoordinates();
  void WindowStatus();
  void ChangeWindowName();
  void AsyncWait();
  void AsyncStartHostNotification();
  void AsyncStartCloseIntercept();
  void AsyncStartKeystrokeIntercept();
  void AsyncResetSystem();
  void CancelAsyncRequest();
  void IsBlocking();
  void CancelBlockingCall();
  void SetBlockingHook();
  void UnhookBlockingCall();
  // Finding a field for functions 31 and 32 from the option letters: false (R 2) for a pair
  // that is not accepted.
  bool FieldOption(int* direction, int* protection);
  bool FieldRequest(int* direction, int* protection);
  void Search(bool positionAlways);

  // The request being served.
  WORD m_wFunction = 0;
  WORD m_wLength = 0;
  WORD m_wPosition = 0;
  BYTE* m_pData = nullptr;
  LONG m_lExtra = 0;
  DWORD m_dwCapacity = 0;
  // The session's components.
  SCREEN* m_pScreen = nullptr;
  OIA* m_pOia = nullptr;
  Keyboard* m_pKeyboard = nullptr;
  SESSION* m_pSession = nullptr;
  CLOSE_INTERCEPT* m_pIntercept = nullptr;
  SESSION_OBJS m_Objs = {};
  bool m_bAttached = false;
  int m_bConnected = 0;
  char m_cLetter = 0;
  char m_szHostCodePage[4] = {};
  BYTE m_ucSessionKind = 0;
  DWORD m_dwWaitStart = 0;
  HANDLE m_hWaitThread = nullptr;
  WORD m_wWaitTask = 0;
  HWND m_hClientWindow = nullptr;
  UINT m_uAsyncMessage = 0;
  int m_bWindowServices = 0;
  DWORD m_dwWindowServicesLetter = 0;
  std::atomic<int> m_bBlocking{0};
  DWORD m_dwBlockingHook = 0;
  BYTE m_ucSpare[2] = {};
  HLLAPI_SESSION_PARAMS m_Params = {};
  // Asynchronous wait: its own copies and its end.
  std::atomic<int> m_bWaitRunning{0};
  std::atomic<int> m_bCancelWait{0};
  char m_cWaitLetter = 0;
  BYTE m_ucWaitMode = 0;
  // Stopping: the server going, or the session detaching.
  std::atomic<int> m_bAbort{0};
  std::atomic<int> m_bDetaching{0};
  DWORD m_dwWaitLimit = 60000;
  CRITICAL_SECTION m_csCall;
};
