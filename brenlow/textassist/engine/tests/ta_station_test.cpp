#include "../../../display/coh.h"
#include "ta_fixture.h"

namespace brtest {
namespace {

using TaStationTest = TaEngineTest;

Bytes RecordHeader(size_t length, BYTE opcode) {
  size_t total = length + 10;
  return {static_cast<BYTE>(total >> 8), static_cast<BYTE>(total), 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, opcode};
}

TEST_F(TaStationTest, HostRecordsReachTheEngine) {
  Bytes record = Cat({{0x04, 0xF3}, FormatField(), DocumentTables(), FirstPage()});
  Bytes header = RecordHeader(record.size(), 0x01);
  m_pSession->m_Coh.Process_RX(record.data(), static_cast<WORD>(record.size()), header.data(), 0x01);
  EXPECT_EQ(m_pTa->IsActive(), 1);
  EXPECT_EQ(DisplayRow(3, 8), "Dear Sir");
  EXPECT_EQ(TaKeptHeader()[9], 0x01);
  EXPECT_EQ(m_pSession->m_Keyboard.Locked(), 0);  // the interpreter unlocks after a Text Assist record

  // Save Screen: the saved text form in the reply.
  Bytes save = RecordHeader(0, 0x04);
  m_pSession->m_Coh.Process_RX(nullptr, 0, save.data(), 0x04);
  Bytes reply = Reply();
  ASSERT_GT(reply.size(), 16u);
  EXPECT_EQ(reply[9], 3);
  EXPECT_EQ(Bytes(reply.begin() + 10, reply.begin() + 16), (Bytes{0x04, 0x12, 0x04, 0x40, 0x04, 0xF3}));

  // Clear Unit ends the mode; the saved form comes back as a restore record and replays.
  Bytes other = {0x04, 0x40};
  Bytes h2 = RecordHeader(other.size(), 0x01);
  m_pSession->m_Coh.Process_RX(other.data(), static_cast<WORD>(other.size()), h2.data(), 0x01);
  EXPECT_EQ(m_pTa->IsActive(), 0);
  Bytes image(reply.begin() + 10, reply.end());
  Bytes h3 = RecordHeader(image.size(), 0x05);
  m_pSession->m_Coh.Process_RX(image.data(), static_cast<WORD>(image.size()), h3.data(), 0x05);
  EXPECT_EQ(m_pTa->IsActive(), 1);
  EXPECT_EQ(DisplayRow(3, 8), "Dear Sir");
  EXPECT_EQ(DisplayRow(4, 7), "a bbold");
}

}  // namespace
}  // namespace brtest
