#include "ta_document.h"

namespace brtest {
namespace {

// The Keyboard's codes of F1 to F24.
int FKey(int n) { return 10 + n; }

class TaCommandTest : public TaDocumentTest {
 protected:
  // Presses F-key n with the host asking for the reply first; answers the reply's AID or 0.
  BYTE Press(int n) {
    AskForText();
    m_pSession->Objs()->dwReplyLen = 0;
    m_pTa->AidKey(static_cast<DWORD>(FKey(n)));
    BYTE aid = ReplyAid();
    TaState().bReadPending = 0;
    return aid;
  }
  const TextCellAttributes& Attr(DWORD cell) const { return TaTextAttrs()[cell]; }
  static Bytes CellsOf(DWORD first, DWORD count) {
    const BYTE* c = reinterpret_cast<const BYTE*>(TaTextAttrs() + first);
    return Bytes(c, c + count * sizeof(TextCellAttributes));
  }
};

TEST_F(TaCommandTest, FKeysWithoutACommandAreSentWithTheirAid) {
  Load();
  struct {
    int key;
    BYTE aid;
  } cases[] = {{5, 0x35}, {1, 0x31}, {12, 0x3C}, {13, 0xB1}, {24, 0xBC}};
  for (const auto& c : cases) {
    int sends = SendAids();
    EXPECT_EQ(Press(c.key), c.aid) << c.key;
    EXPECT_EQ(SendAids(), sends + 1);
    EXPECT_EQ(Body()[0], 3);  // the cursor's row and column
    EXPECT_EQ(Body()[1], 8);
  }
  // Before the host asks, the key is kept for its request.
  m_pTa->AidKey(static_cast<DWORD>(FKey(7)));
  EXPECT_EQ(TaState().bSendOnRead, 1);
  AskForText();
  EXPECT_EQ(ReplyAid(), 0x37);
}

TEST_F(TaCommandTest, CommandInputThenEnterSendsTheCommandsAid) {
  Load();
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 8, {{24, Host("host prompt"), 0, 0x20}})), 0);
  const Bytes commandLine = HostRow(24);
  ASSERT_EQ(Wsf(CommandKeys(0x02, {CommandEntry(2, 1, Host("0123456789"))})), 0);
  MoveTo(4, 12);
  EXPECT_EQ(Press(2), 0);  // nothing is sent yet
  EXPECT_EQ(TaState().dwCursor, Cell(24, 11));
  EXPECT_EQ(TaState().dwCommandCursor, Cell(24, 11));
  EXPECT_EQ(TaState().dwSavedCursor, Cell(4, 12));
  EXPECT_EQ(TaState().ucPendingData & ta::kPdCommandLine, ta::kPdCommandLine);
  EXPECT_EQ(TaState().ucDefined[1], 0x32);
  EXPECT_EQ(At(24, 1, 12), "0123456789  ");
  EXPECT_EQ(Bytes(TaState().ucSavedCommandLine, TaState().ucSavedCommandLine + 80), commandLine);
  // Pressed again: the saved line and cursor stay those from before the command.
  MoveTo(24, 13);
  EXPECT_EQ(Press(2), 0);
  EXPECT_EQ(TaState().dwSavedCursor, Cell(4, 12));
  EXPECT_EQ(Bytes(TaState().ucSavedCommandLine, TaState().ucSavedCommandLine + 80), commandLine);

  AskForText();
  m_pTa->AidKey(0);  // Enter
  EXPECT_EQ(ReplyAid(), 0x32);
  EXPECT_EQ(Body()[0], 24);
  EXPECT_EQ(Body()[1], 11);
  EXPECT_EQ(PendingData()[5] & ta::kPdCommandLine, ta::kPdCommandLine);
  EXPECT_EQ(PendingData()[15], 0x32);
}

TEST_F(TaCommandTest, FKeysRemappedWhenF1IsAPendingSearch) {
  Load(CommandKeys(0x02, {CommandEntry(1, 2, Host("Find")), CommandEntry(21, 1, Host("Key 21")),
                          CommandEntry(3, 1, Host("Key 3")), CommandEntry(12, 1, Host("Key 12"))}));
  EXPECT_EQ(Press(4), 0);
  EXPECT_EQ(At(24, 1, 6), "Find  ");
  EXPECT_EQ(TaState().ucPendingData & ta::kPdSearch, ta::kPdSearch);
  EXPECT_EQ(Press(12), 0);
  EXPECT_EQ(At(24, 1, 6), "Key 21");
  EXPECT_EQ(Press(1), 0);
  EXPECT_EQ(At(24, 1, 6), "Key 3 ");
  EXPECT_EQ(Press(21), 0);
  EXPECT_EQ(At(24, 1, 6), "Key 12");
  EXPECT_EQ(Press(5), 0x35);  // key 5 has no command: the pressed key's AID goes
  EXPECT_EQ(At(24, 1, 6), "Key 12");

  // Without the remap, F12 runs key 12's command.
  ASSERT_EQ(Wsf(CommandKeys(0x03, {CommandEntry(1, 1, Host("Show")), CommandEntry(12, 1, Host("Key 12"))})), 0);
  EXPECT_EQ(Press(12), 0);
  EXPECT_EQ(At(24, 1, 6), "Key 12");
}

TEST_F(TaCommandTest, PendingOperationAnchorsAtTheCursorAndIsCancelled) {
  Load(CommandKeys(0x02, {CommandEntry(6, 3, Host("Move to?")), CommandEntry(7, 4, Host("Copy to?"))}));
  ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 8, {{24, Host("host prompt"), 0, 0x20}})), 0);
  const Bytes commandLine = HostRow(24);
  TaState().nStatusMode = 1;
  // The anchor on "m", which has its own colour 4; "p" behind it has none.
  const DWORD anchor = Cell(5, 10);
  const Bytes before = CellsOf(anchor, 2);
  const BYTE host = TaHostPlane()[anchor];
  MoveTo(5, 10);
  EXPECT_EQ(Press(6), 0);
  const TA_STATE& s = TaState();
  EXPECT_EQ(s.ucPendingData & (ta::kPdSearch | ta::kPdOperations), ta::kPdSearch | ta::kPdKind3);
  EXPECT_EQ(s.ucDefined[2], 0x36);
  EXPECT_EQ(+s.po.wPending[0], 5);
  EXPECT_EQ(+s.po.wPending[1], 10);
  EXPECT_EQ(+s.po.ucPending[0], 0x84);
  EXPECT_EQ(+s.po.ucPending[1], host);
  EXPECT_EQ(+s.po.ucPending[2], 0);
  EXPECT_EQ(s.nPendingModeB, 1);
  EXPECT_EQ(Attr(anchor).ucColour, 3);
  EXPECT_EQ(Attr(anchor + 1).ucColour, 4);
  EXPECT_EQ(Attr(anchor + 1).ucOwn & ta::kOwnColour, ta::kOwnColour);
  EXPECT_EQ(TaDisplayAttrs()[anchor], 3);
  EXPECT_EQ(TaDisplayAttrs()[anchor + 1], 4);
  EXPECT_EQ(s.bAnchorShown, 1);
  EXPECT_EQ(+TaLine(5)->bChanged, 1);
  EXPECT_EQ(At(24, 1, 12), "Move to?    ");

  // A second one is refused; so is any in the command line.
  EXPECT_EQ(Press(7), 0);
  EXPECT_EQ(At(24, 1, 6), " 0071 ");
  TaClearOperatorError();
  EXPECT_EQ(At(24, 1, 8), "Move to?");

  TaCancelPendingOperation();
  TaEndPendingSearch();
  EXPECT_EQ(CellsOf(anchor, 2), before);
  EXPECT_EQ(TaHostPlane()[anchor], host);
  EXPECT_EQ(TaDisplayAttrs()[anchor], 4);
  EXPECT_EQ(s.ucPendingData & (ta::kPdSearch | ta::kPdOperations), 0);
  EXPECT_EQ(s.bAnchorShown, 0);
  EXPECT_EQ(HostRow(24), commandLine);
}

TEST_F(TaCommandTest, PendingOperationsRefused) {
  Load(CommandKeys(0x02, {CommandEntry(6, 3, Host("Move")), CommandEntry(7, 4, Host("Copy")),
                          CommandEntry(8, 5, Host("Delete"))}));
  struct {
    const char* what;
    int key;
    int row, column;
    BYTE pending;
    int b6Bit80;
    int code;
  } cases[] = {
      {"command line", 6, 24, 5, ta::kPdCommandLine, 0, 74},
      {"another pending", 8, 4, 12, ta::kPdKind4 | ta::kPdSearch, 0, 71},
      {"host's pending flag", 6, 4, 12, 0, 1, 71},
      {"left area", 6, 4, 3, 0, 0, 72},
      {"past the line end", 6, 4, 71, 0, 0, 72},
      {"not a text row", 6, 12, 8, 0, 0, 72},
      {"kind 4, bit 0x40", 7, 10, 8, 0, 0, 72},
      {"kind 5, bit 0x40", 8, 10, 8, 0, 0, 72},
  };
  for (const auto& c : cases) {
    TaState().ucPendingData = static_cast<BYTE>(ta::kPdInsert | c.pending);
    TaState().po.b6Bit80 = c.b6Bit80;
    MoveTo(c.row, c.column);
    const Bytes cells = CellsOf(0, 1920);
    EXPECT_EQ(Press(c.key), 0) << c.what;
    EXPECT_EQ(At(24, 1, 6), " 00" + std::to_string(c.code) + " ") << c.what;
    EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert | c.pending) << c.what;
    TaClearOperatorError();
    EXPECT_EQ(CellsOf(0, 1920), cells) << c.what;
  }
  // Kind 3 takes a row with bit 0x40.
  TaState().ucPendingData = ta::kPdInsert;
  TaState().po.b6Bit80 = 0;
  MoveTo(10, 8);
  EXPECT_EQ(Press(6), 0);
  EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert | ta::kPdSearch | ta::kPdKind3);
}

TEST_F(TaCommandTest, PendingSearchTextKeyAndTheTextScreenFormatsRefusal) {
  Load(CommandKeys(0x02, {CommandEntry(9, 2, Host("Search for")), CommandEntry(10, 2, Host("Other")),
                          CommandEntry(251, 1, Host("Text key"))}));
  MoveTo(4, 12);
  EXPECT_EQ(Press(9), 0);
  EXPECT_EQ(At(24, 1, 10), "Search for");
  EXPECT_EQ(TaState().ucPendingData & ta::kPdSearch, ta::kPdSearch);
  // A pending search is not started twice.
  EXPECT_EQ(Press(10), 0);
  EXPECT_EQ(At(24, 1, 10), "Search for");
  TaEndPendingSearch();
  EXPECT_EQ(HostRow(24), Bytes(80, 0x00));

  // Text key 98: the host's command 251.
  TaTextKey98();
  EXPECT_EQ(At(24, 1, 8), "Text key");
  EXPECT_EQ(TaState().bOperatorError, 0);

  // Byte 5 bit 0x08 of the text screen format: every command key gives 77.
  TaState().tsf.b5Bit08 = 1;
  EXPECT_EQ(Press(9), 0);
  EXPECT_EQ(At(24, 1, 6), " 0077 ");
}

TEST_F(TaCommandTest, TextKey98) {
  Load();
  struct {
    const char* what;
    int row, column;
    BYTE pending;
    int b5Bit08;
    const char* error;
    BYTE aid;
  } cases[] = {
      {"format bit 0x08", 4, 12, 0, 1, " 0077 ", 0},
      {"command line", 24, 5, ta::kPdCommandLine, 0, " 0074 ", 0},
      {"not a text row", 1, 5, 0, 0, " 0072 ", 0},
      {"bit 0x40", 10, 8, 0, 0, " 0072 ", 0},
      {"pending search", 4, 12, ta::kPdSearch, 0, nullptr, 0xEB},
      {"no command 251", 4, 12, 0, 0, " 0000 ", 0},
  };
  for (const auto& c : cases) {
    TaState().ucPendingData = static_cast<BYTE>(ta::kPdInsert | c.pending);
    TaState().tsf.b5Bit08 = c.b5Bit08;
    MoveTo(c.row, c.column);
    AskForText();
    m_pSession->Objs()->dwReplyLen = 0;
    TaTextKey98();
    EXPECT_EQ(ReplyAid(), c.aid) << c.what;
    if (c.error != nullptr) {
      EXPECT_EQ(At(24, 1, 6), c.error) << c.what;
      EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1) << c.what;
    }
    TaClearOperatorError();
    TaState().bReadPending = 0;
  }
}

TEST_F(TaCommandTest, BadCommandTablesNeverOverrun) {
  Load();
  // A slot whose entries run to its end without a zero: the last would pass it.
  BYTE* slot = TaHostTable(ta::kTableCommandKeys, 0);
  memset(slot, 0, kTaSlotSizes[ta::kTableCommandKeys]);
  slot[0] = 200, slot[1] = 30, slot[2] = 7;
  slot[200] = 184, slot[201] = 31, slot[202] = 7;  // ends exactly at the slot's end
  EXPECT_EQ(TaCommandSearch(5, 0x35), 0);
  EXPECT_EQ(TaCommandSearch(31, 0x35), 1);
  slot[200] = 190;
  EXPECT_EQ(TaCommandSearch(31, 0x35), 0);
  // The largest entry's data fills the command-data buffer, no more.
  slot[0] = 82, slot[1] = 30, slot[2] = 7, slot[82] = 0;
  memset(slot + 3, 0xC1, 79);
  EXPECT_EQ(TaCommandSearch(30, 0x35), 1);
  EXPECT_EQ(At(24, 1, 80), std::string(79, 'A') + " ");
}

}  // namespace
}  // namespace brtest

namespace brtest {
namespace {

// Key sequences through the session's Text Assist entry points: F-keys and Enter by AidKey,
// Reset (60) by CommandKey, to the document, the screen and the replies.
class TaCommandKeysTest : public TaCommandTest {
 protected:
  void LoadCommands() {
    Load(CommandKeys(0x02, {CommandEntry(6, 3, Host("Move to?")), CommandEntry(7, 4, Host("Copy to?")),
                            CommandEntry(11, 6, {})}));
    ASSERT_EQ(Wsf(WriteText(0x80, 0x00, 0x00, 3, 8, {{24, Host("host prompt"), 0, 0x20}})), 0);
  }
  void Reset() { EXPECT_EQ(m_pTa->CommandKey(60), 0); }
};

TEST_F(TaCommandKeysTest, ResetUndoesErrorsAndPendingOperations) {
  LoadCommands();
  const Bytes commandLine = HostRow(24);
  // The text rows and the command line (the status line follows the cursor).
  const Bytes cells = CellsOf(Cell(3, 1), 22 * 80);
  const Bytes host = Bytes(TaHostPlane() + Cell(3, 1), TaHostPlane() + 1920);
  MoveTo(4, 12);
  m_pTa->AidKey(static_cast<DWORD>(FKey(6)));
  EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert | ta::kPdSearch | ta::kPdKind3);
  m_pTa->AidKey(static_cast<DWORD>(FKey(7)));
  EXPECT_EQ(At(24, 1, 6), " 0071 ");
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
  // The first Reset takes the error away, the second the pending operation.
  Reset();
  EXPECT_EQ(At(24, 1, 8), "Move to?");
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 0);
  EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert | ta::kPdSearch | ta::kPdKind3);
  Reset();
  EXPECT_EQ(TaState().ucPendingData, ta::kPdInsert);
  EXPECT_EQ(HostRow(24), commandLine);
  EXPECT_EQ(CellsOf(Cell(3, 1), 22 * 80), cells);
  EXPECT_EQ(Bytes(TaHostPlane() + Cell(3, 1), TaHostPlane() + 1920), host);
  EXPECT_EQ(TaDisplayAttrs()[Cell(4, 12)], 0);
}

TEST_F(TaCommandKeysTest, HomeAndDeleteRunTheHostsCommands) {
  Header(0x01);
  // Text column offset 0: Home asks the host.
  ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, 0x20, 0xC9, 0x00, 20, 1, 2, 0, 66, 3}), Tables(), PageField()})), 0);
  struct {
    DWORD key;
    Bytes commands;
    BYTE aid;
    const char* error;
  } cases[] = {
      {58, CommandKeys(0x02, {CommandEntry(1, 2, Host("Find"))}), 0xEC, nullptr},
      {58, CommandKeys(0x03, {CommandEntry(255, 2, Host("Home"))}), 0xF8, nullptr},
      {59, CommandKeys(0x04, {CommandEntry(1, 2, Host("Find"))}), 0, " 0077 "},
      {59, CommandKeys(0x05, {CommandEntry(254, 1, Host("Delete"))}), 0, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Wsf(c.commands), 0);
    TaState().ucPendingData = ta::kPdInsert;
    MoveTo(4, 12);
    AskForText();
    m_pSession->Objs()->dwReplyLen = 0;
    EXPECT_EQ(m_pTa->CommandKey(c.key), 0);
    EXPECT_EQ(ReplyAid(), c.aid) << c.key;
    if (c.error != nullptr) {
      EXPECT_EQ(At(24, 1, 6), c.error);
    }
    TaClearOperatorError();
    TaState().bReadPending = 0;
  }
  // Delete's command input takes the AID 0xE8.
  EXPECT_EQ(TaState().ucDefined[1], 0xE8);
  EXPECT_EQ(At(24, 1, 6), "Delete");
}

TEST_F(TaCommandKeysTest, SyllableHyphenIsTyped) {
  LoadCommands();
  TaSetInsertMode(0);
  MoveTo(4, 12);
  m_pTa->AidKey(static_cast<DWORD>(FKey(11)));
  EXPECT_EQ(TaHostPlane()[Cell(4, 12)], 0xCA);
  EXPECT_EQ(At(4, 12, 1), "-");
  EXPECT_EQ(TaState().dwCursor, Cell(4, 13));
}

}  // namespace
}  // namespace brtest
