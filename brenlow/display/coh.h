// The command and order handler of a display session (the 5250 data stream interpreter).
#pragma once

#include "../engine/records.h"

constexpr BYTE kAidNone = 0xFE;

class COH {
 public:
  COH();
  virtual ~COH();
  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  BYTE GetScreenSizeCode() const { return m_ucSizeCode; }
  void SetAid(BYTE key) { m_ucAid = key; }
  BYTE GetAid() const { return m_ucAid; }
  // The pending AID to none; returns it.
  BYTE ResetAid();
  void ResetCursorOrders();
  // Set by a Set Buffer Address order to row 1 column 0; the next attribute at cell 0 is skipped.
  int GetHomeSbaFlag() const { return m_bHomeSba; }
  void SetHomeSbaFlag(int on) { m_bHomeSba = on; }
  void ClearHomeSbaFlag() { m_bHomeSba = 0; }

 protected:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  WORD m_wInsertCursor = 0xFFFF;
  WORD m_wMoveCursor = 0xFFFF;
  int m_bWriteCursor = 0;
  BYTE m_ucSizeCode = 6;
  int m_bGridArmed = 0;
  BYTE m_ucGridKind = 0;
  BYTE m_ucAid = kAidNone;
  int m_bHomeSba = 0;
};
