// A display session whose Text Assist engine is driven with host structured fields, with
// builders of the fields and a snapshot of everything the engine keeps.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "session.h"
#include "../ta_engine.h"
#include "../ta_state.h"

namespace brtest {

using Bytes = std::vector<BYTE>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A structured field of class 0xD9: its length, class and type in front of the body.
inline Bytes Field(BYTE type, const Bytes& body) {
  size_t ll = body.size() + 4;
  Bytes f = {static_cast<BYTE>(ll >> 8), static_cast<BYTE>(ll), 0xD9, type};
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// A Write Text Screen line entry: the descriptor and the text (host bytes).
struct LINE {
  BYTE row;
  Bytes text;
  WORD lineNumber = 0;
  BYTE flags2 = 0x00;
  BYTE flags3 = 0x00;
  BYTE formatId = 1;
  BYTE subNumber = 0;
};
inline Bytes Entry(const LINE& l) {
  size_t length = 15 + l.text.size();
  Bytes e = {static_cast<BYTE>(length >> 8), static_cast<BYTE>(length), l.flags2, l.flags3, 0, l.row, 0,
             0, 0, static_cast<BYTE>(l.lineNumber >> 8), static_cast<BYTE>(l.lineNumber), l.subNumber, 0, 0,
             l.formatId};
  e.insert(e.end(), l.text.begin(), l.text.end());
  return e;
}
inline Bytes WriteText(BYTE b5, BYTE b6, BYTE cursorFlags, BYTE row, BYTE column, const std::vector<LINE>& lines) {
  Bytes body = {0x00, b5, b6, cursorFlags, 0x00, row, 0x00, column};
  for (const LINE& l : lines) {
    Bytes e = Entry(l);
    body.insert(body.end(), e.begin(), e.end());
  }
  return Field(0x36, body);
}

class TaEngineTest : public EngineTest {
 protected:
  void Start(bool wide) {
    FE_SetCallback(RecordingCallback);
    TaSetEngine(nullptr);
    m_hUs = LoadLibraryA("Brenlow.DUS");
    m_Config = MakeConfig(6000, 1);
    ConfigOf(m_Config.data())->ucModel = wide ? 2 : 6;
    m_pSession = new APPC_DSP_SESSION;
    SESSION_PARAMS params = {m_hUs, 0, m_Config.data(), &m_View};
    m_pSession->Start(&params);  // the transport has no host here; the display components stand
    ASSERT_TRUE(TaPlanesReady());
    m_pTa = &m_pSession->m_TextAssist;
    m_pSession->m_Screen.SetScreenSize(wide ? 7 : 6);
    ASSERT_EQ(TaGetEngine(), &TaEngineTable());
    Log().messages.clear();
  }
  void SetUp() override {
    EngineTest::SetUp();
    Start(false);
  }
  void TearDown() override {
    if (m_pSession != nullptr) {
      m_pSession->Stop();
      delete m_pSession;
    }
    TaSetEngine(nullptr);
    FreeLibrary(m_hUs);
    EngineTest::TearDown();
  }
  void Restart(bool wide) {
    m_pSession->Stop();
    delete m_pSession;
    m_pSession = nullptr;
    FreeLibrary(m_hUs);
    Start(wide);
  }

  WORD Wsf(const Bytes& fields) { return m_pTa->ProcessWsf(fields.data(), static_cast<DWORD>(fields.size())); }
  // The kept header of a Write Structured Field record with the given operation code.
  void Header(BYTE opcode) {
    const BYTE h[10] = {0x00, 0x00, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, opcode};
    m_pTa->SaveHeader(h);
  }
  // Host bytes of text in the session's display code page.
  static Bytes Host(const std::string& text) {
    Bytes b;
    for (char c : text) b.push_back(TaState().ucDisplayToHost[static_cast<BYTE>(c)]);
    return b;
  }
  std::string DisplayRow(int row, size_t count) const {
    const BYTE* d = TaDisplayPlane() + TaRowStart(row);
    return std::string(reinterpret_cast<const char*>(d), count);
  }
  Bytes Reply() const {
    const BYTE* r = m_pSession->m_ReplyBuf;
    return Bytes(r, r + m_pSession->Objs()->dwReplyLen);
  }
  // Everything the engine keeps: its state block, planes and attribute cells.
  Bytes Snapshot() const {
    Bytes s(reinterpret_cast<const BYTE*>(&TaState()), reinterpret_cast<const BYTE*>(&TaState() + 1));
    DWORD cells = TaState().dwCells;
    s.insert(s.end(), TaHostPlane(), TaHostPlane() + cells);
    s.insert(s.end(), TaDisplayPlane(), TaDisplayPlane() + cells);
    const BYTE* attrs = reinterpret_cast<const BYTE*>(TaTextAttrs());
    s.insert(s.end(), attrs, attrs + ta::kMaxCells * sizeof(TextCellAttributes));
    return s;
  }
  // The host's document: its text screen format, a pitch table, three format lines, a
  // command key and a first page of four lines (colour, attribute, mark, underline, page end).
  static Bytes FormatField() {
    // Bytes 5 0x30, 6 0xC9 (status and scale rows taken), 20 lines, status row 1, scale row 2,
    // text column offset 4, pitch column 60, first text row 3.
    return Field(0x34, {0x00, 0x30, 0xC9, 0x00, 20, 1, 2, 4, 60, 3});
  }
  static Bytes DocumentTables() {
    return Cat({Field(0x3A, {0x01, 5, 1, 0xF1, 0xF2, 0xF3, 5, 2, 0xF4, 0xF5, 0xF6}),
                Field(0x35, {0x00, 0x00, 0x00, 0x00,                       // ruler start 0
                             11, 0x00, 1, 8, 1, 12, 3, 20, 3, 70, 2,        // margins 8 and 70, stops 12, 20
                             7, 0x80, 2, 6, 1, 60, 2,                       // margins 6 and 60
                             9, 0x00, 3, 8, 1, 72, 2, 2, 12}),              // and the second pitch
                Field(0x31, {0x05, 6, 2, 1, 0x81, 0x82, 0x83}),
                Field(0x37, {0x00, 0x00, 0x00, 0x01, 0x4B})});
  }
  static Bytes FirstPage() {
    return WriteText(0x80, 0x20, 0x00, 3, 9,
                     {{1, Host("Status"), 0, 0x20, 0, 0},
                      {3, Cat({Host("Dear "), {0x10, 0x01, 0xB2}, Host("Sir")}), 1},
                      {4, Cat({Host("a"), {0x25}, Host("b"), {0x10, 0x02, 0x81}, Host("bold")}), 2, 0x00, 0x02},
                      {5, Cat({Host(" under"), {0x1D}, Host(" x")}), 3, 0x00, 0x00, 2},
                      {6, Cat({Host("end"), {0x0C}}), 4}});
  }
  void LoadDocument() {
    Header(0x01);
    ASSERT_EQ(Wsf(Cat({FormatField(), DocumentTables(), FirstPage()})), 0);
  }

  int SendAids() const { return m_pSession->m_DspAppc.SendAidRequests(); }

  HMODULE m_hUs = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  APPC_DSP_SESSION* m_pSession = nullptr;
  TEXT_ASSIST* m_pTa = nullptr;
};

}  // namespace brtest
