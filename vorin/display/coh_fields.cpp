// Write Structured Field: the field parser, each field the handler knows, and the refusal
// of structured fields on printer sessions.
#include "../engine/d0field.h"
#include "../sna/half_session.h"
#include "../sna/sna_piu.h"
#include "coh.h"
#include "ds3270_codes.h"
#include "keyboard.h"
#include "screen.h"

using namespace coh;
using namespace ds3270;

namespace {
constexpr BYTE kErasePartitionAlternate = 0x80;
constexpr BYTE kPartitionLimit = 0x7E, kPartitionRefused = 0x05;
constexpr BYTE kOutboundNoAction = 0xF7;
constexpr BYTE kQueryFlagsNeeded = 0x03, kQueryFlagsAllowed = 0x80;
// Body steps of a field once its fixed bytes are read: its own data, or data to drop.
constexpr BYTE kBodyData = 0xFD, kBodyDrop = 0xFE, kBodyIgnored = 0xFF;

bool IsCollectedTransferType(BYTE t) { return t == 0x00 || t == 0x41 || t == 0x45 || t == 0x46 || t == 0x47; }
}  // namespace

// A byte of the current field; false when the field or the request has no more.
bool COH::FieldNext(BYTE* pb) {
  // A field of length 0 has no count to run out, so only the end of the request stops it. A
  // counted field stops at zero even when more fields follow in the same request.
  if (!m_cs.lLengthToEnd && m_cs.lFieldRemaining <= 0) return false;
  if (!RawNext(pb)) return false;
  if (!m_cs.lLengthToEnd) --m_cs.lFieldRemaining;
  return true;
}

void COH::DropRest() {
  BYTE b;
  while (FieldNext(&b)) {
  }
}

void COH::RefusePrinterFields() {
  BYTE ru[5] = {CMD_WRITE_STRUCTURED_FIELD};
  bool bWhole = true;
  // The four bytes read are the two length bytes, the identifier in ru[3] and the partition in
  // ru[4]. A request shorter than that keeps the default sense.
  for (int i = 1; i < 5 && bWhole; ++i) bWhole = RawNext(&ru[i]);
  DWORD sense = SENSE_FUNCTION_NOT_SUPPORTED;
  const BYTE flags = m_pHalfSession ? m_pHalfSession->bQueryFlags : 0;
  // Both low bits must be set for another sense to apply: flags 0x01 keep function not supported,
  // 0x03 give not ready and 0x83 give parameter error.
  if (bWhole && ru[3] == SF_READ_PARTITION && ru[4] == PARTITION_ALL &&
      (flags & kQueryFlagsNeeded) == kQueryFlagsNeeded)
    sense = (flags & kQueryFlagsAllowed) ? SENSE_PARAMETER_ERROR : SENSE_NOT_READY;
  Negative(sense);
  ClearCommand();
}

// Runs once for each request of the chain. The position inside a field lives in m_cs, which is
// cleared when the command is rejected or the chain ends, not between requests.
void COH::WriteStructuredField() {
  if (!IsDisplay()) return RefusePrinterFields();
  const FIELD_RESULT r = ParseStructuredFields();
  // Collected transfer bytes never wait past the request that brought them.
  DeliverTransfer();
  // The command state is already cleared here, so there is nothing left to finish or answer.
  if (r == kCommandEnded) return;
  if (r == kFieldRejected) return ClearCommand();
  if (!AtEndOfData()) return Positive();
  // A field whose length or body the chain did not complete.
  const bool bIncomplete = (m_cs.ucFieldStep == 1 || m_cs.ucFieldStep == 2) ||
                           (m_cs.ucFieldStep == 3 && m_cs.lFieldRemaining > 0 && !m_cs.lLengthToEnd);
  // Step 0 means the chain ended between two fields, which is allowed. A field of length 10 of
  // which only 6 bytes came has 4 left and is rejected; a field of length 0 may end anywhere in
  // its body.
  if (bIncomplete) {
    Reject(SENSE_PARAMETER_ERROR, PC_BAD_COMMAND);
  } else {
    // A write field that runs to the end of the chain ends here.
    if (m_cs.ucFieldStep == 3 && m_cs.ucFieldId == SF_OUTBOUND_3270DS && m_cs.ucWccRead) {
      // Only a field of length 0 can still be in step 3 here, because a counted one applied its
      // WCC in Outbound3270DS and went back to step 0.
      if (m_cs.ucPendingOrder) DropCutOrder();
      ApplyWcc(true);
    }
    if (m_cs.ucScreenWritten) m_pScreen->EndUpdate();
    Positive();
    // The read is answered only after the whole chain has been accepted. ucFieldByte2 still holds
    // the read type because no field may follow a Read Partition.
    if (m_cs.ucReadPending) {
      if (m_pKeyboard) m_pKeyboard->SetStatus(kbd::kInputWait, 0);
      SendReadReply(m_cs.ucFieldByte2);
    }
  }
  ClearCommand();
}

// Each step is stored before the next byte is asked for, so a return for lack of data resumes at
// the same case with the next request.
COH::FIELD_RESULT COH::ParseStructuredFields() {
  BYTE b;
  for (;;) {
    switch (m_cs.ucFieldStep) {
      case 0:
        if (!RawNext(&b)) return kFieldGoOn;
        // A Read Partition must be the last field.
        if (m_cs.ucReadPending) {
          Negative(SENSE_PARAMETER_ERROR);
          return kFieldRejected;
        }
        m_cs.ucLengthHigh = b;
        m_cs.ucFieldStep = 1;
        [[fallthrough]];
      case 1: {
        if (!RawNext(&b)) return kFieldGoOn;
        m_cs.ucLengthLow = b;
        LONG length = m_cs.ucLengthHigh * 256 + b;
        m_cs.lLengthToEnd = 0;
        if (length == 0) {
          length = kLengthToEnd;
          m_cs.lLengthToEnd = 1;
        } else if (length < 3) {
          // The length counts its own two bytes and the identifier, so 1 and 2 are impossible.
          Negative(SENSE_PARAMETER_ERROR);
          return kFieldRejected;
        }
        m_cs.lFieldRemaining = length;
        m_cs.ucFieldStep = 2;
        [[fallthrough]];
      }
      case 2:
        if (!RawNext(&b)) return kFieldGoOn;
        m_cs.ucFieldId = b;
        // What remains is the body: a Read Partition of length 5 leaves 2, its partition and type
        // bytes.
        m_cs.lFieldRemaining -= 3;
        m_cs.ucBodyStep = 0;
        m_cs.ucFieldStep = 3;
        [[fallthrough]];
      default: {
        const FIELD_RESULT r = HandleField();
        if (r != kFieldGoOn) return r;
        // Bytes are left when the request ran out or the handler leaves them unread; either way no
        // new field may start yet.
        if (m_cs.lLengthToEnd || m_cs.lFieldRemaining > 0) return kFieldGoOn;
        // Clearing ucWccRead makes a following Outbound 3270DS field read its own WCC.
        m_cs.ucFieldStep = m_cs.ucBodyStep = m_cs.ucWccRead = 0;
        break;
      }
    }
  }
}

COH::FIELD_RESULT COH::HandleField() {
  // These two steps are tested before the identifier, so a handler that has done its work is not
  // entered again when a later request continues the field.
  if (m_cs.ucBodyStep == kBodyDrop) {
    DropRest();
    return kFieldGoOn;
  }
  if (m_cs.ucBodyStep == kBodyIgnored) return kFieldGoOn;
  switch (m_cs.ucFieldId) {
    case SF_READ_PARTITION: return ReadPartition();
    case SF_ERASE_RESET: return EraseReset();
    case SF_SET_REPLY_MODE: return SetReplyMode();
    case SF_IGNORED_0F: DropRest(); return kFieldGoOn;
    case SF_OUTBOUND_3270DS: return Outbound3270DS();
    case SF_FILE_TRANSFER:
      if (m_pScreen->GetPassThrough() == 1) return CollectTransferField();
      Reject(SENSE_FUNCTION_NOT_SUPPORTED, PC_BAD_FIELD);
      return kFieldRejected;
    default: Reject(SENSE_FUNCTION_NOT_SUPPORTED, PC_BAD_FIELD); return kFieldRejected;
  }
}

COH::FIELD_RESULT COH::ReadPartition() {
  BYTE b;
  if (m_cs.ucBodyStep == 0) {
    if (!CheckReadAllowed()) return kFieldRejected;
    // Moving to step 1 keeps a field resumed in the next request from repeating the check.
    m_cs.ucBodyStep = 1;
  }
  if (m_cs.ucBodyStep == 1) {
    if (!FieldNext(&b)) return kFieldGoOn;
    m_cs.ucFieldByte1 = b;
    m_cs.ucBodyStep = 2;
  }
  if (!FieldNext(&b)) return kFieldGoOn;
  m_cs.ucFieldByte2 = b;
  m_cs.ucBodyStep = kBodyIgnored;
  switch (b) {
    case RP_QUERY:
      if (m_cs.ucFieldByte1 != PARTITION_ALL) {
        Negative(SENSE_PARAMETER_ERROR);
        return kFieldRejected;
      }
      break;
    case RP_QUERY_LIST:
      // The step is set before dropping, so a list cut by the end of the request goes on being
      // dropped in the next one.
      m_cs.ucBodyStep = kBodyDrop;
      DropRest();
      break;
    case CMD_READ_BUFFER:
    case CMD_READ_MODIFIED:
    case CMD_READ_MODIFIED_ALL: break;
    default: Reject(SENSE_FUNCTION_NOT_SUPPORTED, PC_BAD_FIELD); return kFieldRejected;
  }
  // Defers the reply to the end of the chain and makes the parser refuse any further field.
  m_cs.ucReadPending = 1;
  return kFieldGoOn;
}

COH::FIELD_RESULT COH::EraseReset() {
  BYTE flags;
  if (!FieldNext(&flags)) return kFieldGoOn;
  m_cs.ucBodyStep = kBodyIgnored;
  if (flags & kErasePartitionAlternate) {
    m_pScreen->SetAlternateSize();
  } else {
    m_pScreen->SetDefaultSize();
  }
  // The attribute list is left as it is; SetReplyMode empties it when character mode is next
  // chosen.
  m_ucReplyMode = 0;
  return kFieldGoOn;
}

void COH::AddReplyAttribute(BYTE ucType) {
  // Zero marks a free slot. Types 0x41, 0x42, 0x41 fill two slots, and a sixth different type is
  // dropped because the list holds five.
  for (BYTE& t : m_aucReplyAttrs) {
    if (t == ucType) return;
    if (t == 0) {
      t = ucType;
      return;
    }
  }
}

COH::FIELD_RESULT COH::SetReplyMode() {
  BYTE b;
  if (m_cs.ucBodyStep == 0) {
    if (!FieldNext(&b)) return kFieldGoOn;
    m_cs.ucFieldByte1 = b;
    m_cs.ucBodyStep = 1;
  }
  if (m_cs.ucBodyStep == 1) {
    if (!FieldNext(&b)) return kFieldGoOn;
    m_ucReplyMode = b;
    if (b == scr::REPLY_CHARACTER) {
      for (BYTE& t : m_aucReplyAttrs) t = 0;
      // When the next request resumes the list, this step bypasses both fixed bytes and the
      // clearing above, so the types already collected are kept.
      m_cs.ucBodyStep = kBodyData;
    } else {
      m_cs.ucBodyStep = kBodyDrop;
      DropRest();
      return kFieldGoOn;
    }
  }
  while (FieldNext(&b))
    if (b != 0) AddReplyAttribute(b);
  return kFieldGoOn;
}

COH::FIELD_RESULT COH::Outbound3270DS() {
  BYTE b;
  if (m_cs.ucBodyStep == 0) {
    if (!FieldNext(&b)) return kFieldGoOn;
    m_cs.ucFieldByte1 = b;
    if (b > kPartitionLimit || b == kPartitionRefused) {
      // The rest of the field stays unread, so the field is incomplete at the chain's end.
      Negative(SENSE_PARAMETER_ERROR);
      m_cs.ucBodyStep = kBodyIgnored;
      return kFieldGoOn;
    }
    m_cs.ucBodyStep = 1;
  }
  if (m_cs.ucBodyStep == 1) {
    if (!FieldNext(&b)) return kFieldGoOn;
    m_cs.ucFieldByte2 = b;
    switch (b) {
      case CMD_ERASE_ALL_UNPROTECTED:
        m_cs.ucScreenWritten = 1;
        m_cs.ucBodyStep = kBodyIgnored;
        if (!EraseAllUnprotected()) return kFieldRejected;
        // A zero ucCommand shows that the command state was cleared during the erase. The parser
        // must then stop, since the field's counters are gone too.
        return m_cs.ucCommand == 0 ? kCommandEnded : kFieldGoOn;
      case CMD_WRITE:
      case CMD_ERASE_WRITE:
      case CMD_ERASE_WRITE_ALTERNATE: m_cs.ucBodyStep = 2; break;
      case kOutboundNoAction:
        m_cs.ucBodyStep = kBodyDrop;
        DropRest();
        return kFieldGoOn;
      default: Reject(SENSE_FUNCTION_NOT_SUPPORTED, PC_BAD_FIELD); return kFieldRejected;
    }
  }
  // Once the WCC is read, a resumed field must skip this block, or its next order or data byte
  // would be taken as another WCC.
  if (!m_cs.ucWccRead) {
    m_pScreen->SetCharAttribute(0, 0);
    if (!FieldNext(&b)) return kFieldGoOn;
    BeginWrite(m_cs.ucFieldByte2, b, true);
    m_cs.ucScreenWritten = 1;
  }
  // Holds the order loop to this field: with 120 bytes left, DataRun cuts a run of 500 to 120 and
  // the rest stays for the next field.
  m_bInField = true;
  ProcessOrders();
  m_bInField = false;
  if (!m_cs.lLengthToEnd && m_cs.lFieldRemaining <= 0) {
    // An order cannot continue in another field, so one cut by the field's end is dropped. If only
    // the request ended, the order stays pending.
    if (m_cs.ucPendingOrder) DropCutOrder();
    ApplyWcc(true);
  }
  return kFieldGoOn;
}

void COH::DeliverTransfer() {
  if (m_lTransferCount == 0) return;
  DeliverD0Field(reinterpret_cast<HMODULE>(m_dwTransferReceiver), m_dwLuSlot & 0xFF, m_aucTransfer,
                 static_cast<DWORD>(m_lTransferCount));
  m_lTransferCount = 0;
}

// A full buffer is delivered before the next byte goes in.
void COH::AppendTransfer(BYTE b) {
  // With 2043 bytes held, the next byte forces a delivery and is stored at index 0.
  if (m_lTransferCount >= static_cast<LONG>(kTransferBufferSize)) DeliverTransfer();
  m_aucTransfer[m_lTransferCount++] = b;
}

COH::FIELD_RESULT COH::CollectTransferField() {
  BYTE b;
  if (m_cs.ucBodyStep == 0) {
    if (!FieldNext(&b)) return kFieldGoOn;
    if (!IsCollectedTransferType(b)) {
      m_cs.ucBodyStep = kBodyDrop;
      DropRest();
      return kFieldGoOn;
    }
    // The parser has already consumed the header, so it is rebuilt here and the receiver sees the
    // field from its length bytes on. A later request adds only body bytes.
    AppendTransfer(m_cs.ucLengthHigh);
    AppendTransfer(m_cs.ucLengthLow);
    AppendTransfer(SF_FILE_TRANSFER);
    AppendTransfer(b);
    m_cs.ucBodyStep = kBodyData;
  }
  while (FieldNext(&b)) AppendTransfer(b);
  // Cut by the end of the request, or the last field of the request: deliver now.
  if (m_cs.lLengthToEnd || m_cs.lFieldRemaining > 0 || !m_pPiu->PeekNextByte(&b)) DeliverTransfer();
  return kFieldGoOn;
}
