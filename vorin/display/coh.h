// COH: the 3270 data stream handler of display sessions (LU type 2) and 3270 printer
// sessions (LU type 3). It takes each request of a chain byte by byte: the command, the write
// control character, the orders and data of a write (coh_orders.cpp) and the structured
// fields of Write Structured Field (coh_fields.cpp); a command, an order or a field cut by
// the end of a request resumes with the next request of the chain.
#pragma once

#include "../print/ds_handler.h"
#include "screen_handler.h"

namespace coh {
// Sense codes (the first two bytes; the last two are 0).
enum : DWORD {
  SENSE_FUNCTION_NOT_SUPPORTED = 0x10030000,
  SENSE_DATA_AFTER_READ = 0x10020000,
  SENSE_PARAMETER_ERROR = 0x10050000,
  SENSE_BRACKET_STATE = 0x08290000,
  SENSE_START_PRINTER = 0x08010000,
  SENSE_NOT_READY = 0x10010000,
};
// Program checks shown in the operator information area of a display.
enum : WORD {
  PC_READ_NOT_NOW = 729,
  PC_BAD_COMMAND = 750,
  PC_BAD_ADDRESS = 752,
  PC_DATA_AFTER_READ = 753,
  PC_ORDER_CUT = 754,
  PC_BAD_FIELD = 756,
};
constexpr DWORD kTransferBufferSize = 2043;
constexpr LONG kLengthToEnd = 32767;
}  // namespace coh

class COH : public DS_HANDLER, public SCREEN_HANDLER {
 public:
  COH() = default;
  ~COH() override = default;

  // The option is the custom-table flag.
  void Init(LU_COMPONENTS components, BYTE ucLuType, BYTE ucLuSlot, BYTE ucOption) override;
  void Process(SNA_PIU* pPiu) override;
  void SetCallback(DWORD dwValue) override { m_dwTransferReceiver = dwValue; }

  // SSCP-LU data of a display session: text without orders.
  void ProcessText(SNA_PIU* pPiu);
  bool CanSend() const override;
  bool AtEndOfData() const;
  void SetAID(BYTE ucAid) override { m_ucAid = ucAid; }
  BYTE GetAID() const override { return m_ucAid; }
  BYTE IsAttrTypeAllowed(BYTE ucType) const override;

  BYTE Command() const { return m_cs.ucCommand; }
  BYTE ReplyMode() const { return m_ucReplyMode; }
  BYTE PendingOrder() const { return m_cs.ucPendingOrder; }
  LONG TransferCount() const { return m_lTransferCount; }

 private:
  // The state of the command in progress, cleared at once when it ends.
  struct COMMAND_STATE {
    BYTE ucCommand;
    BYTE ucWccRead;
    BYTE ucWcc;
    BYTE ucPendingOrder;
    BYTE ucOrderStep;
    BYTE ucPairCount;
    BYTE ucParam1;
    BYTE ucParam2;
    WORD wAddress;
    BYTE ucAfterData;
    BYTE ucFieldStep;
    BYTE ucBodyStep;
    BYTE ucLengthHigh;
    BYTE ucLengthLow;
    LONG lFieldRemaining;
    LONG lLengthToEnd;
    BYTE ucFieldId;
    BYTE ucFieldByte1;
    BYTE ucFieldByte2;
    BYTE ucReadPending;
    BYTE ucScreenWritten;
  };
  // What a structured field's handler leaves the parser with.
  enum FIELD_RESULT { kFieldGoOn, kFieldRejected, kCommandEnded };

  bool IsDisplay() const { return m_ucLuType == 2; }
  void ClearCommand() { m_cs = COMMAND_STATE{}; }
  // The next byte of the request; inside an Outbound 3270DS field only the field's bytes.
  bool Next(BYTE* pb);
  bool RawNext(BYTE* pb);
  void Positive();
  void Negative(DWORD dwSense);
  void Reject(DWORD dwSense, WORD wProgramCheck);
  void ProgramCheck(WORD wCode);

  // Commands (coh.cpp).
  void Write();
  void BeginWrite(BYTE ucCommand, BYTE ucWcc, bool bInField);
  void ApplyWcc(bool bInField);
  void StartPrint(BYTE ucWcc);
  bool EraseAllUnprotected();
  void Read();
  bool CheckReadAllowed();

  // Orders and data (coh_orders.cpp).
  void ProcessOrders();
  void DataRun();
  void Dispatch(BYTE b);
  bool ContinueOrder();
  bool ReadAttributePairs();
  bool ReadAddress(DWORD* pdwAddress);
  bool DecodeAddress(BYTE b1, BYTE b2, DWORD* pdwAddress);
  void PutTranslated(BYTE b);
  void PutGraphic(BYTE b);
  void DropCutOrder();

  // Structured fields (coh_fields.cpp).
  void WriteStructuredField();
  void RefusePrinterFields();
  FIELD_RESULT ParseStructuredFields();
  FIELD_RESULT HandleField();
  bool FieldNext(BYTE* pb);
  void DropRest();
  FIELD_RESULT ReadPartition();
  FIELD_RESULT EraseReset();
  FIELD_RESULT SetReplyMode();
  FIELD_RESULT Outbound3270DS();
  FIELD_RESULT CollectTransferField();
  void AddReplyAttribute(BYTE ucType);
  void AppendTransfer(BYTE b);
  void DeliverTransfer();
  void SendReadReply(BYTE ucType);

  // The session's host-to-PC table (loaded once for the session's life), taken at the
  // first command after Init.
  void TakeTable();
  bool m_bTableTaken = false;
  BYTE ToPC(BYTE b) const { return m_aucToPc[b]; }

  COMMAND_STATE m_cs = {};
  BYTE m_aucToPc[256] = {};
  BYTE m_ucAid = 0x60;
  LU_SERVICES* m_pSession = nullptr;
  sna::HALF_SESSION* m_pHalfSession = nullptr;
  KEYBOARD* m_pKeyboard = nullptr;
  SCREEN* m_pScreen = nullptr;
  PRINTER* m_pPrinter = nullptr;
  SNA_PIU* m_pPiu = nullptr;
  BYTE m_ucReplyMode = 0;
  BYTE m_aucReplyAttrs[5] = {};
  BYTE m_ucLuType = 2;
  DWORD m_dwLuSlot = 0;
  BYTE m_ucCustomTable = 0;
  BYTE m_aucTransfer[coh::kTransferBufferSize] = {};
  LONG m_lTransferCount = 0;
  DWORD m_dwTransferReceiver = 0;
  bool m_bInField = false;   // the order loop runs inside an Outbound 3270DS field
  bool m_bAnswered = false;  // the request being processed has been answered negatively
};
