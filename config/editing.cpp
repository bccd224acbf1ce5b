// The editing functions of the configuration program: a volatile scratch copy on this
// computer, saved into the real key on the target computer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config_exports.h"
#include "config_state.h"

namespace {

using cfg::State;

// Mode 1 of Copy takes just these values and mode 2 takes the rest, so adding a name here moves
// that setting from one mode to the other. Names must match exactly, case included.
const char* const kCopyList[] = {
    "DeviceName",        "LUEndPrint",          "LUHostCountry",    "LUModelNo",        "LUOrPoolName",
    "LUPrintToDisk",     "LUPrtBottomMargin",   "LUPrtLeftMargin",  "LUPrtNullToSpace", "LUPrtRightMargin",
    "LUPrtTopMargin",    "LUType",              "IgnoreFirstFormFeed", "IgnoreControlChar", "LUDSCMaxCharPerLine",
    "InsertCRLFforSCS",  "InsertCRLFforDSC",    "OEMPrintCodePage", "TerminationFile",  "InitializationFile",
    "IgnoreHostMargins", "NovelTransparency",   "Fonts_Controls",
};
static_assert(sizeof kCopyList / sizeof kCopyList[0] == 23);

bool InCopyList(const char* name) {
  for (const char* listed : kCopyList)
    if (strcmp(listed, name) == 0) return true;
  return false;
}

std::string LuKey(DWORD lu) {
  char key[16];
  snprintf(key, sizeof key, "LU%u", static_cast<unsigned>(lu));
  return key;
}

std::string WorkingPath(const std::string& key) { return std::string(State().szWorkingKey) + "\\" + key; }

bool HaveWorkingKey() { return State().szWorkingKey[0] != 0; }

// Opens base\key under a machine's HKEY_LOCAL_MACHINE.
LONG OpenUnder(HKEY hkMachine, const std::string& base, const std::string& key, REGSAM sam, HKEY* phk) {
  std::string path = key.empty() ? base : base + "\\" + key;
  return RegOpenKeyExA(hkMachine, path.c_str(), 0, sam, phk);
}

// Holds the target's HKEY_LOCAL_MACHINE for one call and closes it on each way out. It takes the
// target from State() when constructed, so szTarget must be set first. Copying is barred because
// two owners would close the same handle.
class MACHINE {
 public:
  MACHINE() { m_lResult = cfg::OpenMachine(&m_hk); }
  ~MACHINE() {
    if (m_lResult == ERROR_SUCCESS) cfg::CloseMachine(m_hk);
  }
  MACHINE(const MACHINE&) = delete;
  MACHINE& operator=(const MACHINE&) = delete;
  bool Ok() const { return m_lResult == ERROR_SUCCESS; }
  HKEY Key() const { return m_hk; }

 private:
  HKEY m_hk = nullptr;
  LONG m_lResult;
};

struct VALUE {
  std::string strName;
  DWORD dwType = 0;
  std::vector<BYTE> data;
};

enum class ENUM_RESULT { Done, Failed };

// Reads every value of an open key with the given limits on name and data; a value whose name
// or data does not fit ends the enumeration as failed.
ENUM_RESULT ReadAllValues(HKEY hk, DWORD dwMaxName, DWORD dwMaxData, std::vector<VALUE>& out) {
  for (DWORD index = 0;; ++index) {
    // One extra character for the terminator: a limit of 39 gives a 40-byte buffer. nameLen goes
    // in with the NUL counted and comes back without it.
    std::vector<char> name(dwMaxName + 1);
    DWORD nameLen = dwMaxName + 1;
    VALUE v;
    v.data.resize(dwMaxData);
    DWORD dataLen = dwMaxData;
    LONG rc = RegEnumValueA(hk, index, name.data(), &nameLen, nullptr, &v.dwType, v.data.data(), &dataLen);
    if (rc == ERROR_NO_MORE_ITEMS) return ENUM_RESULT::Done;
    if (rc != ERROR_SUCCESS) return ENUM_RESULT::Failed;
    v.strName.assign(name.data(), nameLen);
    v.data.resize(dataLen);
    out.push_back(std::move(v));
  }
}

// Length a text value is written with: the text without its NUL.
DWORD TextLength(const VALUE& v) {
  return static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
}

}  // namespace

UINT WINAPI GetIniString(LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, LPBYTE pData, DWORD* pdwLength,
                         DWORD* pdwType) {
  if (!HaveWorkingKey()) {
    // Before GetOrgIniString there is no working key: only the default can be read.
    if (pdwLength) cfg::CopyDefault(pszDefault, pData, *pdwLength);
    return 1;
  }
  return cfg::ReadValue(State().szWorkingKey, pszKey, pszValue, pszDefault, pData, pdwLength, pdwType);
}

UINT WINAPI WriteIniString(LPCSTR pszKey, LPCSTR pszValue, const BYTE* pData, DWORD dwLength, DWORD dwType) {
  if (!HaveWorkingKey() || pszKey == nullptr || (pData == nullptr && dwLength != 0)) return 1;
  const bool binary = dwType == REG_BINARY;
  HKEY hk;
  if (cfg::CreateKey(HKEY_LOCAL_MACHINE, State().szWorkingKey, pszKey, REG_OPTION_VOLATILE,
                     binary ? "REG_BINARY" : "REG_SZ", &hk) != ERROR_SUCCESS)
    return 1;
  // Text goes in with a NUL of its own, whatever follows the caller's characters.
  std::vector<BYTE> data(pData, pData + dwLength);
  if (!binary) data.push_back(0);
  LONG rc = RegSetValueExA(hk, pszValue, 0, dwType, data.data(), static_cast<DWORD>(data.size()));
  int flag = cfg::FlagOfKey(pszKey);
  // For an LU key this mark is what later makes SaveSettings copy it; a key whose number is
  // outside the table is written but not marked.
  if (flag >= 0) State().awChanged[flag] = 1;
  RegCloseKey(hk);
  return rc == ERROR_SUCCESS ? 0 : 1;
}

// Besides reading from the target's real key, this call sets the three names in the shared state
// that the other editing functions work from. It must therefore come first: until it has run,
// szWorkingKey is empty and GetIniString, WriteIniString, SelectSess, Copy and SaveSettings return
// 1.
UINT WINAPI GetOrgIniString(LPCSTR pszComputer, LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, LPBYTE pData,
                            DWORD* pdwLength, DWORD* pdwType) {
  char own[260];
  DWORD ownLen = sizeof own;
  if (!GetComputerNameA(own, &ownLen)) return 1;
  cfg::STATE& s = State();
  if (pszComputer != nullptr && strlen(pszComputer) >= sizeof s.szTarget) return 1;
  strcpy(s.szRealKey, CFG_REAL_KEY);
  strcpy(s.szWorkingKey, CFG_SCRATCH_KEY);
  // No name, or this computer's own in the same case, becomes ".", which makes OpenMachine use the
  // local key without connecting.
  if (pszComputer == nullptr || strcmp(pszComputer, own) == 0) {
    strcpy(s.szTarget, ".");
  } else {
    strcpy(s.szTarget, pszComputer);
  }
  // The names are already set here, so a call without a buffer still prepares the library although
  // it returns 1.
  if (pData == nullptr || pdwLength == nullptr) return 1;
  DWORD size = *pdwLength;
  auto deliverDefault = [&] { cfg::CopyDefault(pszDefault, pData, size); };
  MACHINE machine;
  HKEY hk;
  if (!machine.Ok() || OpenUnder(machine.Key(), s.szRealKey, pszKey ? pszKey : "", KEY_READ, &hk) != ERROR_SUCCESS) {
    deliverDefault();
    return 1;
  }
  DWORD type = 0;
  if (!cfg::QueryText(hk, pszValue, pData, pdwLength, &type)) {
    deliverDefault();
  } else {
    if (type == REG_SZ) --*pdwLength;
    if (pdwType) *pdwType = type;
  }
  RegCloseKey(hk);
  return 0;
}

// Brings one LU's values from the target's real key into the scratch key, where the other calls
// edit them. Only the low 16 bits of dwLu count.
UINT WINAPI SelectSess(DWORD dwLu) {
  if (!HaveWorkingKey()) return 1;
  DWORD lu = dwLu & 0xFFFF;
  std::string key = LuKey(lu);
  cfg::STATE& s = State();
  bool inTable = lu < CFG_LU_COUNT;
  if (inTable && s.abSelected[lu]) return 0;
  // The table knows only this process; a stored LUEndPrint is taken as the sign that the scratch
  // key already holds the LU's settings, which a second copy would overwrite.
  if (!cfg::ReadText(s.szWorkingKey, key.c_str(), "LUEndPrint", "", 500).empty()) return 0;
  // Asked before the loop, which may write LUType itself.
  bool hadType = !cfg::ReadText(s.szWorkingKey, key.c_str(), "LUType", "", 500).empty();

  MACHINE machine;
  HKEY hk;
  if (!machine.Ok() || OpenUnder(machine.Key(), s.szRealKey, key, KEY_READ, &hk) != ERROR_SUCCESS) return 1;
  std::vector<VALUE> values;
  // A name over 39 characters or data over 500 bytes fails the whole selection before anything is
  // written.
  ENUM_RESULT result = ReadAllValues(hk, 39, 500, values);
  RegCloseKey(hk);
  if (result == ENUM_RESULT::Failed) return 1;

  // A selection does not count as an edit; edits made before it keep their mark.
  WORD before = inTable ? s.awChanged[lu] : 0;
  UINT rc = 0;
  for (const VALUE& v : values) {
    // An LUType already in the scratch key is kept in preference to the stored one; LUOrPoolName
    // and DeviceName are not brought over at all.
    if (v.strName == "LUOrPoolName" || v.strName == "DeviceName" || (v.strName == "LUType" && hadType)) continue;
    bool text = v.dwType == REG_SZ;
    // WriteIniString appends a NUL to text, so REG_SZ data is passed without its own.
    if (WriteIniString(key.c_str(), v.strName.c_str(), v.data.data(),
                       text ? TextLength(v) : static_cast<DWORD>(v.data.size()), v.dwType) != 0)
      rc = 1;
  }
  if (inTable) {
    s.awChanged[lu] = before;
    if (rc == 0) s.abSelected[lu] = true;
  }
  return rc;
}

// Copies values between two keys of the scratch copy: mode 0 takes all, 1 those in kCopyList, 2
// those outside it, and any other mode selects nothing. Values that only the destination has stay
// as they are, and no changed flag is set here.
UINT WINAPI Copy(LPCSTR pszSource, LPCSTR pszDest, DWORD dwMode) {
  if (!HaveWorkingKey() || pszSource == nullptr || pszDest == nullptr) return 1;
  HKEY hkWorking;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, State().szWorkingKey, 0, KEY_READ, &hkWorking) != ERROR_SUCCESS) return 1;
  RegCloseKey(hkWorking);
  HKEY hkSource;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WorkingPath(pszSource).c_str(), 0, KEY_READ, &hkSource) != ERROR_SUCCESS)
    return 1;  // nothing to copy from: the destination would not become a copy

  WORD mode = static_cast<WORD>(dwMode & 0xFFFF);
  UINT rc = 0;
  HKEY hkDest = nullptr;
  for (DWORD index = 0;; ++index) {
    char name[260];
    DWORD nameLen = sizeof name;
    DWORD type = 0;
    LONG enumRc = RegEnumValueA(hkSource, index, name, &nameLen, nullptr, &type, nullptr, nullptr);
    if (enumRc == ERROR_NO_MORE_ITEMS) break;
    if (enumRc != ERROR_SUCCESS) {
      rc = 1;
      break;
    }
    bool listed = InCopyList(name);
    bool chosen = mode == 0 || (mode == 1 && listed) || (mode == 2 && !listed);
    // With no value chosen the destination key is never created, as it is opened at the first
    // chosen one.
    if (!chosen) continue;
    BYTE data[1024];
    DWORD dataLen = sizeof data;
    if (RegQueryValueExA(hkSource, name, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) {
      rc = 1;
      break;
    }
    // The scratch key is volatile, so its keys must be too.
    if (hkDest == nullptr && cfg::CreateKey(HKEY_LOCAL_MACHINE, State().szWorkingKey, pszDest, REG_OPTION_VOLATILE,
                                            "REG_SZ", &hkDest) != ERROR_SUCCESS) {
      hkDest = nullptr;
      rc = 1;
      break;
    }
    if (RegSetValueExA(hkDest, name, 0, type, data, dataLen) != ERROR_SUCCESS) rc = 1;
  }
  if (hkDest) RegCloseKey(hkDest);
  RegCloseKey(hkSource);
  return rc;
}

// Reads nothing from the registry: it replaces the changed marks with the caller's. pFlags holds
// one byte per LU, 254 in all, and just the value 1 marks; null clears every mark.
UINT WINAPI LoadSettings(const BYTE* pFlags) {
  cfg::STATE& s = State();
  for (int lu = 0; lu < CFG_LU_COUNT; ++lu) s.awChanged[lu] = (pFlags && pFlags[lu] == 1) ? 1 : 0;
  s.awChanged[CFG_FLAG_CURRENT_VERSION] = 0;
  return 0;
}

UINT WINAPI IsSettingsChanged(void) {
  for (WORD flag : State().awChanged)
    if (flag) return 1;
  return 0;
}

// Writes "Startup" and then each marked LU from the local scratch key to the target's real key.
// Values are added or replaced one by one; those found only in the real key are kept.
UINT WINAPI SaveSettings(SAVE_PROGRESS_CALLBACK pfnProgress) {
  cfg::STATE& s = State();
  if (!HaveWorkingKey()) return 1;
  HKEY hkWorking;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, s.szWorkingKey, 0, KEY_READ, &hkWorking) != ERROR_SUCCESS) return 1;
  RegCloseKey(hkWorking);

  MACHINE machine;
  if (!machine.Ok()) {
    // Nothing can be saved; the progress still runs from its first call to its last.
    if (pfnProgress) {
      pfnProgress(3, 0);
      pfnProgress(2, 0);
    }
    return 1;
  }
  bool failed = false;

  // "Startup" is saved whole: a buffer that cut it short would save another setting.
  std::string startup = cfg::ReadText(s.szWorkingKey, CFG_CURRENT_VERSION, "Startup", "Manual", 256);
  HKEY hkReal;
  if (cfg::CreateKey(machine.Key(), s.szRealKey, CFG_CURRENT_VERSION, REG_OPTION_NON_VOLATILE, "REG_SZ", &hkReal) ==
      ERROR_SUCCESS) {
    // Written whether or not flag 254 is set; without a scratch value "Manual" is stored.
    if (RegSetValueExA(hkReal, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(startup.c_str()),
                       static_cast<DWORD>(startup.size() + 1)) != ERROR_SUCCESS)
      failed = true;
    RegCloseKey(hkReal);
  } else {
    failed = true;
  }
  if (pfnProgress) pfnProgress(3, 0);

  // Kept apart from awChanged so that a return out of the loop leaves every mark in place for
  // another attempt.
  std::vector<bool> saved(CFG_LU_COUNT, false);
  for (int lu = 0; lu < CFG_LU_COUNT; ++lu) {
    if (!s.awChanged[lu]) continue;
    if (pfnProgress) pfnProgress(1, static_cast<DWORD>(lu));
    std::string key = LuKey(static_cast<DWORD>(lu));
    HKEY hkScratch;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WorkingPath(key).c_str(), 0, KEY_READ, &hkScratch) != ERROR_SUCCESS) {
      saved[lu] = true;  // nothing in the scratch copy to save
      continue;
    }
    std::vector<VALUE> values;
    ENUM_RESULT result = ReadAllValues(hkScratch, 259, 1024, values);
    RegCloseKey(hkScratch);
    if (result == ENUM_RESULT::Failed) return 1;
    HKEY hkDest;
    if (cfg::CreateKey(machine.Key(), s.szRealKey, key.c_str(), REG_OPTION_NON_VOLATILE, "REG_SZ", &hkDest) !=
        ERROR_SUCCESS) {
      failed = true;
      continue;
    }
    // One failed value does not stop the others, but the LU then keeps its mark and is written
    // again in full at the next save.
    bool all = true;
    for (const VALUE& v : values) {
      if (RegSetValueExA(hkDest, v.strName.c_str(), 0, v.dwType, v.data.data(), static_cast<DWORD>(v.data.size())) !=
          ERROR_SUCCESS)
        all = false;
    }
    RegCloseKey(hkDest);
    if (all) {
      saved[lu] = true;
    } else {
      failed = true;
    }
  }
  if (pfnProgress) pfnProgress(2, 0);
  // Only what reached the real key stops counting as changed.
  for (int lu = 0; lu < CFG_LU_COUNT; ++lu)
    if (saved[lu]) s.awChanged[lu] = 0;
  if (!failed) s.awChanged[CFG_FLAG_CURRENT_VERSION] = 0;
  return failed ? 1 : 0;
}

// Removes the scratch copy and returns 0 whether or not there was one. It uses the fixed key
// names, so it does not depend on GetOrgIniString having run.
UINT WINAPI DeleteRegistry(void) {
  HKEY hkScratch;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CFG_SCRATCH_KEY, 0, KEY_ALL_ACCESS, &hkScratch) == ERROR_SUCCESS) {
    // Names are gathered before deleting, because removing a key during enumeration shifts the
    // indexes and would skip some.
    std::vector<std::string> names;
    char name[260];
    for (DWORD index = 0; RegEnumKeyA(hkScratch, index, name, sizeof name) == ERROR_SUCCESS; ++index)
      names.push_back(name);
    // RegDeleteKeyA refuses a key that has subkeys, so the children go before the scratch key
    // itself.
    for (const std::string& n : names) RegDeleteKeyA(hkScratch, n.c_str());
    RegCloseKey(hkScratch);
  }
  HKEY hkParent;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CFG_PARENT_KEY, 0, KEY_ALL_ACCESS, &hkParent) == ERROR_SUCCESS) {
    // This must stay the last part of CFG_SCRATCH_KEY.
    RegDeleteKeyA(hkParent, "TQPSTmpReg");
    RegCloseKey(hkParent);
  }
  // With these cleared, SelectSess no longer takes an LU as already copied; the changed flags stay
  // as they were.
  for (bool& selected : State().abSelected) selected = false;
  return 0;
}
