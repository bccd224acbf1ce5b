/*
 * Passes a display session's keys, cursor, geometry and structured fields to the Text Assist
 * engine's function table, and brings the engine's callbacks back to the session. The state
 * between them is file-wide, so sessions share one engine, one set of work blocks and one pending
 * reply. Init must come first, because the constructor sets no members and ScreenInit reads what
 * Init stores. A reply is built by TaHostAppendResponse, marked ready by TaHostSendResponse, and
 * sent when the running key entry point ends in SendReadyReply.
 */
#include "text_assist.h"

#include <cstring>

#include "../display/coh.h"
#include "../display/keyboard.h"
#include "../display/oia.h"
#include "../display/screen.h"
#include "../engine/callback.h"
#include "../engine/code_pages.h"
#include "../engine/transport/dspappc.h"
#include "../protocol/codes5250.h"
#include "../protocol/wire.h"
#include "../engine/trace.h"
#include "plat/dialogs.h"
#include "plat/memory.h"
#include "plat/user.h"

namespace {

// Borrowed, so the table must outlive its use here. It may be null, and so may its entries, hence
// the tests before each call.
const TA_ENGINE* g_pEngine = nullptr;
// The session that receives the callbacks; while it is null they leave every session alone.
SESSION_OBJS* g_pCallbackObjs = nullptr;
// Set by TaHostSendResponse; cleared by sending, by SaveScreen and by ClearSendPending.
BYTE g_ucReplyReady = 0;
// Where the next appended bytes go in the reply buffer; only TaHostSendResponse sets it back to 0.
DWORD g_dwAppendOffset = 0;
TA_SHARED g_Shared = {};

TEXT_ASSIST* SessionTa() { return g_pCallbackObjs ? g_pCallbackObjs->pTextAssist : nullptr; }

}  // namespace

void TaSetEngine(const TA_ENGINE* engine) { g_pEngine = engine; }
const TA_ENGINE* TaGetEngine() { return g_pEngine; }
TA_SHARED& TaShared() { return g_Shared; }
SESSION_OBJS* TaCallbackObjs() { return g_pCallbackObjs; }
BYTE TaReplyReady() { return g_ucReplyReady; }

// The comparison matters when a session closes after another has taken over: the newer session
// must keep its callbacks.
void TaForgetSession(SESSION_OBJS* objs) {
  if (g_pCallbackObjs == objs) g_pCallbackObjs = nullptr;
}

// Can be called repeatedly, since freed entries become null and are skipped. ProcessWsf refuses
// its data from then on.
void TaFreeBlocks() {
  for (int i = 0; i < 5; ++i) {
    if (g_Shared.hBlocks[i] != nullptr) {
      GlobalUnlock(g_Shared.hBlocks[i]);
      GlobalFree(g_Shared.hBlocks[i]);
    }
    g_Shared.hBlocks[i] = nullptr;
    g_Shared.pBlocks[i] = nullptr;
  }
}

TEXT_ASSIST::TEXT_ASSIST() {}
TEXT_ASSIST::~TEXT_ASSIST() {}

void TEXT_ASSIST::Init(SESSION_OBJS* objs, SESSION_PARAMS* params, const BYTE* tables) {
  TRACE_DEBUG("TEXT_ASSIST::Init( SESSION_OBJS*, SESSION_PARAMS*, BYTE* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  m_bActive = 0;
  m_bWasActive = 0;
  // The latest session to initialise takes the callbacks from any earlier one.
  g_pCallbackObjs = objs;
  if (g_pEngine && g_pEngine->SetTables) g_pEngine->SetTables(tables);
}

void TEXT_ASSIST::ScreenInit(BYTE* hostPlane, BYTE* displayPlane, WORD*) {
  TRACE_DEBUG("TEXT_ASSIST::ScreenInit( BYTE*, BYTE*, WORD* )\r\n");
  g_Shared.pReplyBuf = m_pObjs ? m_pObjs->pReplyBuf : nullptr;
  g_Shared.pHostPlane = hostPlane;
  g_Shared.pDisplayPlane = displayPlane;
  // The blocks are shared, so those of an earlier call are released before their handles are
  // overwritten.
  TaFreeBlocks();
  for (int i = 0; i < 5; ++i) {
    // GHND gives zeroed, movable memory, so a pointer needs GlobalLock. The lock is held until
    // TaFreeBlocks.
    HGLOBAL block = GlobalAlloc(GHND, kTaBlockSizes[i]);
    // Stopping here leaves this entry and the later ones null, which ProcessWsf detects; the
    // blocks already obtained stay recorded for TaFreeBlocks.
    if (block == nullptr) break;
    BYTE* data = static_cast<BYTE*>(GlobalLock(block));
    if (data == nullptr) {
      GlobalFree(block);
      break;
    }
    g_Shared.hBlocks[i] = block;
    g_Shared.pBlocks[i] = data;
  }
}

void TEXT_ASSIST::SetGeometry(DWORD rows, DWORD columns, DWORD cells) {
  g_Shared.dwRows = rows;
  g_Shared.dwColumns = columns;
  g_Shared.dwCells = cells;
  if (g_pEngine && g_pEngine->SetGeometry) g_pEngine->SetGeometry(rows, columns, cells);
}

void TEXT_ASSIST::SetActive(int value) {
  m_bActive = value;
  // Keeps the last nonzero value after the mode is switched off, until ClearWasActive.
  if (value != 0) m_bWasActive = value;
  FE_TextAssistMode(m_bActive);
}

// The caller must supply at least ten readable bytes, the size of the kept copy.
void TEXT_ASSIST::SaveHeader(const BYTE* header) {
  if (header == nullptr) return;
  memcpy(g_Shared.header, header, sizeof g_Shared.header);
  if (g_pEngine && g_pEngine->SaveHeader) g_pEngine->SaveHeader(header);
}

WORD TEXT_ASSIST::ProcessWsf(const BYTE* data, DWORD length) {
  // The engine's walk needs its work blocks; without them the fields are refused.
  for (BYTE* block : g_Shared.pBlocks)
    if (block == nullptr) return 10;
  // A missing engine gives the same 10 as a missing block; otherwise the engine's own result is
  // returned.
  if (g_pEngine == nullptr || g_pEngine->ProcessWsf == nullptr) return 10;
  return g_pEngine->ProcessWsf(data, static_cast<WORD>(length));
}

void TEXT_ASSIST::SetCursor(DWORD cell) {
  g_Shared.dwCursor = cell;
  if (g_pEngine && g_pEngine->SetCursor) g_pEngine->SetCursor(cell);
}

void TEXT_ASSIST::SendReadyReply() {
  if (!g_ucReplyReady) return;
  // Cleared before sending, so one readied reply is sent once. Without a transport it is dropped.
  g_ucReplyReady = 0;
  if (m_pObjs && m_pObjs->pDspTransport) m_pObjs->pDspTransport->SendAid();
}

WORD TEXT_ASSIST::PutChar(DWORD key) {
  const CODE_PAGES* pages = m_pObjs ? CodePagesOf(m_pObjs->pSession) : nullptr;
  // Only the low byte is translated, while the engine gets the whole key beside it. Without code
  // pages the byte passes unchanged.
  BYTE host = pages ? pages->Xlate(static_cast<BYTE>(key & 0xFF), 0) : static_cast<BYTE>(key & 0xFF);
  if (g_pEngine && g_pEngine->TypeChar) g_pEngine->TypeChar(key, host);
  if (g_pEngine && g_pEngine->ClearTypingFlag) g_pEngine->ClearTypingFlag();
  SendReadyReply();
  return 0;
}

WORD TEXT_ASSIST::CommandKey(DWORD key) {
  // Only the low byte counts: 0x132 is handled as 0x32, which is 50.
  BYTE code = static_cast<BYTE>(key & 0xFF);
  bool refused = code < 50 || code > 120 || code == 82 || code == 84 || code == 88 || (code >= 112 && code <= 119);
  if (refused) {
    if (m_pObjs && m_pObjs->pKeyboard) m_pObjs->pKeyboard->ErrorKey(0x0002);
    return 1;
  }
  // These keys succeed without an engine call, yet still send a reply that was ready. Key 120 is
  // not among them but is caught by the next test.
  bool accepted = code == 62 || code == 63 || (code >= 69 && code <= 74) || code == 83 ||
                  (code >= 85 && code <= 87) || code == 99;
  if (code == 120) {
    if (m_pObjs && m_pObjs->pScreen) m_pObjs->pScreen->CycleRuler(120);
  } else if (!accepted && g_pEngine && g_pEngine->CommandKey) {
    g_pEngine->CommandKey(code);
  }
  SendReadyReply();
  return 0;
}

WORD TEXT_ASSIST::AidKey(DWORD key) {
  BYTE code = static_cast<BYTE>(key & 0xFF);
  // Set before routing, so the AID is in place when key 4 sends at once or the engine runs.
  if (m_pObjs && m_pObjs->pCoh) m_pObjs->pCoh->SetAid(code);
  const TA_ENGINE* e = g_pEngine;
  if (code == 0) {
    if (e && e->EnterKey) e->EnterKey();
  } else if (code == 2) {
    if (e && e->ReadTextScreen) e->ReadTextScreen(0xBD);
  } else if (code == 3) {
    if (e && e->HeaderOnlyRecord) e->HeaderOnlyRecord(0x04);
  } else if (code == 4) {
    if (m_pObjs && m_pObjs->pDspTransport) m_pObjs->pDspTransport->SendAid();
  } else if (code >= 11 && code <= 22) {
    if (e && e->FunctionKey) e->FunctionKey(code - 10, static_cast<BYTE>(0x31 + code - 11));
  } else if (code >= 23 && code <= 34) {
    // The AIDs of the two ranges do not join up: key 22 gives number 12 with 0x3C, and key 23
    // gives number 13 with 0xB1.
    if (e && e->FunctionKey) e->FunctionKey(code - 10, static_cast<BYTE>(0xB1 + code - 23));
  } else if (code == 39) {
    if (e && e->ReadTextScreen) e->ReadTextScreen(0xF6);
  } else if (code == 40) {
    if (e && e->ReadTextScreen) e->ReadTextScreen(0xF3);
  } else if (code == 43) {
    if (e && e->RollUp) e->RollUp();
  } else if (code == 44) {
    if (e && e->RollDown) e->RollDown();
  } else if (code == 1 || (code >= 35 && code <= 38) || code == 41 || code == 42 || code == 49) {
    // nothing
  } else {
    // Reached by 5 to 10, 45 to 48, and 50 upwards. Unlike CommandKey, the result is still 0.
    if (m_pObjs && m_pObjs->pKeyboard) m_pObjs->pKeyboard->ErrorKey(0x0002);
  }
  SendReadyReply();
  return 0;
}

void TEXT_ASSIST::SaveScreen() {
  if (g_pEngine && g_pEngine->SaveScreen) g_pEngine->SaveScreen();
  // Cleared after the engine's call, so a reply readied during the save is dropped too.
  g_ucReplyReady = 0;
  if (m_pObjs && m_pObjs->pReplyBuf) m_pObjs->pReplyBuf[c5250::kOffOpcode] = c5250::kOpPutGet;
}

void TEXT_ASSIST::ClearSendPending() { g_ucReplyReady = 0; }

void TEXT_ASSIST::AppendReply(const BYTE* data, DWORD offset, DWORD length) {
  if (m_pObjs == nullptr || m_pObjs->pReplyBuf == nullptr || data == nullptr) return;
  if (offset >= kReplyBufferSize) return;
  // The test above keeps this subtraction from wrapping. With 4 bytes left, a length of 10 is cut
  // to 4, and the reply length grows by 4.
  if (length > kReplyBufferSize - offset) length = static_cast<DWORD>(kReplyBufferSize - offset);
  memcpy(m_pObjs->pReplyBuf + offset, data, length);
  m_pObjs->dwReplyLen += length;
}

WORD TEXT_ASSIST::SetReplyLength(WORD length) {
  if (m_pObjs == nullptr || m_pObjs->pReplyBuf == nullptr) return length;
  WIRE_WRITER reply(m_pObjs->pReplyBuf, kReplyBufferSize);
  reply.U16(length);
  // Replaces the total that AppendReply has been adding up.
  m_pObjs->dwReplyLen = length;
  return length;
}

// ---- host callbacks ----

void TaHostShowCell(DWORD cell, const BYTE*) { FE_UpdateRegion(cell, 1); }

void TaHostWriteText(DWORD first, const BYTE* attributes, DWORD count) {
  if (count == 1) {
    TaHostShowCell(first, attributes);
    return;
  }
  SESSION_OBJS* objs = g_pCallbackObjs;
  bool model24 = objs && objs->pCoh ? objs->pCoh->GetScreenSizeCode() == 6 : true;
  // Each count includes one row beyond 24 or 27: 25 * 80 and 28 * 132.
  DWORD cells = model24 ? 2000 : 3696;
  DWORD columns = model24 ? 80 : 132;
  if (count == 0) {
    FE_UpdateRegion(0, cells);
    return;
  }
  if (objs && objs->pScreen) objs->pScreen->SetCellAttributes(attributes, first, count);
  if (first >= cells) return;
  // The region ends at the last cell: the count is bounded by what is left after first.
  DWORD region = count + columns;
  // On the larger screen, 10 cells at 3600 become 10 + 132 = 142 and are cut to the 96 that
  // remain.
  if (region > cells - first) region = cells - first;
  FE_UpdateRegion(first, region);
}

void TaHostSetCursor(DWORD cell) {
  SESSION_OBJS* objs = g_pCallbackObjs;
  if (objs == nullptr || objs->pScreen == nullptr) return;
  BYTE row = 0, column = 0;
  objs->pScreen->AddressToRowCol(cell, &row, &column);
  objs->pScreen->SetCursorRowCol(row, column, 1);
}

void TaHostLockKeyboard(int lock) {
  if (g_pCallbackObjs && g_pCallbackObjs->pKeyboard) g_pCallbackObjs->pKeyboard->SetLocked(lock);
}

void TaHostSetInsertIndicator(int on) {
  if (g_pCallbackObjs && g_pCallbackObjs->pOia) g_pCallbackObjs->pOia->SetInsertMode(static_cast<BYTE>(on));
}

void TaHostSetActive(int value) {
  // Going through SetActive also updates the was-active value and reports the mode.
  if (TEXT_ASSIST* ta = SessionTa()) ta->SetActive(value);
}

int TaHostAppendResponse(const BYTE* data, DWORD length) {
  if (TEXT_ASSIST* ta = SessionTa()) ta->AppendReply(data, g_dwAppendOffset, length);
  // Advances by the full length even when AppendReply copied less, so later pieces keep their
  // places and those past the end are dropped.
  g_dwAppendOffset += length;
  return 1;
}

// Only marks the reply as ready; the transport is not called here.
void TaHostSendResponse() {
  g_ucReplyReady = 1;
  // Read before the engine's length is set back to 10 below, or the reply would lose its real
  // length.
  WORD length = (g_pEngine && g_pEngine->ReplyLength) ? g_pEngine->ReplyLength() : 10;
  if (TEXT_ASSIST* ta = SessionTa()) ta->SetReplyLength(length);
  if (g_pEngine && g_pEngine->SetReplyLength) g_pEngine->SetReplyLength(10);
  g_dwAppendOffset = 0;
}

void TaHostErrorBox(int, const char* text, int) {
  // MessageBoxA returns only when the box is closed, so the engine waits here.
  MessageBoxA(GetFocus(), text, "Error in Text Assist Mode ", MB_ICONWARNING | MB_OK);
}
