// An in-process rig for an LU session (the printer LU, or the display LU): a node that keeps what the session sends, the
// session opened on an LU descriptor with the engine's code page tables (VORIN.dll from the
// output folder), and the host's requests built as PIUs with their sequence numbers. The
// unit tests, the fuzz target and the benchmark drive the session through it.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../dsp_lu_session.h"
#include "../prt_lu_session.h"
#include "../../engine/dispatcher.h"
#include "../../sna/sna_piu.h"

namespace prtrig {

constexpr BYTE kLuAddress = 2, kPluAddress = 1;

class RIG_NODE : public NODE_SERVICES {
 public:
  BYTE GetLinkType() const override { return ucLinkType; }
  WORD GetMaxFrameSize() const override { return wMaxFrame; }
  WORD SendToLink(SNA_PIU* pPiu) override {
    if (pPiu == nullptr) return 1;
    if (bKeep) {
      std::vector<BYTE> image(pPiu->GetLength());
      pPiu->GetImage(image.data(), static_cast<DWORD>(image.size()));
      sent.push_back(std::move(image));
    }
    ++nSent;
    delete pPiu;
    return 0;
  }
  void SetFrameSize(DWORD dwSize, DWORD dwChaining) override {
    dwFrame = dwSize;
    dwChain = dwChaining;
  }
  void GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const override {
    *pdwSize = dwFrame;
    *pdwChaining = dwChain;
  }

  BYTE ucLinkType = 0x20;
  WORD wMaxFrame = 521;
  DWORD dwFrame = 521, dwChain = 0;
  bool bKeep = true;
  size_t nSent = 0;
  std::vector<std::vector<BYTE>> sent;  // images of what the session sent
};

// The usual printer settings: 66 lines of 132 positions, code page 037.
inline LU_DESCRIPTOR Settings() {
  LU_DESCRIPTOR d;
  memset(&d, 0, sizeof d);
  d.ucSlot = 1;
  d.ucLocalAddr = kLuAddress;
  d.ucLuType = 3;
  d.ucLuNumber = 1;
  memcpy(d.szCodePage, "CP037", 6);
  d.ucTopMargin = 1;
  d.ucBottomMargin = 66;
  d.ucLeftMargin = 1;
  d.ucRightMargin = 132;
  d.ucCrLfScs = 1;
  return d;
}

template <class SESSION>
class RIG_FOR {
 public:
  // Opens the session; the open result. dwActive: the host activated the LU before.
  WORD Open(HMODULE hEngine, const LU_DESCRIPTOR& desc, DWORD dwShortResponse = 1, DWORD dwActive = 0,
            DWORD dwUser = 0) {
    m_desc = desc;
    pSession = std::make_unique<SESSION>();
    LU_OPEN_BLOCK b{};
    b.dwModule = reinterpret_cast<DWORD>(hEngine);
    b.dwFrontEnd = 0x77;
    b.dwDescriptor = reinterpret_cast<DWORD>(&m_desc);
    b.dwActivation = static_cast<DWORD>(kLuAddress) << 8 | dwActive;
    b.dwUser = dwUser;
    b.dwShortResponse = dwShortResponse;
    b.dwNode = reinterpret_cast<DWORD>(static_cast<NODE_SERVICES*>(&node));
    return pSession->Open(b);
  }
  void Close() { pSession.reset(); }

  // One request from the host, taken at once unless the front end holds a print buffer.
  void Deliver(const std::vector<BYTE>& image) {
    pSession->Receive(new SNA_PIU(image.data(), static_cast<DWORD>(image.size())));
    Pump();
  }
  // Queued requests, one a pass, while no print buffer is held (a display takes each at once).
  void Pump() {
    if constexpr (requires(SESSION& s) { s.ProcessQueued(); }) {
      while (pSession->QueuedCount() && !pSession->GetPrintWait()) pSession->ProcessQueued();
    }
  }

  std::vector<BYTE> Actlu() { return {0x2D, 0x00, kLuAddress, 0x00, 0x00, ++m_wSscp, 0x6B, 0x80, 0x00, 0x0D, 0x01, 0x01}; }
  std::vector<BYTE> Dactlu() { return {0x2D, 0x00, kLuAddress, 0x00, 0x00, ++m_wSscp, 0x6B, 0x80, 0x00, 0x0E}; }
  // A BIND of the LU type with the secondary's pacing count, FM and TS profiles.
  std::vector<BYTE> Bind(BYTE ucLuType = 1, BYTE ucPacing = 0, BYTE ucFm = 3, BYTE ucTs = 3) {
    m_wLuLu = 0;
    return Sc({0x31, 0x01, ucFm, ucTs, 0xB1, 0x90, 0x30, 0x80, 0x00, ucPacing, 0x85, 0x85, 0x00, 0x00, ucLuType, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xC8, 0xD6, 0xE2, 0x00, 0x00, 0x00});
  }
  std::vector<BYTE> Sdt() { return Sc({0xA0}); }
  std::vector<BYTE> Unbind() { return Sc({0x32, 0x01}); }
  // An LU-LU data request; rh0 holds its chain bits, rh1 and rh2 as sent.
  std::vector<BYTE> Data(BYTE rh0, BYTE rh1, BYTE rh2, const std::vector<BYTE>& ru) {
    ++m_wLuLu;
    const BYTE header[] = {0x2C, 0x00, kLuAddress, kPluAddress, static_cast<BYTE>(m_wLuLu >> 8),
                           static_cast<BYTE>(m_wLuLu), static_cast<BYTE>(rh0 & 0x03), rh1, rh2};
    return Image(header, ru);
  }
  // ACTLU, BIND and SDT.
  void Start(BYTE ucPacing = 0) {
    Deliver(Actlu());
    Deliver(Bind(1, ucPacing));
    Deliver(Sdt());
  }

  // SSCP-LU data.
  std::vector<BYTE> SscpData(const std::vector<BYTE>& ru) {
    const BYTE header[] = {0x2C, 0x00, kLuAddress, 0x00, 0x00, ++m_wSscp, 0x03, 0x80, 0x00};
    return Image(header, ru);
  }
  // A DFC request on the normal flow: its code and the bytes after it.
  std::vector<BYTE> Dfc(const std::vector<BYTE>& ru) {
    ++m_wLuLu;
    const BYTE header[] = {0x2C, 0x00, kLuAddress, kPluAddress, static_cast<BYTE>(m_wLuLu >> 8),
                           static_cast<BYTE>(m_wLuLu), 0x4B, 0x80, 0x00};
    return Image(header, ru);
  }
  // An expedited session-control or DFC request.
  std::vector<BYTE> Sc(const std::vector<BYTE>& ru) {
    const BYTE header[] = {0x2D, 0x00, kLuAddress, kPluAddress, 0x00, ++m_wExpedited, 0x6B, 0x80, 0x00};
    return Image(header, ru);
  }

  RIG_NODE node;
  std::unique_ptr<SESSION> pSession;

 private:
  // The 9 header bytes and the RU in one image.
  static std::vector<BYTE> Image(const BYTE (&header)[9], const std::vector<BYTE>& ru) {
    std::vector<BYTE> image(sizeof header + ru.size());
    memcpy(image.data(), header, sizeof header);
    if (!ru.empty()) memcpy(image.data() + sizeof header, ru.data(), ru.size());
    return image;
  }
  LU_DESCRIPTOR m_desc = {};
  BYTE m_wSscp = 0, m_wExpedited = 0;
  WORD m_wLuLu = 0;
};

using RIG = RIG_FOR<PRT_LU_SESSION>;
using DSP_RIG = RIG_FOR<DSP_LU_SESSION>;

// The engine's library (its Win32 path), for its code page tables; loaded once.
inline HMODULE EngineModule(const std::string& winPath) {
  static HMODULE h = LoadLibraryA(winPath.c_str());
  return h;
}

}  // namespace prtrig
