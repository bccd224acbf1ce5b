/*
 * Loads the INI file into a SIDE_INFO and stops at the first fault with a message naming the file
 * and, where it applies, the section. LoadSideInfo clears the result, finds the file, then reads
 * the settings, the router list and [Systems], and after each system entry the section of that
 * system. The section readers share a READER, which holds just the path, so each section is a
 * separate profile call. Checks that need the complete system list, such as the count and the
 * default system, come last. After a failure the SIDE_INFO may be partly filled.
 */
#include "sideinfo.h"

#include <cctype>
#include <cstring>

#include "plat/win32.h"

namespace tqcpic {

namespace {

constexpr DWORD kSectionBuffer = 32768;

struct ENTRY {
  std::string key;
  std::string value;
};

class READER {
 public:
  explicit READER(std::string path) : m_path(std::move(path)) {}

  // The entries of a section in file order; false (with the error) for a line without '='
  // or a section too large to read.
  bool Section(const std::string& name, std::vector<ENTRY>& entries, std::string& error) const {
    std::vector<char> buffer(kSectionBuffer);
    DWORD n = GetPrivateProfileSectionA(name.c_str(), buffer.data(), kSectionBuffer, m_path.c_str());
    entries.clear();
    // The profile call returns the buffer size less 2 when the section did not fit, so 32766 or
    // more is taken as a cut-off section.
    if (n >= kSectionBuffer - 2) {
      error = Where(name) + "is too large";
      return false;
    }
    // The buffer holds zero-terminated lines and ends with an empty one. A section that is absent
    // gives an empty buffer, so there are no entries and the result is true; this is what makes
    // sections optional.
    for (const char* p = buffer.data(); *p; p += strlen(p) + 1) {
      const char* eq = strchr(p, '=');
      if (!eq) {
        error = Where(name) + "line \"" + std::string(p) + "\" is not of the form key=value";
        return false;
      }
      // The split is at the first '=', so a value may itself contain further ones.
      entries.push_back({std::string(p, size_t(eq - p)), std::string(eq + 1)});
    }
    return true;
  }

  std::string Where(const std::string& section) const { return m_path + ": [" + section + "] "; }

 private:
  std::string m_path;
};

// Keys match without regard to case, whereas SIDE_INFO::Find compares system names exactly.
bool Same(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// A system name: 1 to 8 printable characters without blanks or commas.
bool ValidName(const std::string& name, size_t max) {
  if (name.empty() || name.size() > max) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F || c == ',') return false;
  return true;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  // Empty items are dropped, so "Main, Spare" gives two items although a comma and a blank stand
  // together.
  auto flush = [&] {
    if (!item.empty()) items.push_back(item);
    item.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t') flush();
    else item += c;
  }
  // The last item has no separator after it and would otherwise be lost.
  flush();
  return items;
}

// Needs system.strName already set, because the section's title is built from it.
bool ReadSystem(const READER& ini, SYSTEM_INFO& system, std::string& error) {
  std::string section = "System " + system.strName;
  std::vector<ENTRY> entries;
  if (!ini.Section(section, entries, error)) return false;
  // Set before the loop, so it stands when the section or its LUName key is absent.
  system.strLuName = system.strName;
  for (const ENTRY& e : entries) {
    if (Same(e.key, "LUName")) {
      if (!ValidName(e.value, kMaxSystemName)) {
        error = ini.Where(section) + "LUName must be 1 to 8 characters without blanks";
        return false;
      }
      system.strLuName = e.value;
    } else if (Same(e.key, "UserID") || Same(e.key, "Password")) {
      if (e.value.size() > 10 || e.value.find(' ') != std::string::npos) {
        error = ini.Where(section) + e.key + " must be at most 10 characters without blanks";
        return false;
      }
      (Same(e.key, "UserID") ? system.strUserId : system.strPassword) = e.value;
    } else if (Same(e.key, "Instances")) {
      system.instances = SplitList(e.value);
    } else {
      error = ini.Where(section) + "unknown key \"" + e.key + "\"";
      return false;
    }
  }
  // Checked after the loop, so Password may come before UserID in the file.
  if (!system.strPassword.empty() && system.strUserId.empty()) {
    error = ini.Where(section) + "Password without UserID";
    return false;
  }
  return true;
}

bool ReadSettings(const READER& ini, SIDE_INFO& info, std::string& error) {
  std::vector<ENTRY> entries;
  if (!ini.Section("TQCPIC", entries, error)) return false;
  for (const ENTRY& e : entries) {
    if (Same(e.key, "DefaultSystem")) {
      // Stored unchecked here; LoadSideInfo looks it up once the systems are known.
      info.strDefaultSystem = e.value;
    } else if (Same(e.key, "Timeout")) {
      // At most 7 digits, and digits alone, keep std::stoul from throwing. "soon" becomes 0 and is
      // refused below, as are "0" and "600001".
      bool digits = !e.value.empty() && e.value.size() <= 7;
      for (unsigned char c : e.value) digits = digits && isdigit(c);
      DWORD ms = digits ? DWORD(std::stoul(e.value)) : 0;
      if (ms == 0 || ms > 600000) {
        error = ini.Where("TQCPIC") + "Timeout must be 1 to 600000 milliseconds";
        return false;
      }
      info.dwTimeoutMs = ms;
    } else {
      error = ini.Where("TQCPIC") + "unknown key \"" + e.key + "\"";
      return false;
    }
  }
  return true;
}

bool ReadRouter(const READER& ini, SIDE_INFO& info, std::string& error) {
  std::vector<ENTRY> entries;
  if (!ini.Section("Router", entries, error)) return false;
  for (const ENTRY& e : entries) {
    if (!Same(e.key, "Systems")) {
      error = ini.Where("Router") + "unknown key \"" + e.key + "\"";
      return false;
    }
    for (const std::string& name : SplitList(e.value)) {
      if (!ValidName(name, kMaxSystemName)) {
        error = ini.Where("Router") + "system name \"" + name + "\" must be 1 to 8 characters";
        return false;
      }
      info.routerSystems.push_back(name);
    }
  }
  if (info.routerSystems.size() > kMaxRouterSystems) {
    error = ini.Where("Router") + "lists more than 9 systems";
    return false;
  }
  return true;
}

}  // namespace

// Two passes let a system's own name win over an LU name: if S1 has LUName=S2 and a system S2
// exists, "S2" finds the latter. The pointer refers into systems and is valid until that vector
// changes.
const SYSTEM_INFO* SIDE_INFO::Find(const std::string& name) const {
  for (const SYSTEM_INFO& s : systems)
    if (s.strName == name) return &s;
  for (const SYSTEM_INFO& s : systems)
    if (s.strLuName == name) return &s;
  return nullptr;
}

bool LoadSideInfo(SIDE_INFO& info, std::string& error) {
  info = SIDE_INFO();
  char windows[MAX_PATH];
  UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  // The call returns the needed size when the buffer is too small, so a result of that size or
  // more means no usable path.
  if (n == 0 || n >= sizeof windows) {
    error = "no Windows folder";
    return false;
  }
  std::string path = std::string(windows) + "\\" + kSideInfoFile;
  DWORD attributes = GetFileAttributesA(path.c_str());
  // Tested here because the profile calls treat a missing file like an empty one, which would then
  // be reported as having no systems.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = path + ": the side-information file is missing";
    return false;
  }
  READER ini(path);
  if (!ReadSettings(ini, info, error) || !ReadRouter(ini, info, error)) return false;

  std::vector<ENTRY> entries;
  if (!ini.Section("Systems", entries, error)) return false;
  for (const ENTRY& e : entries) {
    if (!ValidName(e.key, kMaxSystemName)) {
      error = ini.Where("Systems") + "system name \"" + e.key + "\" must be 1 to 8 characters without blanks";
      return false;
    }
    // Find also matches LU names, so the name is compared again: a system may carry the LU name of
    // an earlier one, but not its name.
    if (info.Find(e.key) && info.Find(e.key)->strName == e.key) {
      error = ini.Where("Systems") + "system \"" + e.key + "\" is listed twice";
      return false;
    }
    if (e.value.empty()) {
      error = ini.Where("Systems") + "system \"" + e.key + "\" names no partner";
      return false;
    }
    SYSTEM_INFO system;
    system.strName = e.key;
    system.strPartner = e.value;
    if (!ReadSystem(ini, system, error)) return false;
    info.systems.push_back(std::move(system));
  }
  if (info.systems.size() > kMaxSystems) {
    error = ini.Where("Systems") + "lists more than 32 systems";
    return false;
  }
  if (info.systems.empty() && info.routerSystems.empty()) {
    error = path + ": no systems are configured ([Systems] or [Router])";
    return false;
  }
  // Find accepts an LU name too, so DefaultSystem may be given as either.
  if (!info.strDefaultSystem.empty() && !info.Find(info.strDefaultSystem)) {
    error = ini.Where("TQCPIC") + "DefaultSystem \"" + info.strDefaultSystem + "\" is not listed in [Systems]";
    return false;
  }
  return true;
}

}  // namespace tqcpic
