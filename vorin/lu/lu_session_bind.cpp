// What every BIND needs of the LU session: the profile check, the LU names shown to the front
// end, the RU and frame sizes; and the host code page the session translates with.
#include <cstring>

#include "lu_session.h"

#include "../display/screen.h"
#include "../engine/frontend.h"
#include "../engine/link_config.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

namespace {
constexpr DWORD kBindFmProfile = 2, kBindTsProfile = 3, kBindSecondaryRu = 10, kBindCryptography = 26,
                kBindPrimaryName = 27;
constexpr BYTE kProfile = 3;
constexpr BYTE kLuTypeDisplay = 2;
constexpr BYTE kRuSizeGiven = 0x80;
constexpr size_t kCodePageName = 5;  // "CP" and three digits
// The presentation space sizes of a BIND: the kind at byte 24, rows and columns after 20.
constexpr DWORD kBindScreenKind = 24, kBindDefaultRows = 20, kBindDefaultColumns = 21, kBindAlternateRows = 22,
                kBindAlternateColumns = 23;
enum : BYTE { kScreenModel = 0x03, kScreenDefaultGiven = 0x7E, kScreenBothGiven = 0x7F };
}  // namespace

DWORD LU_SESSION::CheckBindProfiles(SNA_PIU* pBind, bool bAnswer) {
  // Both profiles must be 3, and the first that is not ends the check, so at most one refusal goes
  // out. It names the byte at fault: a wrong TS profile answers 08 35 00 03 and the BIND code.
  for (DWORD at : {kBindFmProfile, kBindTsProfile}) {
    BYTE v = 0;
    pBind->GetRU(&v, at);
    if (v == kProfile) continue;
    if (m_descriptor.ucLuType == kLuTypeDisplay) m_oia.SetInputInhibit(oia::kInputProgCheck, lus::kInhibitBindProfile);
    const BYTE ru[] = {0x08, 0x35, 0x00, static_cast<BYTE>(at), sna::RQ_BIND};
    m_halfSession.SendNegativeResponseData(ru, sizeof ru);
    return 1;
  }
  // With bAnswer false the caller still owes the positive response; a refusal is sent either way.
  if (bAnswer) {
    const BYTE ru[] = {sna::RQ_BIND};
    m_halfSession.SendPositiveResponseData(ru, sizeof ru);
  }
  return 0;
}

void LU_SESSION::ReportBindNames(SNA_PIU* pBind) {
  DWORD p = kBindPrimaryName;
  BYTE b = 0;
  if (!pBind->GetRU(&b, kBindCryptography)) return;
  // With a non-zero byte 26, nine more bytes stand before the primary name's length, which moves
  // from 27 to 36.
  if (b != 0) p += 9;
  const UINT texts[] = {lus::kTextPrimaryName, lus::kTextSecondaryName};
  for (int which = 0; which < 2; ++which) {
    BYTE n = 0;
    if (!pBind->GetRU(&n, p)) return;
    if (n != 0) {
      char name[lus::kNameBuffer] = {};
      // A longer name is shown cut to the buffer.
      for (DWORD i = 0; i < n && i + 1 < lus::kNameBuffer; ++i) {
        BYTE c = 0;
        if (!pBind->GetRU(&c, p + 1 + i)) return;
        name[i] = static_cast<char>(ToPC(c));
      }
      char line[lus::kTextLength + lus::kNameBuffer];
      LoadText(texts[which], line, lus::kTextLength);
      strncat(line, name, lus::kNameBuffer);
      FeShowText(m_dwFrontEnd, line);
    }
    // Steps over the length byte and the whole name, including what was cut from the display: a
    // name of 8 at 27 leads to 36.
    p += n + 1u;
    if (which == 1) return;
    // The user data and the user request correlation field.
    for (int skip = 0; skip < 2; ++skip) {
      BYTE len = 0;
      if (!pBind->GetRU(&len, p)) return;
      p += len + 1u;
    }
  }
}

void LU_SESSION::SetRuSizes(SNA_PIU* pBind) {
  if (m_pNode == nullptr) return;
  DWORD frame = 0, chaining = 0;
  m_pNode->GetFrameLimits(&frame, &chaining);
  BYTE b = 0;
  pBind->GetRU(&b, kBindSecondaryRu);
  const DWORD max = m_pNode->GetMaxFrameSize();
  // Without a given RU size the node's largest frame is used and its chaining setting kept.
  if (!(b & kRuSizeGiven)) {
    m_pNode->SetFrameSize(max, chaining);
    return;
  }
  // The high four bits times a power of two from the low four: 0x87 gives 8 << 7 = 1024. The frame
  // adds 9 bytes for TH and RH, 1033, unless the node's maximum is smaller.
  m_dwRuSize = static_cast<DWORD>(b >> 4) << (b & 0x0F);
  frame = m_dwRuSize + 9 < max ? m_dwRuSize + 9 : max;
  // A display of 1920 positions asks for chaining when the RU size is below 3840. For a printer
  // the presentation size is 0, so the node's own setting stands.
  if (2 * PresentationSize() > m_dwRuSize) chaining = 1;
  m_pNode->SetFrameSize(frame, chaining);
}

void LU_SESSION::SetScreenSizes(SNA_PIU* pBind) {
  SCREEN* pScreen = m_components.pScreen;
  if (pScreen == nullptr) return;
  BYTE kind = 0;
  BYTE size[4] = {};
  pBind->GetRU(&kind, kBindScreenKind);
  const DWORD at[4] = {kBindDefaultRows, kBindDefaultColumns, kBindAlternateRows, kBindAlternateColumns};
  for (int i = 0; i < 4; ++i) pBind->GetRU(&size[i], at[i]);
  DWORD dwDefault = scr::kSize24x80;
  DWORD dwAlternate = scr::kSize24x80;
  // The top bit is ignored, so 0xFF counts as 0x7F. With 24, 80, 43 and 80 in the four bytes that
  // kind gives 1920 and 3440; an unlisted kind leaves both at 24x80.
  switch (kind & 0x7F) {
    case kScreenModel: dwAlternate = SCREEN::SizeOfModel(m_descriptor.ucModel); break;
    case kScreenDefaultGiven:
      dwDefault = static_cast<DWORD>(size[0]) * size[1];
      dwAlternate = pScreen->GetAlternateSize();
      break;
    case kScreenBothGiven:
      dwDefault = static_cast<DWORD>(size[0]) * size[1];
      dwAlternate = static_cast<DWORD>(size[2]) * size[3];
      break;
    default: break;
  }
  pScreen->SetDefaultSizeValue(dwDefault);
  pScreen->SetAlternateSizeValue(dwAlternate);
  // Comes last, so that the default it applies is the one just stored.
  pScreen->SetDefaultSize();
}

bool LU_SESSION::BuildModulePath(HMODULE hModule, char* pszDest, DWORD cchDest, const char* pszFile) {
  return LINK_CONFIG::BuildModulePath(hModule, pszDest, cchDest, pszFile);
}

WORD LU_SESSION::LoadCodePage(HMODULE hModule) {
  // One table per session: a later call is refused and the first table stays.
  if (m_pCodePage) return 1;
  char name[kCodePageName + 1] = {};
  memcpy(name, m_descriptor.szCodePage, kCodePageName);
  const bool custom1 = strcmp(name, "CP001") == 0, custom2 = strcmp(name, "CP002") == 0;
  if (custom1 || custom2) {
    char path[lus::kTextLength];
    HANDLE h = INVALID_HANDLE_VALUE;
    if (BuildModulePath(hModule, path, sizeof path, custom1 ? "Custom1.xlt" : "Custom2.xlt"))
      h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      m_hCodePageBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, lus::kCodePageBytes);
      // The lock is held until the destructor, because m_pCodePage points into the block.
      BYTE* table = m_hCodePageBlock ? static_cast<BYTE*>(GlobalLock(m_hCodePageBlock)) : nullptr;
      if (table == nullptr) {
        if (m_hCodePageBlock) GlobalFree(m_hCodePageBlock);
        m_hCodePageBlock = nullptr;
        CloseHandle(h);
        return 1;
      }
      // A short file leaves the rest of the table zero.
      DWORD got = 0;
      ReadFile(h, table, lus::kCodePageBytes, &got, nullptr);
      CloseHandle(h);
      m_pCodePage = table;
    } else {
      // The descriptor copy is changed too, so Descriptor() names the table tried next instead of
      // the missing file.
      memcpy(m_descriptor.szCodePage, "CP037", kCodePageName);
      strcpy(name, "CP037");
      ShowText(lus::kTextCustomMissing);
    }
  }
  if (m_pCodePage == nullptr) {
    m_hCodePageInfo = FindResourceA(hModule, name, "CODEPAGE");
    m_hCodePageResource = m_hCodePageInfo ? LoadResource(hModule, m_hCodePageInfo) : nullptr;
    const BYTE* table = m_hCodePageResource ? static_cast<const BYTE*>(LockResource(m_hCodePageResource)) : nullptr;
    // Two tables of 256 bytes are needed, to PC and then to host; ToHost reads up to index 511, so
    // a shorter resource is refused.
    if (table && SizeofResource(hModule, m_hCodePageInfo) >= lus::kCodePageBytes) m_pCodePage = table;
  }
  return m_pCodePage ? 0 : 1;
}
