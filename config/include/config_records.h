// The fixed-layout records config.dll fills for the print server's SNA engine: the one
// vocabulary of these records for the library and the engine alike.
// Byte-packed, little-endian; the library writes only the fields it sets and leaves every
// other byte of the caller's buffers as it was.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

#define CFG_LU_COUNT 254

#pragma pack(push, 1)

struct LU_CONFIG_RECORD {
  BYTE ucLocalAddr;       // 0: the LU's address on the link: 0xFF for a printer LU (the link
                          //    assigns it), 0 for an LU not in use
  BYTE ucLogonType;       // 1: 0 manual, 1 character coded, 2 field formatted
  BYTE ucLuType;          // 2: 3 printer, 0xFF not configured
  BYTE ucLuNumber;        // 3
  char szSessName[8];     // 4: "SESS%d" blank-padded, not terminated
  BYTE ucSessionId;       // 12: the LU number the engine looks LUs up by
  BYTE ucModel;           // 13
  BYTE ucFF;              // 14: always 0xFF
  BYTE aucLuRec15[8];     // 15
  BYTE aucLuRec23[8];     // 23
  char szCodePage[6];     // 31: "CPnnn" and a NUL
  BYTE ucRes37;           // 37
  BYTE ucCountry;         // 38: country code in the high four bits
  BYTE ucRes39;           // 39
  BYTE ucEndPrintTimer;   // 40: arms the end-print time-out
  BYTE aucRes41[3];       // 41
  DWORD dwEndPrintTimeout;  // 44
  BYTE ucLuRec48;         // 48
  BYTE aucRes49[23];      // 49
};
static_assert(sizeof(LU_CONFIG_RECORD) == 72);
static_assert(offsetof(LU_CONFIG_RECORD, ucSessionId) == 12);
static_assert(offsetof(LU_CONFIG_RECORD, aucLuRec23) == 23);
static_assert(offsetof(LU_CONFIG_RECORD, szCodePage) == 31);
static_assert(offsetof(LU_CONFIG_RECORD, ucCountry) == 38);
static_assert(offsetof(LU_CONFIG_RECORD, ucEndPrintTimer) == 40);
static_assert(offsetof(LU_CONFIG_RECORD, dwEndPrintTimeout) == 44);
static_assert(offsetof(LU_CONFIG_RECORD, ucLuRec48) == 48);

struct LU_AUX_RECORD {
  BYTE ucPluNameLen;      // 0: written 0
  char szPluName[8];      // 1
  BYTE ucAux9;            // 9: written 0
  char szModeName[8];     // 10
  BYTE ucLogonTextLen;    // 18: written 0
  char szLogonText[111];  // 19
};
static_assert(sizeof(LU_AUX_RECORD) == 130);
static_assert(offsetof(LU_AUX_RECORD, ucAux9) == 9);
static_assert(offsetof(LU_AUX_RECORD, ucLogonTextLen) == 18);

struct LU_PRINT_SETTINGS {
  BYTE ucLuNumber;
  BYTE aucRes1[88];
  BYTE ucEndPrintOnUnbind;     // 0x59
  BYTE aucRes5A[2];
  BYTE ucNullToSpace;          // 0x5C
  BYTE ucMaxLinesPage;         // 0x5D
  BYTE ucPageConstant;         // 0x5E, 'P'
  BYTE ucTopMargin;            // 0x5F
  BYTE ucBottomMargin;         // 0x60
  BYTE ucLeftMargin;           // 0x61
  BYTE ucRightMargin;          // 0x62
  BYTE aucPrint99[44];         // 0x63..0x8E, carried along
  BYTE ucRes8F;                // 0x8F (143)
  BYTE ucRes90;                // 0x90 (144)
  BYTE aucRes91[3];
  DWORD dwDscMaxCharPerLine;   // 0x94
  BYTE ucCrLfScs;              // 0x98
  BYTE ucCrLfDsc;              // 0x99
  BYTE ucFontsControls;        // 0x9A
  BYTE ucPrintToDisk;          // 0x9B
  char szOemPrintCodePage[256];   // 0x9C
  char szInitFile[256];           // 0x19C
  char szTermFile[256];           // 0x29C
  BYTE ucTransparency;         // 0x39C
  BYTE ucIgnoreHostMargins;    // 0x39D
  BYTE aucRes39E[34];
};
static_assert(sizeof(LU_PRINT_SETTINGS) == 960);
static_assert(offsetof(LU_PRINT_SETTINGS, ucEndPrintOnUnbind) == 0x59);
static_assert(offsetof(LU_PRINT_SETTINGS, ucNullToSpace) == 0x5C);
static_assert(offsetof(LU_PRINT_SETTINGS, ucRightMargin) == 0x62);
static_assert(offsetof(LU_PRINT_SETTINGS, aucPrint99) == 0x63);
static_assert(offsetof(LU_PRINT_SETTINGS, ucRes8F) == 143);
static_assert(offsetof(LU_PRINT_SETTINGS, dwDscMaxCharPerLine) == 0x94);
static_assert(offsetof(LU_PRINT_SETTINGS, szOemPrintCodePage) == 0x9C);
static_assert(offsetof(LU_PRINT_SETTINGS, szInitFile) == 0x19C);
static_assert(offsetof(LU_PRINT_SETTINGS, szTermFile) == 0x29C);
static_assert(offsetof(LU_PRINT_SETTINGS, ucTransparency) == 0x39C);

struct SESS_CONFIGURATION_RECORD {
  BYTE ucLuType;          // 3 printer, else 0
  BYTE ucLuNumber;
  char szPoolName[8];     // terminated only when shorter than 8
};
static_assert(sizeof(SESS_CONFIGURATION_RECORD) == 10);

struct LINK_CONFIGURATION_RECORD {
  BYTE ucFive;            // 5
  BYTE ucSixty;           // 0x3C
  BYTE aucRes2[2];
  BYTE ucLinkType;        // 0x51
  BYTE ucFF;
  char szDriver[10];      // "DRVAA.DLL"
  BYTE aucRes16[4];
  DWORD dwMaxFrame;       // 2042
};
static_assert(sizeof(LINK_CONFIGURATION_RECORD) == 24);

struct LINK_CONFIGURATION_RECORD_DEMO {
  DWORD dwLength;         // 56
  DWORD dwLinkType;       // 0x23
  DWORD dwZero;
  DWORD dwMaxFrame;       // 2042
  BYTE aucRes16[6];
  BYTE aucOnes[3];        // 22, 23, 24
  BYTE aucRes25[5];
  BYTE aucZeros[3];       // 30..32
  BYTE ucShortResponse;   // 33: written 0; 1 selects the short LU activation response
  BYTE aucRes34[22];
};
static_assert(sizeof(LINK_CONFIGURATION_RECORD_DEMO) == 56);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, aucOnes) == 22);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, aucZeros) == 30);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, ucShortResponse) == 33);

#pragma pack(pop)

// The link record's form depends on its link type; every form keeps the type in byte 4.
#define CFG_LINK_TYPE_OFFSET 4
static_assert(offsetof(LINK_CONFIGURATION_RECORD, ucLinkType) == CFG_LINK_TYPE_OFFSET);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, dwLinkType) == CFG_LINK_TYPE_OFFSET);
// Link type 0x23, the demonstration form: the short-response flag.
#define CFG_LINK_TYPE_DEMO 0x23
#define CFG_LINK_SHORT_RESPONSE_OFFSET offsetof(LINK_CONFIGURATION_RECORD_DEMO, ucShortResponse)

// Where a link record of the given type holds its 32-bit maximum frame size; -1 when its
// form holds none.
constexpr int CfgLinkFrameSizeOffset(BYTE ucLinkType) {
  switch (ucLinkType) {
    case 0x20:
    case 0x52:
      return 24;
    case 0x21:
    case 0x22:
    case 0x24:
      return 16;
    case CFG_LINK_TYPE_DEMO:
    case 0x25:
    case 0x2D:
      return static_cast<int>(offsetof(LINK_CONFIGURATION_RECORD_DEMO, dwMaxFrame));
    case 0x27:
      return 8;
    default:
      return ucLinkType >= 0x53 ? 12 : -1;
  }
}

#define CFG_LINK_LEN_NORMAL 24
#define CFG_LINK_LEN_DEMO 56
#define CFG_SESS_LEN_NORMAL (CFG_LU_COUNT * sizeof(SESS_CONFIGURATION_RECORD))
