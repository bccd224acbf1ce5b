// A text document to edit with keys: twenty text rows on format lines with margins and tab
// stops, keys pressed through the session's entry points, rows read back as text.
#pragma once

#include <string>
#include <vector>

#include "../ta_edit.h"
#include "ta_fixture.h"

namespace brtest {

// Keys of a sequence: characters are typed (PutChar), codes from kKey on are local function
// keys (CommandKey).
constexpr int kKey = 1000;
enum : int {
  kInsert = kKey + 50, kNewLine = kKey + 51, kUp = kKey + 52, kDown = kKey + 53, kBackspace = kKey + 54,
  kLeft = kKey + 55, kRight = kKey + 56, kTab = kKey + 57, kHome = kKey + 58, kReset = kKey + 60,
  kDup = kKey + 61, kFastLeft = kKey + 66, kBacktab = kKey + 68, kFieldExit = kKey + 75,
  kNextStop = kKey + 77, kEnd = kKey + 79, kStartOfLine = kKey + 89, kColour2 = kKey + 91,
  kLineEndKey = kKey + 93, kCentre = kKey + 94, kColour0 = kKey + 95, kAttr20 = kKey + 96,
  kAttr40 = kKey + 97, kRequiredBlank = kKey + 101, kIndentTab = kKey + 102, kHyphenKey = kKey + 103,
  kUnderline = kKey + 104, kColour4 = kKey + 105, kPageEndKey = kKey + 106, kNextField = kKey + 107,
};
using KEYS = std::vector<int>;

inline KEYS Typed(const std::string& text) { return KEYS(text.begin(), text.end()); }
inline KEYS operator+(KEYS a, const KEYS& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Format ids of the document.
constexpr BYTE kPlain = 1;    // margins at columns 8 and 70
constexpr BYTE kStops = 2;    // margins 8 and 70, stops T 20, R 30, C 40, D 50
constexpr BYTE kNoRight = 3;  // a left margin only
constexpr BYTE kNarrow = 4;   // margins 8 and 20: thirteen cells

constexpr DWORD kLineStartColumn = 7;  // 0-based

class TaEditTest : public TaEngineTest {
 public:
  struct ROW {
    int row;
    std::string text;  // from the line start
    BYTE format = kPlain;
    BYTE flags2 = 0x00;
  };
  static DWORD At(int row, DWORD column) { return TaRowStart(row) + column; }
  static DWORD LineAt(int row, DWORD offset) { return At(row, kLineStartColumn + offset); }

 protected:

  // The document: every row of the text area a text row of its format, the cursor at the
  // start of the first text row, the keyboard unlocked.
  void LoadEdit(const std::vector<ROW>& rows, BYTE formatB5 = 0x30) {
    TaClearOperatorError();  // an error of an earlier document
    Header(0x01);
    std::vector<LINE> lines;
    for (int row = 3; row <= 22; ++row) {
      ROW r{row, ""};
      for (const ROW& given : rows)
        if (given.row == row) r = given;
      lines.push_back(Line(r));
    }
    ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, formatB5, 0xC9, 0x00, 20, 1, 2, 4, 60, 3}), ScaleLines(),
                       WriteText(0x80, 0x00, 0x08, 3, 8, lines)})),
              0);
    ASSERT_EQ(TaState().bKeyboardLocked, 0);
    Log().messages.clear();
  }
  static LINE Line(const ROW& r) {
    LINE l{static_cast<BYTE>(r.row), Cat({Bytes(kLineStartColumn, 0x00), RoleBytes(r.text)}),
           static_cast<WORD>(r.row - 2), static_cast<BYTE>(0x80 | r.flags2), 0x00, r.format};
    return l;
  }
  static Bytes ScaleLines() {
    return Field(0x35, {0x00, 0x00, 0x00, 0x00,
                        7, 0x00, kPlain, 8, 1, 70, 2,
                        15, 0x00, kStops, 8, 1, 20, 3, 30, 4, 40, 5, 50, 6, 70, 2,
                        5, 0x00, kNoRight, 8, 1,
                        7, 0x00, kNarrow, 8, 1, 20, 2});
  }

  // Text with the host bytes of a role written as one character: '|' line-end mark, '~' tab,
  // '^' indent tab, '#' Dup, '%' page end, '!' field mark; '`' an empty cell.
  static Bytes RoleBytes(const std::string& text) {
    Bytes b;
    for (char c : text) {
      BYTE role = RoleOf(c);
      b.push_back(c == '`' ? 0x00 : role ? role : TaState().ucDisplayToHost[static_cast<BYTE>(c)]);
    }
    return b;
  }
  // A row's host bytes from the line start with the roles shown, empty cells as '.'.
  static std::string Roles(int row, size_t count) {
    static const char kRoles[] = "|~^#%!";
    std::string s;
    const BYTE* host = TaHostPlane() + LineAt(row, 0);
    for (size_t i = 0; i < count; ++i) {
      char shown = host[i] == 0 ? '.' : static_cast<char>(TaState().ucHostToDisplay[host[i]]);
      for (const char* r = kRoles; *r; ++r)
        if (RoleOf(*r) == host[i]) shown = *r;
      s += shown;
    }
    return s;
  }
  static BYTE RoleOf(char c) {
    switch (c) {
      case '|': return 0x03;
      case '~': return 0x05;
      case '^': return 0x02;
      case '#': return 0x1C;
      case '%': return 0x0C;
      case '!': return 0x1E;
      default: return 0;
    }
  }

  // The host asks for the text screen: the next AID a key gives is sent at once.
  void HostReads() { ASSERT_EQ(Wsf(Field(0x32, {0x00, 0x80, 0x00, 0x00})), 0); }

  void Press(const KEYS& keys) {
    for (int k : keys) {
      if (k >= kKey)
        m_pTa->CommandKey(static_cast<DWORD>(k - kKey));
      else
        m_pTa->PutChar(static_cast<DWORD>(k));
    }
  }

  void CursorAt(int row, DWORD offset) { m_pTa->SetCursor(LineAt(row, offset)); }

  static std::string ShownRow(int row) {
    const BYTE* d = TaDisplayPlane() + TaRowStart(row);
    return std::string(reinterpret_cast<const char*>(d), TaState().dwColumns);
  }
  // A row's line as shown, from the line start, blanks at its end dropped.
  static std::string Text(int row) {
    std::string s = ShownRow(row).substr(kLineStartColumn);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The operator error shown on the last row, or 0.
  static int ErrorShown() {
    if (!TaState().bOperatorError) return 0;
    std::string digits = ShownRow(static_cast<int>(TaState().dwRows)).substr(1, 4);
    return digits.find_first_not_of("0123456789") == std::string::npos ? std::stoi(digits) : -1;
  }
  static bool Changed(int row) { return TaLine(row)->bChanged != 0; }
  BYTE SentAid() const {
    Bytes r = Reply();
    return r.size() > 12 ? r[12] : 0;
  }
};

}  // namespace brtest
