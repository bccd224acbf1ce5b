#include "ta_document.h"

namespace brtest {
namespace {

constexpr char kRuler[] =
    "....:....1....:....2....:....3....:....4....:....5....:....6....:....7....:....8....:....9....:...10"
    "....:...11....:...12....:...13....:...14....:...15....:...16....:...17....:...18....:...19....:...20"
    "....:...21....:...22....:...23....:...24....:...25....:.";

class TaStatusTest : public TaDocumentTest {
 protected:
  // Audit window texts: host byte "D", colours 4, 1 and 2 (keys 36, 33, 34), attributes 0x20,
  // 0x40, 0x80 and 0xA0 (keys 9, 1, 29, 16), and one of the longest length.
  static Bytes Audit() {
    Bytes body = {0x01};
    auto entry = [&](BYTE key, const std::string& text) {
      Bytes t = Host(text);
      body.push_back(static_cast<BYTE>(t.size() + 2));
      body.push_back(key);
      body.insert(body.end(), t.begin(), t.end());
    };
    entry(0xC4, "Letter D");
    entry(36, "Colour four");
    entry(33, "Colour one");
    entry(34, "Colour two or three");
    entry(9, "Bold");
    entry(1, "Italic");
    entry(29, "Word underline");
    entry(16, "Underlined bold");
    entry(0xE7, "Twenty characters!!!");
    return Field(0x30, body);
  }
  void Update(int row, int column) {
    MoveTo(row, column);
    TaUpdateStatusLine();
  }
  std::string Scale() const { return Row(2); }
  // The ruler row as the scale line draws it: offset 4, from the ruler start, with symbols.
  static std::string Ruler(std::initializer_list<std::pair<int, char>> symbols, size_t from = 0) {
    std::string row = std::string(5, ' ') + std::string(kRuler + from, 75);
    for (const auto& [column, symbol] : symbols) row[static_cast<size_t>(column - 1)] = symbol;
    return row;
  }
};

TEST_F(TaStatusTest, AuditWindowTextByStatusMode) {
  Load(Audit());
  // The host's unlock drew it for the cursor on "D".
  EXPECT_EQ(At(1, 41, 20), "Letter D            ");
  struct {
    int mode;
    TextCellAttributes cell;
    BYTE host;
    const char* text;
  } cases[] = {
      {0, {}, 0xC4, "Letter D"},
      {0, {}, 0xE7, "Twenty characters!!!"},
      {1, {0, 4, 0, ta::kOwnColour}, 0, "Colour four"},
      {1, {0, 5, 0, ta::kOwnColour}, 0, "Colour four"},  // 37 with bit 0 cleared
      {1, {0, 1, 0, ta::kOwnColour}, 0, "Colour one"},
      {1, {0, 3, 0, ta::kOwnColour}, 0, "Colour two or three"},
      {2, {0, 0, 0x20, ta::kOwnAttr}, 0, "Bold"},
      {2, {0, 0, 0x24, ta::kOwnAttr}, 0, "Bold"},
      {2, {0, 0, 0x40, ta::kOwnAttr}, 0, "Italic"},
      {2, {0, 0, 0x80, ta::kOwnAttr}, 0, "Word underline"},
      {2, {0, 0, 0xA0, ta::kOwnAttr}, 0, "Underlined bold"},
      {2, {0, 0, 0xC0, ta::kOwnAttr}, 0, "Underlined bold"},
      {0, {}, 0xC5, ""},
  };
  DWORD cell = Cell(4, 30);
  for (const auto& c : cases) {
    TaState().nStatusMode = c.mode;
    TaTextAttrs()[cell] = c.cell;
    TaHostPlane()[cell] = c.host;
    Update(4, 30);
    std::string text = c.text;
    EXPECT_EQ(At(1, 41, 20), text + std::string(20 - text.size(), ' ')) << c.text;
  }
  // No entry: the cells are emptied.
  EXPECT_EQ(Bytes(TaHostPlane() + Cell(1, 41), TaHostPlane() + Cell(1, 61)), Bytes(20, 0x00));
}

TEST_F(TaStatusTest, AnAuditEntryPastItsSlotIsNotRead) {
  Load(Audit());
  BYTE* slot = TaHostTable(ta::kTableAudit, 0);
  memset(slot, 0, kTaSlotSizes[ta::kTableAudit]);
  slot[0] = 255, slot[1] = 0x01;
  slot[255] = 250, slot[256] = 0x02;
  slot[505] = 22, slot[506] = 0xC4;  // would end 15 bytes past the slot
  memset(slot + 507, 0xC1, 5);
  Update(3, 9);
  Update(3, 8);  // "D"
  EXPECT_EQ(Bytes(TaHostPlane() + Cell(1, 41), TaHostPlane() + Cell(1, 61)), Bytes(20, 0x00));
  slot[505] = 7;  // now inside: five bytes of text
  Update(3, 9);
  Update(3, 8);
  EXPECT_EQ(At(1, 41, 6), "AAAAA ");
}

TEST_F(TaStatusTest, FieldsAreDrawnOnlyWhenTheyChange) {
  std::vector<LINE> page = Page();
  page[0].flags3 = 0x02;  // row 3 counts two half lines
  Load(Audit(), page);
  Update(3, 8);
  Log().messages.clear();
  Update(3, 8);
  EXPECT_EQ(UpdatesOfRow(1), 0);
  EXPECT_EQ(UpdatesOfRow(2), 0);
  // Another letter: the audit text alone changes.
  Update(3, 9);
  EXPECT_EQ(UpdatesOfRow(1), 1);
  EXPECT_EQ(Log().messages.back(), (Message{WC_UPDATE, Cell(1, 41), 20 + 80}));
  // Another row with the same format line: the line count alone.
  Log().messages.clear();
  Update(4, 9);
  EXPECT_EQ(UpdatesOfRow(1), 1);
  EXPECT_EQ(Log().messages.back().wParam, Cell(1, 76));
  EXPECT_EQ(UpdatesOfRow(2), 0);
}

TEST_F(TaStatusTest, LineCountInWholeAndHalfLines) {
  Load();
  const std::string half(1, static_cast<char>(TaState().ucHostToDisplay[0xB8]));
  struct {
    int base;
    int values[3];  // rows 3 to 5
    int row;
    std::string shown;
  } cases[] = {
      {7, {0, 0, 0}, 3, "3" + half + "  "},
      {2, {0, 0, 0}, 3, "1   "},
      {2, {2, 1, 0}, 5, "2" + half + "  "},
      {2, {2, 1, 6}, 5, "2" + half + "  "},  // the cursor's own row is not counted
      {2, {2, 1, 6}, 6, "5" + half + "  "},
      {0, {0, 0, 0}, 3, "0   "},
      {1, {0, 0, 0}, 3, "0" + half + "  "},
      {200, {0, 0, 0}, 3, "100 "},
      {2468, {0, 0, 0}, 3, "1234"},
      {2469, {0, 0, 0}, 3, "234" + half},
      {199998, {0, 0, 0}, 3, "9999"},
  };
  for (const auto& c : cases) {
    TaState().nStatusBase = c.base;
    TaState().nLastLineCount = -1;
    for (int i = 0; i < 3; ++i) TaLine(3 + i)->nValue = c.values[i];
    Update(c.row, 8);
    EXPECT_EQ(At(1, 76, 4), c.shown) << c.base << " row " << c.row;
  }
  // Not drawn: the first text row's value above 6, or the cursor in the command line.
  TaState().nStatusBase = 40;
  TaState().nLastLineCount = -1;
  TaLine(3)->nValue = 7;
  Update(4, 8);
  EXPECT_EQ(At(1, 76, 4), "9999");
  EXPECT_EQ(TaState().nLastLineCount, -1);
  TaLine(3)->nValue = 0;
  TaState().ucPendingData |= ta::kPdCommandLine;
  Update(4, 8);
  EXPECT_EQ(At(1, 76, 4), "9999");
}

TEST_F(TaStatusTest, PitchOfTheCursorRowsFormatLine) {
  Load();
  auto pitch = [this] {
    Bytes row = HostRow(1);
    return Bytes(row.begin() + 65, row.begin() + 69);
  };
  Update(7, 8);  // format line 3: pitch entry 2
  EXPECT_EQ(pitch(), (Bytes{0x02, 0xF4, 0xF5, 0xF6}));
  Update(3, 8);
  EXPECT_EQ(pitch(), Bytes(4, 0x40));
  // The table redefined with one entry: entry 2 is gone, blanks are shown.
  ASSERT_EQ(Wsf(Field(0x3A, {0x02, 5, 1, 0xF1, 0xF2, 0xF3})), 0);
  Update(7, 8);
  EXPECT_EQ(pitch(), Bytes(4, 0x40));
}

TEST_F(TaStatusTest, MarkedRowPrompt) {
  std::vector<LINE> page = Page();
  page[2].flags3 = 0x80;  // row 5
  Load(CommandKeys(0x01, {CommandEntry(252, 7, Host("Marked row"))}), page);
  Update(5, 8);
  EXPECT_EQ(At(24, 1, 11), "Marked row ");
  EXPECT_EQ(TaState().bPromptShown, 1);
  // Staying on the row shows it once.
  Log().messages.clear();
  Update(5, 9);
  EXPECT_EQ(UpdatesOfRow(24), 0);
  Update(4, 8);
  EXPECT_EQ(TaState().bPromptShown, 0);
  EXPECT_EQ(HostRow(24), Bytes(80, 0x00));
  EXPECT_EQ(At(24, 1, 11), std::string(11, ' '));
}

TEST_F(TaStatusTest, ChangedEdgeRowsAreSentWithTheCursorMove) {
  Load();
  for (int row = 11; row <= 22; ++row) TaLine(row)->bNotText = 0;
  struct {
    std::vector<int> changed;
    bool sent;
  } cases[] = {{{3, 22}, true}, {{3, 21}, true}, {{4, 22}, true}, {{4, 21}, false}, {{3}, false}, {{22}, false}};
  for (const auto& c : cases) {
    for (int row = 3; row <= 22; ++row) TaLine(row)->bChanged = 0;
    for (int row : c.changed) TaLine(row)->bChanged = 1;
    AskForText();
    m_pSession->Objs()->dwReplyLen = 0;
    Update(3, 8);
    EXPECT_EQ(ReplyAid() == 0xE2, c.sent) << c.changed[0];
    TaState().bReadPending = 0;
  }
  // Before the host asks nothing is built, and the AID kept for its request stays.
  TaState().ucLastAid = 0xF1;
  TaState().bSendOnRead = 1;
  TaLine(3)->bChanged = TaLine(22)->bChanged = 1;
  Update(3, 9);
  EXPECT_EQ(TaState().ucLastAid, 0xF1);
  AskForText();
  EXPECT_EQ(ReplyAid(), 0xF1);
}

TEST_F(TaStatusTest, ScaleLineOfTheCursorRow) {
  Load();
  // Drawn with the host's unlock for the cursor on row 3 (format line 1).
  EXPECT_EQ(Scale(), Ruler({{8, '<'}, {12, 'T'}, {20, 'T'}, {70, '>'}}));
  Bytes host;
  for (char c : Scale()) host.push_back(TaState().ucDisplayToHost[static_cast<BYTE>(c)]);
  EXPECT_EQ(HostRow(2), host);
  // The same format line is not drawn again.
  Log().messages.clear();
  Update(4, 8);
  EXPECT_EQ(UpdatesOfRow(2), 0);
  Update(6, 8);  // format line 2 hides its left margin
  EXPECT_EQ(Scale(), Ruler({{60, '>'}}));
  Update(7, 8);  // format line 3: its pitch entry is not drawn
  EXPECT_EQ(Scale(), Ruler({{8, '<'}, {72, '>'}}));
  Update(8, 20);
  EXPECT_EQ(Scale(), Ruler({{20, 'T'}, {70, '>'}}));
  // Rows that are not text rows leave it.
  Update(12, 8);
  EXPECT_EQ(Scale(), Ruler({{20, 'T'}, {70, '>'}}));
}

TEST_F(TaStatusTest, RulerStartAndTheShiftedRulerStayInsideRowAndRuler) {
  Load();
  ASSERT_EQ(Wsf(Field(0x35, {0x00, 0x00, 0x00, 10, 7, 0x00, 1, 8, 1, 70, 2})), 0);
  Update(3, 8);
  EXPECT_EQ(Scale(), Ruler({{8, '<'}, {70, '>'}}, 10));

  // Byte 5 bits 0x80 and 0x40: the ruler four columns on, any start allowed; the cells outside
  // the line are emptied.
  Header(0x01);
  ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, 0xC0, 0xC9, 0x00, 20, 1, 2, 4, 60, 3}), Field(0x35, {0x00, 0x00, 0x00, 250,
                                                                                              7, 0x00, 1, 8, 1, 70, 2}),
                     PageField()})),
            0);
  std::string expected(80, ' ');
  expected.replace(9, 6, "....:.");
  expected[7] = '<';
  expected[69] = '>';
  EXPECT_EQ(Scale(), expected);
  EXPECT_EQ(Row(3), std::string(7, ' ') + "Dear Sir," + std::string(64, ' '));
}

TEST_F(TaStatusTest, FormatRowsPastTheScreenAfterASizeChange) {
  Restart(true);
  Header(0x01);
  // 27 rows: status row 26, scale row 27, text rows 3 to 25, the command line row 27.
  ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, 0x20, 0xC9, 0x00, 23, 26, 27, 4, 60, 3}), Tables(),
                     CommandKeys(0x01, {CommandEntry(2, 1, Host("input"))}), PageField()})),
            0);
  m_pSession->m_Screen.SetScreenSize(6);
  ASSERT_EQ(TaState().dwRows, 24u);
  const Bytes tail(TaHostPlane() + 1920, TaHostPlane() + 3696);
  Log().messages.clear();
  Update(4, 8);
  m_pTa->AidKey(12);  // command input: the command line is off the screen
  TaOperatorError(72);
  TaClearOperatorError();
  DWORD cell = Cell(3, 8);
  EXPECT_FALSE(TaSearchForward(0x01, cell, 0, 0, 0));
  for (const Message& m : Log().messages)
    if (m.code == WC_UPDATE) {
      EXPECT_LT(m.wParam, 1920u);
    }
  EXPECT_EQ(Bytes(TaHostPlane() + 1920, TaHostPlane() + 3696), tail);
}

}  // namespace
}  // namespace brtest
