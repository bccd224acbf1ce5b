// HLLAPI: the engine's HLLAPI server. Up to ten clients, each in a slot with its own
// connection to a presentation space (an LU session named by its session id) and its own
// session parameters. Calls run on the caller's thread; blocking calls pump its messages.
#pragma once

#include <functional>

#include "hll_params.h"
#include "plat/win32.h"

class LU_SESSION;
class SCREEN;
class OIA;
class KEYBOARD;
struct IDLE_ENTRY;

// How the server and the emulator API find the node's sessions.
class HLL_SESSIONS {
 public:
  virtual LU_SESSION* HllSession(BYTE ucId) const = 0;
  virtual LU_SESSION* HllSessionInSlot(BYTE ucSlot) const = 0;
  // What the emulator API reads of the node and its link.
  virtual WORD HllMaxFrameSize() const = 0;
  virtual BYTE HllLinkType() const = 0;
  virtual BYTE HllLuSlot(BYTE ucId) const = 0;
  virtual DWORD HllSendQueueCount() const = 0;

 protected:
  ~HLL_SESSIONS() = default;
};

namespace hll {
constexpr DWORD kClients = 10;
constexpr DWORD kServerBlock = 256;
constexpr DWORD kLuSlots = 254;
// Return codes.
enum : WORD {
  RC_OK = 0,
  RC_NOT_CONNECTED = 1,
  RC_PARAMETER = 2,
  RC_BUSY = 4,
  RC_INHIBITED = 5,
  RC_TRUNCATED = 6,
  RC_POSITION = 7,
  RC_NOT_STARTED = 8,
  RC_NO_SLOT = 9,
  RC_UNKNOWN_FUNCTION = 10,
  RC_BLOCKED = 11,
  RC_NOT_FOUND = 24,
  RC_NO_KEY = 25,
  RC_HOST_UPDATE = 26,
  RC_ZERO_FIELD = 28,
};
constexpr DWORD kNothingToCancel = 0xF001;
constexpr DWORD kWaitLimitMs = 60000;
constexpr DWORD kPauseUnitMs = 500;
}  // namespace hll

struct HLLAPI_CLIENT {
  DWORD dwClientId;
  WORD wFunction, wLength, wReturnCode;
  BYTE* pData;
  DWORD dwExtra;
  LU_SESSION* pSession;
  ULONGLONG qwGeneration;  // the connected session's (LU_SESSION::Generation)
  SCREEN* pScreen;
  OIA* pOia;
  KEYBOARD* pKeyboard;
  DWORD dwInUse;
  DWORD dwConnected;
  DWORD dwNullToSpace;
  BYTE ucPsId;
  DWORD dwWaitStart;
  IDLE_ENTRY* pAsyncWait;
  DWORD dwAsyncMessage;
  DWORD dwAsyncWindow;
  LU_SESSION* pWsSession;
  SCREEN* pWsScreen;
  OIA* pWsOia;
  KEYBOARD* pWsKeyboard;
  DWORD dwWsConnected;
  BYTE ucWsPsId;
  HLLAPI_SESSION_PARAMS params;
  // The bytes the data string holds: the server's block, or unbounded caller memory.
  DWORD dwDataCapacity;
};

class HLLAPI {
 public:
  void Init(HLL_SESSIONS* pSessions);
  void Reset();
  void Call(DWORD dwClient, WORD* pwFunction, void* pData, WORD* pwLength, WORD* pwReturnCode, DWORD* pdwExtra);
  void FileTransferEvent(BYTE ucPsId, DWORD dwEvent, DWORD dwValue);
  static void AsyncWaitIdle(DWORD dwServer, DWORD dwSlot);
  DWORD IsBlocking() const { return m_dwBlocking; }
  const HLLAPI_CLIENT& Client(DWORD i) const { return m_aClients[i]; }

 private:
  void Process(HLLAPI_CLIENT& c);
  void CopyIn(HLLAPI_CLIENT& c);
  // The session a call names; null (rc 1 set) when none. bByteOnly: byte 0 as written;
  // bWindow: a blank id means the window-services one.
  LU_SESSION* NamedSession(HLLAPI_CLIENT& c, bool bByteOnly, bool bWindow, BYTE* pucId);
  bool Connected(HLLAPI_CLIENT& c);
  // Takes the connected session's components again; false when it is gone.
  bool Refresh(HLLAPI_CLIENT& c);
  DWORD Size(const HLLAPI_CLIENT& c) const;
  DWORD CopyFlags(const HLLAPI_CLIENT& c) const;
  bool Fits(const HLLAPI_CLIENT& c, DWORD cb) const { return cb <= c.dwDataCapacity; }
  void FreeSlot(HLLAPI_CLIENT& c);
  void RemoveAsyncWait(HLLAPI_CLIENT& c);
  void ResetSystem(HLLAPI_CLIENT& c);
  // Pumps the thread's messages until the test sets a code or the flag drops.
  // 0xFFFF from the test: keep waiting; 0xFFFF back: the flag dropped first.
  WORD BlockingWait(const std::function<WORD()>& test, bool bSleep);
  WORD WaitCondition(HLLAPI_CLIENT& c) const;

  // Functions (hll_functions.cpp, hll_keys.cpp, hll_async.cpp).
  void Connect(HLLAPI_CLIENT& c);
  void Disconnect(HLLAPI_CLIENT& c);
  void SendKey(HLLAPI_CLIENT& c);
  void Wait(HLLAPI_CLIENT& c);
  void CopyPs(HLLAPI_CLIENT& c);
  void SearchPs(HLLAPI_CLIENT& c, bool bField);
  void QueryCursor(HLLAPI_CLIENT& c);
  void CopyPsToString(HLLAPI_CLIENT& c);
  void SetParams(HLLAPI_CLIENT& c);
  void QuerySessions(HLLAPI_CLIENT& c);
  void Reserve(HLLAPI_CLIENT& c, WORD wOwner);
  void CopyOia(HLLAPI_CLIENT& c);
  void QueryFieldAttribute(HLLAPI_CLIENT& c);
  void CopyStringToPs(HLLAPI_CLIENT& c, bool bField);
  void Pause(HLLAPI_CLIENT& c);
  void QuerySystem(HLLAPI_CLIENT& c);
  void QuerySessionStatus(HLLAPI_CLIENT& c);
  void HostNotification(HLLAPI_CLIENT& c, WORD wRequest);
  void FindField(HLLAPI_CLIENT& c, DWORD dwWhat);
  void CopyFieldToString(HLLAPI_CLIENT& c);
  void SetCursor(HLLAPI_CLIENT& c);
  void CloseIntercept(HLLAPI_CLIENT& c, WORD wOperation);
  void KeyIntercept(HLLAPI_CLIENT& c, bool bAsync);
  void GetKey(HLLAPI_CLIENT& c);
  void PostInterceptStatus(HLLAPI_CLIENT& c);
  void StopKeyIntercept(HLLAPI_CLIENT& c);
  void FileTransfer(HLLAPI_CLIENT& c, bool bSend, bool bAsync);
  void ConvertPosition(HLLAPI_CLIENT& c);
  void ConnectWindowServices(HLLAPI_CLIENT& c);
  void DisconnectWindowServices(HLLAPI_CLIENT& c);
  void QueryWindowCoordinates(HLLAPI_CLIENT& c);
  void WindowStatus(HLLAPI_CLIENT& c);
  void ChangeWindowName(HLLAPI_CLIENT& c);
  void AsyncWait(HLLAPI_CLIENT& c);
  void AsyncHostNotification(HLLAPI_CLIENT& c);
  void AsyncCloseIntercept(HLLAPI_CLIENT& c);
  void Cleanup(HLLAPI_CLIENT& c);
  void CancelAsync(HLLAPI_CLIENT& c);

  HLLAPI_CLIENT m_aClients[hll::kClients] = {};
  HLL_SESSIONS* m_pSessions = nullptr;
  BYTE m_aucBlock[hll::kServerBlock] = {};
  DWORD m_dwAsyncMessage = 0;
  DWORD m_dwFileTransferMessage = 0;
  DWORD m_dwBlocking = 0;
  WORD m_wTransferCode = 0;
};
