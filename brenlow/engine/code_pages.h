// The session's code-page tables: four slots of 512 bytes (host to PC, then PC to host),
// loaded from the code-page map files or the message module's "CODEPAGE" resources.
#pragma once

#include "plat/win32.h"

// One code-page table slot: the table in use and, for a resource table, its resource.
struct CODEPAGE_SLOT {
  HGLOBAL hResource;
  BYTE* pTable;  // 512 bytes: host to PC, then PC to host
};

class CODE_PAGES {
 public:
  CODE_PAGES();
  // Loads the table of a kind (0 display, 1 display second, 2 printer, 3 printer second,
  // 10 the other display code page) for the configuration copy, from the message module.
  WORD Load(BYTE kind, const BYTE* config, HMODULE messageModule);
  BYTE ReadMapFile(const char* fileName, BYTE kind);
  static BYTE HexDigit(char c);
  // Host byte to PC byte: kinds 2 and 3 read the printer table, every other the display table.
  // An empty slot gives the byte back.
  BYTE TranslateHostChar(BYTE host, BYTE kind) const {
    const BYTE* table = (kind == 2 || kind == 3) ? m_Slots[2].pTable : m_Slots[0].pTable;
    return table ? table[host] : host;
  }
  // PC byte to host byte through slot "type" (0 to 3), or slot 1 for any other type.
  BYTE Xlate(BYTE pc, BYTE type) const {
    const BYTE* table = type <= 3 ? m_Slots[type].pTable : m_Slots[1].pTable;
    return table ? table[256 + pc] : pc;
  }
  const BYTE* Table(int slot) const { return m_Slots[slot].pTable; }

  // The SCS code-page control: loads the printer table (kind 2) or the second printer table
  // (kind 3) as Load does; the slot then translates printed data (TranslatePrintChar)
  // whenever it holds a table, so a failed load keeps the table that slot had.
  WORD LoadPrintTable(BYTE kind, const BYTE* config, HMODULE messageModule);
  // Host byte to PC byte through the printer table the code-page control chose last (the
  // printer table until then).
  BYTE TranslatePrintChar(BYTE host) const {
    const BYTE* table = m_Slots[m_nPrintSlot].pTable;
    return table ? table[host] : host;
  }
  int PrintSlot() const { return m_nPrintSlot; }

 private:
  WORD LoadResourceTable(HMODULE module, const char* name, int slot);

  CODEPAGE_SLOT m_Slots[4];
  BYTE m_DisplayMap[512];
  BYTE m_PrinterMap[512];
  int m_nPrintSlot = 2;
};

class SESSION;
// The code pages of a session (null for none); the session defines it.
const CODE_PAGES* CodePagesOf(const SESSION* session);
// The code-page control of a printer session's data (kind 2 or 3, CODE_PAGES::LoadPrintTable
// on the session's configuration copy and message module); the session defines it. No
// session: 0, nothing loaded.
WORD LoadPrintCodePage(SESSION* session, BYTE kind);
// The display table of a kind (CODE_PAGES::Load: 0 the configured one, 10 the other display
// code page) for the session; the session defines it. No session: 0, nothing loaded.
WORD LoadDisplayCodePage(SESSION* session, BYTE kind);
