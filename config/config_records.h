// The fixed-layout records config.dll fills for the print server's SNA engine.
// Byte-packed, little-endian; the library writes only the fields named here and leaves
// every other byte of the caller's buffers as it was.
#pragma once

#include "plat/wintypes.h"

#define CFG_LU_COUNT 254

#pragma pack(push, 1)

struct LU_CONFIG_RECORD {
  BYTE ucState;           // 0xFF printer LU, 0 otherwise
  BYTE ucLogonType;       // 0 manual, 1 character coded, 2 field formatted
  BYTE ucLuType;          // 3 printer, 0xFF not configured
  BYTE ucLuNumber;
  char szSessName[8];     // "SESS%d" blank-padded, not terminated
  BYTE ucLocalAddr;       // the LU number
  BYTE ucModel;
  BYTE ucFF;              // always 0xFF
  BYTE aucRes15[16];
  char szCodePage[6];     // "CPnnn" and a NUL
  BYTE ucRes37;
  BYTE ucCountry;         // country code in the high four bits
  BYTE aucRes39[5];
  DWORD dwEndPrintTimeout;
  BYTE aucRes48[24];
};
static_assert(sizeof(LU_CONFIG_RECORD) == 72);
static_assert(offsetof(LU_CONFIG_RECORD, ucLocalAddr) == 12);
static_assert(offsetof(LU_CONFIG_RECORD, szCodePage) == 31);
static_assert(offsetof(LU_CONFIG_RECORD, ucCountry) == 38);
static_assert(offsetof(LU_CONFIG_RECORD, dwEndPrintTimeout) == 44);

struct LU_AUX_RECORD {
  BYTE aucData[130];      // zero written at 0, 9 and 18
};
static_assert(sizeof(LU_AUX_RECORD) == 130);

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
  BYTE aucRes63[44];           // 0x63..0x8E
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
  BYTE aucZeros[4];       // 30..33
  BYTE aucRes34[22];
};
static_assert(sizeof(LINK_CONFIGURATION_RECORD_DEMO) == 56);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, aucOnes) == 22);
static_assert(offsetof(LINK_CONFIGURATION_RECORD_DEMO, aucZeros) == 30);

#pragma pack(pop)

#define CFG_LINK_LEN_NORMAL 24
#define CFG_LINK_LEN_DEMO 56
#define CFG_SESS_LEN_NORMAL (CFG_LU_COUNT * sizeof(SESS_CONFIGURATION_RECORD))
