// SCS: the interpreter of the SNA character string, the data stream of LU type 1 printers.
// It walks each request unit byte by byte, turns every control into a call of the page
// composer, translates text from host code and passes transparent data through. A control
// whose parameters run past the end of an RU resumes with the next RU.
#pragma once

#include "ds_handler.h"

namespace scs {
// Controls (host code).
enum : BYTE {
  NUL = 0x00, VCS = 0x04, HT = 0x05, VT = 0x0B, FF = 0x0C, CR = 0x0D, NL = 0x15, BS = 0x16,
  IRS = 0x1E, IUS = 0x1F, IGS = 0x1D, LF = 0x25, SA = 0x28, CSP = 0x2B, TRN = 0x35, PERCENT = 0x6C,
  EO = 0xFF
};
// Format functions after CSP.
enum : BYTE { SHF = 0xC1, SVF = 0xC2, SLD = 0xC6, SKIP_D2 = 0xD2, PAGE_EJECT = 0x48 };
// The sense of every refusal: function not supported.
constexpr DWORD kSenseRefused = 0x10030000;
constexpr DWORD kNoHighDigit = 0xF0;
}  // namespace scs

class SCS : public DS_HANDLER {
 public:
  SCS() = default;
  ~SCS() override = default;

  // The flag switches job splitting and full translation on.
  void Init(LU_COMPONENTS components, BYTE ucLuType, BYTE ucLuSlot, BYTE ucOption) override;
  void Process(SNA_PIU* pPiu) override;
  void SetCallback(DWORD) override {}

  // The control cut by the end of the last RU (0 none).
  BYTE PendingControl() const { return m_ucPending; }
  DWORD RawRun() const { return m_dwRawRun; }

 private:
  enum STEP : bool { kGoOn = true, kStop = false };

  STEP Dispatch(BYTE b);
  STEP Resume();
  void Text(BYTE b, bool bZeroCheck);
  STEP FormFeedRule();
  void Vcs();
  void Csp();
  void CspParams();
  void Shf(BYTE v);
  void Svf(BYTE v);
  void Skip(BYTE v);
  STEP Trn();
  // A TRN read up to its data, with data bytes still to come.
  bool TrnDataPending() const;
  STEP Percent();
  STEP RunEnd();
  STEP ErrorStep();
  void ClearState();
  void Negative();
  bool Next(BYTE* pb);

  DWORD m_dwTransparency = 0;
  BYTE m_ucPending = 0;
  BYTE m_ucStep = 0;
  BYTE m_ucParamStep = 0;
  BYTE m_ucControlByte = 0;
  BYTE m_ucCount = 0;
  BYTE m_ucChannelIndex = 0;
  PRINTER* m_pPrinter = nullptr;
  sna::HALF_SESSION* m_pHalfSession = nullptr;
  LU_SERVICES* m_pSession = nullptr;
  SNA_PIU* m_pPiu = nullptr;
  DWORD m_dwRawRun = 0;
  BYTE m_ucFileSplit = 0;
  BYTE m_ucFullTranslation = 0;
  bool m_bSplit = false;     // a job split happened in this RU
  bool m_bAnswered = false;  // this RU was answered negatively already
};
