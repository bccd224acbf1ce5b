/*
 * Sets up, links and tears down the parts of a display session. The classes keep the SESSION_OBJS
 * block given to Init and reach one another through it: SCREEN hands its planes to the Text Assist
 * found there, and a keyboard lock shows in the OIA found there. The screen planes and the OIA
 * block are also published by address in the session's view, to be read in place. The HLLAPI
 * functions instead hold a copy of the block in variables shared by the whole process.
 */
#include "display_components.h"

#include <cstring>

#include "../engine/callback.h"
#include "../engine/trace.h"
#include "../textassist/text_assist.h"
#include "plat/memory.h"

// ---- OIA ----

OIA::OIA() {
  TRACE_DEBUG("OIA::OIA( void )\r\n");
  memset(m_Ind.ucIndicator, 0, sizeof m_Ind.ucIndicator);
  m_Ind.ucRow = 1;
  m_Ind.ucColumn = 1;
  memset(m_Ind.szDevice, ' ', sizeof m_Ind.szDevice);
  memset(m_Ind.szSystem, ' ', sizeof m_Ind.szSystem);
}

OIA::~OIA() { TRACE_DEBUG("OIA::~OIA( void )\r\n"); }

void OIA::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("OIA::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  if (params != nullptr && params->pView != nullptr) params->pView->pOia = &m_Ind;
}

void OIA::Changed() {
  m_bChanged = 1;
  FE_OiaChanged();
}

void OIA::SetSystemAvailable(BYTE on) {
  TRACE_DEBUG("OIA::SetSystemAvailable( %d )\r\n", on);
  m_Ind.ucIndicator[0] = on;
  Changed();
}

// Copies exactly 10 and 8 bytes without looking for a terminator, so both names must come padded
// to full length.
void OIA::SetNames(const char* device10, const char* system8) {
  memcpy(m_Ind.szDevice, device10, sizeof m_Ind.szDevice);
  memcpy(m_Ind.szSystem, system8, sizeof m_Ind.szSystem);
  Changed();
}

void OIA::SetInsertMode(BYTE on) {
  m_Ind.ucIndicator[3] = on;
  Changed();
}

// ---- SCREEN ----

SCREEN::SCREEN() { TRACE_DEBUG("SCREEN::SCREEN( void )\r\n"); }

SCREEN::~SCREEN() {
  TRACE_DEBUG("SCREEN::~SCREEN( void )\r\n");
  FreeBuffers();
}

bool SCREEN::Allocate(Plane& plane, SIZE_T bytes) {
  // GHND gives zeroed, movable memory, which has to be locked to get an address. If the lock
  // fails, the handle is kept for Free.
  plane.handle = GlobalAlloc(GHND, bytes);
  if (plane.handle == nullptr) return false;
  plane.data = static_cast<BYTE*>(GlobalLock(plane.handle));
  return plane.data != nullptr;
}

bool SCREEN::Free(Plane& plane) {
  if (plane.handle == nullptr) return true;
  if (plane.data != nullptr) GlobalUnlock(plane.handle);
  // GlobalFree returns null when it succeeds; on failure the handle stays in the plane.
  if (GlobalFree(plane.handle) != nullptr) return false;
  plane.handle = nullptr;
  plane.data = nullptr;
  return true;
}

WORD SCREEN::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("SCREEN::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  // Model 6 takes 25 x 80 = 2000 cells; another model, or no configuration, takes 28 x 132 = 3696.
  // COH::Init makes the same test for its size code, and the two must agree.
  bool model24 = m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == 6;
  m_uRows = model24 ? 25 : 28;
  m_uColumns = model24 ? 80 : 132;
  m_uCells = model24 ? 2000 : 3696;
  // The attribute planes hold a word for each cell. After a failure, the planes already allocated
  // stay until FreeBuffers.
  if (!Allocate(m_Host, m_uCells) || !Allocate(m_Display, m_uCells + 1) || !Allocate(m_Attr, m_uCells * 2 + 1) ||
      !Allocate(m_ExtAttr, m_uCells * 2 + 1) || !Allocate(m_GridMap, 1921))
    return 1;
  m_pHost = m_Host.data;
  memset(m_Display.data, 0x20, m_uCells + 1);
  WORD* attr = reinterpret_cast<WORD*>(m_Attr.data);
  for (UINT i = 0; i < m_uCells; ++i) attr[i] = 0x8000;
  m_wGridColour = 0;
  if (params != nullptr && params->pView != nullptr) {
    params->pView->pDisplay = m_Display.data;
    params->pView->pAttr = attr;
    params->pView->pExtAttr = reinterpret_cast<WORD*>(m_ExtAttr.data);
    params->pView->pGridColour = &m_wGridColour;
  }
  if (objs != nullptr && objs->pTextAssist != nullptr)
    objs->pTextAssist->ScreenInit(m_Host.data, m_Display.data, reinterpret_cast<WORD*>(m_Attr.data));
  return 0;
}

// A plane already freed counts as success, so the destructor can follow an earlier call. The view
// keeps its plane pointers, and nothing may read through them afterwards.
WORD SCREEN::FreeBuffers() {
  Plane* planes[] = {&m_Host, &m_Display, &m_Attr, &m_ExtAttr, &m_GridMap};
  for (Plane* plane : planes)
    if (!Free(*plane)) return 1;
  m_pHost = nullptr;
  return 0;
}

// Turns a zero-based address into a row and column counted from 1: with 80 columns, address 85
// gives row 2, column 6. Before Init, 80 columns are assumed, which avoids a division by zero.
void SCREEN::AddressToRowCol(UINT address, UINT* row, UINT* column) const {
  UINT columns = m_uColumns ? m_uColumns : 80;
  if (row) *row = address / columns + 1;
  if (column) *column = address % columns + 1;
}

void SCREEN::SetCellAttributes(const BYTE* attributes, UINT first, UINT count) {
  if (attributes == nullptr || m_Attr.data == nullptr || first >= m_uCells) return;
  // first is below m_uCells here, so the subtraction cannot wrap; with 2000 cells, first 1990 and
  // count 20 leave 10.
  if (count > m_uCells - first) count = m_uCells - first;
  WORD* attr = reinterpret_cast<WORD*>(m_Attr.data);
  for (UINT i = 0; i < count; ++i) attr[first + i] = static_cast<WORD>((attr[first + i] & 0xFF00) | attributes[i]);
}

// The rulers themselves come with the presentation space's marks; the request is kept.
void SCREEN::CycleRuler(BYTE key) { m_ucRuler = key; }

TNSCREEN::TNSCREEN() { TRACE_DEBUG("TNSCREEN::TNSCREEN( void )\r\n"); }
TNSCREEN::~TNSCREEN() { TRACE_DEBUG("TNSCREEN::~TNSCREEN( void )\r\n"); }

// ---- Keyboard ----

Keyboard::Keyboard() { TRACE_DEBUG("Keyboard::Keyboard( void )\r\n"); }
Keyboard::~Keyboard() { TRACE_DEBUG("Keyboard::~Keyboard( void )\r\n"); }

void Keyboard::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("Keyboard::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
}

// The code outlives the lock: SetLocked(0) leaves m_wError as it is.
void Keyboard::ErrorKey(WORD code) {
  TRACE_DEBUG("Keyboard::ErrorKey( %04X )\r\n", code);
  m_wError = code;
  SetLocked(1);
}

void Keyboard::SetLocked(int locked) {
  m_bLocked = locked ? 1 : 0;
  if (m_pObjs != nullptr && m_pObjs->pOia != nullptr) m_pObjs->pOia->Indicators()->ucIndicator[5] = static_cast<BYTE>(m_bLocked);
}

// ---- COH ----

COH::COH() { TRACE_DEBUG("COH::COH( void )\r\n"); }
COH::~COH() { TRACE_DEBUG("COH::~COH( void )\r\n"); }

void COH::ResetCursorOrders() {
  m_wInsertCursor = 0xFFFF;
  m_wMoveCursor = 0xFFFF;
  m_bWriteCursor = 0;
}

void COH::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("COH::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  m_pObjs = objs;
  m_pConfig = params ? params->pConfig : nullptr;
  ResetCursorOrders();
  m_ucSizeCode = (m_pConfig != nullptr && ConfigOf(m_pConfig)->ucModel == 6) ? 6 : 7;
  m_bGridArmed = 0;
  m_ucGridKind = 0;
}

TNCOH::TNCOH() { TRACE_DEBUG("TNCOH::TNCOH( void )\r\n"); }
TNCOH::~TNCOH() { TRACE_DEBUG("TNCOH::~TNCOH( void )\r\n"); }

// ---- HLLAPI ----

namespace {
SESSION_OBJS g_HllapiObjs = {};
bool g_bHllapiAttached = false;
char g_cHllapiLetter = 0;
char g_szHllapiCodePage[4] = {};
}  // namespace

WORD HLLAPI::Init(char* letter, BYTE, const char* hostCodePage) {
  TRACE_DEBUG("HLLAPI::Init( char*, BYTE, char* )\r\n");
  if (letter == nullptr) return 1;
  // The shared-memory server, which may choose another letter, comes with HLLAPI's server;
  // until then the configured letter is kept.
  g_cHllapiLetter = *letter;
  memset(g_szHllapiCodePage, 0, sizeof g_szHllapiCodePage);
  // Exactly three bytes are read, and the fourth stays NUL from the memset. A null pointer leaves
  // an empty string.
  if (hostCodePage != nullptr) memcpy(g_szHllapiCodePage, hostCodePage, 3);
  return 0;
}

void HLLAPI::Stop() {
  TRACE_DEBUG("HLLAPI::Stop( void )\r\n");
  g_cHllapiLetter = 0;
}

void HLLAPI::Attach(const SESSION_OBJS& objs) {
  // This is a copy, so later changes to the caller's block are not seen, and the components it
  // points to must live until Detach.
  g_HllapiObjs = objs;
  g_bHllapiAttached = true;
}

void HLLAPI::Detach() {
  g_HllapiObjs = SESSION_OBJS{};
  g_bHllapiAttached = false;
}

const SESSION_OBJS& HLLAPI::Attached() { return g_HllapiObjs; }
bool HLLAPI::IsAttached() { return g_bHllapiAttached; }
char HLLAPI::Letter() { return g_cHllapiLetter; }
const char* HLLAPI::HostCodePage() { return g_szHllapiCodePage; }
