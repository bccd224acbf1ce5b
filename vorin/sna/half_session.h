// HALF_SESSION: the LU's half of its SSCP-LU and LU-LU sessions. It sorts and checks what
// arrives, answers what it can, builds the responses the LU session asks for and numbers and
// marks the requests the LU sends.
#pragma once

#include "bracket_fsm.h"
#include "chain_fsm.h"
#include "hdx_fsm.h"
#include "hs_services.h"
#include "sna_piu.h"

namespace sna {

// The LU session's parameters, copied whole at Init.
struct HS_PARAMETERS {
  DWORD dwPacingAnswered;  // the half-session answers pacing on exception-only requests
  DWORD dwShortResponse;   // +RSP(ACTLU) carries 3 bytes only
  DWORD hModule;
  DWORD hFrontEnd;
  DWORD dwInitiallyActive;  // the host activated the LU before the session existed
  BYTE bLocalAddress;
};

enum HS_FLAG : DWORD {
  HS_SHUTDOWN_PENDING = 0x01,
  HS_EXCEPTION_ONLY = 0x02,  // the LU's chains ask for exception response only
  HS_ANSWERED = 0x04,        // the current request has been answered
  HS_RESPONSE_OWED = 0x08,   // a definite response is owed for a received chain
  HS_AWAIT_RESPONSE = 0x10,  // the LU awaits a response
  HS_SESSION_FLAGS = 0x1F,
};

enum HS_DATA_TRAFFIC : DWORD { HS_TRAFFIC_RESET = 0, HS_TRAFFIC_CLEARED = 1, HS_TRAFFIC_ACTIVE = 2 };
enum HS_SESSION_STATE : DWORD { HS_INACTIVE = 0, HS_ACTIVE = 1, HS_BOUND = 2 };

// Result word of Receive: disposition in the high byte, request kind in the low byte.
enum : WORD {
  HS_NOTHING_TO_ANSWER = 0x000,
  HS_CALLER_ANSWERS = 0x100,
  HS_ANSWERED_POSITIVE = 0x200,
  HS_ANSWERED_NEGATIVE = 0x300,
  HS_KIND_MASK = 0x0FF,
  HS_KIND_NONE = 0x0FF,  // refused in decoding, or part of a chain being discarded
};

// The header saved of a received request: TH, RH and RU byte 0.
constexpr size_t HS_HEADER_LENGTH = 10;

class HALF_SESSION {
 public:
  HALF_SESSION();
  ~HALF_SESSION();
  HALF_SESSION(const HALF_SESSION&) = delete;
  HALF_SESSION& operator=(const HALF_SESSION&) = delete;

  void Init(HS_SERVICES* pServices, const HS_PARAMETERS& parameters);
  void Reset();

  // A received PIU, which stays the caller's.
  WORD Receive(SNA_PIU* pPiu);

  // Answers to the request being processed: the link's result, or 1 when nothing was sent.
  WORD SendPositiveResponse();
  WORD SendPositiveResponseData(const BYTE* pBytes, DWORD n);
  WORD SendNegativeResponse(DWORD dwSense);
  WORD SendNegativeResponseData(const BYTE* pBytes, DWORD n);
  WORD SendNegativeResponseTo(SNA_PIU* pPiu, DWORD dwSense);  // consumes the PIU
  WORD SendPacingResponse();

  // Requests the LU sends; the PIU passes to the link (SendControlRequest keeps it the
  // caller's when its request code is not one the LU sends, and returns 1).
  WORD SendData(SNA_PIU* pPiu);
  WORD SendControlRequest(SNA_PIU* pPiu);
  WORD SendSscpData(SNA_PIU* pPiu);

  BYTE GetSegmentFlags() const;
  DWORD GetReceiveChainState() const { return m_receiveChain.GetState(); }
  DWORD GetSendChainState() const { return m_sendChain.GetState(); }
  DWORD GetDirectionState() const { return m_hdx.GetState(); }
  DWORD GetBracketState() const { return m_bracket.GetState(); }
  DWORD CanSignal() const { return m_dwSignalAllowed; }
  void ClearCanSignal() { m_dwSignalAllowed = 0; }

  DWORD GetSessionState() const { return m_dwSessionState; }
  DWORD GetDataTraffic() const { return m_dwDataTraffic; }
  DWORD GetFlags() const { return m_dwFlags; }
  WORD GetLastSense() const { return m_wLastSense; }
  WORD GetLuLuSequence() const { return m_wLuLuSequence; }
  WORD GetSscpSequence() const { return m_wSscpSequence; }

  BYTE bQueryFlags = 0;  // the printer session's, read by its data stream handler

 private:
  WORD DecodeRequest(SNA_PIU* pPiu);
  WORD ReceiveSc(SNA_PIU* pPiu);
  WORD ReceiveFmd(SNA_PIU* pPiu);
  WORD CheckSscpRequest(SNA_PIU* pPiu);
  void CloseBrokenChain(SNA_PIU* pPiu);
  void CompleteShutdown(BYTE bLastSegment);
  void TraceRu(int nDirection, const SNA_PIU* pPiu);
  void ResetMachines();

  // A response to the current request: its 9 header bytes and the RU given.
  SNA_PIU* BuildResponse(bool bNegative, const BYTE* pRu, DWORD n);
  WORD SendPositive(const BYTE* pRu, DWORD n);
  WORD SendNegative(const BYTE* pRu, DWORD n);
  // The negative response's effect on the machines and flags, then its send.
  WORD FinishNegative(SNA_PIU* pResponse);
  bool PositiveDue() const;
  // The request code of the current request, for the RU of a non-FMD response.
  bool CurrentNeedsCode() const;
  void FillLuLuAddresses(SNA_PIU* pPiu) const;
  void NumberLuLu(SNA_PIU* pPiu);
  void RunSendMachines(const DFC_UNIT& u);
  // A new PIU or a copy; null when the pool has no buffer for it.
  static SNA_PIU* NewPiu(const BYTE* pImage, DWORD dwLength);
  static SNA_PIU* Copy(const SNA_PIU* pPiu);
  static DFC_UNIT UnitOf(SNA_PIU* pPiu);

  BYTE* Current() { return m_pCurrent; }
  const BYTE* Current() const { return m_pCurrent; }

  HS_SERVICES* m_pServices = nullptr;
  HS_PARAMETERS m_parameters = {};
  SNA_PIU* m_pPendingReceivedNegative = nullptr;
  SNA_PIU* m_pPendingSentNegative = nullptr;
  WORD m_wLastSense = 0;
  WORD m_wSscpSequence = 0;
  WORD m_wLuLuSequence = 0;
  BYTE m_abSscpHeader[HS_HEADER_LENGTH] = {};
  BYTE m_abLuLuHeader[HS_HEADER_LENGTH] = {};
  BYTE* m_pCurrent = nullptr;
  DWORD m_dwFlags = 0;
  WORD m_wLastResult = 0;
  HDX_FSM m_hdx;
  BRACKET_FSM m_bracket{&m_hdx};
  CHAIN_FSM m_sendChain;
  CHAIN_FSM m_receiveChain;
  DWORD m_dwDataTraffic = HS_TRAFFIC_RESET;
  DWORD m_dwSessionState = HS_INACTIVE;
  DWORD m_dwSignalAllowed = 1;
  BYTE m_bCode = 0;  // request code of the current DFC or SC request
};

}  // namespace sna
