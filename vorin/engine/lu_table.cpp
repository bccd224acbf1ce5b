/*
 * Keeps two lookup structures for the node. The first maps LU ids and addresses to slots through
 * two 256-entry byte arrays, so a lookup is one index followed by the range check in GetBySlot.
 * The second holds a flag per address saying whether the host activated that LU. SNA_NODE passes
 * it ACTLU and DACTLU for addresses without a session, and it sets the flag and answers on the
 * link. SendNotify later reads that flag, so Init has to supply the driver before anything can be
 * answered.
 */
#include "lu_table.h"

#include <cstring>

#include "link_driver.h"
#include "../sna/piu_response.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

LU_TABLE::LU_TABLE() {
  // Filled here and left alone by Clear, so addresses the link reported survive when
  // SNA_NODE::Open clears the table.
  memset(m_aucReported, LU_NONE, sizeof m_aucReported);
  Clear();
}

void LU_TABLE::Clear() {
  for (NODE_LU_SESSION*& p : m_apSessions) p = nullptr;
  memset(m_aucId, LU_NONE, sizeof m_aucId);
  memset(m_aucAddress, LU_NONE, sizeof m_aucAddress);
  memset(m_aucSlotById, LU_NONE, sizeof m_aucSlotById);
  memset(m_aucSlotByAddress, LU_NONE, sizeof m_aucSlotByAddress);
}

// The table stores the pointer but never deletes it. An id or address is a BYTE, so it can't run
// past the 256-entry arrays; the slot needs the check.
void LU_TABLE::Add(NODE_LU_SESSION* pSession, BYTE ucSlot, BYTE ucId, BYTE ucAddress) {
  if (ucSlot >= CFG_LU_COUNT) return;
  m_apSessions[ucSlot] = pSession;
  m_aucId[ucSlot] = ucId;
  m_aucAddress[ucSlot] = ucAddress;
  m_aucSlotById[ucId] = ucSlot;
  m_aucSlotByAddress[ucAddress] = ucSlot;
}

void LU_TABLE::SetAddress(BYTE ucSlot, BYTE ucAddress) {
  if (ucSlot >= CFG_LU_COUNT) return;
  m_aucAddress[ucSlot] = ucAddress;
  m_aucSlotByAddress[ucAddress] = ucSlot;
}

// Hands the pointer back for the caller to delete, or nullptr for an id that isn't in the table.
NODE_LU_SESSION* LU_TABLE::Remove(BYTE ucId) {
  BYTE slot = m_aucSlotById[ucId];
  if (slot >= CFG_LU_COUNT) return nullptr;
  NODE_LU_SESSION* p = m_apSessions[slot];
  m_apSessions[slot] = nullptr;
  m_aucId[slot] = LU_NONE;
  m_aucSlotById[ucId] = LU_NONE;
  // Just the reverse lookup is cleared. m_aucAddress[slot] keeps its value, and SNA_NODE::OpenLU
  // reuses it when the slot is opened again without a configured address.
  m_aucSlotByAddress[m_aucAddress[slot]] = LU_NONE;
  return p;
}

// An unknown id yields LU_NONE (255) as the slot, which GetBySlot turns into nullptr because it
// lies outside the slot range.
NODE_LU_SESSION* LU_TABLE::FindById(BYTE ucId) const { return GetBySlot(m_aucSlotById[ucId]); }

NODE_LU_SESSION* LU_TABLE::FindByAddress(BYTE ucAddress) const { return GetBySlot(m_aucSlotByAddress[ucAddress]); }

bool LU_TABLE::IsEmpty() const {
  for (BYTE id : m_aucId)
    if (id != LU_NONE) return false;
  return true;
}

void LU_ACT_TABLE::Init(DWORD dwShortResponse, SNA_NODE* pNode, LINK_DRIVER* pDriver) {
  m_ucShortResponse = static_cast<BYTE>(dwShortResponse);
  m_pNode = pNode;
  m_pDriver = pDriver;
  Clear();
}

void LU_ACT_TABLE::Clear() { memset(m_aucActivated, 0, sizeof m_aucActivated); }

BYTE LU_ACT_TABLE::LinkType() const { return m_pDriver ? m_pDriver->GetLinkType() : 0; }

void LU_ACT_TABLE::SetAvailable(BYTE ucAddress, BYTE ucState) {
  m_aucActivated[ucAddress] = (LinkKeepsActivation(LinkType()) && ucState == sna::NOTIFY_LU_AVAILABLE) ? 1 : 0;
}

// Takes ownership of the PIU: each path either deletes it or passes it to SendPIU.
void LU_ACT_TABLE::OnActDact(SNA_PIU* pPiu) {
  static const BYTE kActluShort[] = {sna::RQ_ACTLU, 0x01, 0x01};
  static const BYTE kActluLong[] = {sna::RQ_ACTLU, 0x01, 0x01, 0, 0, 0, 0, 0, 0x0C, 0x06, 0x01, 0x00, 0x01, 0, 0, 0};
  static const BYTE kDactlu[] = {sna::RQ_DACTLU};
  BYTE ru0 = 0;
  // Only requests are answered; a response or an empty RU is dropped.
  if (m_pDriver == nullptr || pPiu->TestRH(sna::RH0_RESPONSE, 0) || !pPiu->GetRU(&ru0, 0)) {
    delete pPiu;
    return;
  }
  // Read while the PIU is still the request, since the same object is turned into the response
  // below.
  BYTE address = pPiu->GetTH(sna::TH_DAF);
  if (ru0 == sna::RQ_ACTLU) {
    m_aucActivated[address] = 1;
    MakeResponse(pPiu);
    if (m_ucShortResponse == 1)
      SetRU(pPiu, kActluShort, sizeof kActluShort);
    else
      SetRU(pPiu, kActluLong, sizeof kActluLong);
    m_pDriver->SendPIU(pPiu);
    // Works because the flag was set above; SendNotify returns at once for an address that isn't
    // activated. It follows the response, so the host gets its ACTLU answer first.
    SendNotify(address, sna::NOTIFY_ACTLU_ANSWERED);
  } else if (ru0 == sna::RQ_DACTLU) {
    m_aucActivated[address] = 0;
    MakeResponse(pPiu);
    SetRU(pPiu, kDactlu, sizeof kDactlu);
    m_pDriver->SendPIU(pPiu);
  } else {
    delete pPiu;
  }
}

// Returns 1 when the LU is activated, even if the link type means no NOTIFY goes out. OpenLU
// passes this result to the new session.
DWORD LU_ACT_TABLE::SendNotify(BYTE ucAddress, BYTE ucStatus) {
  if (m_aucActivated[ucAddress] != 1) return 0;
  if (LinkKeepsActivation(LinkType()) && m_pDriver) {
    const BYTE th[sna::TH_LENGTH] = {sna::TH0_WHOLE_NORMAL, 0, sna::SSCP_ADDRESS, ucAddress, 0, 0};
    const BYTE rh[sna::RH_LENGTH] = {sna::RH0_FORMAT | sna::RH0_BEGIN_CHAIN | sna::RH0_END_CHAIN, sna::RH1_DR1, 0};
    const BYTE ru[] = {sna::NS_HEADER_0, sna::NS_HEADER_1, sna::NS_NOTIFY, sna::NOTIFY_VECTOR, 0x06, ucStatus,
                       0x00, 0x01, 0x00, 0x00, 0x00};
    SNA_PIU* p = new SNA_PIU();
    p->SetTHBlock(th);
    p->SetRHBlock(rh);
    p->Append(ru, sizeof ru);
    // A PIU that didn't take all 11 RU bytes is dropped instead of being sent cut short.
    if (p->IsEmpty() || p->GetRULength() != sizeof ru)
      delete p;
    else
      m_pDriver->SendPIU(p);
  }
  return 1;
}
