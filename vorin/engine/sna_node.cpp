/*
 * Runs the link and the LU sessions from one idle task. Open loads and configures the link, then
 * registers Poll with the dispatcher; each Poll hands out status changes and address maps before
 * it takes frames. A frame goes to PU handling, to the session at its destination address, or to
 * the activation table when no session has that address. The PU must have been activated by ACTPU
 * before LU frames are let through. OpenLU and CloseLU keep the session table, the link's slots
 * and the activation flags in step.
 */
#include "sna_node.h"

#include <cstring>

#include "engine_state.h"
#include "../lu/node_session.h"
#include "../sna/piu_response.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

SNA_NODE::SNA_NODE(HMODULE hModule, HMODULE hLanguage)
    : m_link(hModule, hLanguage), m_hModule(hModule), m_hLanguage(hLanguage) {}

SNA_NODE::~SNA_NODE() {
  // The dispatcher holds this object's address as the task argument, so the task must go before
  // the object does.
  if (m_pPollTask) DispatcherRemove(m_pPollTask);
  m_pPollTask = nullptr;
}

WORD SNA_NODE::Open(const LINK_OPEN_BLOCK& block, void* pLinkRecord, void* pSessRecord, LINK_CALLBACK pfnCallback) {
  m_linkOpen = block;
  WORD result = m_link.Load(m_linkOpen, pfnCallback, pLinkRecord, pSessRecord);
  if (result != LINK_OK) return result;
  m_link.AfterOpen();
  LINK_CONFIGURE_RECORD record{};
  // Copies one byte less than the field; the record starts zeroed, so the name stays terminated
  // even when cut.
  strncpy(record.szConfigName, TheEngine().szConfigName, sizeof record.szConfigName - 1);
  m_link.Configure(pLinkRecord, pfnCallback, TheEngine().dwFrontEndWindow, &record);
  m_actTable.Init(m_linkOpen.dwShortResponse, this, &m_link);
  m_luTable.Clear();
  m_wLastStatus = 0;
  m_ucPuActive = 0;
  // Registered last, so Poll can't run before the link, the activation table and the session table
  // are ready. A failed Load returns earlier and leaves no task behind.
  m_pPollTask = DispatcherAddIdle(&SNA_NODE::PollTask, reinterpret_cast<DWORD>(this), 0);
  return LINK_OK;
}

// Refuses a null descriptor, a slot out of range and an id that is already open. On success the
// session belongs to the table until CloseLU deletes it.
WORD SNA_NODE::OpenLU(DWORD dwFrontEnd, LU_DESCRIPTOR* pDesc, DWORD dwUser) {
  if (pDesc == nullptr || pDesc->ucSlot >= CFG_LU_COUNT || m_luTable.FindById(pDesc->ucLuNumber)) return NODE_LU_FAILED;
  NODE_LU_SESSION* pSession = NewLuSession(pDesc->ucLuType);
  if (pSession == nullptr) return NODE_LU_FAILED;
  const BYTE slot = pDesc->ucSlot;
  BYTE address = pDesc->ucLocalAddr;
  // Without a configured address, the slot's last known one is used, which may come from the
  // link's map or an earlier session.
  if (address == LU_NONE) address = m_luTable.GetAddress(slot);
  m_luTable.Add(pSession, slot, pDesc->ucLuNumber, address);
  DWORD activated = 0;
  if (address != LU_NONE) activated = m_actTable.SendNotify(address, sna::NOTIFY_LU_AVAILABLE);

  LU_OPEN_BLOCK open{};
  open.dwModule = reinterpret_cast<DWORD>(m_hModule);
  open.dwFrontEnd = dwFrontEnd;
  open.dwDescriptor = reinterpret_cast<DWORD>(pDesc);
  // Low byte is the activation result, next byte the address: activated 1 at address 2 gives
  // 0x0201.
  open.dwActivation = (activated & 0xFF) | (static_cast<DWORD>(address) << 8);
  open.dwShortResponse = m_linkOpen.dwShortResponse;
  open.dwNode = reinterpret_cast<DWORD>(static_cast<NODE_SERVICES*>(this));
  open.dwLinkDriver = reinterpret_cast<DWORD>(&m_link);
  open.dwUser = dwUser;
  if (pSession->Open(open) != 0) {
    // Undoes Add before the delete, so the table never points at a dead session.
    m_luTable.Remove(pDesc->ucLuNumber);
    delete pSession;
    return NODE_LU_FAILED;
  }
  // A session opened before ACTPU would otherwise not know that the host connection is missing.
  if (!m_ucPuActive)
    pSession->SetCommStatus(m_link.Query() == LINK_QUERY_HOST_DOWN ? LINK_CODE_HOST_DOWN : LINK_CODE_LINK_DOWN);
  m_link.OpenLU(slot);
  if (pDesc->ucLocalAddr != LU_NONE)
    pSession->ReportLuAddress(pDesc->ucLocalAddr);
  else if (m_luTable.GetReportedAddress(slot) != LU_NONE)
    pSession->ReportLuAddress(m_luTable.GetReportedAddress(slot));
  pDesc->ucEndPrintTimer = 0;
  return NODE_LU_OPEN;
}

// Closing may be refused: the session is then signalled and stays open, and the caller gets
// NODE_CLOSE_INTERCEPTED.
WORD SNA_NODE::CloseLU(BYTE ucId) {
  NODE_LU_SESSION* pSession = m_luTable.FindById(ucId);
  if (pSession == nullptr) return NODE_NO_SESSION;
  if (!pSession->CanClose()) {
    pSession->SignalCloseRequest();
    return NODE_CLOSE_INTERCEPTED;
  }
  // Slot and address are looked up first, because Remove erases the id's entry.
  const BYTE slot = m_luTable.GetSlot(ucId);
  const BYTE address = m_luTable.GetAddress(slot);
  // Leaves the address marked activated if the session wasn't inactive and the link type keeps
  // activation, so a later OpenLU can carry on from there.
  m_actTable.SetAvailable(address, pSession->GetState() != LU_STATE_INACTIVE ? sna::NOTIFY_LU_AVAILABLE
                                                                             : sna::NOTIFY_ACTLU_ANSWERED);
  pSession->Close();
  m_link.CloseLU(slot);
  m_luTable.Remove(ucId);
  delete pSession;
  if (m_luTable.IsEmpty()) m_link.CloseLink();
  return NODE_CLOSED;
}

void SNA_NODE::PollTask(DWORD dwNode, DWORD) { reinterpret_cast<SNA_NODE*>(dwNode)->Poll(); }

// Addresses the link assigned go into the table and are announced to the host; assigned or
// reported, a slot's session learns its address.
void SNA_NODE::ApplyMap(const LINK_STATUS_DIGEST& digest, DWORD dwFlag) {
  if (!(digest.dwMapFlags & dwFlag)) return;
  for (BYTE slot = 0; slot < CFG_LU_COUNT; ++slot) {
    BYTE address = digest.aucMap[slot];
    if (address == LU_NONE) continue;
    if (dwFlag == LINK_MAP_ASSIGNED) {
      m_luTable.SetAddress(slot, address);
      m_actTable.SendNotify(address, sna::NOTIFY_LU_AVAILABLE);
    }
    NODE_LU_SESSION* pSession = m_luTable.GetBySlot(slot);
    // A reported address is stored even for an empty slot, and OpenLU hands it to the session
    // opened there later. An assigned one is stored here just for a slot in use.
    if (pSession || dwFlag == LINK_MAP_REPORTED) m_luTable.SetReportedAddress(slot, address);
    if (pSession) pSession->ReportLuAddress(address);
  }
}

// Loops until no frame is waiting, a receive fails, or a frame has gone to a session found at the
// first lookup; further frames then wait for the next idle call.
void SNA_NODE::Poll() {
  for (;;) {
    ForEachSession([](NODE_LU_SESSION* p) { p->Poll(LU_POLL_END_PRINT_CHECK); });
    LINK_STATUS_DIGEST digest;
    m_link.PollStatus(&digest);
    if (digest.wStatusCode != 0 && digest.wStatusCode != m_wLastStatus) BroadcastLinkStatus(digest.wStatusCode);
    // Stored even when 0, so a code that goes away and comes back is broadcast again: codes A, A,
    // 0, A cause two broadcasts.
    m_wLastStatus = digest.wStatusCode;
    ApplyMap(digest, LINK_MAP_ASSIGNED);
    ApplyMap(digest, LINK_MAP_REPORTED);
    if (!digest.dwFrameWaiting) return;

    SNA_PIU* pPiu = new SNA_PIU();
    if (m_link.Receive(pPiu) != LINK_OK) {
      delete pPiu;
      return;
    }
    const BYTE daf = pPiu->GetTH(sna::TH_DAF);
    NODE_LU_SESSION* pSession = m_luTable.FindByAddress(daf);
    if (pSession) pSession->Poll(LU_POLL_FRAME_RECEIVED);
    if (daf == sna::SSCP_ADDRESS) {
      ProcessPuRequest(pPiu);
      continue;
    }
    // Until ACTPU arrives, frames for LUs are dropped.
    if (!m_ucPuActive) {
      delete pPiu;
      continue;
    }
    if (pSession) {
      pSession->Receive(pPiu);
      return;
    }
    // The link may have assigned this address since the first status poll. The new map is applied
    // before the second lookup, so the frame reaches its session instead of the activation table.
    LINK_STATUS_DIGEST second;
    m_link.PollStatus(&second);
    ApplyMap(second, LINK_MAP_ASSIGNED);
    if (second.dwMapFlags & LINK_MAP_ASSIGNED) pSession = m_luTable.FindByAddress(daf);
    if (pSession)
      pSession->Receive(pPiu);
    else
      m_actTable.OnActDact(pPiu);
    ApplyMap(second, LINK_MAP_REPORTED);
  }
}

void SNA_NODE::ResetSessions() {
  ForEachSession([](NODE_LU_SESSION* p) { p->ResetToInactive(); });
}

void SNA_NODE::Answer(SNA_PIU* pPiu, BYTE ucTh0, const BYTE* pRu, DWORD n) {
  MakeResponse(pPiu);
  pPiu->SetTH(ucTh0, 0);
  SetRU(pPiu, pRu, n);
  m_link.SendPIU(pPiu);
}

void SNA_NODE::ProcessPuRequest(SNA_PIU* pPiu) {
  static const BYTE kActpu[] = {sna::RQ_ACTPU, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  static const BYTE kDactpu[] = {sna::RQ_DACTPU, 0x01};
  BYTE ru0 = 0, ru1 = 0;
  // Responses and empty RUs for the PU are dropped, as are requests it does not serve.
  if (pPiu->TestRH(sna::RH0_RESPONSE, 0) || !pPiu->GetRU(&ru0, 0)) {
    delete pPiu;
    return;
  }
  if (ru0 == sna::RQ_ACTPU) {
    // A missing second byte counts as a full activation: flags and sessions are reset. The error
    // recovery form keeps both.
    if (!pPiu->GetRU(&ru1, 1) || ru1 != sna::ACTPU_ERROR_RECOVERY) {
      m_actTable.Clear();
      ResetSessions();
    }
    // Sent after the reset, so the host doesn't get its answer while old session state remains.
    Answer(pPiu, sna::TH0_WHOLE_EXPEDITED, kActpu, sizeof kActpu);
    m_ucPuActive = 1;
  } else if (ru0 == sna::RQ_DACTPU) {
    m_actTable.Clear();
    ResetSessions();
    Answer(pPiu, sna::TH0_WHOLE_NORMAL, kDactpu, sizeof kDactpu);
    m_ucPuActive = 0;
  } else {
    delete pPiu;
  }
}

void SNA_NODE::BroadcastLinkStatus(WORD wCode) {
  ForEachSession([wCode](NODE_LU_SESSION* p) { p->SetCommStatus(wCode); });
}

void SNA_NODE::MakeResponse(SNA_PIU* pPiu) { ::MakeResponse(pPiu); }

void SNA_NODE::Dump(DUMP_FILE* pFile) const {
  m_link.Dump(pFile);
  ForEachSession([pFile](NODE_LU_SESSION* p) { p->Dump(pFile); });
}
