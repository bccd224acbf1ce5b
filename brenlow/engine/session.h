// The session objects: the abstract SESSION and its display (APPC, TN5250) and printer forms.
// Each owns its components as members and starts and stops them in a fixed order.
#pragma once

#include "../display/coh.h"
#include "../display/hllapi/close_intercept.h"
#include "../display/keyboard.h"
#include "../display/oia.h"
#include "../display/screen.h"
#include "../display/tncoh.h"
#include "../display/tnscreen.h"
#include "../printer/printer.h"
#include "../printer/prtdir.h"
#include "../printer/scs.h"
#include "../textassist/text_assist.h"
#include "code_pages.h"
#include "debuglog.h"
#include "dsp_station.h"
#include "records.h"
#include "transport/dspappc.h"
#include "transport/dsptn.h"
#include "transport/prtappc.h"

class SESSION : public TRACE_TARGET {
 public:
  SESSION();
  virtual ~SESSION();
  virtual WORD Start(SESSION_PARAMS* params) = 0;
  virtual void Stop() = 0;
  void SetTrace(int on, SessionTraceFile* traceFile) override;
  virtual void Dump(DspDumpTarget* target);

  SESSION_OBJS* Objs() { return &m_Objs; }
  HMODULE MessageModule() const { return m_hMsgModule; }
  BYTE* Config() { return m_Config; }

  // Code pages (loading from map files and "CODEPAGE" resources of the message module).
  const CODE_PAGES& CodePages() const override { return m_CodePages; }
  WORD LoadCodePages(BYTE kind) { return m_CodePages.Load(kind, m_Config, m_hMsgModule); }
  WORD LoadPrintCodePage(BYTE kind) { return m_CodePages.LoadPrintTable(kind, m_Config, m_hMsgModule); }
  BYTE TranslateHostChar(BYTE host, BYTE kind) const { return m_CodePages.TranslateHostChar(host, kind); }
  BYTE Xlate(BYTE pc, BYTE type) const { return m_CodePages.Xlate(pc, type); }
  const BYTE* Table(int slot) const { return m_CodePages.Table(slot); }

  // The close intercept of an HLLAPI client.
  CLOSE_INTERCEPT& Intercept() { return m_Intercept; }
  WORD CloseIntercept(WORD request, HWND window, WORD message, WORD wParam) {
    return m_Intercept.Control(request, window, message, wParam);
  }
  // No HLLAPI client holds the close.
  bool IsCloseInterceptOff() const { return m_Intercept.bActive == 0; }
  // Tells the intercepting client that the front end asks for the close.
  void PostCloseNotice() { m_Intercept.PostNotice(); }
  // A display session's start record: parameters, configuration copy, display table.
  void TakeDisplayParams(const SESSION_PARAMS* params);

 protected:
  void TakeParams(const SESSION_PARAMS* params);

  DWORD m_dwReserved;
  HMODULE m_hMsgModule;
  SESSION_OBJS m_Objs;
  BYTE m_Config[kSessionConfigCopy];
  CLOSE_INTERCEPT m_Intercept;
  CODE_PAGES m_CodePages;
  char m_szText[512];
};

class APPC_DSP_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override;
  void Stop() override;

  DSPAPPC m_DspAppc;
  TEXT_ASSIST m_TextAssist;
  Keyboard m_Keyboard;
  COH m_Coh;
  SCREEN m_Screen;
  OIA m_Oia;
  BYTE m_ReplyBuf[kReplyBufferSize];
  DSP_STATION_ADAPTER m_Station;
};

class TN_DSP_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override;
  void Stop() override;

  TEXT_ASSIST m_TextAssist;
  Keyboard m_Keyboard;
  OIA m_Oia;
  BYTE m_ReplyBuf[kReplyBufferSize];
  DSPTN m_DspTn;
  TNCOH m_TnCoh;
  TNSCREEN m_TnScreen;
  DSP_STATION_ADAPTER m_Station;
};

class PRT_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override;
  void Stop() override;
  void SetTrace(int on, SessionTraceFile* traceFile) override;
  void Dump(DspDumpTarget* target) override;
  // Whether the caller runs on the direct-printing worker's thread (inside a front-end callback).
  bool OnDirectPrintingWorker() const;
  // After Stop on that thread: the worker deletes the session when it ends. False on any
  // other thread.
  bool DeletedByWorker();

  PRTAPPC m_PrtAppc;
  PRTDIR m_PrtDir;
  SCS m_Scs;
  PRINTER m_Printer;
};

SESSION_OBJS* GetComponentBlock(SESSION* session);

// What a display session hands its interpreter (set by its start).
struct COH_LINK;
const COH_LINK& DisplayCohLink();
