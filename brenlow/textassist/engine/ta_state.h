// The Text Assist engine's state: one process-wide block of plain data that the structured
// fields fill, the editing keys change and the replies report. Host text is kept as EBCDIC
// bytes; cells are 0-based offsets, rows 1-based.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace ta {

// Structured-field results.
constexpr WORD kOk = 0;
constexpr WORD kErrLength = 6;
constexpr WORD kErrType = 7;
constexpr WORD kErrParameter = 8;
constexpr WORD kErrNotNow = 10;

constexpr UINT kMaxCells = 3697;   // the text attribute and display attribute planes
constexpr UINT kMaxRows = 28;      // the line table
constexpr UINT kMaxColumns = 132;
constexpr UINT kFormatArea = 400;  // ruler start, then the format-line records
constexpr size_t kReplyLimit = 8192;
constexpr DWORD kHeaderLength = 10;

// Own-value flags of a text cell (byte 3).
constexpr BYTE kOwnMark = 0x01;
constexpr BYTE kOwnColour = 0x02;
constexpr BYTE kOwnAttr = 0x04;

// Text attribute bits (byte 2).
constexpr BYTE kAttrUnderlineMark = 0x80;
constexpr BYTE kAttrSymbol = 0x08;
constexpr BYTE kAttrUnderlined = 0x04;

// Pending Data flags.
constexpr BYTE kPdInsert = 0x80;
constexpr BYTE kPdSearch = 0x40;
constexpr BYTE kPdKind5Done = 0x20;
constexpr BYTE kPd10 = 0x10;
constexpr BYTE kPdKind5 = 0x08;
constexpr BYTE kPdKind3 = 0x04;
constexpr BYTE kPdKind4 = 0x02;
constexpr BYTE kPdCommandLine = 0x01;
constexpr BYTE kPdOperations = kPdKind3 | kPdKind5 | kPdKind4;

// Host-table types.
constexpr int kTableAudit = 0;
constexpr int kTableCommandKeys = 1;
constexpr int kTableErrorMessages = 2;
constexpr int kTablePitch = 3;

constexpr BYTE kBlank = 0x20;  // a display blank

}  // namespace ta

#pragma pack(push, 1)

struct TextCellAttributes {
  BYTE ucMark;    // a mark's host byte minus 0x20
  BYTE ucColour;  // the received colour byte minus 0x80
  BYTE ucAttr;    // attribute bits
  BYTE ucOwn;     // own-value flags
};
static_assert(sizeof(TextCellAttributes) == 4);
static_assert(sizeof(TextCellAttributes) * ta::kMaxCells == 14788);

// Define Text Screen Format, word by word.
struct TextScreenFormat {
  int b5Bit80, b5Bit40, b5Bit20, b5Bit10, b5Bit08;
  int bKeepScreen;    // byte 5 bit 0x04
  int b6Bit80;
  int bAboveStatus;   // byte 6 bit 0x20: the text area ends one row above the status line
  int bSecondSlot;    // byte 6 bit 0x10: the host tables' second slots are read
  int n6Low;          // byte 6 low four bits
  int nTextLines;
  int nStatusRow;     // 0: none
  int nScaleRow;      // 0: none
  int nColumnOffset;  // first text column, 0-based
  int nPitchColumn;   // byte 12
  int nFirstRow;
  int nLastRow;
  int nRowAfter;      // the row after the text area
};
static_assert(sizeof(TextScreenFormat) == 72);

// Define Pending Operations.
struct PendingOperations {
  int b5Bit20, b5Bit10, b5Bit08, b5Bit04, b5Bit02, b5Bit01;
  int b6Bit80;
  BYTE ucPending[3];
  WORD wPending[2];  // anchor row and column
};
static_assert(sizeof(PendingOperations) == 35);

// One screen row's line descriptor, unpacked.
struct TextLineRecord {
  int bClear;         // byte 2 0x80: clear the row before writing
  int b2Bit40;
  int bNotText;       // 0x20
  int bChanged;       // 0x10
  int bChangedInRange;  // 0x08
  int b2Bit04;
  int b2Bit02;
  int b3Flags[5];     // byte 3 0x80 to 0x08
  int nValue;         // byte 3 low three bits
  WORD wRow;
  int b6Flags[4];     // byte 6 0x08 to 0x01
  WORD wFirstWord;
  WORD wLineNumber;
  BYTE ucSubNumber;   // byte 11
  BYTE ucByte12;
  BYTE ucByte13;
  BYTE ucFormatId;    // byte 14
};
static_assert(sizeof(TextLineRecord) == 78);

#pragma pack(pop)

// Slot sizes of the host tables by type.
constexpr UINT kTaSlotSizes[4] = {512, 384, 768, 64};

struct TA_STATE {
  // Geometry and cursor.
  DWORD dwCursor;
  DWORD dwRows, dwColumns, dwCells;
  DWORD dwSavedCursor;
  DWORD dwCommandCursor;

  BYTE ucHostToDisplay[256];
  BYTE ucDisplayToHost[256];

  // Mode and edit state.
  int bTextMode;
  int bKeyboardLocked;
  int bReadPending;
  int bPendingSend;
  int bSendOnRead;
  BYTE ucPendingData;
  int bOperatorError;
  int bPendingByteMode;
  BYTE ucPendingByte;
  int nStatusMode;    // pending mode A
  int nPendingModeB;
  int bWriteTextFlag; // Write Text Screen byte 5 bit 0x40
  int bAnchorShown;
  int bPromptShown;
  int nStatusBase;
  int nLastLineCount;
  BYTE ucDefined[3];
  BYTE ucLastAid;
  BYTE ucTypeAhead;
  BYTE ucOneShot;
  BYTE ucSpecial;
  BYTE ucShownFormatId;
  BYTE ucSavedCommandLine[255];
  BYTE ucSavedErrorRow[255];
  BYTE ucCommandData[79];

  TextScreenFormat tsf;
  PendingOperations po;

  BYTE ucFormatLines[ta::kFormatArea];

  BYTE ucAudit[2][512];
  BYTE ucCommandKeys[2][384];
  BYTE ucErrorMessages[2][768];
  BYTE ucPitch[2][64];
  BYTE ucTableIds[8];  // slot * 4 + type
  BYTE ucKeySetA[2];
  BYTE ucKeySetB[4];

  TextLineRecord lines[ta::kMaxRows];

  DWORD dwReplyLength;
};

// Operations of the editing engine that the structured fields run once they are bound.
struct TA_EDIT_OPS {
  void (*UpdateStatusLine)();
  void (*TypeChar)(BYTE display, BYTE host);
};
void TaSetEditOps(const TA_EDIT_OPS* ops);
const TA_EDIT_OPS* TaEditOps();

TA_STATE& TaState();
// The initial contents of the block (the translate tables are kept).
void TaResetState();
void TaSetTables(const BYTE* tables);
void TaSetScreenSize(DWORD rows, DWORD columns, DWORD cells);

// The planes: the screen's host-byte and display planes and the engine's blocks. Null until
// the screen is set up.
BYTE* TaHostPlane();
BYTE* TaDisplayPlane();
TextCellAttributes* TaTextAttrs();
BYTE* TaDisplayAttrs();
BYTE* TaReplyBuffer();
BYTE* TaKeptHeader();
bool TaPlanesReady();

// The cells of the screen's rows (the error row left out), and a row's first cell.
DWORD TaTextCells();
DWORD TaRowStart(int row);
int TaRowOf(DWORD cell);
// The line record of a row 1 to 28, or null.
TextLineRecord* TaLine(int row);
// A row 1 to rows whose line record is a text row.
bool TaIsTextRow(int row);

// Format lines: a record is its length, flags, id, then (column, type) entries.
const BYTE* TaFindFormatLine(BYTE id);
DWORD TaFormatLinesLength();
const BYTE* TaRowFormatLine(int row);
int TaFormatLineFlag(int row, int selector);
bool TaFormatLineHasType(int row, BYTE type);
void TaMarkLineChanged(DWORD position, DWORD from, DWORD to);

// Host tables.
BYTE* TaHostTable(int type, int slot);
int TaSlotOfId(BYTE id);
int TaSlotInUse();
UINT TaCountListEntries(int slot);

bool TaIsWordBreak(BYTE host);
bool TaIsTextSymbol(BYTE host);
BYTE TaSymbolOf(BYTE host);
extern const BYTE kTaSymbolCodes[16];

void TaRenumberLines();
void TaSetKeyboardLock(int value);
void TaSetTextMode(int value);
void TaSetInsertMode(int on);
// The engine cursor moves: kept and shown.
void TaMoveCursor(DWORD cell);
