// Write Structured Field: the fields the handler knows, their refusals and file transfer.
#include "ds3270_fixture.h"

namespace dstest {
namespace {

using namespace ds3270;

// A structured field: its two length bytes, the identifier and the body.
std::vector<BYTE> Field(BYTE ucId, const std::vector<BYTE>& body) {
  // The length counts its own two bytes and the identifier, so a body of two bytes gives 00 05.
  const size_t n = body.size() + 3;
  return Cat({{static_cast<BYTE>(n >> 8), static_cast<BYTE>(n), ucId}, body});
}

class CohFieldsTest : public Ds3270Test {
 protected:
  void SetUp() override {
    Ds3270Test::SetUp();
    OpenDisplay();
  }
};

TEST_F(CohFieldsTest, RefusalsOfTheFieldParser) {
  // Each case names the sense code of the single response and the program check the user sees; 0
  // means that none is shown. The two are checked apart because some refusals with the same sense
  // set a program check and others do not.
  struct CASE {
    const char* pszName;
    std::vector<BYTE> ru;
    DWORD dwSense;
    WORD wProgramCheck;
  } cases[] = {
      {"length 2", {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x02, SF_ERASE_RESET}, coh::SENSE_PARAMETER_ERROR, 0},
      {"a field after a Read Partition",
       Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_READ_PARTITION, {PARTITION_ALL, RP_QUERY}),
            Field(SF_ERASE_RESET, {0x00})}),
       coh::SENSE_PARAMETER_ERROR, 0},
      {"Erase/Reset one byte longer than it uses",
       {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_ERASE_RESET, 0x00, 0x00}, coh::SENSE_PARAMETER_ERROR,
       coh::PC_BAD_COMMAND},
      {"file transfer without pass-through", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_FILE_TRANSFER, {0x47, 1})}),
       coh::SENSE_FUNCTION_NOT_SUPPORTED, coh::PC_BAD_FIELD},
      {"unknown field", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(0x77, {})}), coh::SENSE_FUNCTION_NOT_SUPPORTED,
       coh::PC_BAD_FIELD},
      {"Outbound 3270DS to partition 5", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_OUTBOUND_3270DS, {0x05, 0xF1})}),
       coh::SENSE_PARAMETER_ERROR, coh::PC_BAD_COMMAND},
      {"Outbound 3270DS unknown command", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_OUTBOUND_3270DS, {0x00, 0x42})}),
       coh::SENSE_FUNCTION_NOT_SUPPORTED, coh::PC_BAD_FIELD},
      {"Read Partition of an unknown type", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_READ_PARTITION, {0x00, 0x99})}),
       coh::SENSE_FUNCTION_NOT_SUPPORTED, coh::PC_BAD_FIELD},
      {"Query to one partition", Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_READ_PARTITION, {0x00, RP_QUERY})}),
       coh::SENSE_PARAMETER_ERROR, 0},
      {"length cut by the end of the chain", {CMD_WRITE_STRUCTURED_FIELD, 0x00}, coh::SENSE_PARAMETER_ERROR,
       coh::PC_BAD_COMMAND},
      {"longer than the chain", {CMD_WRITE_STRUCTURED_FIELD, 0x01, 0x00, SF_IGNORED_0F, 1, 2, 3},
       coh::SENSE_PARAMETER_ERROR, coh::PC_BAD_COMMAND},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // A refusal in the case before may have left the keyboard locked, so each case starts from the
    // unlocked state.
    m_keyboard.Unlock();
    m_session.responses.clear();
    // The change-direction bit lets the display reply, so a refused Read Partition is refused for
    // its contents and not because the host kept the turn.
    Write(c.ru, RH2_CD);
    EXPECT_EQ(m_session.responses, std::vector<DWORD>({c.dwSense}));
    EXPECT_EQ(ProgramCheck(), c.wProgramCheck);
    // No command may stay pending after a refusal, or the next chain would be taken as its
    // continuation.
    EXPECT_EQ(m_coh.Command(), 0);
    // The direction comes back with a write of the host's.
    m_link.sent.clear();
    // Each request gave the direction away, so the half-session is reset and bound again before
    // the next case.
    m_hs.Reset();
    Bind();
  }
}

// The query itself is well formed. It is sent without change direction, so the display has no turn
// in which to reply, and the refusal is a bracket state error and not a parameter error.
TEST_F(CohFieldsTest, ReadPartitionThatMayNotBeAnsweredNow) {
  Write({CMD_WRITE, 0x00});
  m_session.responses.clear();
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_READ_PARTITION, {PARTITION_ALL, RP_QUERY})}));
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({coh::SENSE_BRACKET_STATE}));
  EXPECT_EQ(ProgramCheck(), coh::PC_READ_NOT_NOW);
}

TEST_F(CohFieldsTest, OutboundWriteInsideAField) {
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, Text("OLD")}));
  // The keyboard is put into input wait so that the restore bit inside the field has a visible
  // effect to check.
  m_keyboard.SetStatus(kbd::kInputWait, 0);
  Messages().clear();
  // The address 80 is the start of the second row, so the old text in the first row must survive a
  // plain Write. The ignored field after it shows that parsing goes on past an outbound field.
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD},
             Field(SF_OUTBOUND_3270DS, Cat({{0x00, CMD_WRITE, WCC_KEYBOARD_RESTORE}, Sba(80), Text("NEW")})),
             Field(SF_IGNORED_0F, {1, 2})}));
  EXPECT_EQ(m_session.responses.back(), 0u);
  EXPECT_EQ(Row(0).substr(0, 4), "OLD.");
  EXPECT_EQ(Row(1).substr(0, 4), "NEW.");
  EXPECT_EQ(m_keyboard.GetStatus(), kbd::kInputAllowed);
  // Two fields in one request still make only one change notice.
  EXPECT_EQ(Count(FE_SCREEN_CHANGED), 1u);
  // Erase/Write inside a field erases at the size in force; a field of length 0 runs to
  // the end of the chain, cut over two RUs.
  const auto ru = Cat({{CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x00, SF_OUTBOUND_3270DS, 0x00, CMD_ERASE_WRITE, 0x00},
                       Sba(160), Text("ALL")});
  // The first nine bytes end after the first address byte of the SBA order, so both the open-ended
  // field and an order's operand have to be carried over into the second request.
  Chain({std::vector<BYTE>(ru.begin(), ru.begin() + 9), std::vector<BYTE>(ru.begin() + 9, ru.end())});
  EXPECT_EQ(m_session.responses.back(), 0u);
  // The erase removed the old text, where the plain Write above had kept it.
  EXPECT_EQ(Row(0).substr(0, 1), ".");
  EXPECT_EQ(Row(2).substr(0, 4), "ALL.");
}

TEST_F(CohFieldsTest, EraseResetAndEraseAllUnprotectedFields) {
  // The fixture has already opened the default display, so it is torn down and set up again to get
  // a model 4. The base SetUp is called because this class's own would open the default one.
  CohFieldsTest::TearDown();
  Ds3270Test::SetUp();
  OpenDisplay(4);
  // A model 4 has 43 rows of 80, which makes 3440 cells.
  m_screen.SetAlternateSizeValue(3440);
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_ERASE_RESET, {0x80})}));
  EXPECT_EQ(m_screen.GetBufferSize(), 3440u);
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_ERASE_RESET, {0x00})}));
  EXPECT_EQ(m_screen.GetBufferSize(), 3440u) << "the default size of a model 4 before any BIND";
  // The attributes land on 0 and 3, the unprotected text on 1 and 2, and the protected letter on
  // 4.
  Write(Cat({{CMD_ERASE_WRITE, 0x00}, {ORDER_SF, 0x40}, Text("IN"), {ORDER_SF, 0x60}, Text("P")}));
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_OUTBOUND_3270DS, {0x00, CMD_ERASE_ALL_UNPROTECTED})}));
  EXPECT_EQ(m_session.responses.back(), 0u);
  // The unprotected text is gone while both attributes and the protected letter remain.
  EXPECT_EQ(Cells(0, 5), "|..|P");
  // A byte after the field is refused.
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_OUTBOUND_3270DS, {0x00, CMD_ERASE_ALL_UNPROTECTED}), {0x00}}));
  EXPECT_EQ(m_session.responses.back(), coh::SENSE_FUNCTION_NOT_SUPPORTED);
}

TEST_F(CohFieldsTest, SetReplyModeKeepsFiveDistinctTypes) {
  // After the partition and the mode come seven types. 0x42 is given twice and counts once, so
  // 0x46 is the fifth distinct type and 0x47 is one too many.
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD},
             Field(SF_SET_REPLY_MODE, {0x00, 0x02, 0x42, 0x42, 0x41, 0x43, 0x45, 0x46, 0x47})}));
  for (BYTE t : {0x41, 0x42, 0x43, 0x45, 0x46}) EXPECT_EQ(m_coh.IsAttrTypeAllowed(t), 1) << int(t);
  EXPECT_EQ(m_coh.IsAttrTypeAllowed(0x47), 0);
  // Another mode keeps the list; Erase/Write with the reset bit goes back to field mode.
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_SET_REPLY_MODE, {0x00, 0x01, 0x99})}));
  EXPECT_EQ(m_coh.ReplyMode(), 1);
  EXPECT_EQ(m_coh.IsAttrTypeAllowed(0x42), 1);
  Write({CMD_WRITE, WCC_RESET});
  EXPECT_EQ(m_coh.ReplyMode(), 1) << "Write ignores the reset bit";
  Write({CMD_ERASE_WRITE, WCC_RESET});
  EXPECT_EQ(m_coh.ReplyMode(), 0);
}

// Adds the file transfer library to an open display. The tests look at what the library was
// handed, not at the handler's own buffer.
class CohTransferTest : public CohFieldsTest {
 protected:
  void SetUp() override {
    CohFieldsTest::SetUp();
    m_hFtp = LoadLibraryA("vorinftp.dll");
    ASSERT_NE(m_hFtp, nullptr);
    m_pfnTake = plat::ProcAs<DWORD(WINAPI*)(DWORD*)>(GetProcAddress(m_hFtp, "TakeDeliveries"));
    m_pfnLast = plat::ProcAs<DWORD(WINAPI*)(BYTE*, DWORD*)>(GetProcAddress(m_hFtp, "LastReceived"));
    ASSERT_TRUE(m_pfnTake && m_pfnLast);
    DWORD total;
    // Called once for its effect, so that later counts cover only the deliveries of the test
    // itself.
    m_pfnTake(&total);
    // The module handle is passed as a DWORD, which holds a whole pointer only in a 32-bit build.
    m_coh.SetCallback(reinterpret_cast<DWORD>(m_hFtp));
    // Without pass-through the handler refuses file transfer fields, as the table of refusals
    // checks.
    m_screen.SetPassThrough(1);
  }
  void TearDown() override {
    FreeLibrary(m_hFtp);
    CohFieldsTest::TearDown();
  }
  HMODULE m_hFtp = nullptr;
  DWORD(WINAPI* m_pfnTake)(DWORD*) = nullptr;
  DWORD(WINAPI* m_pfnLast)(BYTE*, DWORD*) = nullptr;
};

TEST_F(CohTransferTest, FieldsOfOneRequestGoInOneDeliveryAtItsEnd) {
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_FILE_TRANSFER, {0x47, 0x11, 0x22}),
             Field(SF_FILE_TRANSFER, {0x47, 0x33}), Field(SF_FILE_TRANSFER, {0x12, 0x99})}));
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
  DWORD total = 0;
  // Both collected fields reach the library in a single delivery.
  EXPECT_EQ(m_pfnTake(&total), 1u);
  BYTE data[64];
  DWORD value = 0;
  // The first field is 6 bytes with its header and the second 5, which makes 11. Each keeps its
  // own length bytes, so the receiver can tell them apart.
  ASSERT_EQ(m_pfnLast(data, &value), 11u);
  EXPECT_EQ(value, 7u) << "the LU slot";
  // The third field's type is not collected.
  EXPECT_EQ(hs_test::ToHex(std::vector<BYTE>(data, data + 11)), "00 06 D0 47 11 22 00 05 D0 47 33");
  // Nothing may be left collected once the request has ended, or it would be delivered again with
  // the next one.
  EXPECT_EQ(m_coh.TransferCount(), 0);
}

TEST_F(CohTransferTest, AFieldCutByTheEndOfARequestIsDeliveredInPieces) {
  const auto ru = Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_FILE_TRANSFER, {0x46, 1, 2, 3, 4, 5, 6})});
  // The field is 10 bytes long after the command byte. The cut leaves 6 of them in the first
  // request and 4 in the second, and each part is delivered at the end of its own request.
  Chain({std::vector<BYTE>(ru.begin(), ru.begin() + 7), std::vector<BYTE>(ru.begin() + 7, ru.end())});
  DWORD total = 0;
  EXPECT_EQ(m_pfnTake(&total), 2u);
  EXPECT_EQ(total, 10u);
  // The chain gets one response, although it caused two deliveries.
  EXPECT_EQ(m_session.responses, std::vector<DWORD>({0}));
}

TEST_F(CohTransferTest, MoreThanTheBufferHoldsIsDeliveredWhenFull) {
  // With its three header bytes the field is 5003 bytes long, more than one delivery can carry
  // even though it comes in a single request.
  std::vector<BYTE> body(5000, 0x5A);
  body[0] = 0x47;
  Write(Cat({{CMD_WRITE_STRUCTURED_FIELD}, Field(SF_FILE_TRANSFER, body)}));
  DWORD total = 0;
  EXPECT_EQ(m_pfnTake(&total), 3u);
  EXPECT_EQ(total, 5003u) << "every byte of the field, none lost";
}

// Opens no display in SetUp, because its test needs a printer session.
class CohPrinterFieldsTest : public Ds3270Test {};

TEST_F(CohPrinterFieldsTest, StructuredFieldsOnAPrinterAreRefusedByTheQueryFlags) {
  // The first three cases send the same query and differ only in the flags, so the different
  // senses come from the flags alone. The last two keep the first case's flags and change the
  // field.
  struct CASE {
    BYTE ucFlags;
    std::vector<BYTE> ru;
    DWORD dwSense;
  } cases[] = {
      {0x83, {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_READ_PARTITION, PARTITION_ALL, RP_QUERY}, coh::SENSE_PARAMETER_ERROR},
      {0x03, {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_READ_PARTITION, PARTITION_ALL, RP_QUERY}, coh::SENSE_NOT_READY},
      {0x80, {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05, SF_READ_PARTITION, PARTITION_ALL, RP_QUERY},
       coh::SENSE_FUNCTION_NOT_SUPPORTED},
      {0x83, {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x04, SF_ERASE_RESET, 0x00}, coh::SENSE_FUNCTION_NOT_SUPPORTED},
      {0x83, {CMD_WRITE_STRUCTURED_FIELD, 0x00, 0x05}, coh::SENSE_FUNCTION_NOT_SUPPORTED},
  };
  OpenPrinter();
  for (const CASE& c : cases) {
    // Set directly in the half-session, so one printer session can go through every combination
    // without a new BIND.
    m_hs.bQueryFlags = c.ucFlags;
    m_session.responses.clear();
    Write(c.ru);
    EXPECT_EQ(m_session.responses, std::vector<DWORD>({c.dwSense})) << int(c.ucFlags);
    EXPECT_EQ(m_coh.Command(), 0);
  }
}

}  // namespace
}  // namespace dstest
