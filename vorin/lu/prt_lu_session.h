// PRT_LU_SESSION: the printer LU. It queues what the node hands it and takes one PIU an idle
// pass while the front end holds no print buffer, chooses the data stream handler at BIND,
// asks the front end to start each job, holds or refuses the host's data while the printer is
// busy, and ends each job at the end of its bracket, at UNBIND or after the end-print time-out.
#pragma once

#include "lu_session.h"
#include "../engine/dispatcher.h"
#include "../print/printer.h"
#include "../sna/piu_queue.h"

namespace prtlu {
// LUSTAT status values.
extern const BYTE kLustatRefused[4];
extern const BYTE kLustatReady[4];
constexpr DWORD kSenseJobRefused = 0x08310000;
constexpr DWORD kSenseBusy = 0x08020000;
constexpr DWORD kBusyRetrySeconds = 10;
// The front end's answers to a job start.
enum : DWORD { kStarted = 0, kRefused = 1, kBusy = 2 };
}  // namespace prtlu

class PRT_LU_SESSION : public LU_SESSION {
 public:
  PRT_LU_SESSION();
  ~PRT_LU_SESSION() override;

  WORD Open(LU_OPEN_BLOCK block) override;
  void Receive(SNA_PIU* pPiu) override;
  DWORD PrintDone() override;
  DWORD OpenPrintReady() override;
  void EndPrintTimeout() override;

  static void PollTask(DWORD dwSession, DWORD dwIgnored);
  void ProcessQueued();
  void ProcessRequest(SNA_PIU* pPiu);

  DWORD QueuedCount() const { return m_queue.GetCount(); }
  bool JobOpen() const { return m_dwJobOpen != 0; }
  bool StartPending() const { return m_dwStartPending != 0; }
  bool HoldsPiu() const { return m_pHeld != nullptr; }
  DS_HANDLER* Handler() const { return m_components.pHandler; }
  SCREEN* Screen() const { return m_components.pScreen; }
  PRINTER& Printer() { return m_printer; }

 private:
  enum STEP : bool { kGoOn = true, kStop = false };
  // kStop when the PIU was consumed or held.
  STEP JobStart(SNA_PIU* pPiu);
  STEP DataRequest(SNA_PIU* pPiu);
  STEP Bind(SNA_PIU* pBind);
  // The 3270 data stream with its presentation space (prt_lu_session_3270.cpp); false when
  // the BIND was refused (and answered).
  bool Bind3270(SNA_PIU* pBind, bool bCustom);
  DWORD PresentationSize() const override;
  void Unbound();
  void Deactivated();
  void DataTrafficStarted();
  void DeleteHandler();
  // The handler's turn with a request (refused when no BIND chose one).
  void HandOver(SNA_PIU* pPiu);
  void EndJobAtBracketEnd();
  bool EndsPrintAtUnbind() const { return m_descriptor.ucEndPrintOnUnbind == 1; }

  PRINTER m_printer;
  PIU_QUEUE m_queue;
  IDLE_ENTRY* m_pPollEntry = nullptr;
  DWORD m_dwStartPending = 0;
  DWORD m_dwBusyTime = 0;
  DWORD m_dwJobOpen = 0;
  BYTE m_ucPacingWindow = 0;
  SNA_PIU* m_pHeld = nullptr;
  BYTE m_ucBindLuType = 0;
};
