// The engine's per-LU descriptor and the block the node and link driver open the link with.
#pragma once

#include <cstddef>

#include "config_records.h"
#include "plat/wintypes.h"

#pragma pack(push, 1)

// LINK_CONFIG::GetLUDescriptor fills this from three tables, matching the print settings by
// session id. Packing is 1, so each field sits at the offset noted beside it; the ucRes and aucRes
// bytes are not written there.
struct LU_DESCRIPTOR {
  BYTE ucSlot;                // 0
  BYTE ucLocalAddr;           // 1: 0xFF the link assigns it, 0 not in use
  BYTE ucLuType;              // 2: 2 display, 0xFF not configured, else printer
  BYTE ucLuRec3;              // 3
  // Copied at full width with no terminator added, as are the code page, PLU name, mode name and
  // logon text, so reads must be bounded by the field size.
  char szSessName[8];         // 4
  BYTE ucLuNumber;            // 12: the session id
  BYTE ucModel;               // 13
  BYTE ucLuRec14;             // 14
  BYTE aucLuRec15[8];         // 15
  BYTE aucLuRec23[8];         // 23
  char szCodePage[6];         // 31
  BYTE ucZero37;              // 37
  BYTE ucRes38;               // 38
  BYTE ucZero39;              // 39
  BYTE ucRes40;               // 40
  BYTE ucEndPrintTimer;       // 41
  BYTE aucRes42[2];           // 42
  DWORD dwEndPrintTimeout;    // 44
  BYTE ucLuRec48;             // 48
  BYTE ucCountry;             // 49
  BYTE aucRes50[2];           // 50
  BYTE ucLogonType;           // 52
  BYTE ucPluNameLen;          // 53
  char szPluName[8];          // 54
  BYTE ucAux9;                // 62
  char szModeName[8];         // 63
  BYTE ucLogonTextLen;        // 71
  char szLogonText[111];      // 72
  BYTE ucRes183;              // 183
  BYTE ucEndPrintOnUnbind;    // 184
  BYTE ucNullToSpace;         // 185
  BYTE ucMaxLinesPage;        // 186
  BYTE ucPageConstant;        // 187
  BYTE ucTopMargin;           // 188
  BYTE ucBottomMargin;        // 189
  BYTE ucLeftMargin;          // 190
  BYTE ucRightMargin;         // 191
  BYTE aucPrint99[44];        // 192
  BYTE ucCrLfScs;             // 236
  BYTE ucCrLfDsc;             // 237
  // Unlike the fixed-width names above, this field and the two file names below always end in a
  // zero byte when copied.
  char szOemCodePage[256];    // 238
  BYTE ucPrintToDisk;         // 494
  BYTE ucTransparency;        // 495
  char szInitFile[256];       // 496
  char szTermFile[256];       // 752
  BYTE ucIgnoreHostMargins;   // 1008
  BYTE ucFontsControls;       // 1009
  BYTE aucRes1010[2];         // 1010
  DWORD dwDscMaxCharPerLine;  // 1012
};
// These checks stop the build when a field is added, resized or moved: one extra byte before
// ucLuNumber would shift everything after it.
static_assert(sizeof(LU_DESCRIPTOR) == 1016);
static_assert(offsetof(LU_DESCRIPTOR, ucLuNumber) == 12);
static_assert(offsetof(LU_DESCRIPTOR, szCodePage) == 31);
static_assert(offsetof(LU_DESCRIPTOR, ucEndPrintTimer) == 41);
static_assert(offsetof(LU_DESCRIPTOR, dwEndPrintTimeout) == 44);
static_assert(offsetof(LU_DESCRIPTOR, ucLogonType) == 52);
static_assert(offsetof(LU_DESCRIPTOR, szLogonText) == 72);
static_assert(offsetof(LU_DESCRIPTOR, ucEndPrintOnUnbind) == 184);
static_assert(offsetof(LU_DESCRIPTOR, ucCrLfScs) == 236);
static_assert(offsetof(LU_DESCRIPTOR, ucPrintToDisk) == 494);
static_assert(offsetof(LU_DESCRIPTOR, szInitFile) == 496);
static_assert(offsetof(LU_DESCRIPTOR, szTermFile) == 752);
static_assert(offsetof(LU_DESCRIPTOR, ucIgnoreHostMargins) == 1008);
static_assert(offsetof(LU_DESCRIPTOR, dwDscMaxCharPerLine) == 1012);

// LINK_CONFIG::GetLinkOpenParms fills this and LINK_DRIVER::Load reads it.
struct LINK_OPEN_BLOCK {
  BYTE ucLinkType;            // 0
  BYTE ucRes1;                // 1
  // Both input and output: the caller's value stays when the link type does not determine a frame
  // size.
  WORD wMaxFrame;             // 2
  // Holds at most 79 characters and the terminator; GetLinkOpenParms fails on a longer path
  // instead of cutting it.
  char szDriverPath[80];      // 4
  DWORD dwShortResponse;      // 84
  // One address per LU slot. For link types that learn addresses, 0xFF leaves the slot open to an
  // address from ACTLU.
  BYTE aucLocalAddr[CFG_LU_COUNT];  // 88
  // Brings the packed size from 342 to 344, a multiple of 4.
  BYTE aucRes342[2];          // 342
};
static_assert(sizeof(LINK_OPEN_BLOCK) == 344);
static_assert(offsetof(LINK_OPEN_BLOCK, aucLocalAddr) == 88);

// The record Inquire hands the caller's function for each configured LU.
struct INQUIRE_RECORD {
  BYTE ucLuType;
  BYTE ucLuNumber;
  char szSessName[8];
  BYTE ucModel;
  BYTE ucInUse;
  WORD wZero;
};
// 1 + 1 + 8 + 1 + 1 + 2 bytes, with no padding under the packing of 1.
static_assert(sizeof(INQUIRE_RECORD) == 14);

#pragma pack(pop)
