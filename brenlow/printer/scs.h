// The SCS interpreter of the printer session: a byte walk whose state carries over from one
// call to the next; every control ends in one call of the session's PRINTER.
#pragma once

#include <cstddef>

#include "../engine/records.h"

class DspDumpTarget;
class PRINTER;

// Results of the interpreter's handlers (with those PRINTER passes through).
constexpr WORD kScsOk = 0;
constexpr WORD kScsMalformed = 1;
constexpr WORD kScsNotSupported = 6;
constexpr WORD kScsNoSession = 12;
constexpr WORD kScsCancelled = 25;

// The message of a failing control, with its code.
constexpr UINT kScsErrorMessage = 1001;

class SCS {
 public:
  // States of the walk.
  enum : WORD { kStBase = 0, kStTransparent = 0x10, kSt28 = 0x20, kSt2B = 0x30, kSt34 = 0x40 };
  static constexpr size_t kLineBufSize = 257;
  static constexpr size_t kPreBufSize = 4096;
  static constexpr size_t kKeptSize = 80;

  SCS();
  ~SCS();
  SCS(const SCS&) = delete;
  SCS& operator=(const SCS&) = delete;

  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Walks the data; always 0. The data need only live during the call.
  WORD ProcessRxBuf(const BYTE* buf, WORD length, int preProcess);
  void Dump(DspDumpTarget* target);

  // State the tests and the dump read.
  WORD State() const { return m_wState; }
  bool NewLinePending() const { return m_bNewLinePending != 0; }
  bool DbcsMode() const { return m_bDbcsMode != 0; }
  WORD PreCount() const { return m_wPreCount; }
  bool IncompleteCmd() const { return m_bIncompleteCmd != 0; }
  BYTE Model() const { return m_ucModel; }

 private:
  PRINTER* Printer() const;
  BYTE Translate(BYTE host, BYTE kind) const;
  void Walk();
  WORD Dispatch();
  void Report(WORD rc);
  void PreProcessRxBuf(const BYTE** data, size_t* length);
  bool JustifyMode() const;
  WORD FlushByMode();
  bool Is5224() const { return m_ucModel == 0; }

  // The walk's states (scs.cpp).
  WORD ProcStAtrn();
  WORD ProcStRx28();
  WORD ProcStRx2B();
  WORD ProcStRx34();
  WORD StRx34();
  void StartCollect(WORD state);

  // Single-byte controls (scs_controls.cpp).
  WORD ProcStReset();
  WORD ProcAtrn();
  WORD ProcHt();
  WORD ProcRnlIrt();
  WORD ProcSps();
  WORD ProcFf();
  WORD ProcCr();
  WORD ProcNlIrs();
  WORD ProcBsNbs();
  WORD ProcUbs();
  WORD ProcWus();
  WORD ProcLf();
  WORD ProcBell();
  WORD ProcSbs();
  WORD ProcIt();
  WORD ProcRff();
  WORD ProcRsp();
  WORD ProcUs();
  WORD ProcNsp();
  WORD ProcSp();

  // Multi-byte controls (scs_multibyte.cpp).
  WORD Dispatch2B();
  WORD Dispatch34();
  WORD ProcSld();
  WORD ProcScg();
  WORD ProcSfg();
  WORD ProcStab();
  WORD ProcSsld();
  WORD ProcScd();
  WORD ProcPpm();
  void ProcPpm2(const BYTE* control);
  WORD PpmTray(const BYTE* control, BYTE& tray) const;
  WORD ProcSto();
  WORD ProcDgl();
  WORD ProcSit();
  WORD ProcSfss();
  WORD ProcAhpp();
  WORD ProcAvpp();
  WORD ProcRhpp();
  WORD ProcRvpp();
  WORD Param16(size_t at) const;

  // Graphics and double-byte data (scs_graphics.cpp).
  WORD ProcResetDef();
  void ShiftOut();
  void ShiftIn();
  void LeaveDbcs();

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  BYTE m_ucModel = 0;
  const BYTE* m_lpRxBuf = nullptr;
  size_t m_dwRxLength = 0;  // bytes left, the current one included
  WORD m_wLineCount = 0;
  WORD m_wState = kStBase;
  BYTE m_ucLineBuf[kLineBufSize] = {};
  BYTE m_bNewLinePending = 0;
  BYTE m_ucSubstChar = 0;
  WORD m_wCPGID = 0;
  HMODULE m_hLangLib = nullptr;
  BYTE m_ucPreBuf[kPreBufSize] = {};
  WORD m_wPreCount = 0;
  BYTE tmpCmdBuf[kKeptSize] = {};
  DWORD m_bIncompleteCmd = 0;
  DWORD m_bDbcsMode = 0;
  WORD m_wDbcsFirst = 0;
  DWORD m_bDbcsPair = 0;
  BYTE m_ucSiSpacing = 0;
  WORD m_wKept = 0;       // bytes held in tmpCmdBuf
  int m_nNested = 0;      // inside the walk of the held leading controls
};
