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
  void SetLocked(int locked);
  WORD LastError() const { return m_wError; }
  int Locked() const { return m_bLocked; }

 private:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wError = 0;
  int m_bLocked = 0;
};
