#include "../ta_edit.h"
#include "../ta_outbuf.h"
#include "plat/testing.h"
#include "ta_fixture.h"

namespace brtest {
namespace {

using TaRepliesTest = TaEngineTest;

const Bytes kReadRequest = Field(0x32, {0x00, 0x80, 0x00, 0x00});
const Bytes kNoPendingData = {0x00, 0x10, 0xD9, 0x38, 0x00, 0x80, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes Body(const Bytes& reply) { return Bytes(reply.begin() + 10, reply.end()); }

// The fields of a structured-field run, each as (type, length).
std::vector<std::pair<BYTE, WORD>> Fields(const Bytes& run) {
  std::vector<std::pair<BYTE, WORD>> out;
  for (size_t at = 0; at + 4 <= run.size();) {
    WORD ll = static_cast<WORD>(run[at] << 8 | run[at + 1]);
    if (ll < 4 || at + ll > run.size()) break;
    out.emplace_back(run[at + 3], ll);
    at += ll;
  }
  return out;
}

TEST_F(TaRepliesTest, ReadTextScreenAfterEdits) {
  LoadDocument();
  // Edits: the 'o' of row 4 becomes 'X' inside the marked range, and row 6 changes outside it.
  DWORD cell = TaRowStart(4) + 4;
  TaHostPlane()[cell] = Host("X")[0];
  TaMarkLineChanged(cell, TaRowStart(4), TaRowStart(4) + 10);
  TaMarkLineChanged(TaRowStart(6), 0, 0);
  // Clear before the host asks: nothing is built until the host's request comes.
  Log().messages.clear();
  EXPECT_EQ(m_pTa->AidKey(2), 0);
  EXPECT_EQ(TaState().bSendOnRead, 1);
  EXPECT_EQ(TaReplyReady(), 0);
  int sends = SendAids();
  ASSERT_EQ(Wsf(kReadRequest), 0);
  const Bytes expected = Cat({
      {0x03, 0x09, 0xBD},                                                               // cursor, AID
      {0x00, 0x38, 0xD9, 0x32, 0x00, 0xD0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x09},         // the field head
      {0x00, 0x19, 0x18, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01},
      {0x81, 0x25, 0x82, 0x10, 0x02, 0x81, 0x82, 0xE7, 0x93, 0x84},                     // "a" mark "b" bold "bXld"
      {0x00, 0x13, 0x10, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01},
      {0x85, 0x95, 0x84, 0x0C},                                                         // "end", page end
      kNoPendingData,
  });
  Bytes reply = Reply();
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(reply[1], 10 + expected.size());
  EXPECT_EQ(Body(reply), expected);
  EXPECT_EQ(TaReplyReady(), 1);
  EXPECT_EQ(+TaLine(4)->bChanged, 0);
  EXPECT_EQ(+TaLine(4)->bChangedInRange, 0);
  EXPECT_EQ(+TaLine(6)->bChanged, 0);
  EXPECT_EQ(TaState().bReadPending, 0);
  EXPECT_EQ(TaState().bSendOnRead, 0);
  EXPECT_EQ(TaState().dwReplyLength, 10u);
  // The key path hands the ready reply to the transport.
  EXPECT_EQ(m_pTa->AidKey(49), 0);
  EXPECT_EQ(SendAids(), sends + 1);
}

TEST_F(TaRepliesTest, RequestFirstThenKeyRepliesAtOnce) {
  LoadDocument();
  m_pSession->m_Keyboard.SetLocked(0);
  ASSERT_EQ(Wsf(kReadRequest), 0);
  int sends = SendAids();
  EXPECT_EQ(m_pTa->AidKey(40), 0);  // Help
  EXPECT_EQ(SendAids(), sends + 1);
  const Bytes expected = Cat({{0x03, 0x09, 0xF3, 0x00, 0x0C, 0xD9, 0x32, 0x00, 0xD0, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x09},
                              kNoPendingData});
  EXPECT_EQ(Body(Reply()), expected);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 1);
  EXPECT_EQ(TaState().ucLastAid, 0xF3);
}

TEST_F(TaRepliesTest, CursorOverTheEdgeReportsSixRowsAtMost) {
  LoadDocument();
  for (int row = 3; row <= 14; ++row) TaMarkLineChanged(TaRowStart(row), 0, 0);
  struct {
    DWORD cursor;
    std::vector<int> rows;
  } cases[] = {{TaRowStart(3), {9, 10, 11, 12, 13, 14}}, {TaRowStart(10), {3, 4, 5, 6, 7, 8}}};
  for (const auto& c : cases) {
    for (int row = 3; row <= 14; ++row) TaMarkLineChanged(TaRowStart(row), 0, 0);
    ASSERT_EQ(Wsf(kReadRequest), 0);
    TaState().dwCursor = c.cursor;
    TaEngineTable().ReadTextScreen(0xE2);
    Bytes body = Body(Reply());
    std::vector<int> rows;
    for (size_t at = 15; at + 15 <= body.size() - 18;) {
      rows.push_back(body[at + 5]);
      at += static_cast<size_t>(body[at] << 8 | body[at + 1]);
    }
    EXPECT_EQ(rows, c.rows) << c.cursor;
    // A cursor move over the edge leaves the keyboard as it was.
    EXPECT_EQ(body[2], 0xE2);
  }
}

TEST_F(TaRepliesTest, LineTextEscapes) {
  Header(1);
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x40, 0xC6})), 0);
  struct {
    BYTE attr;
    BYTE code;
  } cases[] = {{0x08, 0x88}, {0x28, 0x88}, {0x48, 0x88}, {0x88, 0x88}, {0x10, 0x90}, {0x30, 0x90},
               {0x50, 0x90}, {0x20, 0x81}, {0x24, 0x81}, {0x40, 0x82}, {0x80, 0x84}, {0xA0, 0x85},
               {0xC0, 0x86}, {0x01, 0x00}, {0x60, 0x00}};
  DWORD start = TaRowStart(10);
  Bytes text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TaHostPlane()[start + i] = 0xC1;
    TaTextAttrs()[start + i] = {0, 0, cases[i].attr, ta::kOwnAttr};
    text.insert(text.end(), {0x10, 0x02, cases[i].code, 0xC1});
  }
  // Own colour and attribute: the colour escape first. Then an empty cell with a colour.
  size_t both = std::size(cases);
  TaHostPlane()[start + both] = 0xC2;
  TaTextAttrs()[start + both] = {0, 0xB2, 0x40, ta::kOwnColour | ta::kOwnAttr};
  TaTextAttrs()[start + both + 2] = {0, 0x01, 0, ta::kOwnColour};
  text.insert(text.end(), {0x10, 0x01, 0x32, 0x10, 0x02, 0x82, 0xC2, 0x00, 0x10, 0x01, 0x81, 0x00});
  BYTE line[kTaLineMax];
  size_t length = TaBuildLine(10, line);
  ASSERT_EQ(length, 15 + text.size());
  EXPECT_EQ(line[0] << 8 | line[1], static_cast<int>(length));
  EXPECT_EQ(Bytes(line + 15, line + length), text);
  // A row with nothing in it: its descriptor alone.
  EXPECT_EQ(TaBuildLine(11, line), 15u);
  EXPECT_EQ(line[1], 15);
  EXPECT_EQ(line[5], 11);
}

TEST_F(TaRepliesTest, SaveScreenReplaysTheTextScreen) {
  LoadDocument();
  TaUpdateStatusLine();  // the status and scale rows as the replay's unlock draws them
  TA_STATE& s = TaState();
  m_pTa->SaveScreen();
  Bytes reply = Reply();
  ASSERT_GT(reply.size(), 16u);
  EXPECT_EQ(reply[0] << 8 | reply[1], static_cast<int>(reply.size()));
  EXPECT_EQ(reply[9], 3);
  EXPECT_EQ(TaReplyReady(), 0);
  EXPECT_EQ(Bytes(reply.begin() + 10, reply.begin() + 16), (Bytes{0x04, 0x12, 0x04, 0x40, 0x04, 0xF3}));
  Bytes run(reply.begin() + 16, reply.end());
  auto fields = Fields(run);
  std::vector<std::pair<BYTE, WORD>> shape = {{0x34, 14}, {0x36, 0}, {0x33, 7}, {0x35, 35}, {0x37, 9}, {0x36, 12}};
  ASSERT_EQ(fields.size(), shape.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    EXPECT_EQ(fields[i].first, shape[i].first) << i;
    if (shape[i].second != 0) {
      EXPECT_EQ(fields[i].second, shape[i].second) << i;
    }
  }
  EXPECT_EQ(Bytes(run.begin(), run.begin() + 14), FormatField());
  // The write carries all 24 rows.
  int descriptors = 0;
  for (size_t at = 14 + 12; at < 14u + fields[1].second; at += static_cast<size_t>(run[at] << 8 | run[at + 1]))
    ++descriptors;
  EXPECT_EQ(descriptors, 24);

  Bytes host(TaHostPlane(), TaHostPlane() + TaTextCells());
  Bytes lines(reinterpret_cast<BYTE*>(s.lines), reinterpret_cast<BYTE*>(s.lines + ta::kMaxRows));
  Bytes formats(s.ucFormatLines, s.ucFormatLines + ta::kFormatArea);
  TextScreenFormat tsf = s.tsf;
  DWORD colourCell = TaRowStart(3) + 5;

  // Another screen, then the saved one back (as a restore).
  ASSERT_EQ(Wsf(Cat({Field(0x34, {0x00, 0x40, 0xC6}), WriteText(0x80, 0, 0, 5, 5, {{9, Host("other"), 1}})})), 0);
  Header(5);
  ASSERT_EQ(Wsf(run), 0);
  EXPECT_TRUE(Bytes(TaHostPlane(), TaHostPlane() + TaTextCells()) == host);
  EXPECT_TRUE(Bytes(reinterpret_cast<BYTE*>(s.lines), reinterpret_cast<BYTE*>(s.lines + ta::kMaxRows)) == lines);
  EXPECT_TRUE(Bytes(s.ucFormatLines, s.ucFormatLines + ta::kFormatArea) == formats);
  EXPECT_EQ(memcmp(&s.tsf, &tsf, sizeof tsf), 0);
  EXPECT_EQ(TaTextAttrs()[colourCell].ucColour, 0x32);
  EXPECT_EQ(TaTextAttrs()[TaRowStart(4) + 3].ucAttr, 0x20);
  EXPECT_EQ(TaTextAttrs()[TaRowStart(4) + 1].ucMark, 5);
  EXPECT_EQ(DisplayRow(3, 8), "Dear Sir");
  EXPECT_EQ(s.dwCursor, 2u * 80 + 8);
  EXPECT_EQ(s.ucSpecial, 0x4B);
  // The replay ends unlocked; its pending operations always carry byte 5 bit 0x01.
  EXPECT_EQ(s.bKeyboardLocked, 0);
  EXPECT_EQ(+s.po.b5Bit01, 1);
}

TEST_F(TaRepliesTest, SysReqSendsTheKeptHeader) {
  Header(0x01);
  int sends = SendAids();
  EXPECT_EQ(m_pTa->AidKey(3), 0);
  EXPECT_EQ(SendAids(), sends + 1);
  EXPECT_EQ(Reply(), (Bytes{0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x04, 0x00, 0x01}));
  EXPECT_EQ(TaKeptHeader()[7], 0x00);  // the kept header is put back
  // A header that is no 5250 record header: the operator is told and nothing goes.
  const BYTE other[10] = {0x00, 0x00, 0x12, 0x34, 0, 0, 4, 0, 0, 1};
  m_pTa->SaveHeader(other);
  m_pSession->Objs()->dwReplyLen = 0;
  ASSERT_TRUE(plat::ScriptUi("messagebox IDOK"));
  EXPECT_EQ(m_pTa->AidKey(3), 0);
  EXPECT_EQ(m_pSession->Objs()->dwReplyLen, 0u);
  std::vector<plat::UiEvent> boxes;
  for (const auto& e : plat::UiEvents())
    if (e.kind == "messagebox") boxes.push_back(e);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Field("text"), "Send data failed no data sent.\nError:");
}

// A full 27 x 132 screen with an escape pair before every cell: no reply may pass 8,192
// bytes, and what does not fit stays changed for the next one.
TEST_F(TaRepliesTest, LargeRepliesStayWithinTheLimit) {
  Restart(true);
  Header(1);
  ASSERT_EQ(Wsf(Field(0x34, {0x00, 0x40, 0xC6})), 0);
  std::vector<LINE> lines;
  for (BYTE row = 3; row <= 26; ++row) {
    Bytes text;
    for (int i = 0; i < 132; ++i) text.insert(text.end(), {0x10, 0x01, 0x83, 0x10, 0x02, 0x81, 0xC1});
    lines.push_back({row, text, static_cast<WORD>(row), 0x10});
  }
  ASSERT_EQ(Wsf(WriteText(0x80, 0, 0, 3, 1, lines)), 0);
  int sent = 0;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(Wsf(kReadRequest), 0);
    m_pTa->AidKey(2);
    Bytes body = Body(Reply());
    ASSERT_LE(Reply().size(), ta::kReplyLimit);
    WORD field = static_cast<WORD>(body[3] << 8 | body[4]);
    ASSERT_EQ(body.size(), 3u + field + 18);
    for (size_t at = 15; at < 3u + field; at += static_cast<size_t>(body[at] << 8 | body[at + 1])) {
      ASSERT_EQ(body[at + 1], 0xAB) << round;  // 15 + 132 * 7 = 0x3AB
      ++sent;
    }
  }
  EXPECT_EQ(sent, 24);
  // The saved form keeps its tail: it ends with the unlocking write.
  m_pTa->SaveScreen();
  Bytes reply = Reply();
  ASSERT_LE(reply.size(), ta::kReplyLimit);
  auto fields = Fields(Bytes(reply.begin() + 16, reply.end()));
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields.back(), (std::pair<BYTE, WORD>{0x36, 12}));
}

}  // namespace
}  // namespace brtest
