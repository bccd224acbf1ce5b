/*
 * Loads config.dll from the engine's folder, lets it fill the per-LU tables and two raw byte
 * records, and serves copies of them to the rest of the engine. Load asks for the record sizes,
 * allocates, reads, and only then sets m_bHaveRecords; until that flag is set the copying methods
 * return 1 and leave their outputs alone. Reload repeats the last Load with the stored module and
 * name. Clear drops the raw records and the flag but not the LU tables or the driver path. Results
 * are 0 for success and 1 for failure.
 */
#include "link_config.h"

#include <cstring>
#include <new>

namespace {

typedef UINT(WINAPI* PFN_GET_CONFIG_SIZE)(WORD*, WORD*);
typedef UINT(WINAPI* PFN_READ_CONFIG)(LPCSTR, LU_CONFIG_RECORD*, LU_AUX_RECORD*, LU_PRINT_SETTINGS*, BYTE*, BYTE*,
                                      LPSTR);

// Link types whose frame size is fixed, whatever the record holds.
constexpr BYTE LINK_TYPE_FIXED_265 = 0x29;
constexpr BYTE LINK_TYPE_FIXED_2042 = 0x51;

// The little-endian u32 at offset; false when the record ends sooner.
bool ReadDword(const std::vector<BYTE>& rec, size_t offset, DWORD* pValue) {
  // Testing the offset first keeps the subtraction from wrapping. With a 10-byte record and offset
  // 8 only 2 bytes are left, so the read is refused.
  if (offset > rec.size() || rec.size() - offset < sizeof(DWORD)) return false;
  // memcpy, because the offset need not be aligned for a DWORD.
  memcpy(pValue, rec.data() + offset, sizeof(DWORD));
  return true;
}

// A terminated text of a fixed field, bounded by both fields.
template <size_t N, size_t M>
void CopyText(char (&dst)[N], const char (&src)[M]) {
  static_assert(N >= M);
  // A source with no zero byte is cut to M - 1 characters, so the terminator always fits, given N
  // >= M.
  size_t n = strnlen(src, M - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

LINK_CONFIG& TheLinkConfig() {
  static LINK_CONFIG config;
  return config;
}

bool LINK_CONFIG::BuildModulePath(HMODULE hModule, char* pszDest, size_t nSize, LPCSTR pszFile) {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(hModule, path, sizeof path);
  // GetModuleFileNameA returns the buffer size when it truncates, so a length of 260 or more in
  // this 261-byte buffer counts as failure.
  if (n == 0 || n >= sizeof path - 1 || nSize == 0) return false;
  size_t cut = 0;
  // Leaves cut just past the last separator. The colon counts too, so "C:engine.dll" keeps "C:";
  // with no separator the file name stands alone.
  for (size_t i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == ':') cut = i + 1;
  // Takes at most 12 characters, the length of an 8.3 name; a longer name is cut, not refused.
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

// The first character of pszName is dropped: "Xabc" reaches ReadConfig as "abc". A failure before
// Clear leaves earlier records usable; a later one leaves none.
UINT LINK_CONFIG::Load(HMODULE hModule, LPCSTR pszName) {
  m_hModule = hModule;
  if (pszName == nullptr || *pszName == 0 || strlen(pszName) >= sizeof m_szName) return 1;
  char path[MAX_PATH];
  if (!BuildModulePath(hModule, path, sizeof path, "config.dll")) return 1;
  HMODULE hConfig = LoadLibraryA(path);
  if (hConfig == nullptr) return 1;
  m_szName[0] = 0;
  // The copy fits because the length was checked against m_szName above, and pszName + 1 is valid
  // because the name is not empty.
  strcpy(m_szName + 1, pszName + 1);
  Clear();

  // Every failure from here on goes through this, so config.dll is unloaded and no half-loaded
  // records show.
  auto fail = [&] {
    Clear();
    FreeLibrary(hConfig);
    return 1u;
  };
  auto pfnSize = plat::ProcAs<PFN_GET_CONFIG_SIZE>(GetProcAddress(hConfig, "GetConfigSize"));
  WORD linkLen = 0, sessLen = 0;
  if (pfnSize == nullptr || pfnSize(&linkLen, &sessLen) != 0) return fail();
  try {
    // The buffers must have their final size before ReadConfig, which gets their addresses but not
    // their lengths.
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
  // Sizes and flag are set last, after every step that can fail.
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
  // A local copy, because Load writes to m_szName while still reading its argument.
  memcpy(name, m_szName, sizeof name);
  // m_szName starts with a zero byte, which Load would refuse as an empty name.
  name[0] = ' ';
  return Load(m_hModule, name);
}

UINT LINK_CONFIG::GetRecordSizes(DWORD, WORD* pwLinkLen, WORD* pwSessLen) const {
  if (!HaveRecords()) return 1;
  if (pwLinkLen) *pwLinkLen = m_wLinkLen;
  if (pwSessLen) *pwSessLen = m_wSessLen;
  return 0;
}

// Takes no buffer sizes: the caller provides at least the lengths GetRecordSizes reports, or null
// for a record it does not want.
UINT LINK_CONFIG::CopyRecords(DWORD, BYTE* pLink, BYTE* pSess) const {
  if (!HaveRecords()) return 1;
  if (pLink && !m_link.empty()) memcpy(pLink, m_link.data(), m_link.size());
  if (pSess && !m_sess.empty()) memcpy(pSess, m_sess.data(), m_sess.size());
  return 0;
}

UINT LINK_CONFIG::GetLUDescriptor(DWORD, int i, LU_DESCRIPTOR* d) const {
  if (!HaveRecords() || i < 0 || i >= CFG_LU_COUNT || d == nullptr) return 1;
  const LU_CONFIG_RECORD& lu = m_aLu[i];
  const LU_AUX_RECORD& aux = m_aAux[i];
  d->ucSlot = static_cast<BYTE>(i);
  d->ucLocalAddr = lu.ucLocalAddr;
  d->ucLuType = lu.ucLuType;
  d->ucLuRec3 = lu.ucLuNumber;
  memcpy(d->szSessName, lu.szSessName, sizeof d->szSessName);
  // The names cross over here: the descriptor's ucLuNumber is the record's session id, while the
  // record's own ucLuNumber went to ucLuRec3.
  d->ucLuNumber = lu.ucSessionId;
  d->ucModel = lu.ucModel;
  d->ucLuRec14 = lu.ucFF;
  memcpy(d->aucLuRec15, lu.aucLuRec15, sizeof d->aucLuRec15);
  memcpy(d->aucLuRec23, lu.aucLuRec23, sizeof d->aucLuRec23);
  memcpy(d->szCodePage, lu.szCodePage, sizeof d->szCodePage);
  d->ucZero37 = 0;
  d->ucZero39 = 0;
  d->ucEndPrintTimer = lu.ucEndPrintTimer;
  d->dwEndPrintTimeout = lu.dwEndPrintTimeout;
  d->ucLuRec48 = lu.ucLuRec48;
  d->ucCountry = lu.ucCountry;
  d->ucLogonType = lu.ucLogonType;
  d->ucPluNameLen = aux.ucPluNameLen;
  memcpy(d->szPluName, aux.szPluName, sizeof d->szPluName);
  d->ucAux9 = aux.ucAux9;
  memcpy(d->szModeName, aux.szModeName, sizeof d->szModeName);
  d->ucLogonTextLen = aux.ucLogonTextLen;
  memcpy(d->szLogonText, aux.szLogonText, sizeof d->szLogonText);
  static_assert(sizeof d->szLogonText == sizeof aux.szLogonText);
  static_assert(sizeof d->aucPrint99 == sizeof LU_PRINT_SETTINGS::aucPrint99);
  // Print settings are matched by session id, not by slot. Slot i matches itself, so the fields
  // are always filled; if slots 3 and 9 share an id, both get the settings of 9, the last match.
  for (int j = 0; j < CFG_LU_COUNT; ++j) {
    if (m_aLu[j].ucSessionId != d->ucLuNumber) continue;
    const LU_PRINT_SETTINGS& p = m_aPrint[j];
    d->ucEndPrintOnUnbind = p.ucEndPrintOnUnbind;
    d->ucNullToSpace = p.ucNullToSpace;
    d->ucMaxLinesPage = p.ucMaxLinesPage;
    d->ucPageConstant = p.ucPageConstant;
    d->ucTopMargin = p.ucTopMargin;
    d->ucBottomMargin = p.ucBottomMargin;
    d->ucLeftMargin = p.ucLeftMargin;
    d->ucRightMargin = p.ucRightMargin;
    memcpy(d->aucPrint99, p.aucPrint99, sizeof d->aucPrint99);
    d->ucCrLfScs = p.ucCrLfScs;
    d->ucCrLfDsc = p.ucCrLfDsc;
    CopyText(d->szOemCodePage, p.szOemPrintCodePage);
    d->ucPrintToDisk = p.ucPrintToDisk;
    d->ucTransparency = p.ucTransparency;
    CopyText(d->szInitFile, p.szInitFile);
    CopyText(d->szTermFile, p.szTermFile);
    d->ucIgnoreHostMargins = p.ucIgnoreHostMargins;
    d->ucFontsControls = p.ucFontsControls;
    d->dwDscMaxCharPerLine = p.dwDscMaxCharPerLine;
  }
  return 0;
}

void LINK_CONFIG::DumpRecords(DUMP_FILE* pFile) const {
  static const char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  auto dump = [&](const std::vector<BYTE>& rec, const char* pszLabel) {
    if (!HaveRecords() || rec.empty()) return;
    pFile->Write(rec.data(), static_cast<DWORD>(rec.size()), pszLabel);
    // Writes 1 to 16 blanks: a 40-byte record gets 8, and a 48-byte record gets a full 16.
    pFile->Write(kBlanks, static_cast<DWORD>(sizeof kBlanks - rec.size() % sizeof kBlanks), nullptr);
  };
  dump(m_link, "**LINK LINK CONFIGURATION RECORD");
  dump(m_sess, "**LINK SESS CONFIGURATION RECORD");
}

UINT LINK_CONFIG::GetLinkOpenParms(DWORD, LINK_OPEN_BLOCK* b) const {
  if (!HaveRecords() || b == nullptr || m_link.size() <= CFG_LINK_TYPE_OFFSET) return 1;
  // A driver path the block cannot hold whole would open another file, or none.
  size_t pathLen = strlen(m_szDriverPath);
  if (pathLen >= sizeof b->szDriverPath) return 1;
  BYTE type = m_link[CFG_LINK_TYPE_OFFSET];
  // The caller's wMaxFrame is the default, kept for link types with neither a size field nor a
  // fixed size, so it must be set before the call.
  DWORD frame = b->wMaxFrame;
  int frameAt = CfgLinkFrameSizeOffset(type);
  if (frameAt >= 0) {
    // The record is too short for the field its link type names.
    if (!ReadDword(m_link, static_cast<size_t>(frameAt), &frame)) return 1;
  } else if (type == LINK_TYPE_FIXED_265) {
    frame = 265;
  } else if (type == LINK_TYPE_FIXED_2042) {
    frame = 2042;
  }
  // The block is written only after the last check, so a failed call leaves it unchanged.
  b->ucLinkType = type;
  b->wMaxFrame = static_cast<WORD>(frame);
  memcpy(b->szDriverPath, m_szDriverPath, pathLen + 1);
  b->dwShortResponse =
      (type == CFG_LINK_TYPE_DEMO && m_link.size() > CFG_LINK_SHORT_RESPONSE_OFFSET && m_link[CFG_LINK_SHORT_RESPONSE_OFFSET] == 1)
          ? 1
          : 0;
  for (int i = 0; i < CFG_LU_COUNT; ++i) b->aucLocalAddr[i] = m_aLu[i].ucLocalAddr;
  return 0;
}
