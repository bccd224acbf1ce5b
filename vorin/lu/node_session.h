// An LU session as the SNA node drives it: opened with the node's open block, handed the
// PIUs addressed to its LU, polled, told the link's status, and closed before it is deleted.
#pragma once

#include "plat/wintypes.h"

class DUMP_FILE;
class SNA_PIU;

// LU session states.
enum LU_STATE : DWORD { LU_STATE_ACTIVE = 0, LU_STATE_BOUND = 1, LU_STATE_UNBOUND = 2, LU_STATE_INACTIVE = 3 };

// Poll events.
enum : DWORD { LU_POLL_END_PRINT_CHECK = 1, LU_POLL_FRAME_RECEIVED = 3 };

// The eight words the node opens a session with.
struct LU_OPEN_BLOCK {
  DWORD dwModule;
  DWORD dwFrontEnd;
  DWORD dwDescriptor;  // LU_DESCRIPTOR* in the engine's table
  DWORD dwActivation;  // byte 0: activated before the session existed; byte 1: local address
  DWORD dwShortResponse;
  DWORD dwNode;  // NODE_SERVICES*
  DWORD dwLinkDriver;
  DWORD dwUser;
};
static_assert(sizeof(LU_OPEN_BLOCK) == 32);

// What an LU session asks of the node and its link.
class NODE_SERVICES {
 public:
  virtual BYTE GetLinkType() const = 0;
  virtual WORD GetMaxFrameSize() const = 0;
  // Sends the PIU through the link as it is, bypassing any half-session; the link's result.
  virtual WORD SendToLink(SNA_PIU* pPiu) = 0;
  virtual void SetFrameSize(DWORD dwSize, DWORD dwChaining) = 0;
  virtual void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const = 0;

 protected:
  ~NODE_SERVICES() = default;
};

class NODE_LU_SESSION {
 public:
  virtual ~NODE_LU_SESSION() = default;
  // 0 opened, else failed.
  virtual WORD Open(LU_OPEN_BLOCK block) = 0;
  // Takes ownership of the PIU.
  virtual void Receive(SNA_PIU* pPiu) = 0;
  virtual void Close() = 0;
  virtual void Poll(DWORD dwEvent) = 0;
  virtual DWORD PrintDone() = 0;
  virtual DWORD OpenPrintReady() = 0;
  virtual void SetCommStatus(WORD wCode) = 0;
  virtual void ResetToInactive() = 0;
  virtual DWORD GetState() const = 0;
  virtual bool CanClose() const = 0;
  virtual void SignalCloseRequest() = 0;
  virtual void ReportLuAddress(BYTE ucAddress) = 0;
  // Writes the session's state into a diagnostic dump; a session with nothing to show
  // writes nothing.
  virtual void Dump(DUMP_FILE* pFile) { (void)pFile; }
};

// Makes the session object for an LU type (2 display, else printer); null when the engine
// has no session of that kind.
typedef NODE_LU_SESSION* (*LU_SESSION_FACTORY)(BYTE ucLuType);
void SetLuSessionFactory(LU_SESSION_FACTORY pfn);
NODE_LU_SESSION* NewLuSession(BYTE ucLuType);
