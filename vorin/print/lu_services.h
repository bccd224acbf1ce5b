// What a session's components (data stream handlers, print composer, OIA) need of their LU
// session, and the block of component pointers the session hands them.
#pragma once

#include "plat/wintypes.h"

class SNA_NODE;
class LINK_DRIVER;
class SCREEN;
class OIA;
class KEYBOARD;
class DS_HANDLER;
class PRINTER;
namespace sna {
class HALF_SESSION;
}

class LU_SERVICES {
 public:
  // Host code (EBCDIC) to the session's PC code page.
  virtual BYTE ToPC(BYTE b) = 0;
  // The session's PC code page to host code.
  virtual BYTE ToHost(BYTE b) const = 0;
  // Ends the LU-LU session: UNBIND type 0x0F to the host.
  virtual void Unbind() = 0;
  // Answers the request being processed.
  virtual void SendPositiveResponse() = 0;
  virtual void SendNegativeResponse(DWORD dwSense) = 0;
  // Set while the front end holds a print message, so idle processing feeds no more data.
  virtual void SetPrintWait(DWORD dwWait) = 0;
  // The front-end handle every message of the session carries.
  virtual DWORD GetNotifyTarget() const = 0;
  // A text of the language library; false when it has none.
  virtual bool LoadText(UINT uId, char* pszDest, int cchDest) = 0;
  // The LU session's state (0 active, 1 bound, 2 unbound, 3 inactive), which the keyboard
  // reads and its System Request key changes; a session without states stays inactive.
  virtual DWORD GetState() const { return 3; }
  virtual DWORD GetPrevState() const { return 3; }
  virtual void SetState(DWORD dwState) { (void)dwState; }

 protected:
  ~LU_SERVICES() = default;
};

// The session's components in their fixed order.
struct LU_COMPONENTS {
  SNA_NODE* pNode;
  LINK_DRIVER* pLinkDriver;
  LU_SERVICES* pSession;
  SCREEN* pScreen;
  OIA* pOia;
  KEYBOARD* pKeyboard;
  DS_HANDLER* pHandler;
  PRINTER* pPrinter;
  sna::HALF_SESSION* pHalfSession;
};
static_assert(sizeof(LU_COMPONENTS) == 36);
