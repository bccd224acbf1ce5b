// The session objects: the abstract SESSION and its display (APPC, TN5250) and printer forms.
// Each owns its components as members and starts and stops them in a fixed order.
#pragma once

#include "components.h"
#include "records.h"
#include "../display/display_components.h"
#include "../printer/printer_components.h"
#include "../textassist/text_assist.h"

class SessionTraceFile;
class DspDumpTarget;

// One code-page table slot: the table in use and, for a resource table, its resource.
struct CODEPAGE_SLOT {
  HGLOBAL hResource;
  BYTE* pTable;  // 512 bytes: host to PC, then PC to host
};

class SESSION {
 public:
  SESSION();
  virtual ~SESSION();
  virtual WORD Start(SESSION_PARAMS* params) = 0;
  virtual void Stop() = 0;
  virtual void SetTrace(int on, SessionTraceFile* traceFile);
  virtual void Dump(DspDumpTarget* target);

  SESSION_OBJS* Objs() { return &m_Objs; }
  HMODULE MessageModule() const { return m_hMsgModule; }
  BYTE* Config() { return m_Config; }

  // Code pages (loading from map files and "CODEPAGE" resources).
  WORD LoadCodePages(BYTE kind);
  BYTE ReadMapFile(const char* fileName, BYTE kind);
  static BYTE HexDigit(char c);
  BYTE TranslateHostChar(BYTE host, BYTE kind) const;
  BYTE Xlate(BYTE pc, BYTE type) const;
  const BYTE* Table(int slot) const { return m_CodePages[slot].pTable; }

  // Close-intercept state of HLLAPI.
  struct CLOSE_INTERCEPT {
    int bActive;
    int bCloseRequested;
    HWND hNoticeWindow;
    WORD wNoticeMessage;
    WORD wNoticeWParam;
  };
  CLOSE_INTERCEPT& Intercept() { return m_Intercept; }
  // A display session's start record: parameters, configuration copy, display table.
  void TakeDisplayParams(const SESSION_PARAMS* params);

 protected:
  void TakeParams(const SESSION_PARAMS* params);
  WORD LoadResourceTable(const char* name, int slot);

  DWORD m_dwReserved;
  HMODULE m_hMsgModule;
  SESSION_OBJS m_Objs;
  BYTE m_Config[kSessionConfigCopy];
  CLOSE_INTERCEPT m_Intercept;
  CODEPAGE_SLOT m_CodePages[4];
  BYTE m_DisplayMap[512];
  BYTE m_PrinterMap[512];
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
};

class PRT_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override;
  void Stop() override;
  void SetTrace(int on, SessionTraceFile* traceFile) override;
  void Dump(DspDumpTarget* target) override;

  PRTAPPC m_PrtAppc;
  PRTDIR m_PrtDir;
  SCS m_Scs;
  PRINTER m_Printer;
};

SESSION_OBJS* GetComponentBlock(SESSION* session);
