// The package model: file sets and entries from the INI header and Caldrix's registry tree.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "plat/ini.h"
#include "plat/strings.h"
#include "vandrel.h"

namespace vandrel {
namespace {

// Turns the INI header into file sets and entries and keeps Caldrix's registry records in step
// with them. LoadPackageIni reads one section per file, finds or creates its FileSet and calls
// AddFile, which chooses the target directory and the entry type. Creating a set normally reads
// the base path, loads the records of installed files and opens the set's key, so AddFile can
// compare versions. After loading, FindEntry matches file names to entries and marks them,
// MissingEntry reports an unmarked one, and CommitKnowledgeLists and CleanUp finish the job. A set
// that cannot be placed or recorded ends the process through Fatal.
const char kDatabasesKey[] = "Software\\Quorran\\Caldrix\\OMU\\Databases";
const char kFilesRoot[] = "Software\\Quorran\\Caldrix\\FILES\\VendorID";
const char kCacheRoot[] = "Software\\Quorran\\Caldrix\\CACHE\\VendorID";
const char kLastDownloadKey[] = "Software\\Quorran\\Caldrix\\RU";
const char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CX.EXE";
const char kRegistryUpdatesSet[] = "|\\__Registry_Updates__/|";
const char kApplicationSet[] = "QRN-CXApp";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string IniText(const char* ini, const char* section, const char* key, const char* def, DWORD size) {
  std::string buffer(size + 1, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, ini);
  buffer.resize(n < size ? n : size - 1);
  return buffer;
}

// One file section of the header, read in one call and looked up as the profile calls look
// keys up (first entry of the name without case, quotes dropped, a default's trailing blanks
// dropped, texts cut to size - 1). A section too large for the buffer is read key by key.
class HeaderSection {
 public:
  // Both pointers are kept, not their texts, so they must outlive this object; LoadPackageIni
  // builds the section name in the same loop pass.
  HeaderSection(const char* ini, const char* section) : ini_(ini), section_(section) {
    std::string buffer(kBuffer, '\0');
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), kBuffer, ini);
    // A full buffer is reported as its size less 2: 16382 + 2 is not below 16384, so a cut section
    // falls back to single reads.
    whole_ = n + 2 < kBuffer;
    for (size_t at = 0; whole_ && at < n;) {
      std::string line(buffer.c_str() + at);
      at += line.size() + 1;
      size_t eq = line.find('=');
      entries_.emplace_back(line.substr(0, eq), eq == std::string::npos ? std::string() : Unquoted(line.substr(eq + 1)));
    }
  }

  std::string Text(const char* key, const char* def, DWORD size) const {
    if (!whole_) return IniText(ini_, section_, key, def, size);
    const std::string* value = Find(key);
    std::string text = value ? *value : def;
    if (!value) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    if (text.size() > size - 1) text.resize(size - 1);
    return text;
  }

  // Follows GetPrivateProfileIntA: blanks, a sign, then digits up to the first other character.
  // "12abc" gives 12 and "abc" gives 0; def stands in for a missing or empty value. "-1" wraps to
  // 0xFFFFFFFF, which LoadPackageIni casts back to -1 for RegistryOrder.
  DWORD Number(const char* key, int def) const {
    if (!whole_) return GetPrivateProfileIntA(section_, key, def, ini_);
    const std::string* value = Find(key);
    if (!value || value->empty()) return static_cast<DWORD>(def);
    size_t i = 0;
    while (i < value->size() && ((*value)[i] == ' ' || (*value)[i] == '\t')) ++i;
    bool negative = i < value->size() && (*value)[i] == '-';
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) ++i;
    DWORD n = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) n = n * 10u + static_cast<DWORD>((*value)[i] - '0');
    return negative ? 0u - n : n;
  }

 private:
  static constexpr DWORD kBuffer = 16384;

  static std::string Unquoted(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
  }
  const std::string* Find(const char* key) const {
    for (const auto& [name, value] : entries_) {
      if (lstrcmpiA(name.c_str(), key) == 0) return &value;
    }
    return nullptr;
  }

  const char* ini_;
  const char* section_;
  bool whole_ = false;
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A REG_SZ value, at most size bytes; "" when it is missing.
bool QueryText(HKEY key, const char* value, std::string& out, DWORD size = 260) {
  // On failure out keeps what it held, so a caller that ignores the result sees its own initial
  // value. A value longer than size bytes fails too instead of being cut.
  std::string buffer(size + 1, '\0');
  DWORD type = 0, bytes = size;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  if (bytes > size) bytes = size;
  buffer.resize(bytes);
  // A stored string may or may not include its terminator, so the text is cut at the first zero
  // byte if there is one.
  size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
  out = buffer;
  return true;
}

bool QueryDword(HKEY key, const char* value, DWORD& out) {
  DWORD type = 0, data = 0, bytes = sizeof data;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof data) {
    return false;
  }
  out = data;
  return true;
}

std::string FilePart(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Prefix(const std::string& path) { return FilePart(path).substr(0, 3); }

// Creates a directory and every missing one above it.
bool MakeDirectories(const std::string& dir) {
  DWORD attributes = GetFileAttributesA(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t slash = dir.find_last_of('\\');
  // A backslash at index 2 or less belongs to a drive root: "C:\KB" does not recurse into "C:",
  // while "C:\KB\QRN1" first makes "C:\KB".
  if (slash != std::string::npos && slash > 2) {
    if (!MakeDirectories(dir.substr(0, slash))) return false;
  }
  return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

// Drive and directory of a path, with its final backslash.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- texts and versions -------------------------------------------------------------------

bool EqualNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && EqualNoCase(s.substr(0, n), prefix);
}

// Makes index keys that agree for names EqualNoCase may treat as equal. Case rules for bytes from
// 0x80 up depend on the locale, so they all become 0x80: 0xC4 and 0xE4 share a key. Different
// names can therefore share one too, and lookups must still compare with EqualNoCase.
std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    unsigned char b = static_cast<unsigned char>(c);
    c = static_cast<char>(b >= 0x80 ? 0x80 : (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
  }
  return key;
}

bool ContainsNoCase(const std::string& s, const std::string& part) { return Upper(s).find(Upper(part)) != std::string::npos; }

// Takes up to four numbers split by commas or dots and packs them as 16-bit halves; missing or
// unreadable fields are 0 and 65537 is cut to 1. "4,10,1998" gives high 0x0004000A and low
// 0x07CE0000.
Version ParseVersion(const std::string& text) {
  DWORD field[4] = {0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = text.find_first_of(",.", pos);
    std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    field[i] = static_cast<DWORD>(std::atoi(part.c_str())) & 0xFFFF;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return Version{(field[0] << 16) | field[1], (field[2] << 16) | field[3]};
}

bool VersionOlder(const std::string& a, const std::string& b) {
  Version va = ParseVersion(a), vb = ParseVersion(b);
  return va.high < vb.high || (va.high == vb.high && va.low < vb.low);
}

std::string VersionText(const Version& v) {
  char text[64];
  wsprintfA(text, "%u,%u,%u,%u", v.high >> 16, v.high & 0xFFFF, v.low >> 16, v.low & 0xFFFF);
  return text;
}

// Returns the list with d placed by entries that share its three-character file name prefix, or an
// empty list for an order other than 0 and 1, which the caller takes as nothing to write. An empty
// old list gives just d whatever the order.
std::vector<std::string> OrderRuntimeList(const std::vector<std::string>& old, const std::string& d, int order) {
  std::vector<std::string> list = old;
  if (old.empty()) return {d};
  std::string p = Prefix(d);
  auto same = [&](const std::string& entry) { return EqualNoCase(Prefix(entry), p); };
  // Order 0 inserts before the first match, or at the end without one: ABC1, QRN1, QRN2 with QRN9
  // gives ABC1, QRN9, QRN1, QRN2.
  if (order == 0) {
    size_t at = old.size();
    for (size_t i = 0; i < old.size(); ++i) {
      if (same(old[i])) {
        at = i;
        break;
      }
    }
    list.insert(list.begin() + static_cast<long>(at), d);
    return list;
  }
  // Order 1 inserts after the last match, but only when the list's first entry matches: QRN1, ABC1
  // with QRN9 gives QRN1, QRN9, ABC1, while ABC1, QRN1, XYZ1 puts QRN9 at the end.
  if (order == 1) {
    size_t at = old.size();
    if (same(old[0])) {
      for (size_t i = 0; i < old.size(); ++i) {
        if (same(old[i])) at = i + 1;
      }
    }
    list.insert(list.begin() + static_cast<long>(at), d);
    return list;
  }
  return {};
}

// ---- file sets ----------------------------------------------------------------------------

FileSet::FileSet(const PackageInfo& package, const std::string& setName, int order)
    : name(setName), product(package.product), vendorId(package.vendorId.substr(0, 9)), registryOrder(order) {
  // A set of this name gets no directory, no database path and no registry key, so later steps
  // must cope with their absence: the destructor tests key and UpdateKnowledgeList returns at
  // once.
  if (EqualNoCase(setName, kRegistryUpdatesSet)) {
    registryUpdates = true;
    return;
  }
  HKEY databases = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDatabasesKey, 0, KEY_ALL_ACCESS, &databases);
  if (databases) QueryText(databases, "BasePath", basePath);
  applicationFlag = EqualNoCase(setName, kApplicationSet) ? 1 : 0;
  // Filled in advance because ResolvePathMacro has no case of its own for this slot.
  macroValue[kKnowledgeDir] = basePath;
  macroKnown[kKnowledgeDir] = true;
  if (!applicationFlag) {
    // Without a knowledge base path the set's directory would be a folder at a drive's root.
    if (basePath.empty()) {
      if (databases) RegCloseKey(databases);
      Fatal("Caldrix was unable to find its knowledge base directory (value \"BasePath\" of "
            "HKEY_LOCAL_MACHINE\\" + std::string(kDatabasesKey) + ").",
            "FATAL ERROR");
    }
    std::string full;
    if (!plat::JoinUnder(basePath, setName.c_str(), full)) {
      if (databases) RegCloseKey(databases);
      Fatal("Caldrix was unable to create a directory on your PC. Directory = " + basePath + "\\" + setName,
            "FATAL ERROR");
    }
    directory = full;
    MakeDirectories(directory);
  } else {
    directory = basePath + "\\" + setName;
  }
  // For a remote package installed and databasePath stay empty, so AddFile finds no earlier
  // records and UpdateKnowledgeList changes nothing.
  if (!package.Remote()) {
    CollectInstalledFiles();
    databasePath = directory + "\\" + setName + ".MDB";
  }
  if (databases) RegCloseKey(databases);
  MakeSetKey(package);
  // Files installed without their records would be unknown to Caldrix (a vendor, product or
  // set name too long for a registry key, a tree that cannot be written).
  if (!key) {
    Fatal("Caldrix was unable to record the file set in the registry. Vendor = " + package.vendor +
              ", Product = " + package.product + ", File set = " + name,
          "FATAL ERROR");
  }
}

FileSet::~FileSet() {
  if (key) RegCloseKey(key);
}

// Walks the tree vendor, product, set, file and keeps one record per file key. A vendor, product
// or set that cannot be opened is passed over, and without the root the list stays empty.
void FileSet::CollectInstalledFiles() {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFilesRoot, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
  char vendor[MAX_PATH], product[MAX_PATH], set[MAX_PATH], file[MAX_PATH];
  for (DWORD v = 0; RegEnumKeyA(root, v, vendor, sizeof vendor) == ERROR_SUCCESS; ++v) {
    HKEY vk = nullptr;
    if (RegOpenKeyExA(root, vendor, 0, KEY_READ, &vk) != ERROR_SUCCESS) continue;
    for (DWORD p = 0; RegEnumKeyA(vk, p, product, sizeof product) == ERROR_SUCCESS; ++p) {
      HKEY pk = nullptr;
      if (RegOpenKeyExA(vk, product, 0, KEY_READ, &pk) != ERROR_SUCCESS) continue;
      for (DWORD s = 0; RegEnumKeyA(pk, s, set, sizeof set) == ERROR_SUCCESS; ++s) {
        if (!StartsWithNoCase(set, "QRN") || EqualNoCase(set, kApplicationSet)) continue;
        HKEY sk = nullptr;
        if (RegOpenKeyExA(pk, set, 0, KEY_READ, &sk) != ERROR_SUCCESS) continue;
        for (DWORD f = 0; RegEnumKeyA(sk, f, file, sizeof file) == ERROR_SUCCESS; ++f) {
          InstalledFile record;
          record.setName = set;
          record.fileName = file;
          record.registryPath = std::string(kFilesRoot) + "\\" + vendor + "\\" + product + "\\" + set + "\\" + file;
          HKEY fk = nullptr;
          if (RegOpenKeyExA(sk, file, 0, KEY_READ, &fk) == ERROR_SUCCESS) {
            QueryText(fk, "Version", record.versionText);
            RegCloseKey(fk);
          } else {
            // No version is older than 0,0,0,0, so AddFile treats a file with an unreadable record
            // as an update.
            record.versionText = "0,0,0,0";
          }
          // The position is taken before the push, so it is the new record's index; indexes stay
          // valid while the vector grows, pointers would not.
          installedIndex_[NameKey(record.fileName)].push_back(installed.size());
          installed.push_back(record);
        }
        RegCloseKey(sk);
      }
      RegCloseKey(pk);
    }
    RegCloseKey(vk);
  }
  RegCloseKey(root);
}

void FileSet::MakeSetKey(const PackageInfo& package) {
  HKEY root = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, package.Remote() ? kCacheRoot : kFilesRoot, 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &root, nullptr) != ERROR_SUCCESS) {
    return;
  }
  HKEY vendorKey = nullptr;
  char sub[MAX_PATH];
  // The vendor is found by its VendorID value, not by key name, so a vendor whose name has changed
  // keeps its key. The loop ends on a match, whose handle passes to vendorKey; the other handles
  // are closed.
  for (DWORD i = 0; !vendorKey && RegEnumKeyA(root, i, sub, sizeof sub) == ERROR_SUCCESS; ++i) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, sub, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) continue;
    std::string id;
    if (QueryText(k, "VendorID", id) && EqualNoCase(id, package.vendorId.substr(0, 9))) {
      vendorKey = k;
    } else {
      RegCloseKey(k);
    }
  }
  if (!vendorKey) {
    if (RegCreateKeyExA(root, package.vendor.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &vendorKey, nullptr) !=
        ERROR_SUCCESS) {
      RegCloseKey(root);
      return;
    }
    std::string id = package.vendorId.substr(0, 9);
    RegSetValueExA(vendorKey, "VendorID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>(id.size() + 1));
  }
  HKEY productKey = nullptr;
  if (RegCreateKeyExA(vendorKey, package.product.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &productKey,
                      nullptr) == ERROR_SUCCESS) {
    // This handle stays open until the destructor closes it. If a step above fails, key stays null
    // and the constructor stops the installation.
    RegCreateKeyExA(productKey, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(productKey);
  }
  RegCloseKey(vendorKey);
  RegCloseKey(root);
  if (!key) return;
  std::string lastDownload;
  HKEY ru = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLastDownloadKey, 0, KEY_READ, &ru) == ERROR_SUCCESS) {
    QueryText(ru, "LastDownload", lastDownload, 259);
    RegCloseKey(ru);
  }
  RegSetValueExA(key, "NetLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(lastDownload.c_str()),
                 static_cast<DWORD>(lastDownload.size() + 1));
}

// Uses the macro cache but passes no flag, so AddFile makes no ScriptEntry for a file that lands
// here by default.
std::string FileSet::TempDir() {
  std::string temp;
  ResolvePathMacro(temp, "%RegDir%", nullptr);
  return temp;
}

bool FileSet::ResolvePathMacro(std::string& out, const std::string& macroName, bool* fromTempDir) {
  static const struct {
    const char* name;
    Macro slot;
  } kMacros[] = {{"%CXProgramDir%", kProgramDir}, {"%CXSystemDir%", kProgramSystemDir}, {"%SharedDir%", kSharedDir},
                 {"%SystemDir%", kSystemDir},      {"%WindowsDir%", kWindowsDir},       {"%RegDir%", kTempDir},
                 {"%CXKnowledgeDir%", kKnowledgeDir}};
  for (const auto& m : kMacros) {
    if (!EqualNoCase(macroName, m.name)) continue;
    // A value found is kept for the set's later files. A failed lookup of the program or shared
    // directories returns false and is tried again next time, while a failed system call leaves an
    // empty value that counts as known.
    if (!macroKnown[m.slot]) {
      char buffer[MAX_PATH] = "";
      std::string value;
      bool known = true;
      switch (m.slot) {
        case kWindowsDir:
          if (GetWindowsDirectoryA(buffer, sizeof buffer)) value = buffer;
          break;
        case kSystemDir:
          if (GetSystemDirectoryA(buffer, sizeof buffer)) value = buffer;
          break;
        case kTempDir:
          if (GetTempPathA(sizeof buffer, buffer)) value = WithBackslash(buffer);
          break;
        case kProgramDir:
        case kProgramSystemDir:
        case kSharedDir: {
          HKEY app = nullptr;
          if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &app) != ERROR_SUCCESS) {
            if (m.slot == kProgramDir) MessageBeep(MB_ICONHAND);
            known = false;
            break;
          }
          std::string text;
          if (m.slot == kSharedDir) {
            known = QueryText(app, "Path", text);
            value = text;
          } else {
            // The key's default value is the program's full path: "C:\CX\CX.EXE" gives "C:\CX\"
            // for the program directory and "C:\CX\system" for its system directory. A value
            // without a backslash counts as unknown.
            known = QueryText(app, nullptr, text) && !DirectoryOf(text).empty();
            value = DirectoryOf(text) + (m.slot == kProgramSystemDir ? "system" : "");
          }
          RegCloseKey(app);
          break;
        }
        default:
          break;
      }
      if (!known) return false;
      macroValue[m.slot] = value;
      macroKnown[m.slot] = true;
    }
    out = macroValue[m.slot];
    // Stands outside the lookup so that a cached value sets the flag too; AddFile chooses
    // ScriptEntry by it.
    if (fromTempDir && m.slot == kTempDir) *fromTempDir = true;
    return true;
  }
  return false;
}

// Chooses the target in this order: a superseded file goes to the temporary directory, an
// application file follows its Path macro, and other files follow InstallPath. The folder of a
// registered COM server then replaces that choice. The returned pointer stays valid as entries
// grows because the list holds owning pointers.
FileEntry* FileSet::AddFile(const std::string& fileName, std::string version, DWORD size, const std::string& clsid,
                            bool instrumented, const std::string& path, const std::string& installPath) {
  std::string target;
  bool targetChosen = false;
  int updates = -1;
  bool superseded = false;
  // A knowledge file that an earlier package installed: an older one in this package goes to
  // the temporary directory and is deleted at the end; a newer one updates the record once
  // it is written.
  auto records = installedIndex_.find(NameKey(fileName));
  if (StartsWithNoCase(fileName, "QRN") && records != installedIndex_.end()) {
    for (size_t i : records->second) {
      InstalledFile& record = installed[i];
      // The index can return other names under the same key, and another set's file of the same
      // name must not be touched.
      if (!EqualNoCase(record.fileName, fileName) || !EqualNoCase(record.setName, name)) continue;
      // With 2,0 in the package and 3,1 on record, the entry takes version 3,1, and tempDir with
      // deleteFlag tell CleanUp what to delete. Equal versions take the other branch and count as
      // an update.
      if (VersionOlder(version, record.versionText)) {
        target = TempDir();
        targetChosen = true;
        version = record.versionText.substr(0, 51);
        record.tempDir = target;
        record.deleteFlag = 1;
        superseded = true;
      } else {
        updates = static_cast<int>(i);
      }
    }
  }
  bool fromTemp = false;
  if (!targetChosen) {
    if (applicationFlag && !path.empty()) {
      // A name that is no path macro gives the temporary directory.
      if (!ResolvePathMacro(target, path, &fromTemp)) target = TempDir();
    } else if (ContainsNoCase(installPath, "%Knowledge%")) {
      target = directory;
      // Upper keeps the length, so a position in the upper-case text fits installPath. For set
      // QRNBase, "%Knowledge%\QRNBase\docs" has 5 characters after the name, giving "docs" below
      // the set's directory; with a bare final backslash 1 is left and the set's own directory is
      // used.
      size_t at = Upper(installPath).find(Upper(name));
      if (!name.empty() && at != std::string::npos && installPath.size() - (at + name.size()) > 1) {
        std::string rest = installPath.substr(at + name.size());
        while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.erase(0, 1);
        // Only separators after the set's name: the set's own directory.
        if (!rest.empty()) {
          std::string sub;
          if (!plat::JoinUnder(directory, rest.c_str(), sub) || !MakeDirectories(sub)) {
            Fatal("Caldrix was unable to create a directory on your PC. Directory = " + directory + "\\" + rest,
                  "FATAL ERROR");
          }
          target = sub;
        }
      }
    } else if (ContainsNoCase(installPath, "%RegDir%")) {
      // "%RegDir%" with more text is no macro name: the temporary directory, as a plain file.
      if (!ResolvePathMacro(target, installPath, &fromTemp)) target = TempDir();
    } else {
      target = TempDir();
    }
  }
  std::unique_ptr<FileEntry> entry;
  if (!clsid.empty()) {
    std::unique_ptr<ComServerEntry> com;
    if (instrumented) {
      com = std::make_unique<InstrumentedComEntry>();
    } else {
      com = std::make_unique<ComServerEntry>();
    }
    com->clsid = clsid;
    HKEY server = nullptr;
    // A server already registered under this CLSID decides the folder, so the new file goes to
    // where COM loads it from: "C:\CX\SRV.DLL" gives "C:\CX". A path without a backslash leaves
    // the target as chosen.
    std::string keyName = "CLSID\\" + clsid + "\\InprocServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &server) == ERROR_SUCCESS) {
      std::string serverPath;
      if (QueryText(server, nullptr, serverPath)) {
        std::string dir = DirectoryOf(serverPath);
        if (!dir.empty()) {
          dir.pop_back();
          target = dir;
        }
      }
      RegCloseKey(server);
    }
    entry = std::move(com);
  } else if (fromTemp) {
    entry = std::make_unique<ScriptEntry>();
  } else {
    entry = std::make_unique<FileEntry>();
  }
  entry->set = this;
  entry->name = fileName;
  entry->versionText = version.substr(0, 51);
  entry->version = ParseVersion(entry->versionText);
  entry->size = size;
  entry->targetDir = target;
  entry->updatesRecord = updates;
  entry->keepsLocation = superseded;
  entries.push_back(std::move(entry));
  return entries.back().get();
}

void FileSet::UpdateInstalledRecord(const FileEntry& entry) {
  if (entry.updatesRecord < 0 || static_cast<size_t>(entry.updatesRecord) >= installed.size()) return;
  InstalledFile& record = installed[static_cast<size_t>(entry.updatesRecord)];
  HKEY k = nullptr;
  // The record in memory follows the registry, so it stays unchanged when the key cannot be
  // opened.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, record.registryPath.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.versionText.c_str()),
                 static_cast<DWORD>(entry.versionText.size() + 1));
  RegCloseKey(k);
  record.versionText = entry.versionText;
}

void FileSet::UpdateKnowledgeList() {
  if (databasePath.empty() || registryUpdates) return;
  HKEY databases = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDatabasesKey, 0, KEY_ALL_ACCESS, &databases) != ERROR_SUCCESS) return;
  DWORD count = 0;
  QueryDword(databases, "Number", count);
  oldKnowledgeList.clear();
  bool present = false;
  // Values are numbered from 1. A missing one is kept as an empty entry so the others hold their
  // places, and the limit of 10000 bounds the loop when Number is damaged.
  for (DWORD i = 1; i <= count && i <= 10000; ++i) {
    char value[32];
    wsprintfA(value, "Runtime%u", i);
    std::string path;
    QueryText(databases, value, path);
    if (EqualNoCase(path, databasePath)) present = true;
    oldKnowledgeList.push_back(path);
  }
  newKnowledgeList = OrderRuntimeList(oldKnowledgeList, databasePath, registryOrder);
  // A database already listed keeps its place. Otherwise the insertion can shift later entries, so
  // the whole list is rewritten: a Number of 2 becomes 3, and Runtime1 to Runtime3 are set.
  if (!applicationFlag && !present && !newKnowledgeList.empty()) {
    DWORD n = static_cast<DWORD>(newKnowledgeList.size());
    RegSetValueExA(databases, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    for (DWORD i = 0; i < n; ++i) {
      char value[32];
      wsprintfA(value, "Runtime%u", i + 1);
      const std::string& path = newKnowledgeList[i];
      RegSetValueExA(databases, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
    }
  }
  RegCloseKey(databases);
}

const std::vector<FileEntry*>& FileSet::EntriesNamed(const char* fileName) {
  // Indexes just the entries added since the last call, so calls may mix with AddFile. This holds
  // as long as entries are appended at the end and keep their names.
  for (; entriesIndexed_ < entries.size(); ++entriesIndexed_) {
    FileEntry* entry = entries[entriesIndexed_].get();
    entryIndex_[NameKey(entry->name)].push_back(entry);
  }
  static const std::vector<FileEntry*> kNone;
  auto it = entryIndex_.find(NameKey(fileName ? fileName : ""));
  return it == entryIndex_.end() ? kNone : it->second;
}

// ---- the model ----------------------------------------------------------------------------

bool PackageModel::LoadPackageIni(const char* ini) {
  // A header without its package section is no package header (random bytes, another file).
  char probe[4];
  // Four bytes suffice, as the question is whether the section has content: a cut result still
  // returns 2.
  if (GetPrivateProfileSectionA("Package1", probe, sizeof probe, ini) == 0) return false;
  package.name = IniText(ini, "Package1", "Name", "", 260);
  package.vendor = IniText(ini, "Package1", "Vendor", "", 260);
  package.vendorId = IniText(ini, "Package1", "VendorID", "", 260);
  package.product = IniText(ini, "Package1", "ProductString", "", 260);
  int count = static_cast<int>(GetPrivateProfileIntA("Package1", "Count", 0, ini));
  for (int n = 1; n <= count; ++n) {
    char section[32];
    wsprintfA(section, "1:File%d", n);
    HeaderSection h(ini, section);
    std::string setName = h.Text("FileSetName", "", 260);
    int order = static_cast<int>(h.Number("RegistryOrder", 0));
    // May end the process through Fatal. Files naming the same set share one FileSet, and the
    // RegistryOrder of the first of them counts.
    FileSet* set = FindOrCreateSet(setName, order);
    std::string fileName = h.Text("Name", "", 260);
    std::string version = h.Text("Version", "0,0,0,0", 52);
    DWORD size = h.Number("Size", 0);
    std::string clsid = h.Text("CLSID", "", 100);
    std::string instrumentation = h.Text("Instrumentation", "FALSE", 10);
    std::string win95 = h.Text("Win95Ver", "", 50);
    std::string winNT = h.Text("WinNTVer", "", 50);
    std::string installPath = h.Text("InstallPath", "", 260);
    std::string path = h.Text("Path", "", 260);
    FileEntry* entry = set->AddFile(fileName, version, size, clsid, EqualNoCase(instrumentation, "TRUE"), path,
                                    installPath);
    entry->win95Version = win95;
    entry->winNTVersion = winNT;
  }
  return true;
}

FileSet* PackageModel::FindOrCreateSet(const std::string& setName, int registryOrder) {
  for (auto& set : sets) {
    if (EqualNoCase(set->name, setName)) return set.get();
  }
  sets.push_back(std::make_unique<FileSet>(package, setName, registryOrder));
  return sets.back().get();
}

// Adds the header's sizes, including files bound for the temporary directory; InstallSequence
// scales the progress bar with the sum.
DWORD PackageModel::TotalSize() const {
  DWORD total = 0;
  for (const auto& set : sets) {
    for (const auto& entry : set->entries) total += entry->size;
  }
  return total;
}

// Hands out entries of one name in turn: with two README.TXT, the first call returns the first,
// the second call the second, and a third null. Copying and closing have separate marks, so the
// same order repeats when files are closed.
FileEntry* PackageModel::FindEntry(FileSet& set, const char* fileName, bool closeMode) {
  for (FileEntry* entry : set.EntriesNamed(fileName)) {
    int& mark = closeMode ? entry->closeMatch : entry->copyMatch;
    if (!mark && EqualNoCase(entry->name, fileName)) {
      mark = 1;
      return entry;
    }
  }
  return nullptr;
}

// Depends on the copy marks set by FindEntry, so it means something only after extraction; null
// tells that every entry was met.
const FileEntry* PackageModel::MissingEntry() const {
  for (const auto& set : sets) {
    for (const auto& entry : set->entries) {
      if (!entry->copyMatch) return entry.get();
    }
  }
  return nullptr;
}

void PackageModel::CleanUp() {
  for (auto& set : sets) {
    for (const InstalledFile& record : set->installed) {
      // AddFile set this flag for records newer than the package's file, whose older copy was sent
      // to tempDir.
      if (!record.deleteFlag) continue;
      // The name comes from the registry: one that leaves the temporary folder is skipped.
      std::string path;
      if (plat::JoinUnder(record.tempDir, record.fileName.c_str(), path)) DeleteFileA(path.c_str());
    }
  }
}

// InstallSequence calls this after a complete extraction, so a failed one leaves the runtime list
// as it was.
void PackageModel::CommitKnowledgeLists() {
  for (auto& set : sets) set->UpdateKnowledgeList();
}

}  // namespace vandrel
