// A TN5250 display station for tests: the session's TN5250 interpreter, screen, keyboard and
// indicator block over one component block, and the station the display transport drives,
// mapped onto them. Text Assist's structured fields are kept as they arrive.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../../engine/transport/dspappc.h"
#include "../../protocol/codes5250.h"
#include "../../protocol/field_codes.h"
#include "../coh_link.h"
#include "../keyboard.h"
#include "../oia.h"
#include "../tncoh.h"
#include "../tnscreen.h"
#include "session.h"
#include "station_components.h"

namespace brtest {

class TN_TEST_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

class TN_STATION : public DSP_STATION {
 public:
  // The structured fields Text Assist was handed, one entry a hand-off.
  static std::vector<std::vector<BYTE>>& TaFields() {
    static std::vector<std::vector<BYTE>> fields;
    return fields;
  }
  static const COH_LINK* Link() {
    static const COH_LINK link = [] {
      COH_LINK l = {};
      l.SaveScreen = [](SESSION_OBJS* o) { o->pScreen->SaveScreen(); };
      l.RestoreScreen = [](SESSION_OBJS* o, const BYTE* data, WORD length) {
        return o->pScreen->RestoreScreen(data, length);
      };
      l.ReadImmediate = [](SESSION_OBJS* o) { o->pScreen->ReadImmediate(); };
      l.ReadScreen = [](SESSION_OBJS* o) { o->pScreen->ReadScreen(); };
      l.ReadScreenExtended = [](SESSION_OBJS* o) { o->pScreen->ReadScreenExtended(); };
      l.ClearWritePending = [](SESSION_OBJS* o) { o->pScreen->ClearWritePending(); };
      l.MarkWritePending = [](SESSION_OBJS* o) { o->pScreen->MarkWritePending(); };
      l.TaProcessWsf = [](TEXT_ASSIST*, const BYTE* data, UINT length) -> WORD {
        TaFields().emplace_back(data, data + length);
        return 0;
      };
      return l;
    }();
    return &link;
  }

  // model 6: 24 x 80, other: 27 x 132. The transport is the one whose read command the
  // interpreter reads; it may be one never connected.
  bool Open(HMODULE language, std::vector<BYTE>& config, BYTE model, BYTE colour, DSPAPPC* transport) {
    SESSION_CONFIG* c = ConfigOf(config.data());
    c->ucModel = model;
    c->ucColour = colour;
    m_Params = SESSION_PARAMS{language, 0, config.data(), &m_View};
    m_nRecords = 0;
    m_Session.Start(&m_Params);
    m_Objs = SESSION_OBJS{};
    m_Objs.pDspTransport = transport;
    m_Objs.pReplyBuf = m_Reply.data();
    m_Objs.pTextAssist = reinterpret_cast<TEXT_ASSIST*>(&m_TaStandIn);
    SetCohLink(Link());
    TaFields().clear();
    return InitStationComponents(&m_Objs, &m_Session, &m_Coh, &m_Keyboard, &m_Oia, &m_Screen, &m_Params) == 0;
  }
  void Close() {
    m_Screen.FreeBuffers();
    SetCohLink(nullptr);
  }

  // The text of a row (1-based) as the display plane holds it.
  std::string Row(UINT row) const {
    const char* plane = reinterpret_cast<const char*>(m_Screen.DisplayPlane());
    UINT columns = m_Screen.Columns();
    return std::string(plane + (row - 1) * columns, columns);
  }
  const BYTE* HostRow(UINT row) const { return m_Screen.HostPlane() + (row - 1) * m_Screen.Columns(); }

  // What the operator's typing leaves in input field n: its host bytes and its modified mark.
  void Type(UINT n, const std::vector<BYTE>& host) {
    FORMAT_TABLE& t = const_cast<FORMAT_TABLE&>(m_Screen.Fields());
    memcpy(m_Screen.HostData() + t.wStart[n], host.data(), host.size());
    t.wFfw[n] = static_cast<WORD>(t.wFfw[n] | c5250::kFfwMdt);
    m_Screen.SetMasterModified(1);
  }

  // ---- the station ----
  int Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE opcode) override {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    ++m_nRecords;
    return m_Coh.Process_RX(data, static_cast<WORD>(length), record, opcode);
  }
  BYTE GetAid() override { return m_Coh.GetAid(); }
  void SetAid(BYTE key) override { m_Coh.SetAid(key); }
  BYTE ResetAid() override { return m_Coh.ResetAid(); }
  int IsReplyPending() override { return m_Coh.IsReplyPending(); }
  void ClearReplyPending() override { m_Coh.ClearReplyPending(); }
  int IsReadRequest() override { return m_Coh.IsReadRequest(); }
  void ClearReadRequest() override { m_Coh.ClearReadRequest(); }
  void ClearWtdCursorFlag() override { m_Coh.ClearWtdCursorFlag(); }
  void BuildAidReply() override { m_Screen.ProcessAid(); }
  void BuildReadReply(int, int) override { m_Screen.BuildInputReply(0, c5250::kHeaderLength); }
  void SaveScreen() override { m_Screen.SaveScreen(); }
  void ReadImmediate() override { m_Screen.ReadImmediate(); }
  void BuildCursorReply() override { m_Screen.BuildCursorReply(); }
  void ReadScreen() override { m_Screen.ReadScreen(); }
  void BuildTrimmedScreenReply() override { m_Screen.BuildTrimmedScreenReply(); }
  void BuildFullScreenReply() override { m_Screen.BuildFullScreenReply(); }
  void MarkWritePending() override { m_Screen.MarkWritePending(); }
  void GetCursorRowCol(BYTE* row, BYTE* column) override { m_Screen.GetCursorRowCol(row, column); }
  WORD GetOperatorErrorCode() override { return m_Keyboard.GetErrorCode(); }
  void SetScreenSize(BYTE code) override { m_Screen.SetScreenSize(code); }
  UINT GetCellCount() override { return m_Screen.GetCellCount(); }
  void SetLocked(int locked) override { m_Keyboard.SetLocked(locked); }
  WORD GetErrorCode() override { return m_Keyboard.GetErrorCode(); }
  void SetErrorCode(WORD code) override { m_Keyboard.SetErrorCode(code); }
  int GetHelpState() override { return m_Keyboard.GetHelpState(); }
  void SetHelpState(int on) override { m_Keyboard.SetHelpState(on); }
  void ErrorKey(WORD code) override { m_Keyboard.ErrorKey(code); }
  void ClearKeyHold() override {}
  void ClearSysReqAidPending() override {}
  int IsSysReq() override { return m_Keyboard.IsSysReq(); }
  void SetSysReq(int on) override { m_Keyboard.SetSysReq(on); }
  void PopTypeAhead() override {}
  int TypeAheadCount() override { return 0; }
  int IsTextAssistActive() override { return 0; }

  // An AID key from the front end's thread, as the keyboard sends it: the key stored, the
  // record built, and the transport called with the session lock held. False when a field
  // check stopped it.
  bool PressAid(DSPAPPC* transport, BYTE key) {
    if (m_Objs.pSessLock != nullptr) m_Objs.pSessLock->Enter();
    m_Coh.SetAid(key);
    m_Keyboard.SetLocked(1);
    bool built = m_Screen.ProcessAid() != 1;
    if (built) transport->SendAid();
    if (m_Objs.pSessLock != nullptr) m_Objs.pSessLock->Leave();
    return built;
  }

  int Records() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_nRecords;
  }

  std::recursive_mutex m_Lock;
  int m_nRecords = 0;
  int m_TaStandIn = 0;
  SESSION_PARAMS m_Params{};
  FE_VIEW m_View = {};
  SESSION_OBJS m_Objs = {};
  TN_TEST_SESSION m_Session;
  TNCOH m_Coh;
  Keyboard m_Keyboard;
  OIA m_Oia;
  TNSCREEN m_Screen;
  std::vector<BYTE> m_Reply = std::vector<BYTE>(kReplyBufferSize, 0);
};

}  // namespace brtest
