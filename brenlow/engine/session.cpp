/*
 * Builds, starts and stops the session objects. A display start fills the component block with
 * pointers to the session's own members, takes the parameters, installs the link tables,
 * initialises each component and leaves the transport to the end; its stop begins with the
 * transport. Both display kinds share one start and one stop template and differ in the transport,
 * interpreter and screen passed in. The printer session follows its own sequence, with direct
 * printing or APPC chosen by a flag in the shared engine state.
 */
#include "session.h"

#include <cstring>

#include "../display/hllapi/hllapi.h"
#include "../display/coh_link.h"
#include "../display/structured_fields.h"
#include "../display/ta_link.h"
#include "../textassist/engine/ta_engine.h"
#include "callback.h"
#include "codes.h"
#include "debuglog.h"
#include "engine_state.h"
#include "trace.h"

// ---- SESSION ----

SESSION::SESSION() {
  m_dwReserved = 0;
  m_hMsgModule = nullptr;
  // Zeroing makes each component pointer null until a start or a component's Init fills it.
  memset(&m_Objs, 0, sizeof m_Objs);
  memset(m_Config, 0, sizeof m_Config);
  m_Intercept.Clear();
  m_szText[0] = 0;
}

// The derived class's components are already destroyed when this body runs, but m_Objs itself
// still exists. Its address may be used here; the component pointers in it must not be followed.
SESSION::~SESSION() { TaForgetSession(&m_Objs); }

// The display sessions inherit these two empty bodies; only the printer session overrides them.
void SESSION::SetTrace(int, SessionTraceFile*) {}
void SESSION::Dump(DspDumpTarget*) {}

void SESSION::TakeParams(const SESSION_PARAMS* params) {
  m_dwReserved = params->dwReserved;
  m_hMsgModule = params->hMsgModule;
  // Copies a fixed 6000 bytes, so the caller's record must be at least that long. Of a 7572-byte
  // printer record the last 1572 bytes stay out of the copy. A null record leaves the earlier
  // contents, zeros after construction.
  if (params->pConfig != nullptr) memcpy(m_Config, params->pConfig, sizeof m_Config);
}

SESSION_OBJS* GetComponentBlock(SESSION* session) { return session ? session->Objs() : nullptr; }

const CODE_PAGES* CodePagesOf(const SESSION* session) { return session ? &session->CodePages() : nullptr; }

WORD LoadPrintCodePage(SESSION* session, BYTE kind) { return session ? session->LoadPrintCodePage(kind) : 0; }

// A null session answers 0, the value PRT_SESSION::Start takes as success from the same load.
WORD LoadDisplayCodePage(SESSION* session, BYTE kind) { return session ? session->LoadCodePages(kind) : 0; }

// ---- display sessions ----

namespace {

// What the presentation space asks of Text Assist.
const SCREEN_TA_LINK kScreenTaLink = {
    [](TEXT_ASSIST* ta) { return ta->IsActive(); },
    [](TEXT_ASSIST* ta, DWORD cell) { ta->SetCursor(cell); },
    [](TEXT_ASSIST* ta) { return ta->WasActive(); },
    [](TEXT_ASSIST* ta) { ta->ClearWasActive(); },
    [](TEXT_ASSIST* ta, DWORD rows, DWORD columns, DWORD cells) { ta->SetGeometry(rows, columns, cells); },
    [](TEXT_ASSIST* ta) { ta->ClearSendPending(); },
};

// What the keyboard asks of Text Assist.
const KEYBOARD_TA_LINK kKeyboardTaLink = {
    [](TEXT_ASSIST* ta) { return ta->IsActive(); },
    [](TEXT_ASSIST* ta, DWORD key) { return ta->PutChar(key); },
    [](TEXT_ASSIST* ta, DWORD key) { return ta->CommandKey(key); },
    [](TEXT_ASSIST* ta, DWORD key) { return ta->AidKey(key); },
};

// What the data stream interpreter hands on: the screen's save, restore, read and roll
// operations and its write marks, the structured fields, and Text Assist's part.
const COH_LINK kCohLink = {
    [](SESSION_OBJS* o) { o->pScreen->SaveScreen(); },
    [](SESSION_OBJS* o, const BYTE* data, WORD length) { return o->pScreen->RestoreScreen(data, length); },
    [](SESSION_OBJS* o) { o->pScreen->ReadImmediate(); },
    [](SESSION_OBJS* o) { o->pScreen->ReadScreen(); },
    [](SESSION_OBJS* o) { o->pScreen->ReadScreenExtended(); },
    [](SESSION_OBJS* o) { o->pScreen->ReadInputFields(); },
    [](SESSION_OBJS* o, int down, BYTE count, BYTE top, BYTE bottom) {
      return o->pScreen->Roll(down, count, top, bottom);
    },
    [](SESSION_OBJS* o, const BYTE* bytes, UINT length, UINT* consumed) {
      return sf::WriteStructuredField(o, bytes, length, consumed, false);
    },
    [](SESSION_OBJS* o) { o->pScreen->ClearWritePending(); },
    [](SESSION_OBJS* o) { o->pScreen->ClearInputMarks(); },
    [](TEXT_ASSIST* ta) { return ta->IsActive(); },
    [](TEXT_ASSIST* ta) { ta->SaveScreen(); },
    [](TEXT_ASSIST* ta, const BYTE* header) { ta->SaveHeader(header); },
    [](TEXT_ASSIST* ta, int on) { ta->SetActive(on); },
    [](TEXT_ASSIST* ta, const BYTE* data, UINT length) { return ta->ProcessWsf(data, length); },
    [](SESSION_OBJS* o) { o->pScreen->MarkWritePending(); },
};

}  // namespace

// This is the same table a display start installs; being static, it outlives any session that
// refers to it.
const COH_LINK& DisplayCohLink() { return kCohLink; }

namespace {

// The start of both display sessions: the same components, with the transport, interpreter
// and screen of the session's kind.
template <class S, class Transport, class Coh, class Screen>
WORD StartDisplay(S* self, SESSION_PARAMS* params, Transport& transport, Coh& coh, Screen& screen, bool appc) {
  // The block is filled before the first Init, because each Init receives it and can then find its
  // peers whatever the order of the calls below.
  SESSION_OBJS* objs = self->Objs();
  objs->pSession = self;
  objs->pDspTransport = &transport;
  objs->pCoh = &coh;
  objs->pScreen = &screen;
  objs->pKeyboard = &self->m_Keyboard;
  objs->pOia = &self->m_Oia;
  objs->pTextAssist = &self->m_TextAssist;
  objs->pReplyBuf = self->m_ReplyBuf;
  // Must come before Table(0) is read for Text Assist below, since this call loads the code pages.
  self->TakeDisplayParams(params);
  // The three link tables are installed without a session argument, so they are not held per
  // session; each display start sets the same ones.
  SetScreenTaLink(&kScreenTaLink);
  SetCohLink(&kCohLink);
  SetKeyboardTaLink(&kKeyboardTaLink);
  TaInstallEngine();
  coh.Init(objs, params);
  self->m_Keyboard.Init(objs, params);
  self->m_Oia.Init(objs, params);
  self->m_TextAssist.Init(objs, params, self->Table(0));
  // Without its planes the screen cannot be shown or written: the start fails.
  if (screen.Init(objs, params) != 0) return kStsNullOrNoMemory;
  // Text Assist gets the screen's plane pointers, so this has to wait until the screen's Init has
  // succeeded.
  self->m_TextAssist.ScreenInit(screen.HostData(), screen.DisplayData(), screen.AttrData());
  HLLAPI::Attach(*objs, &self->Intercept());
  DspTraceInit(0);
  if (appc) DspTrace("Start of Display Session");
  // The transport needs its code pages and its bound station before Init, which runs last and
  // whose result becomes the result of the whole start.
  transport.SetCodePages(&self->CodePages());
  self->m_Station.Bind(objs, &coh, &screen, &self->m_Keyboard, &self->m_TextAssist);
  transport.SetStation(&self->m_Station);
  return transport.Init(objs, params);
}

template <class S, class Transport, class Screen>
void StopDisplay(S* self, Transport& transport, Screen& screen) {
  // The transport is terminated before the screen's buffers and the Text Assist blocks are freed,
  // as it reaches both through the station.
  transport.Terminate();
  HLLAPI::Detach();
  screen.FreeBuffers();
  TaFreeBlocks();
  self->m_Oia.SetSystemAvailable(0);
}

}  // namespace

void SESSION::TakeDisplayParams(const SESSION_PARAMS* params) {
  // The load reads m_Config and m_hMsgModule, so the parameters have to be taken first.
  TakeParams(params);
  LoadCodePages(0);
}

WORD APPC_DSP_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("APPC_DSP_SESSION::Start( SESSION_PARAMS* )\r\n");
  // Checked here because StartDisplay reads the parameters without a test of its own.
  if (params == nullptr) return kStsNullOrNoMemory;
  return StartDisplay(this, params, m_DspAppc, m_Coh, m_Screen, true);
}

void APPC_DSP_SESSION::Stop() {
  TRACE_DEBUG("APPC_DSP_SESSION::Stop( void )\r\n");
  StopDisplay(this, m_DspAppc, m_Screen);
}

WORD TN_DSP_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("TN_DSP_SESSION::Start( SESSION_PARAMS* )\r\n");
  if (params == nullptr) return kStsNullOrNoMemory;
  // Same sequence as the APPC start, with the TN5250 parts; the false leaves out the "Start of
  // Display Session" trace line.
  return StartDisplay(this, params, m_DspTn, m_TnCoh, m_TnScreen, false);
}

void TN_DSP_SESSION::Stop() {
  TRACE_DEBUG("TN_DSP_SESSION::Stop( void )\r\n");
  StopDisplay(this, m_DspTn, m_TnScreen);
}

// ---- printer session ----

WORD PRT_SESSION::Start(SESSION_PARAMS* params) {
  TRACE_DEBUG("PRT_SESSION::Start( SESSION_PARAMS* )\r\n");
  if (params == nullptr) return kStsNullOrNoMemory;
  TakeParams(params);
  // Only the session's own slot is set here; the printer components receive the block in their
  // Init calls.
  m_Objs.pSession = this;
  m_Intercept.Clear();
  // A non-zero result ends the start with that code, before any transport has been initialised.
  WORD rc = LoadCodePages(2);
  if (rc != 0) return rc;
  if (FeState().bDirectPrinting) {
    m_PrtDir.Init(&m_Objs, params);
  } else {
    rc = m_PrtAppc.Init(&m_Objs, params);
    if (rc != 0) return rc;
  }
  rc = m_Scs.Init(&m_Objs, params);
  if (rc != 0) return rc;
  rc = m_Printer.Init(&m_Objs, params);
  if (rc != 0) return rc;
  // Connecting comes last, when the SCS interpreter and the printer are ready for use.
  return FeState().bDirectPrinting ? m_PrtDir.Connect() : m_PrtAppc.Connect();
}

void PRT_SESSION::Stop() {
  TRACE_DEBUG("PRT_SESSION::Stop( void )\r\n");
  // The flag is read again rather than remembered from Start. It must not change while the session
  // runs, or the transport that was never connected would be the one disconnected.
  if (FeState().bDirectPrinting)
    m_PrtDir.Disconnect();
  else
    m_PrtAppc.Disconnect();
  m_Printer.PrintEnd();
}

bool PRT_SESSION::OnDirectPrintingWorker() const { return FeState().bDirectPrinting && m_PrtDir.OnWorkerThread(); }

// On true, ownership has passed to the worker and the caller must not delete the session; on false
// the caller still owns it.
bool PRT_SESSION::DeletedByWorker() {
  if (!OnDirectPrintingWorker()) return false;
  // Deleting at once would destroy m_PrtDir while its own worker thread is still running in it.
  // The lambda captures nothing, so it can serve as a plain function, with the session passed as
  // its argument.
  m_PrtDir.SetRetireAction([](void* self) { delete static_cast<PRT_SESSION*>(self); }, this);
  return true;
}

void PRT_SESSION::SetTrace(int on, SessionTraceFile* traceFile) { m_PrtAppc.SetTrace(on, traceFile); }

void PRT_SESSION::Dump(DspDumpTarget* target) {
  if (target == nullptr) return;
  // The APPC transport is dumped even when direct printing is in use.
  m_PrtAppc.Dump(target);
  m_Scs.Dump(target);
  m_Printer.Dump(target);
}
