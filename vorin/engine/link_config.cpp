#include "link_config.h"

#include <cstring>
#include <new>

namespace {

typedef UINT(WINAPI* PFN_GET_CONFIG_SIZE)(WORD*, WORD*);
typedef UINT(WINAPI* PFN_READ_CONFIG)(LPCSTR, LU_CONFIG_RECORD*, LU_AUX_RECORD*, LU_PRINT_SETTINGS*, BYTE*, BYTE*,
                                      LPSTR);

DWORD ReadDword(const std::vector<BYTE>& rec, size_t offset, bool* ok) {
  if (offset + 4 > rec.size()) {
    *ok = false;
    return 0;
  }
  DWORD v;
  memcpy(&v, rec.data() + offset, 4);
  return v;
}

}  // namespace

LINK_CONFIG& TheLinkConfig() {
  static LINK_CONFIG config;
  return config;
}

bool LINK_CONFIG::BuildModulePath(HMODULE hModule, char* pszDest, size_t nSize, LPCSTR pszFile) {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(hModule, path, sizeof path);
  if (n == 0 || n >= sizeof path - 1 || nSize == 0) return false;
  size_t cut = 0;
  for (size_t i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == ':') cut = i + 1;
  size_t fileLen = strnlen(pszFile, 12);
  if (cut + fileLen + 1 > nSize) return false;
  memcpy(pszDest, path, cut);
  memcpy(pszDest + cut, pszFile, fileLen);
  pszDest[cut + fileLen] = 0;
  return true;
}

void LINK_CONFIG::Clear() {
  m_bHaveRecords = false;
  m_link.clear();
  m_sess.clear();
  m_wLinkLen = m_wSessLen = 0;
}

UINT LINK_CONFIG::Load(HMODULE hModule, LPCSTR pszName) {
  m_hModule = hModule;
  if (pszName == nullptr || *pszName == 0 || strlen(pszName) >= sizeof m_szName) return 1;
  char path[MAX_PATH];
  if (!BuildModulePath(hModule, path, sizeof path, "config.dll")) return 1;
  HMODULE hConfig = LoadLibraryA(path);
  if (hConfig == nullptr) return 1;
  m_szName[0] = 0;
  strcpy(m_szName + 1, pszName + 1);
  Clear();

  auto fail = [&] {
    Clear();
    FreeLibrary(hConfig);
    return 1u;
  };
  auto pfnSize = plat::ProcAs<PFN_GET_CONFIG_SIZE>(GetProcAddress(hConfig, "GetConfigSize"));
  WORD linkLen = 0, sessLen = 0;
  if (pfnSize == nullptr || pfnSize(&linkLen, &sessLen) != 0) return fail();
  try {
    m_link.assign(linkLen, 0);
    m_sess.assign(sessLen, 0);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  auto pfnRead = plat::ProcAs<PFN_READ_CONFIG>(GetProcAddress(hConfig, "ReadConfig"));
  char driver[260] = {};
  if (pfnRead == nullptr ||
      pfnRead(m_szName + 1, m_aLu, m_aAux, m_aPrint, m_link.empty() ? nullptr : m_link.data(),
              m_sess.empty() ? nullptr : m_sess.data(), driver) != 0)
    return fail();
  driver[sizeof driver - 1] = 0;
  if (!BuildModulePath(hModule, m_szDriverPath, sizeof m_szDriverPath, driver)) return fail();
  m_wLinkLen = linkLen;
  m_wSessLen = sessLen;
  m_bHaveRecords = true;
  FreeLibrary(hConfig);
  return 0;
}

UINT LINK_CONFIG::Reload() {
  if (m_hModule == nullptr || m_szName[1] == 0) return 1;
  // Load strips the first character again, so hand it a name with one in front.
  char name[sizeof m_szName];
  memcpy(name, m_szName, sizeof name);
  name[0] = ' ';
  return Load(m_hModule, name);
}

UINT LINK_CONFIG::GetRecordSizes(DWORD, WORD* pwLinkLen, WORD* pwSessLen) const {
  if (!HaveRecords()) return 1;
  if (pwLinkLen) *pwLinkLen = m_wLinkLen;
  if (pwSessLen) *pwSessLen = m_wSessLen;
  return 0;
}

UINT LINK_CONFIG::CopyRecords(DWORD, BYTE* pLink, BYTE* pSess) const {
  if (!HaveRecords()) return 1;
  if (pLink && !m_link.empty()) memcpy(pLink, m_link.data(), m_link.size());
  if (pSess && !m_sess.empty()) memcpy(pSess, m_sess.data(), m_sess.size());
  return 0;
}

UINT LINK_CONFIG::GetLUDescriptor(DWORD, int i, LU_DESCRIPTOR* d) const {
  if (!HaveRecords() || i < 0 || i >= VORIN_LU_COUNT || d == nullptr) return 1;
  const LU_CONFIG_RECORD& lu = m_aLu[i];
  const BYTE* luBytes = reinterpret_cast<const BYTE*>(&lu);
  const BYTE* aux = m_aAux[i].aucData;
  d->ucSlot = static_cast<BYTE>(i);
  d->ucLocalAddr = luBytes[0];
  d->ucLuType = luBytes[2];
  d->ucLuRec3 = luBytes[3];
  memcpy(d->szSessName, luBytes + 4, 8);
  d->ucLuNumber = luBytes[12];
  d->ucModel = luBytes[13];
  d->ucLuRec14 = luBytes[14];
  memcpy(d->aucLuRec15, luBytes + 15, 8);
  memcpy(d->aucLuRec23, luBytes + 23, 8);
  memcpy(d->szCodePage, luBytes + 31, 6);
  d->ucZero37 = 0;
  d->ucZero39 = 0;
  d->ucEndPrintTimer = luBytes[40];
  memcpy(&d->dwEndPrintTimeout, luBytes + 44, 4);
  d->ucLuRec48 = luBytes[48];
  d->ucCountry = luBytes[38];
  d->ucLogonType = luBytes[1];
  d->ucPluNameLen = aux[0];
  memcpy(d->szPluName, aux + 1, 8);
  d->ucAux9 = aux[9];
  memcpy(d->szModeName, aux + 10, 8);
  d->ucLogonTextLen = aux[18];
  memcpy(d->szLogonText, aux + 19, 111);
  for (int j = 0; j < VORIN_LU_COUNT; ++j) {
    if (reinterpret_cast<const BYTE*>(&m_aLu[j])[12] != d->ucLuNumber) continue;
    const BYTE* p = reinterpret_cast<const BYTE*>(&m_aPrint[j]);
    d->ucEndPrintOnUnbind = p[0x59];
    d->ucNullToSpace = p[0x5C];
    d->ucMaxLinesPage = p[0x5D];
    d->ucPageConstant = p[0x5E];
    d->ucTopMargin = p[0x5F];
    d->ucBottomMargin = p[0x60];
    d->ucLeftMargin = p[0x61];
    d->ucRightMargin = p[0x62];
    memcpy(d->aucPrint99, p + 0x63, sizeof d->aucPrint99);
    d->ucCrLfScs = p[0x98];
    d->ucCrLfDsc = p[0x99];
    // The three texts are copied as terminated texts, bounded by their fields.
    auto copyText = [](char* dst, const BYTE* src) {
      size_t n = strnlen(reinterpret_cast<const char*>(src), 255);
      memcpy(dst, src, n);
      dst[n] = 0;
    };
    copyText(d->szOemCodePage, p + 0x9C);
    d->ucPrintToDisk = p[0x9B];
    d->ucTransparency = p[0x39C];
    copyText(d->szInitFile, p + 0x19C);
    copyText(d->szTermFile, p + 0x29C);
    d->ucIgnoreHostMargins = p[0x39D];
    d->ucFontsControls = p[0x9A];
    memcpy(&d->dwDscMaxCharPerLine, p + 0x94, 4);
  }
  return 0;
}

UINT LINK_CONFIG::GetLinkOpenParms(DWORD, LINK_OPEN_BLOCK* b) const {
  if (!HaveRecords() || b == nullptr || m_link.size() < 5) return 1;
  // A driver path the block cannot hold whole would open another file, or none.
  size_t pathLen = strlen(m_szDriverPath);
  if (pathLen >= sizeof b->szDriverPath) return 1;
  BYTE type = m_link[4];
  bool ok = true;
  DWORD frame = b->wMaxFrame;
  if (type == 0x20 || type == 0x52) frame = ReadDword(m_link, 24, &ok);
  else if (type == 0x21 || type == 0x22 || type == 0x24) frame = ReadDword(m_link, 16, &ok);
  else if (type == 0x23 || type == 0x25 || type == 0x2D || type >= 0x53) frame = ReadDword(m_link, 12, &ok);
  else if (type == 0x27) frame = ReadDword(m_link, 8, &ok);
  else if (type == 0x29) frame = 265;
  else if (type == 0x51) frame = 2042;
  if (!ok) return 1;  // the record is too short for the field its link type names
  b->ucLinkType = type;
  b->wMaxFrame = static_cast<WORD>(frame);
  memcpy(b->szDriverPath, m_szDriverPath, pathLen + 1);
  b->dwShortResponse = (type == 0x23 && m_link.size() > 33 && m_link[33] == 1) ? 1 : 0;
  for (int i = 0; i < VORIN_LU_COUNT; ++i) b->aucLocalAddr[i] = reinterpret_cast<const BYTE*>(&m_aLu[i])[0];
  return 0;
}
