// The display conversation's receiving side: host records arriving in arbitrary pieces with
// arbitrary statuses, collected in the receive buffer and checked against their headers before
// the interpreter sees them; and the header check alone over the whole input.
//
// Input: a sequence of receives, each one byte of kind (bit 0: the piece ends the record,
// bits 1-3: the status received, bit 4: the host asks for the turn, bit 5: nothing to
// receive), a length byte, then that many bytes.
#include <cstring>

#include "dspappc_test_support.h"
#include "fuzz_machine.h"
#include "transport/dspappc.h"
#include "transport/pu_api.h"

namespace {

// A conversation whose receives come from the input; every other verb succeeds.
class FUZZ_CONV : public PU_API {
 public:
  FUZZ_CONV(const uint8_t* data, size_t size) : m_pData(data), m_uSize(size) {}
  WORD ReceiveImmediate(BYTE* buffer, LONG* requested, LONG* dataReceived, LONG* receivedLength, LONG* status,
                        LONG* rts, CM_RETCODE* rc) override {
    *dataReceived = CM_NO_DATA_RECEIVED;
    *receivedLength = 0;
    *status = CM_NO_STATUS_RECEIVED;
    *rts = 0;
    if (m_uPos + 2 > m_uSize) {
      *rc = CM_DEALLOCATED_NORMAL;
      return 0;
    }
    BYTE kind = m_pData[m_uPos];
    size_t length = m_pData[m_uPos + 1];
    m_uPos += 2;
    if (length > m_uSize - m_uPos) length = m_uSize - m_uPos;
    const BYTE* piece = m_pData + m_uPos;
    m_uPos += length;
    *rc = (kind & 0x20) ? CM_UNSUCCESSFUL : CM_OK;
    if (*rc != CM_OK) return 0;
    *rts = (kind >> 4) & 1;
    *status = (kind >> 1) & 7;
    if (*status > CM_CONFIRM_DEALLOC_RECEIVED) *status = CM_NO_STATUS_RECEIVED;
    if (length > static_cast<size_t>(*requested)) length = static_cast<size_t>(*requested);
    if (length != 0) {
      memcpy(buffer, piece, length);
      *receivedLength = static_cast<LONG>(length);
      *dataReceived = (kind & 1) ? CM_COMPLETE_DATA_RECEIVED : CM_INCOMPLETE_DATA_RECEIVED;
    }
    return 0;
  }
  WORD PostOnReceive(const char*, CM_RETCODE* rc) override { return Ok(rc); }
  WORD PostOnRtsReceive(const char*, CM_RETCODE* rc) override { return Ok(rc); }
  WORD CancelPost(const char*, CM_RETCODE* rc) override { return Ok(rc); }
  WORD PrepareToReceive(CM_RETCODE* rc) override { return Ok(rc); }
  WORD Confirmed(CM_RETCODE* rc) override { return Ok(rc); }
  WORD RequestToSend(CM_RETCODE* rc) override { return Ok(rc); }
  WORD Deallocate(CM_RETCODE* rc) override { return Ok(rc); }
  WORD SendData(const BYTE*, LONG* length, LONG* rts, CM_RETCODE* rc) override {
    FUZZ_CHECK(*length >= 0 && static_cast<size_t>(*length) <= kReplyBufferSize);
    *rts = 0;
    return Ok(rc);
  }
  bool Done() const { return m_uPos + 2 > m_uSize; }

 private:
  static WORD Ok(CM_RETCODE* rc) {
    *rc = CM_OK;
    return 0;
  }
  const uint8_t* m_pData;
  size_t m_uSize;
  size_t m_uPos = 0;
};

// The interpreter's side: what it is handed must lie within the record it is given.
class FUZZ_STATION : public brtest::dsp::COH_TEST_DOUBLE {
 public:
  using COH_TEST_DOUBLE::COH_TEST_DOUBLE;
  int Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE) override {
    FUZZ_CHECK(record != nullptr);
    size_t declared = (size_t(record[0]) << 8) | record[1];
    FUZZ_CHECK(declared >= sizeof(GDS_HEADER) && declared <= kDspReceiveBufferSize);
    if (data != nullptr) {
      FUZZ_CHECK(data >= record + sizeof(GDS_HEADER) && data + length <= record + declared);
      unsigned sum = 0;
      for (UINT i = 0; i < length; ++i) sum += data[i];
      (void)sum;
    } else {
      FUZZ_CHECK(length == 0);
    }
    ++m_nHanded;
    return 0;
  }
  int m_nHanded = 0;
};

// The transport with the input's conversation, connected and waiting for host data.
class FUZZ_DSP : public DSPAPPC {
 public:
  void Use(PU_API* conv, SESSION_OBJS* objs, BYTE* config) {
    m_pConv = conv;
    m_pObjs = objs;
    m_pConfig = config;
    objs->pSessLock = &m_SessLock;
    m_ucState = ST_POST_FOR_DATA;
    m_bStarted = 1;
  }
  void Release() { m_pConv = nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RECEIVED_RECORD record{};
  if (ParseReceivedRecord(data, size, &record) == kStsRecordOk) {
    FUZZ_CHECK(record.uLength >= sizeof(GDS_HEADER) && record.uLength <= size);
    FUZZ_CHECK(record.uDataOffset >= sizeof(GDS_HEADER) && record.uDataOffset <= record.uLength);
  }

  static BYTE config[kSessionConfigCopy];
  static BYTE reply[kReplyBufferSize];
  ConfigOf(config)->ucSessionNumber = 1;
  SESSION_OBJS objs{};
  objs.pReplyBuf = reply;
  FUZZ_CONV conv(data, size);
  FUZZ_STATION station(&objs);
  FUZZ_DSP dsp;
  dsp.SetStation(&station);
  dsp.Use(&conv, &objs, config);
  for (int pass = 0; pass < 4096 && !conv.Done(); ++pass) {
    BYTE state = dsp.State();
    if (state == ST_SEND_COMPETITION) {
      station.SetAid(11);
      objs.pSessLock->Enter();
      dsp.SendAid();
      objs.pSessLock->Leave();
    } else if (dsp.Schedule(0, 1, 1) == 0 && dsp.State() != ST_WAIT_FOR_DATA && dsp.State() != ST_POST_FOR_DATA) {
      break;
    }
  }
  dsp.Release();
  return 0;
}
