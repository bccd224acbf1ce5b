// A small text document for the editing engine's tests, built through the host's structured
// fields: a text screen with status and scale rows, three format lines, a page of lines whose
// text lies inside their margins, and the host tables the command keys and status line read.
#pragma once

#include <string>
#include <vector>

#include "../ta_command_line.h"
#include "../ta_edit.h"
#include "ta_fixture.h"

namespace brtest {

// Host-table entries: a command key (key, kind, data), an audit window text, an operator error
// message (id and host bytes).
inline Bytes CommandEntry(BYTE key, BYTE kind, const Bytes& data) {
  return Cat({{static_cast<BYTE>(data.size() + 3), key, kind}, data});
}
inline Bytes CommandKeys(BYTE id, const std::vector<Bytes>& entries) {
  Bytes body = {id};
  for (const Bytes& e : entries) body.insert(body.end(), e.begin(), e.end());
  return Field(0x31, body);
}

class TaDocumentTest : public TaEngineTest {
 protected:
  static constexpr BYTE kTextAt = 7;  // format line 1's left margin: column 8

  static Bytes ReadRequest() { return Field(0x32, {0x00, 0x80, 0x00, 0x00}); }
  // 20 text rows from row 3, status row 1, scale row 2, text column offset 4, pitch at column 66.
  static Bytes Format() { return Field(0x34, {0x00, 0x20, 0xC9, 0x00, 20, 1, 2, 4, 66, 3}); }
  // Text placed at the line start of format line 1 (column 8).
  static Bytes Indented(const std::string& text, size_t at = kTextAt) {
    return Cat({Bytes(at, 0x00), Host(text)});
  }
  // Rows 3 to 10, lines 1 to 8: row 5's "m" has its own colour 4, row 6 has format line 2,
  // row 7 format line 3, row 8 format line 4, row 9 format line 5, row 10 descriptor bit 0x40.
  static std::vector<LINE> Page() {
    return {{3, Indented("Dear Sir,"), 1},
            {4, Indented("the quick brown fox"), 2},
            {5, Cat({Indented("ju"), {0x10, 0x01, 0x84}, Host("mps")}), 3},
            {6, Indented("over the lazy dog", 5), 4, 0x00, 0x00, 2},
            {7, Indented("pitch row"), 5, 0x00, 0x00, 3},
            {8, Indented("no left margin"), 6, 0x00, 0x00, 4},
            {9, Indented("no right margin"), 7, 0x00, 0x00, 5},
            {10, Indented("fixed"), 8, 0x40}};
  }
  // The page, the cursor at row 3 column 8 and the keyboard unlocked at the end.
  static Bytes PageField(const std::vector<LINE>& lines = Page()) { return WriteText(0x80, 0x20, 0x08, 3, 8, lines); }

  // A pitch table of two entries; format lines 1 (margins 8 and 70, stops 12 and 20), 2 (margins
  // 6 and 60, the left one hidden), 3 (margins 8 and 72, pitch entry 2), 4 (no left margin)
  // and 5 (no right margin); the special character 0x4B.
  static Bytes Tables() {
    return Cat({Field(0x3A, {0x01, 5, 1, 0xF1, 0xF2, 0xF3, 5, 2, 0xF4, 0xF5, 0xF6}),
                Field(0x35, {0x00, 0x00, 0x00, 0x00,                  // ruler start 0
                             11, 0x00, 1, 8, 1, 12, 3, 20, 3, 70, 2,  //
                             7, 0x80, 2, 6, 1, 60, 2,                 //
                             9, 0x00, 3, 8, 1, 72, 2, 2, 12,          //
                             7, 0x00, 4, 20, 3, 70, 2,                //
                             5, 0x00, 5, 8, 1}),
                Field(0x37, {0x00, 0x00, 0x00, 0x01, 0x4B})});
  }

  // Loads the document; `extra` fields (host tables) come before the page.
  void Load(const Bytes& extra = {}, const std::vector<LINE>& lines = Page()) {
    Header(0x01);
    ASSERT_EQ(Wsf(Cat({Format(), Tables(), extra, PageField(lines)})), 0);
    ASSERT_EQ(m_pSession->m_Keyboard.Locked(), 0);
  }
  void AskForText() { ASSERT_EQ(Wsf(ReadRequest()), 0); }

  std::string Row(int row) const { return DisplayRow(row, TaState().dwColumns); }
  // A row's display characters from a column (1-based), as text.
  std::string At(int row, int column, size_t count) const {
    return Row(row).substr(static_cast<size_t>(column - 1), count);
  }
  Bytes HostRow(int row) const {
    const BYTE* h = TaHostPlane() + TaRowStart(row);
    return Bytes(h, h + TaState().dwColumns);
  }
  static DWORD Cell(int row, int column) { return TaRowStart(row) + static_cast<DWORD>(column - 1); }
  void MoveTo(int row, int column) { TaMoveCursor(Cell(row, column)); }

  // The reply body behind the record header.
  Bytes Body() const {
    Bytes r = Reply();
    return r.size() > 10 ? Bytes(r.begin() + 10, r.end()) : Bytes{};
  }
  BYTE ReplyAid() const {
    Bytes b = Body();
    return b.size() > 2 ? b[2] : 0;
  }
  // The Pending Data field at the end of a Read Text Screen reply.
  Bytes PendingData() const {
    Bytes b = Body();
    return b.size() >= 18 ? Bytes(b.end() - 18, b.end() - 2) : Bytes{};
  }
  // Front-end updates since the log was cleared that start in the row.
  int UpdatesOfRow(int row) const {
    int n = 0;
    DWORD start = TaRowStart(row), end = start + TaState().dwColumns;
    for (const Message& m : Log().messages)
      if (m.code == WC_UPDATE && m.wParam >= start && m.wParam < end) ++n;
    return n;
  }
};

}  // namespace brtest
