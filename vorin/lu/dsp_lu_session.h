// DSP_LU_SESSION: the display LU (LU type 2). It keeps the terminal's presentation space,
// keyboard and 3270 data stream handler for the front end, logs on when the host activates
// the LU (dsp_lu_session_logon.cpp), checks the BIND and routes each request it is handed.
#pragma once

#include "lu_session.h"
#include "../display/coh.h"
#include "../display/keyboard.h"
#include "../display/screen.h"
#include "../print/printer.h"

namespace dsplu {
constexpr BYTE kLuTypeDisplay = 2;
constexpr WORD kInhibitBindCrypto = 725;
// The largest INIT-SELF: its fixed bytes, an 8-character LU name and a 111-byte text.
constexpr DWORD kLogonBuffer = 17 + 8 + 111;
constexpr DWORD kDefaultSize = 1920;
// Logon types of the descriptor.
enum : BYTE { kLogonManual = 0, kLogonCharacter = 1, kLogonFormatted = 2 };
}  // namespace dsplu

class DSP_LU_SESSION : public LU_SESSION {
 public:
  DSP_LU_SESSION() = default;
  ~DSP_LU_SESSION() override = default;

  WORD Open(LU_OPEN_BLOCK block) override;
  void Receive(SNA_PIU* pPiu) override { ProcessRequest(pPiu); }
  DWORD PrintDone() override { return 1; }
  DWORD OpenPrintReady() override { return 1; }
  void EndPrintTimeout() override {}
  void Dump(DUMP_FILE* pFile) override { m_screen.Dump(pFile); }

  // Takes the PIU and frees it.
  void ProcessRequest(SNA_PIU* pPiu);
  void Logon();

  KEYBOARD& Keyboard() { return m_keyboard; }
  SCREEN& Screen() { return m_screen; }
  COH& Handler() { return m_coh; }

 private:
  void Bind(SNA_PIU* pBind);
  void LuLuData(SNA_PIU* pPiu);
  void SscpData(SNA_PIU* pPiu);
  void Bid(WORD wResult);
  void Signal();
  void Deactivated();
  void Unbound();
  void SetBound();
  DWORD PresentationSize() const override { return m_screen.GetBufferSize(); }
  // The SSCP-LU request of a logon: the RH and the RU bytes.
  void SendLogon(const BYTE* pRh, const BYTE* pRu, DWORD cbRu);

  COH m_coh;
  SCREEN m_screen;
  KEYBOARD m_keyboard;
  PRINTER m_printer;
};
