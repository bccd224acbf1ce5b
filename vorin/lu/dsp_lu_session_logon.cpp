// The logon the display LU sends on the SSCP-LU session when the host activates it: the
// logon text as characters, or an INIT-SELF naming the mode and the host application.
#include <cstring>

#include "dsp_lu_session.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

namespace {
constexpr BYTE kRhCharacter[3] = {0x03, 0x80, 0x00};
constexpr BYTE kRhFormatted[3] = {0x0B, 0x80, 0x00};
constexpr BYTE kInitSelf[4] = {0x01, 0x06, 0x81, 0x00};
constexpr BYTE kNameTypeLu = 0xF3, kHostNewLine = 0x15;
constexpr DWORD kModeName = 8, kMaxPluName = 8, kMaxLogonText = 111;

BYTE Raised(char c) { return static_cast<BYTE>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }
}  // namespace

void DSP_LU_SESSION::SendLogon(const BYTE* pRh, const BYTE* pRu, DWORD cbRu) {
  // The RH takes the last three header bytes, and the TH stays zero after its first byte. cbRu may
  // be at most kLogonBuffer, the room left behind the header.
  BYTE image[sna::PIU_HEADER_LENGTH + dsplu::kLogonBuffer] = {sna::TH0_WHOLE_NORMAL};
  memcpy(image + sna::PIU_HEADER_LENGTH - 3, pRh, 3);
  memcpy(image + sna::PIU_HEADER_LENGTH, pRu, cbRu);
  SNA_PIU* p = new SNA_PIU(image, static_cast<DWORD>(sna::PIU_HEADER_LENGTH + cbRu));
  if (p->IsEmpty()) {
    delete p;
    return;
  }
  m_halfSession.SendSscpData(p);
}

void DSP_LU_SESSION::Logon() {
  m_screen.Clear(0);
  // The cut to 111 keeps both forms inside the buffer: the INIT-SELF fills it exactly at its
  // largest, 4 + 8 + 2 + 8 + 2 + 1 + 111 = 136 bytes.
  const DWORD textLen = m_descriptor.ucLogonTextLen < kMaxLogonText ? m_descriptor.ucLogonTextLen : kMaxLogonText;
  BYTE ru[dsplu::kLogonBuffer] = {};
  DWORD n = 0;
  if (m_descriptor.ucLogonType == dsplu::kLogonCharacter) {
    for (DWORD i = 0; i < textLen; ++i) ru[n++] = ToHost(static_cast<BYTE>(m_descriptor.szLogonText[i]));
    ru[n++] = kHostNewLine;
    SendLogon(kRhCharacter, ru, n);
  } else if (m_descriptor.ucLogonType == dsplu::kLogonFormatted) {
    memcpy(ru, kInitSelf, sizeof kInitSelf);
    n = sizeof kInitSelf;
    // All eight bytes are taken whatever the name's length, so the descriptor must supply the
    // padding. Raising comes before ToHost because it works on PC letters.
    for (DWORD i = 0; i < kModeName; ++i) ru[n++] = ToHost(Raised(m_descriptor.szModeName[i]));
    const DWORD nameLen = m_descriptor.ucPluNameLen < kMaxPluName ? m_descriptor.ucPluNameLen : kMaxPluName;
    ru[n++] = kNameTypeLu;
    ru[n++] = static_cast<BYTE>(nameLen);
    for (DWORD i = 0; i < nameLen; ++i) ru[n++] = ToHost(Raised(m_descriptor.szPluName[i]));
    ru[n++] = 0x00;
    ru[n++] = 0x00;
    ru[n++] = static_cast<BYTE>(textLen);
    for (DWORD i = 0; i < textLen; ++i) ru[n++] = ToHost(static_cast<BYTE>(m_descriptor.szLogonText[i]));
    SendLogon(kRhFormatted, ru, n);
  }
  // Reached for every logon type: with a manual logon nothing is sent, yet the session turns
  // active and the SSCP owns the OIA.
  SetActive();
}
