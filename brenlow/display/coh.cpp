/*
 * Keeps the interpreter state of a display session and the one link table, shared by all sessions,
 * through which commands reach code outside the class. SetCohLink installs that table, and the
 * pointer stays null until then. Init binds the session objects, and BuildErrorReply writes into
 * the reply buffer they supply.
 */
#include "coh.h"

#include <cstring>

#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "coh_link.h"

namespace {
const COH_LINK* g_pLink = nullptr;
}  // namespace

void SetCohLink(const COH_LINK* link) { g_pLink = link; }
const COH_LINK* CohLink() { return g_pLink; }

COH::COH() { TRACE_DEBUG("COH::COH( void )\r\n"); }
COH::~COH() { TRACE_DEBUG("COH::~COH( void )\r\n"); }

// The address alone marks an order as present; row and column keep their old values.
void COH::ResetCursorOrders() {
  m_InsertCursor.dwAddress = coh::kNoAddress;
  m_MoveCursor.dwAddress = coh::kNoAddress;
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

BYTE COH::ResetAid() {
  m_ucAid = kAidNone;
  return m_ucAid;
}

void COH::BuildErrorReply(WORD code) {
  if (m_pObjs == nullptr || m_pObjs->pReplyBuf == nullptr) return;
  WIRE_WRITER w(m_pObjs->pReplyBuf, kReplyBufferSize);
  // The length of 12 is the 10-byte header plus the two-byte code.
  WriteRecordHeader(w, static_cast<WORD>(coh::kErrorReplyLength), 0x01, 0x00, 0x00);
  w.U16(code);
  m_pObjs->dwReplyLen = static_cast<DWORD>(w.Length());
}
