// SNA_NODE: the engine's physical unit. Opens the link, opens and closes the LU sessions,
// polls the link from the idle dispatcher, routes every received PIU by its destination
// address, answers ACTPU and DACTPU itself and leaves requests for LUs without a session to
// the LU activation table.
#pragma once

#include "dispatcher.h"
#include "link_driver.h"
#include "lu_descriptor.h"
#include "lu_table.h"
#include "../lu/node_session.h"
#include "plat/win32.h"

class DUMP_FILE;
class SNA_PIU;

// CloseLU results.
enum : WORD { NODE_CLOSED = 0, NODE_NO_SESSION = 1, NODE_CLOSE_INTERCEPTED = 2 };
// OpenLU results.
enum : WORD { NODE_LU_OPEN = 0, NODE_LU_FAILED = 1 };

class SNA_NODE final : public NODE_SERVICES {
 public:
  SNA_NODE(HMODULE hModule, HMODULE hLanguage);
  ~SNA_NODE();
  SNA_NODE(const SNA_NODE&) = delete;
  SNA_NODE& operator=(const SNA_NODE&) = delete;

  WORD Open(const LINK_OPEN_BLOCK& block, void* pLinkRecord, void* pSessRecord, LINK_CALLBACK pfnCallback);
  WORD OpenLU(DWORD dwFrontEnd, LU_DESCRIPTOR* pDesc, DWORD dwUser);
  WORD CloseLU(BYTE ucId);
  static void PollTask(DWORD dwNode, DWORD dwIgnored);
  void Poll();
  void ProcessPuRequest(SNA_PIU* pPiu);
  void BroadcastLinkStatus(WORD wCode);
  static void MakeResponse(SNA_PIU* pPiu);
  // The link driver's dump, then every session's in slot order.
  void Dump(DUMP_FILE* pFile) const;

  NODE_LU_SESSION* FindSession(BYTE ucId) const { return m_luTable.FindById(ucId); }
  NODE_LU_SESSION* GetSessionInSlot(BYTE ucSlot) const { return m_luTable.GetBySlot(ucSlot); }
  BYTE GetLuSlot(BYTE ucId) const { return m_luTable.GetSlot(ucId); }
  BYTE GetLinkType() const override { return m_linkOpen.ucLinkType; }
  WORD GetMaxFrameSize() const override { return m_linkOpen.wMaxFrame; }
  WORD SendToLink(SNA_PIU* pPiu) override { return m_link.SendPIU(pPiu); }
  void SetFrameSize(DWORD dwSize, DWORD dwChaining) override { m_link.SetFrameSize(dwSize, dwChaining); }
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override {
    m_link.GetFrameLimits(pdwSize, pdwChaining);
  }
  bool IsPuActive() const { return m_ucPuActive != 0; }
  LINK_DRIVER& Driver() { return m_link; }
  const LU_TABLE& Table() const { return m_luTable; }
  const LU_ACT_TABLE& ActTable() const { return m_actTable; }

 private:
  void ApplyMap(const LINK_STATUS_DIGEST& digest, DWORD dwFlag);
  void ResetSessions();
  // Turns the request into its response with this TH byte 0 and RU, and sends it.
  void Answer(SNA_PIU* pPiu, BYTE ucTh0, const BYTE* pRu, DWORD n);
  template <class FN>
  void ForEachSession(FN fn) const {
    for (BYTE slot = 0; slot < CFG_LU_COUNT; ++slot)
      if (NODE_LU_SESSION* pSession = m_luTable.GetBySlot(slot)) fn(pSession);
  }

  LINK_DRIVER m_link;
  LU_TABLE m_luTable;
  LU_ACT_TABLE m_actTable;
  BYTE m_ucPuActive = 0;
  WORD m_wLastStatus = 0;
  IDLE_ENTRY* m_pPollTask = nullptr;
  LINK_OPEN_BLOCK m_linkOpen = {};
  HMODULE m_hModule;
  HMODULE m_hLanguage;
};
