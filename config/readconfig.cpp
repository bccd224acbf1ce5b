// GetConfigSize and ReadConfig: the print server's settings packed into the engine's records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_exports.h"
#include "config_state.h"

namespace {

// The layout GetConfigSize reported, so that ReadConfig never fills buffers sized for the other.
enum class Layout { Unknown, Normal, Demo };
Layout gLayout = Layout::Unknown;

// Only the exact text "DemoLink" selects the demo form; a missing value, or one too long for
// dwSize, reads as empty and gives Normal.
Layout ReadLayout(DWORD dwSize) {
  std::string link = cfg::ReadText(CFG_REAL_KEY, CFG_CURRENT_VERSION, "SelectedLink", "", dwSize);
  return link == "DemoLink" ? Layout::Demo : Layout::Normal;
}

// Reads the values of one LU key of the real key, opened once.
class LU_READER {
 public:
  explicit LU_READER(int lu) {
    snprintf(m_szKey, sizeof m_szKey, "LU%d", lu);
    std::string path = CFG_REAL_KEY "\\";
    path += m_szKey;
    // A null handle stands for a key that is absent or cannot be opened, and makes Text return its
    // defaults.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &m_hk) != ERROR_SUCCESS) m_hk = nullptr;
  }
  ~LU_READER() {
    if (m_hk) RegCloseKey(m_hk);
  }
  LU_READER(const LU_READER&) = delete;
  LU_READER& operator=(const LU_READER&) = delete;

  // A missing key or value, or one longer than the 256-byte buffer, reads as the default.
  std::string Text(LPCSTR pszValue, LPCSTR pszDefault) {
    char buffer[256];
    DWORD length = sizeof buffer;
    DWORD type = 0;
    if (m_hk && cfg::QueryText(m_hk, pszValue, reinterpret_cast<LPBYTE>(buffer), &length, &type))
      return std::string(buffer, strnlen(buffer, length));
    return pszDefault;
  }
  int Number(LPCSTR pszValue, LPCSTR pszDefault) { return atoi(Text(pszValue, pszDefault).c_str()); }
  // A byte field holds the number's low byte (modulo 256): stored settings rely on it.
  BYTE Byte(LPCSTR pszValue, LPCSTR pszDefault) {
    // For example, 300 is stored as 44 and -1 as 255.
    return static_cast<BYTE>(static_cast<unsigned>(Number(pszValue, pszDefault)) & 0xFF);
  }
  void CopyText(LPCSTR pszValue, char* pszOut) {
    std::string text = Text(pszValue, "");
    memcpy(pszOut, text.c_str(), text.size() + 1);  // at most 255 characters and the NUL
  }
  // Opens a handle of its own because m_hk has read access only. A failure is ignored.
  void WriteBack(LPCSTR pszValue, LPCSTR pszText) {
    HKEY hk;
    if (cfg::CreateKey(HKEY_LOCAL_MACHINE, CFG_REAL_KEY, m_szKey, REG_OPTION_NON_VOLATILE, "REG_SZ", &hk) ==
        ERROR_SUCCESS) {
      RegSetValueExA(hk, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                     static_cast<DWORD>(strlen(pszText) + 1));
      RegCloseKey(hk);
    }
  }

 private:
  char m_szKey[16];
  HKEY m_hk = nullptr;
};

// Derives the code from letters at fixed places in the country's name, counted from 1; at() gives
// 0 past the end. "United Kingdom" has U first and K eighth, so it gives 11, while "United States
// (037)" has S eighth and gives 0. Names not recognised also give 0. Results must stay within 0 to
// 15, as they are stored in four bits.
BYTE CountryCode(const std::string& t) {
  auto at = [&](size_t pos) { return pos <= t.size() ? (pos ? t[pos - 1] : 0) : 0; };
  switch (at(1)) {
    case 'A':
    case 'B': return 0;
    case 'C':
      if (at(2) == 'u') return 0;
      switch (at(8)) {
        case 'B': return 1;
        case 'E': return 0;
        case 'F': return 2;
      }
      return 0;
    case 'D': return 3;
    case 'F': return at(2) == 'i' ? 4 : (at(2) == 'r' ? 5 : 0);
    case 'G': return 6;
    case 'I': return at(2) == 'n' ? 12 : (at(2) == 't' ? 7 : 0);
    case 'L': return 8;
    case 'N': return at(2) == 'o' ? 3 : 0;
    case 'P': return 9;
    case 'S':
      switch (at(3)) {
        case 'a': return 8;
        case 'e': return 4;
        case 'i': return 10;
      }
      return 0;
    case 'U': return at(8) == 'K' ? 11 : 0;
  }
  return 0;
}

// Starts from "CP037" and replaces the three digits with the characters after the last opening
// bracket: "Germany (273)" gives "CP273" with the sixth byte still NUL, and country 6, stored as
// 0x60 above the low four bits that the caller's record already had.
void WriteCodePageAndCountry(LU_READER& r, LU_CONFIG_RECORD& lu) {
  memcpy(lu.szCodePage, "CP037", 6);
  std::string country = r.Text("LUHostCountry", "United States (037)");
  size_t paren = country.rfind('(');
  if (paren != std::string::npos) {
    // Three characters after the last "(": a shorter tail copies its NUL and what follows it.
    const char* digits = country.c_str() + paren + 1;
    size_t avail = country.size() - paren - 1;
    for (size_t i = 0; i < 3; ++i) lu.szCodePage[2 + i] = i <= avail ? digits[i] : 0;
  }
  lu.ucCountry = static_cast<BYTE>((lu.ucCountry & 0x0F) | (CountryCode(country) << 4));
}

// The three trailing blanks pad short numbers to eight characters: 7 gives "SESS7" and three
// blanks. For 253 the copy stops after one blank, and no NUL is copied.
void WriteSessionName(int number, LU_CONFIG_RECORD& lu) {
  char name[16];
  snprintf(name, sizeof name, "SESS%d   ", number);
  memcpy(lu.szSessName, name, 8);
}

BYTE LogonType(const std::string& text) {
  if (text == "Character Coded") return 1;
  if (text == "Field Formatted") return 2;
  return 0;
}

// demo changes just two things: the right margin's default, 80 instead of 132, and the range of
// dwDscMaxCharPerLine. There 300 becomes 44 in demo form, as it passes through Byte, and stays 300
// otherwise.
void ReadPrinterSettings(LU_READER& r, LU_PRINT_SETTINGS& p, bool demo) {
  p.ucTopMargin = r.Byte("LUPrtTopMargin", "1");
  p.ucBottomMargin = r.Byte("LUPrtBottomMargin", "66");
  p.ucLeftMargin = r.Byte("LUPrtLeftMargin", "1");
  p.ucRightMargin = r.Byte("LUPrtRightMargin", demo ? "80" : "132");
  p.ucPageConstant = 0x50;
  p.ucMaxLinesPage = r.Byte("LUPrtMaxLinesPage", "0");
  // Reading the configuration can therefore write to the registry: a missing, non-numeric or zero
  // value is stored as "0", creating the LU key if needed.
  if (p.ucMaxLinesPage == 0) r.WriteBack("LUPrtMaxLinesPage", "0");
  p.ucEndPrintOnUnbind = r.Text("LUEndPrint", "End bracket") == "Unbind" ? 1 : 0;
  // Here any text but "No" switches the option on, whereas LUPrintToDisk needs an exact "Yes".
  p.ucNullToSpace = r.Text("LUPrtNullToSpace", "No") == "No" ? 0 : 1;
  if (demo) {
    p.dwDscMaxCharPerLine = r.Byte("LUDSCMaxCharPerLine", "132");
  } else {
    p.dwDscMaxCharPerLine = static_cast<DWORD>(r.Number("LUDSCMaxCharPerLine", "132"));
  }
  p.ucCrLfScs = r.Byte("InsertCRLFforSCS", "1");
  p.ucCrLfDsc = r.Byte("InsertCRLFforDSC", "1");
  p.ucFontsControls = r.Byte("Fonts_Controls", "0");
  p.ucPrintToDisk = r.Text("LUPrintToDisk", "No") == "Yes" ? 1 : 0;
  r.CopyText("OEMPrintCodePage", p.szOemPrintCodePage);
}

void ReadPrinterFiles(LU_READER& r, LU_PRINT_SETTINGS& p) {
  r.CopyText("InitializationFile", p.szInitFile);
  r.CopyText("TerminationFile", p.szTermFile);
  p.ucIgnoreHostMargins = r.Text("IgnoreHostMargins", "No") == "Yes" ? 1 : 0;
  p.ucTransparency = r.Text("NovelTransparency", "No") == "Yes" ? 1 : 0;
}

void ZeroAux(LU_AUX_RECORD& aux) {
  aux.ucPluNameLen = 0;
  aux.ucAux9 = 0;
  aux.ucLogonTextLen = 0;
}

// Walks all 254 LUs, opening each key once for reading, and fills the parallel arrays at the same
// index. Bytes not assigned here keep the caller's contents.
void ReadNormal(LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux, LU_PRINT_SETTINGS* pPrint, BYTE* pLink, BYTE* pSess,
                LPSTR pszDriver) {
  auto* sess = reinterpret_cast<SESS_CONFIGURATION_RECORD*>(pSess);
  for (int i = 0; i < CFG_LU_COUNT; ++i) {
    LU_READER r(i);
    LU_CONFIG_RECORD& lu = pLu[i];
    LU_PRINT_SETTINGS& p = pPrint[i];
    bool printer = r.Text("LUType", "Disabled") == "Printer";
    lu.ucLuType = printer ? 3 : 0xFF;
    p.ucLuNumber = static_cast<BYTE>(i);
    lu.dwEndPrintTimeout = r.Byte("LUEndPrintTimeout", "0");
    // For an LU that is no printer, only ucLuNumber of its print settings is written.
    if (printer) {
      ReadPrinterSettings(r, p, false);
      ReadPrinterFiles(r, p);
    }
    lu.ucSessionId = static_cast<BYTE>(i);
    WriteSessionName(i, lu);
    WriteCodePageAndCountry(r, lu);
    lu.ucLuNumber = static_cast<BYTE>(i);
    lu.ucFF = 0xFF;
    lu.ucLocalAddr = printer ? 0xFF : 0;
    lu.ucModel = r.Byte("LUModelNo", "2");
    lu.ucLogonType = LogonType(r.Text("LogonType", "Manual"));
    ZeroAux(pAux[i]);
    if (sess) {
      // An LU that is no printer is 0 here but 0xFF in ucLuType of the LU record.
      sess[i].ucLuType = r.Text("LUType", "Disabled") == "Printer" ? 3 : 0;
      sess[i].ucLuNumber = static_cast<BYTE>(i);
      std::string pool = r.Text("LUOrPoolName", "");
      // "POOL1" copies six bytes with its NUL; a name of eight or more characters fills the field
      // with its first eight and no NUL.
      memcpy(sess[i].szPoolName, pool.c_str(), pool.size() < 8 ? pool.size() + 1 : 8);
    }
  }
  if (pLink) {
    auto* link = reinterpret_cast<LINK_CONFIGURATION_RECORD*>(pLink);
    link->ucFive = 5;
    link->ucSixty = 0x3C;
    link->ucLinkType = 0x51;
    link->ucFF = 0xFF;
    // Nine characters and the NUL fill the ten-byte field exactly.
    memcpy(link->szDriver, "DRVAA.DLL", 10);
    link->dwMaxFrame = 2042;
  }
  // The caller's buffer must hold ten bytes; the name differs from the one in the link record.
  if (pszDriver) memcpy(pszDriver, "DRVAB.DLL", 10);
}

// Only LU 0 comes from the registry, and it is a printer whatever its LUType says; the others get
// fixed values. There is no session array, which agrees with the size 0 that GetConfigSize
// reports.
void ReadDemo(LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux, LU_PRINT_SETTINGS* pPrint, BYTE* pLink, LPSTR pszDriver) {
  {
    LU_READER r(0);
    LU_CONFIG_RECORD& lu = pLu[0];
    LU_PRINT_SETTINGS& p = pPrint[0];
    ReadPrinterSettings(r, p, true);
    // The default is 1 here, against 0 in ReadNormal.
    lu.dwEndPrintTimeout = r.Byte("LUEndPrintTimeout", "1");
    ReadPrinterFiles(r, p);
    p.ucLuNumber = 0;
    lu.ucSessionId = 0;
    WriteSessionName(0, lu);
    WriteCodePageAndCountry(r, lu);
    lu.ucLuType = 3;
    lu.ucLocalAddr = 0xFF;
    lu.ucLuNumber = 0;
    lu.ucFF = 0xFF;
    lu.ucModel = r.Byte("LUModelNo", "2");
    lu.ucLogonType = LogonType(r.Text("LogonType", "Manual"));
    ZeroAux(pAux[0]);
  }
  for (int i = 1; i < CFG_LU_COUNT; ++i) {
    LU_CONFIG_RECORD& lu = pLu[i];
    lu.ucRes37 = 0;
    lu.ucCountry = 0;
    lu.ucRes39 = 0;
    lu.ucLuType = 0;
    lu.ucLocalAddr = 0;
    lu.ucLogonType = 0;
    lu.ucModel = 2;
    lu.ucFF = 0xFF;
    lu.ucLuNumber = static_cast<BYTE>(i);
    lu.ucSessionId = static_cast<BYTE>(i);
    // Seven characters and a NUL fill the eight bytes, unlike the blank-padded name of LU 0.
    memcpy(lu.szSessName, "PRT1   ", 8);
    memcpy(lu.szCodePage, "CP037", 6);
    LU_PRINT_SETTINGS& p = pPrint[i];
    p.ucLuNumber = static_cast<BYTE>(i);
    p.ucTopMargin = 1;
    p.ucBottomMargin = 66;
    p.ucLeftMargin = 1;
    p.ucRightMargin = 80;
    p.ucMaxLinesPage = 0;
    p.ucPageConstant = 0x50;
    p.ucEndPrintOnUnbind = 1;
    p.ucNullToSpace = 0;
    p.ucRes8F = 0;
    p.ucRes90 = 0;
    p.dwDscMaxCharPerLine = 132;
    p.ucCrLfScs = 1;
    p.ucCrLfDsc = 1;
    p.ucFontsControls = 0;
    p.ucPrintToDisk = 0;
    p.ucIgnoreHostMargins = 0;
    p.ucTransparency = 0;
    ZeroAux(pAux[i]);
  }
  if (pLink) {
    auto* link = reinterpret_cast<LINK_CONFIGURATION_RECORD_DEMO*>(pLink);
    link->dwLength = 56;
    link->dwLinkType = CFG_LINK_TYPE_DEMO;
    link->dwZero = 0;
    link->dwMaxFrame = 2042;
    memset(link->aucOnes, 1, sizeof link->aucOnes);
    memset(link->aucZeros, 0, sizeof link->aucZeros);
    link->ucShortResponse = 0;
  }
  if (pszDriver) memcpy(pszDriver, "DRVAC.DLL", 10);
}

}  // namespace

UINT WINAPI GetConfigSize(WORD* pwLinkLen, WORD* pwSessLen) {
  gLayout = ReadLayout(80);
  bool demo = gLayout == Layout::Demo;
  if (pwLinkLen) *pwLinkLen = demo ? CFG_LINK_LEN_DEMO : CFG_LINK_LEN_NORMAL;
  // 254 records of 10 bytes make 2540, which fits a WORD.
  if (pwSessLen) *pwSessLen = demo ? 0 : static_cast<WORD>(CFG_SESS_LEN_NORMAL);
  return 0;
}

UINT WINAPI ReadConfig(LPCSTR, LU_CONFIG_RECORD* pLu, LU_AUX_RECORD* pAux, LU_PRINT_SETTINGS* pPrint, BYTE* pLink,
                       BYTE* pSess, LPSTR pszDriver) {
  if (pLu == nullptr || pAux == nullptr || pPrint == nullptr) return 0;
  // Without an earlier GetConfigSize the layout is read now but not remembered, so the caller's
  // buffers must already suit it.
  Layout layout = gLayout != Layout::Unknown ? gLayout : ReadLayout(256);
  if (layout == Layout::Demo) {
    ReadDemo(pLu, pAux, pPrint, pLink, pszDriver);
  } else {
    ReadNormal(pLu, pAux, pPrint, pLink, pSess, pszDriver);
  }
  return 0;
}
