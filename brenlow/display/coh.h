// The command and order handler of a display session (the 5250 data stream interpreter).
#pragma once

#include "../engine/records.h"

class COH {
 public:
  COH();
  virtual ~COH();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  BYTE GetScreenSizeCode() const { return m_ucSizeCode; }
  void SetAid(BYTE key) { m_ucAid = key; }
  BYTE GetAid() const { return m_ucAid; }

 protected:
  void ResetCursorOrders();
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wInsertCursor = 0xFFFF;
  WORD m_wMoveCursor = 0xFFFF;
  int m_bWriteCursor = 0;
  BYTE m_ucSizeCode = 6;
  int m_bGridArmed = 0;
  BYTE m_ucGridKind = 0;
  BYTE m_ucAid = 0xFE;
};
