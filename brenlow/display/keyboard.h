// The keyboard: its lock and the operator error code.
#pragma once

#include "../engine/records.h"

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Locks the keyboard and keeps the operator error code for the error row.
  void ErrorKey(WORD code);
  // The operator error of an AID's own reply building: the error record is built, not sent.
  void AidErrorKey(WORD code);
  void SetLocked(int locked);
  WORD LastError() const { return m_wError; }
  int Locked() const { return m_bLocked; }
  int IsLocked() const { return m_bLocked; }
  // Insert mode, shown in the operator information area.
  void SetInsertMode(int on);
  int GetInsertMode() const { return m_bInsert; }
  // Bit 0 row ruler, bit 1 column ruler.
  BYTE GetRulerState() const { return m_ucRulerState; }
  void SetRulerState(BYTE state) { m_ucRulerState = state; }
  void SetCommandKeyMask(DWORD mask) { m_dwCommandKeyMask = mask; }
  // The operator error code (0 for none) and the help state.
  WORD GetErrorCode() const { return m_wError; }
  void SetErrorCode(WORD code) { m_wError = code; }
  int GetHelpState() const { return m_bHelp; }
  void SetHelpState(int on) { m_bHelp = on ? 1 : 0; }
  // System-request mode: on saves and blanks the last row and puts the cursor at its start.
  int IsSysReq() const { return m_bSysReq; }
  void SetSysReq(int on);
  // The Reset key: ends system-request mode, an operator error or the help state.
  WORD ResetKey();
  DWORD GetCommandKeyMask() const { return m_dwCommandKeyMask; }

 private:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wError = 0;
  int m_bLocked = 0;
  int m_bInsert = 0;
  BYTE m_ucRulerState = 0;
  DWORD m_dwCommandKeyMask = 0;
  int m_bHelp = 0;
  int m_bSysReq = 0;
};
