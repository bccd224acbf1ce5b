// LU_TABLE: the node's directory of its LU sessions by slot, id and address.
// LU_ACT_TABLE: answers ACTLU and DACTLU for LUs that have no session, and sends NOTIFY for
// the LUs the host activated.
#pragma once

#include "config_records.h"
#include "plat/wintypes.h"

class NODE_LU_SESSION;
class LINK_DRIVER;
class SNA_PIU;
class SNA_NODE;

// Marks an unused id, address or slot. Having all bits set lets memset fill the byte arrays with
// it, and as a slot number it must stay at or above CFG_LU_COUNT.
constexpr BYTE LU_NONE = 0xFF;

class LU_TABLE {
 public:
  LU_TABLE();
  void Clear();
  void Add(NODE_LU_SESSION* pSession, BYTE ucSlot, BYTE ucId, BYTE ucAddress);
  void SetAddress(BYTE ucSlot, BYTE ucAddress);
  NODE_LU_SESSION* Remove(BYTE ucId);
  NODE_LU_SESSION* FindById(BYTE ucId) const;
  NODE_LU_SESSION* FindByAddress(BYTE ucAddress) const;
  // Gives LU_NONE for an unknown id; GetAddress and GetBySlot accept that value and answer LU_NONE
  // or nullptr.
  BYTE GetSlot(BYTE ucId) const { return m_aucSlotById[ucId]; }
  BYTE GetAddress(BYTE ucSlot) const { return ucSlot < CFG_LU_COUNT ? m_aucAddress[ucSlot] : LU_NONE; }
  NODE_LU_SESSION* GetBySlot(BYTE ucSlot) const { return ucSlot < CFG_LU_COUNT ? m_apSessions[ucSlot] : nullptr; }
  bool IsEmpty() const;
  BYTE GetReportedAddress(BYTE ucSlot) const { return ucSlot < CFG_LU_COUNT ? m_aucReported[ucSlot] : LU_NONE; }
  void SetReportedAddress(BYTE ucSlot, BYTE ucAddress) {
    if (ucSlot < CFG_LU_COUNT) m_aucReported[ucSlot] = ucAddress;
  }

 private:
  // Not owned: SNA_NODE creates the sessions and deletes them after Remove.
  NODE_LU_SESSION* m_apSessions[CFG_LU_COUNT];
  BYTE m_aucId[CFG_LU_COUNT];
  BYTE m_aucAddress[CFG_LU_COUNT];
  // Last address passed on for each slot, kept apart from m_aucAddress so a session opened later
  // can still be told.
  BYTE m_aucReported[CFG_LU_COUNT];
  BYTE m_aucSlotById[256];
  BYTE m_aucSlotByAddress[256];
};

// Indexed by LU address, not slot, because the host may activate an address that no session uses.
class LU_ACT_TABLE {
 public:
  void Init(DWORD dwShortResponse, SNA_NODE* pNode, LINK_DRIVER* pDriver);
  void Clear();
  void OnActDact(SNA_PIU* pPiu);
  void SetAvailable(BYTE ucAddress, BYTE ucState);
  DWORD SendNotify(BYTE ucAddress, BYTE ucStatus);
  bool IsActivated(BYTE ucAddress) const { return m_aucActivated[ucAddress] == 1; }

 private:
  BYTE LinkType() const;

  BYTE m_aucActivated[256] = {};
  SNA_NODE* m_pNode = nullptr;
  LINK_DRIVER* m_pDriver = nullptr;
  // The value 1 selects the 3-byte ACTLU response; other values select the 16-byte one.
  BYTE m_ucShortResponse = 0;
};
