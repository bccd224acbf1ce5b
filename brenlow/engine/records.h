// Records that cross the engine's boundary or join its components: the front end's
// configuration record, the session's component block, the start record, the front end's
// view block and the 5250 record header.
#pragma once

#include <cstddef>

#include "plat/win32.h"
#include "../protocol/codes5250.h"

class SESSION;
class THREAD_MGR;
class CRITSEC;
class PU_API;
class DIR_API;
class SCREEN;
class OIA;
class Keyboard;
class DSPAPPC;
class TEXT_ASSIST;
class COH;
class PRTAPPC;
class SCS;
class PRINTER;
class PRTDIR;
struct OIA_INDICATORS;

#pragma pack(push, 1)

// The front end's configuration record; the engine keeps a copy of it. Little-endian,
// text fields fixed-width. Only the fields the engine reads are named; the rest is carried.
struct SESSION_CONFIG {
  DWORD dwSize;                 // 0: record size in bytes
  BYTE reserved4[296];
  char cHllapiName;             // 300: HLLAPI short session name
  BYTE ucModel;                 // 301: 6 = 24 x 80, other = 27 x 132
  BYTE ucKind;                  // 302: 1 display, 2 printer
  BYTE ucSessionNumber;         // 303: 1 to 36, written by OpenSession
  BYTE reserved304[168];
  char szHostCodePage[3];       // 472: "037", "290", ...
  BYTE reserved475;
  char szSecondCodePage[3];     // 476
  BYTE reserved479;
  char szLanguage[2];           // 480: set to "US"
  char szDevice[10];            // 482: workstation name, blank-padded
  char szSystem[8];             // 492: host system name, blank-padded
  char szMode[8];               // 500: forced to "QPCSUPP"
  char szSignOn[4][10];         // 508, 518, 528, 538
  BYTE ucColour;                // 548
  BYTE reserved549;
  BYTE ucAutoSignOn;            // 550
  BYTE reserved551;
  char szCharSet[3];            // 552: "332" or "697"
  BYTE reserved555;
  char szKeyboardId[3];         // 556: forced to "JKB"
  BYTE reserved559;
  BYTE ucPrinterModel;          // 560
  BYTE ucTrayCount;             // 561
  char szMsgQueue[10];          // 562
  char szMsgQueueLib[10];       // 572: emptied by SetConfig
  WORD wPrinterPartOffset;      // 582
  WORD wTrayLocate[2];          // 584
  BYTE reserved588[2676];
  DWORD dwFrontEndWindow;       // 3264: the front end's window (display sessions)
};

#pragma pack(pop)

static_assert(offsetof(SESSION_CONFIG, cHllapiName) == 300);
static_assert(offsetof(SESSION_CONFIG, ucKind) == 302);
static_assert(offsetof(SESSION_CONFIG, ucSessionNumber) == 303);
static_assert(offsetof(SESSION_CONFIG, szHostCodePage) == 472);
static_assert(offsetof(SESSION_CONFIG, szSecondCodePage) == 476);
static_assert(offsetof(SESSION_CONFIG, szLanguage) == 480);
static_assert(offsetof(SESSION_CONFIG, szDevice) == 482);
static_assert(offsetof(SESSION_CONFIG, szSystem) == 492);
static_assert(offsetof(SESSION_CONFIG, szMode) == 500);
static_assert(offsetof(SESSION_CONFIG, szSignOn) == 508);
static_assert(offsetof(SESSION_CONFIG, ucColour) == 548);
static_assert(offsetof(SESSION_CONFIG, ucAutoSignOn) == 550);
static_assert(offsetof(SESSION_CONFIG, szCharSet) == 552);
static_assert(offsetof(SESSION_CONFIG, szKeyboardId) == 556);
static_assert(offsetof(SESSION_CONFIG, ucPrinterModel) == 560);
static_assert(offsetof(SESSION_CONFIG, ucTrayCount) == 561);
static_assert(offsetof(SESSION_CONFIG, szMsgQueue) == 562);
static_assert(offsetof(SESSION_CONFIG, szMsgQueueLib) == 572);
static_assert(offsetof(SESSION_CONFIG, wPrinterPartOffset) == 582);
static_assert(offsetof(SESSION_CONFIG, wTrayLocate) == 584);
static_assert(offsetof(SESSION_CONFIG, dwFrontEndWindow) == 3264);
static_assert(sizeof(SESSION_CONFIG) == 3268);

constexpr DWORD kDisplayConfigMin = 6000;  // a display record is at least this long
constexpr DWORD kPrinterConfigMin = 7572;  // every other kind, the printer part included
constexpr DWORD kSessionConfigCopy = 6000; // the part of the record each session copies
constexpr BYTE kKindDisplay = 1;
constexpr BYTE kKindPrinter = 2;

// The session's component block: 18 pointer-sized words, each empty until its owner fills it.
struct SESSION_OBJS {
  SESSION* pSession;          // 0
  THREAD_MGR* pThreadMgr;     // 1: the transport's worker threads
  CRITSEC* pSessLock;         // 2: the transport lock (the session lock)
  PU_API* pConv;              // 3: PU_API or TNPU_API
  DIR_API* pDirApi;           // 4: direct printing's router-sockets binding
  SCREEN* pScreen;            // 5
  OIA* pOia;                  // 6
  Keyboard* pKeyboard;        // 7
  DSPAPPC* pDspTransport;     // 8: DSPAPPC or DSPTN
  void* pReserved;            // 9: always empty
  TEXT_ASSIST* pTextAssist;   // 10
  COH* pCoh;                  // 11: COH or TNCOH
  PRTAPPC* pPrtAppc;          // 12
  SCS* pScs;                  // 13
  PRINTER* pPrinter;          // 14
  PRTDIR* pPrtDir;            // 15
  BYTE* pReplyBuf;            // 16: the display session's reply buffer
  DWORD dwReplyLen;           // 17: length of the reply in it
};
static_assert(sizeof(SESSION_OBJS) == 18 * 4);
static_assert(offsetof(SESSION_OBJS, pTextAssist) == 10 * 4);
static_assert(offsetof(SESSION_OBJS, pReplyBuf) == 16 * 4);

// The front end's view block, filled by a display session as it starts.
struct FE_VIEW {
  OIA_INDICATORS* pOia;   // the operator information block
  BYTE* pDisplay;         // display-character plane
  WORD* pAttr;            // attribute-word plane
  WORD* pExtAttr;         // extended-attribute plane
  DWORD* pGridColour;     // grid-line colour word (0x00BBGGRR)
};
static_assert(sizeof(FE_VIEW) == 5 * 4);

// The start record handed to a session's Start and to every component's initialisation.
struct SESSION_PARAMS {
  HMODULE hMsgModule;     // the language library, or the engine itself
  DWORD dwReserved;       // always 0
  BYTE* pConfig;          // the engine's SESSION_CONFIG copy, kept for the whole session
  FE_VIEW* pView;         // the front end's view block
};
static_assert(sizeof(SESSION_PARAMS) == 4 * 4);

#pragma pack(push, 1)
// Header of every 5250 record over either transport; numbers big-endian.
struct GDS_HEADER {
  BYTE length[2];         // record length, header included
  BYTE recordType[2];     // 0x12A0
  BYTE reserved[2];
  BYTE varHeaderLength;   // 4
  BYTE flags[2];
  BYTE opcode;
};
#pragma pack(pop)
static_assert(sizeof(GDS_HEADER) == 10);
static_assert(offsetof(GDS_HEADER, varHeaderLength) == 6);
static_assert(offsetof(GDS_HEADER, opcode) == 9);
static_assert(sizeof(GDS_HEADER) == c5250::kHeaderLength && offsetof(GDS_HEADER, opcode) == c5250::kOffOpcode);

constexpr size_t kReplyBufferSize = 14336;

inline SESSION_CONFIG* ConfigOf(BYTE* copy) { return reinterpret_cast<SESSION_CONFIG*>(copy); }
