// The display session's front to the Text Assist engine: the session object's member, its
// entry points, and the host callbacks through which the engine reaches the session.
#pragma once

#include "../engine/records.h"

#pragma pack(push, 1)
class TEXT_ASSIST {
 public:
  TEXT_ASSIST();
  ~TEXT_ASSIST();

  void Init(SESSION_OBJS* objs, SESSION_PARAMS* params, const BYTE* tables);
  void ScreenInit(BYTE* hostPlane, BYTE* displayPlane, WORD* attrPlane);
  void SetGeometry(DWORD rows, DWORD columns, DWORD cells);
  int IsActive() const { return m_bActive; }
  void SetActive(int value);
  int WasActive() const { return m_bWasActive; }
  void ClearWasActive() { m_bWasActive = 0; }
  void SaveHeader(const BYTE* header);
  WORD ProcessWsf(const BYTE* data, DWORD length);
  void SetCursor(DWORD cell);
  WORD PutChar(DWORD key);
  WORD CommandKey(DWORD key);
  WORD AidKey(DWORD key);
  void SaveScreen();
  void ClearSendPending();
  void AppendReply(const BYTE* data, DWORD offset, DWORD length);
  WORD SetReplyLength(WORD length);

 private:
  void SendReadyReply();

  SESSION_OBJS* m_pObjs;
  BYTE* m_pConfig;
  int m_bActive;
  int m_bWasActive;
};
#pragma pack(pop)
static_assert(sizeof(TEXT_ASSIST) == 16);

// The Text Assist engine's operations that the entry points run. The engine installs its
// table; until it does, the entry points route keys and replies and the engine does nothing.
struct TA_ENGINE {
  void (*SetTables)(const BYTE* tables);
  void (*SetGeometry)(DWORD rows, DWORD columns, DWORD cells);
  void (*SetCursor)(DWORD cell);
  void (*SaveHeader)(const BYTE* header);
  WORD (*ProcessWsf)(const BYTE* data, WORD length);
  void (*SaveScreen)();
  void (*TypeChar)(DWORD key, BYTE host);
  WORD (*CommandKey)(BYTE key);        // a handled local function
  void (*EnterKey)();
  void (*FunctionKey)(int number, BYTE aid);
  void (*ReadTextScreen)(BYTE aid);
  void (*HeaderOnlyRecord)(BYTE flags);
  void (*RollUp)();
  void (*RollDown)();
  void (*ClearTypingFlag)();
  WORD (*ReplyLength)();                // the engine's reply length
  void (*SetReplyLength)(WORD length);
};
void TaSetEngine(const TA_ENGINE* engine);
const TA_ENGINE* TaGetEngine();

// The engine's state the entry points keep for it.
struct TA_SHARED {
  BYTE* pReplyBuf;
  BYTE* pHostPlane;
  BYTE* pDisplayPlane;
  HGLOBAL hBlocks[5];
  BYTE* pBlocks[5];
  DWORD dwRows, dwColumns, dwCells;
  DWORD dwCursor;
  BYTE header[10];
};
TA_SHARED& TaShared();
constexpr DWORD kTaBlockSizes[5] = {14788, 3697, 150, 150, 600};
// Frees the work blocks (the display session's stop).
void TaFreeBlocks();
// The component block of the last Init; cleared when that session goes.
SESSION_OBJS* TaCallbackObjs();
void TaForgetSession(SESSION_OBJS* objs);
BYTE TaReplyReady();

// Host callbacks of the engine.
void TaHostWriteText(DWORD first, const BYTE* attributes, DWORD count);
void TaHostShowCell(DWORD cell, const BYTE* attributes);
void TaHostSetCursor(DWORD cell);
void TaHostLockKeyboard(int lock);
void TaHostSetInsertIndicator(int on);
void TaHostSetActive(int value);
int TaHostAppendResponse(const BYTE* data, DWORD length);
void TaHostSendResponse();
void TaHostErrorBox(int unused1, const char* text, int unused2);
