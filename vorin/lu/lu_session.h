// LU_SESSION: what the printer and display LU sessions share. It owns the LU's half-session
// and OIA and its own copy of the LU descriptor, keeps the session state and reports each
// change, loads the host code page, checks and reads the BIND, sends LUSTAT and NOTIFY,
// closes and unbinds, runs the end-print time-out and the HLLAPI close intercept.
#pragma once

#include "node_session.h"
#include "plat/win32.h"
#include "../display/oia.h"
#include "../engine/lu_descriptor.h"
#include "../print/lu_services.h"
#include "../sna/half_session.h"

namespace lus {
// Texts of the language library.
enum : UINT {
  kTextStatusPrefix = 1,
  kTextPrimaryName = 2,
  kTextSecondaryName = 3,
  kTextOpened = 10,
  kTextClosed = 11,
  kTextCustomMissing = 12,
};
constexpr int kTextLength = 80;
constexpr DWORD kCodePageBytes = 512;
constexpr DWORD kNameBuffer = 12;  // an LU name of the BIND and its zero
constexpr DWORD kCloseWaitMs = 10000;
// CloseIntercept operations and results.
enum : WORD { kInterceptStart = 1, kInterceptQuery = 2, kInterceptStop = 3 };
enum : WORD { kInterceptOk = 0, kInterceptNotActive = 8, kInterceptCloseRequested = 26 };
constexpr DWORD kInterceptLParam = 41;
// OIA input inhibit numbers of a refused BIND.
constexpr WORD kInhibitBindProfile = 717;
constexpr WORD kInhibitBindLuType = 723;
// Link types whose host takes UNBIND and NOTIFY when the LU closes.
bool LinkTakesCloseNotify(BYTE ucLinkType);
}  // namespace lus

class LU_SESSION : public NODE_LU_SESSION, public LU_SERVICES, public HS_SERVICES {
 public:
  LU_SESSION();
  ~LU_SESSION() override;
  LU_SESSION(const LU_SESSION&) = delete;
  LU_SESSION& operator=(const LU_SESSION&) = delete;

  // NODE_LU_SESSION
  void Close() override;
  void Poll(DWORD dwEvent) override;
  void SetCommStatus(WORD wCode) override;
  void ResetToInactive() override;
  DWORD GetState() const override { return m_dwState; }
  bool CanClose() const override { return m_dwCloseIntercept == 0; }
  void SignalCloseRequest() override;
  void ReportLuAddress(BYTE ucAddress) override;
  LU_SESSION* AsLuSession() override { return this; }
  // Starts the next job after the end-print time-out ended one.
  virtual void EndPrintTimeout() = 0;

  // LU_SERVICES
  BYTE ToPC(BYTE b) override { return m_pCodePage ? m_pCodePage[b] : b; }
  BYTE ToHost(BYTE b) const override { return m_pCodePage ? m_pCodePage[256 + b] : b; }
  void Unbind() override;
  void SendPositiveResponse() override { m_halfSession.SendPositiveResponse(); }
  void SendNegativeResponse(DWORD dwSense) override { m_halfSession.SendNegativeResponse(dwSense); }
  void SetPrintWait(DWORD dwWait) override { m_dwPrintWait = dwWait; }
  DWORD GetNotifyTarget() const override { return m_dwFrontEnd; }
  bool LoadText(UINT uId, char* pszDest, int cchDest) override;

  // HS_SERVICES
  WORD Send(SNA_PIU* pPiu) override;
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override;
  void TextLine(DWORD hFrontEnd, const char* pszLine) override;

  void SetState(DWORD dwState) override;
  DWORD GetPrevState() const override { return m_dwPrevState; }
  void SetActive();
  WORD CloseIntercept(WORD wOperation, DWORD dwWindow, WORD wMessage, WORD wParam);
  // 0 accepted, 1 refused (the negative response is sent).
  DWORD CheckBindProfiles(SNA_PIU* pBind, bool bAnswer);
  void ReportBindNames(SNA_PIU* pBind);
  void SetRuSizes(SNA_PIU* pBind);
  // The presentation space's default and alternate sizes from the BIND, then the default.
  void SetScreenSizes(SNA_PIU* pBind);
  // 0 loaded, 1 no table.
  WORD LoadCodePage(HMODULE hModule);
  void SendLustat(const BYTE* pStatus);
  void SendNotifyAfterActlu(SNA_PIU* pActlu);
  void SetLastActivity(DWORD dwSeconds) { m_dwLastActivity = dwSeconds; }
  DWORD GetLastActivity() const { return m_dwLastActivity; }
  DWORD GetTransferNotify() const { return m_dwTransferNotify; }
  void SetTransferNotify(DWORD dw) { m_dwTransferNotify = dw; }
  DWORD GetTransferCount() const { return m_dwTransferCount; }
  void SetTransferCount(DWORD dw) { m_dwTransferCount = dw; }
  HMODULE GetResourceModule() const;
  LU_COMPONENTS* GetComponents() { return &m_components; }
  DWORD GetMaxRuSize() const { return m_dwRuSize; }
  DWORD GetPrintWait() const { return m_dwPrintWait; }
  const LU_DESCRIPTOR& Descriptor() const { return m_descriptor; }
  // A number no other session of the process has had: a session opened where a closed one
  // was, under its id and at its address, is still told apart from it.
  ULONGLONG Generation() const { return m_qwGeneration; }
  sna::HALF_SESSION& HalfSession() { return m_halfSession; }
  OIA& Oia() { return m_oia; }
  // The engine's module path up to its last separator, with at most 12 characters of the
  // file name; false when it does not fit.
  static bool BuildModulePath(HMODULE hModule, char* pszDest, DWORD cchDest, const char* pszFile);

 protected:
  // The base's part of Open: handles, the descriptor copy and the components.
  void OpenBase(const LU_OPEN_BLOCK& block);
  // The half-session from the open block: whether it answers pacing itself, the
  // short-response flag, the handles, the activation and the local address.
  void InitHalfSession(const LU_OPEN_BLOCK& block, DWORD dwPacingAnswered);
  // Tells the link the session's frames: the node's largest, chained on the link types
  // that chain frames.
  void SetOpenFrameLimit();
  // Sends a text of the language library as a text line.
  void ShowText(UINT uId);
  // Loads the status prefix (text 1).
  void LoadStatusPrefix();
  // A response came: one fewer for Close to wait for.
  void ResponseArrived();
  // The presentation space size the RU size is weighed against (none for a printer).
  virtual DWORD PresentationSize() const { return 0; }
  static DWORD NowSeconds();
  void ArmEndPrintTimer();

  NODE_SERVICES* Node() const { return m_pNode; }

  sna::HALF_SESSION m_halfSession;
  OIA m_oia;
  LU_COMPONENTS m_components = {};
  LU_DESCRIPTOR m_descriptor = {};
  DWORD m_dwState = LU_STATE_INACTIVE;
  DWORD m_dwPrevState = LU_STATE_INACTIVE;
  DWORD m_dwRuSize = 0;
  DWORD m_dwFrontEnd = 0;
  HRSRC m_hCodePageInfo = nullptr;
  HGLOBAL m_hCodePageResource = nullptr;
  HGLOBAL m_hCodePageBlock = nullptr;
  HMODULE m_hModule = nullptr;
  const BYTE* m_pCodePage = nullptr;
  DWORD m_dwCloseIntercept = 0;
  DWORD m_dwCloseRequested = 0;
  DWORD m_dwInterceptWindow = 0;
  DWORD m_dwInterceptMessage = 0;
  WORD m_wInterceptParam = 0;
  DWORD m_dwTransferNotify = 0;
  DWORD m_dwTransferCount = 0;
  DWORD m_dwPrintWait = 0;
  char m_szStatus[lus::kTextLength] = {};
  DWORD m_dwStatusPrefix = 0;
  DWORD m_dwShortResponse = 0;
  DWORD m_dwPendingResponses = 0;
  DWORD m_dwLastActivity = 0;

 private:
  void SendUnbindCleanup();
  NODE_SERVICES* m_pNode = nullptr;
  const ULONGLONG m_qwGeneration;
};
