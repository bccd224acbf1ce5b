// Graphic characters: single bytes through the printer's translation table, pairs between
// SO and SI through the double-byte conversion library.
#include "../engine/lumvex.h"
#include "../protocol/codes5250.h"
#include "printer.h"
#include "scs.h"

// Turns a graphic byte into PC characters for PutChar. In double-byte mode the first call only
// stores the high half in m_wDbcsFirst, where 0 means none is waiting, and the next call joins the
// two: X'42' then X'C1' converts as 0x42C1. ShiftOut, ShiftIn and LeaveDbcs clear that half, so a
// pair never spans a mode change.
WORD SCS::ProcResetDef() {
  BYTE b = *m_lpRxBuf;
  PRINTER* printer = Printer();
  if (m_bDbcsMode) {
    if (m_wDbcsFirst == 0) {
      m_wDbcsFirst = static_cast<WORD>(b << 8);
      m_bDbcsPair = 0;
      return kScsOk;
    }
    WORD pc = wNHCToDBCS(static_cast<WORD>(m_wDbcsFirst + b));
    m_wDbcsFirst = 0;
    m_bDbcsPair = 1;
    printer->PutChar(static_cast<BYTE>(pc >> 8));
    return printer->PutChar(static_cast<BYTE>(pc & 0xFF));
  }
  BYTE ch;
  switch (b) {
    case scs::kSub:
      ch = m_ucSubstChar;
      break;
    case scs::kHyphen60:
    case scs::kHyphenCA:
      ch = scs::kPcHyphen;
      break;
    case scs::kEo:
      ch = scs::kPcSpace;
      break;
    default:
      ch = Translate(b, m_wCPGID ? 3 : 2);
      break;
  }
  // Catches a DEL from the table as well, so unprintable codes and SUB share one substitute.
  if (ch == scs::kPcDel) ch = m_ucSubstChar;
  return printer->PutChar(ch);
}

void SCS::ShiftOut() {
  Printer()->PutJustifiableSpace();
  m_bDbcsMode = 1;
  m_bDbcsPair = 0;
  m_wDbcsFirst = 0;
}

void SCS::ShiftIn() {
  Printer()->PutJustifiableSpace();
  if (m_ucSiSpacing == 2) Printer()->PutJustifiableSpace();
  LeaveDbcs();
}

void SCS::LeaveDbcs() {
  m_bDbcsMode = 0;
  m_bDbcsPair = 0;
  m_wDbcsFirst = 0;
}
