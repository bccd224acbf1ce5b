// Vandrel: the self-extracting installer of Caldrix knowledge packages. The package appended
// to the program (a margin, an INI header, cabinets) is split into files, described by a
// package model, extracted through the cabinet decompression interface with a version
// decision per file, recorded in Caldrix's registry tree, and followed by post-install actions.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/win32.h"
#include "plat/dialogs.h"
#include "plat/files.h"
#include "plat/registry.h"
#include "plat/user.h"

namespace vandrel {

// ---- process-wide state -------------------------------------------------------------------

struct State {
  HINSTANCE module = nullptr;
  int exitCode = 1;
  int appSetPassed = 0;          // a lookup passed the application set
  DWORD extractedTotal = 0;      // sizes of the cabinet files reported so far
  DWORD totalSize = 0;           // sum of the sizes of all entries
  bool extractionSucceeded = false;
  bool extracting = false;       // the cabinet kit is at work
  bool destroyed = false;        // the dialog went while it was: end once the kit has let go
  // Temporary files of the installation (header, cabinets), removed when it ends early.
  std::vector<std::string> scratchFiles;
};
State& Global();

constexpr int kDialogId = 104;
constexpr int kIconId = 103;
constexpr int kProgressId = 1001;
constexpr int kFileTextId = 1002;
constexpr int kTargetTextId = 1003;
constexpr int kPercentTextId = 1004;
constexpr UINT kInstallMessage = WM_USER + 1;
constexpr UINT kCloseMessage = WM_USER + 2;

// Shows a message box and ends the process with exit code 1.
[[noreturn]] void Fatal(const std::string& text, const char* caption);

// ---- appended package ---------------------------------------------------------------------

constexpr DWORD kMarginSize = 48;
constexpr BYTE kMarginByte = 0xFD;

// The program's own path, its file name without folder and extension, and the stem (the
// first 6 characters of that name).
struct OwnName {
  std::string path;
  std::string stem;
};
bool GetOwnName(OwnName& own);

// Writes the INI header to name ("Setup.ini" when null or empty). 1 when written, else 0;
// why (for a message) in reason.
int ExtractSetupIni(const char* name, std::string* reason = nullptr);

// Copies count bytes from the current position of in to out, in pieces of 1 MiB (each one
// synchronous write when out was opened for write-through).
bool CopyBytes(HANDLE in, HANDLE out, DWORD count);

// Writes the INI header to iniName (".\Setup.ini" when null) and every cabinet, as
// "<stem><n>.cab", into cabDir (the current directory when empty). The names written go to
// cabinets. False, with the reason, when the payload is damaged or a file cannot be written.
bool SplitPayload(const char* iniName, const std::string& cabDir, std::vector<std::string>* cabinets,
                  std::string* reason);
// The same for the package appended to the program file own names (cabinets named by its stem).
int ExtractSetupIniFrom(const OwnName& own, const char* name, std::string* reason = nullptr);
bool SplitPackage(const OwnName& own, const char* iniName, const std::string& cabDir,
                  std::vector<std::string>* cabinets, std::string* reason);

// ---- versions and names -------------------------------------------------------------------

struct Version {
  DWORD high = 0;  // fields 1 and 2
  DWORD low = 0;   // fields 3 and 4
  bool operator==(const Version&) const = default;
};
// Up to four decimal fields separated by "," or "."; a missing field is 0; each read as atoi
// reads it, keeping its low 16 bits.
Version ParseVersion(const std::string& text);
// True when a is older than b (fields compared in order).
bool VersionOlder(const std::string& a, const std::string& b);
std::string VersionText(const Version& v);

bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& s, const char* prefix);
bool ContainsNoCase(const std::string& s, const std::string& part);

// The knowledge database list with d placed by the registry order (0, 1; other orders give
// an empty list). Prefixes are the first three characters of the file-name part.
std::vector<std::string> OrderRuntimeList(const std::vector<std::string>& old, const std::string& d, int order);

// ---- package model ------------------------------------------------------------------------

class FileSet;

enum class EntryClass { File, Script, ComServer, InstrumentedCom };

class FileEntry {
 public:
  virtual ~FileEntry() = default;
  virtual EntryClass Class() const { return EntryClass::File; }
  virtual void PostInstall() {}

  // 1 to write the file, 0 to leave the disk file; sameVersion when the disk has this version.
  int CheckInstalledVersion(HKEY setKey, int* sameVersion);
  void WriteRegistry(HKEY setKey);
  // The file's place on disk: the target directory and the name.
  std::string DiskPath() const;

  FileSet* set = nullptr;
  int installFlag = 0;
  std::string name;
  Version version;
  std::string versionText;
  DWORD size = 0;
  std::string targetDir;
  std::string win95Version;
  std::string winNTVersion;
  int copyMatch = 0;
  int closeMatch = 0;
  // Index of the installed-file record whose "Version" this file updates once written, or -1.
  int updatesRecord = -1;
  // An older copy of an installed knowledge file: its record keeps the installed file's location.
  bool keepsLocation = false;
};

class ScriptEntry : public FileEntry {
 public:
  EntryClass Class() const override { return EntryClass::Script; }
  void PostInstall() override;
};

class ComServerEntry : public FileEntry {
 public:
  EntryClass Class() const override { return EntryClass::ComServer; }
  void PostInstall() override;
  std::string clsid;

 protected:
  void Register(bool instrumented);
};

class InstrumentedComEntry : public ComServerEntry {
 public:
  EntryClass Class() const override { return EntryClass::InstrumentedCom; }
  void PostInstall() override;
};

struct InstalledFile {
  int deleteFlag = 0;
  std::string setName;
  std::string fileName;
  std::string registryPath;  // under HKEY_LOCAL_MACHINE
  std::string versionText;
  std::string tempDir;
};

enum Macro {
  kWindowsDir,
  kTempDir,
  kSystemDir,
  kProgramDir,
  kProgramSystemDir,
  kSharedDir,
  kKnowledgeDir,
  kMacroCount
};

struct PackageInfo {
  std::string name;
  std::string vendor;
  std::string vendorId;
  std::string product;
  bool Remote() const { return StartsWithNoCase(name, "Remote"); }
};

class FileSet {
 public:
  FileSet(const PackageInfo& package, const std::string& setName, int registryOrder);
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  FileEntry* AddFile(const std::string& name, std::string version, DWORD size, const std::string& clsid,
                     bool instrumented, const std::string& path, const std::string& installPath);
  // The value of a path macro named as a whole; false (out unchanged) for another name.
  bool ResolvePathMacro(std::string& out, const std::string& name, bool* fromTempDir);
  // Places this set's knowledge database in the list and writes the list back when it changed.
  void UpdateKnowledgeList();
  // After a written file's close: "Version" of the installed-file record it supersedes.
  void UpdateInstalledRecord(const FileEntry& entry);
  // The entries of that name (case-insensitive), in their order.
  const std::vector<FileEntry*>& EntriesNamed(const char* fileName);

  HKEY key = nullptr;
  std::string directory;
  std::string name;
  std::string product;
  std::string vendorId;
  std::string macroValue[kMacroCount];
  bool macroKnown[kMacroCount] = {};
  std::vector<std::unique_ptr<FileEntry>> entries;
  std::vector<std::string> oldKnowledgeList;
  std::vector<std::string> newKnowledgeList;
  std::vector<InstalledFile> installed;
  int applicationFlag = 0;
  bool registryUpdates = false;
  int registryOrder = 0;
  std::string basePath;
  std::string databasePath;  // empty when the set keeps no knowledge database

 private:
  void CollectInstalledFiles();
  void MakeSetKey(const PackageInfo& package);
  std::string TempDir();

  // Names looked up once per cabinet file and once per entry: kept in indexes by a key that
  // every case-insensitively equal name shares (NameKey); candidates are compared in full.
  std::unordered_map<std::string, std::vector<FileEntry*>> entryIndex_;
  size_t entriesIndexed_ = 0;
  std::unordered_map<std::string, std::vector<size_t>> installedIndex_;
};

// The index key of a name: ASCII letters folded, every other byte above 0x7F alike, so names
// that compare equal without case always share it.
std::string NameKey(const std::string& name);

class PackageModel {
 public:
  PackageModel() = default;
  ~PackageModel() = default;
  PackageModel(const PackageModel&) = delete;
  PackageModel& operator=(const PackageModel&) = delete;

  // False when the file holds no package header ([Package1] is missing or empty).
  bool LoadPackageIni(const char* iniFile);
  FileSet* FindOrCreateSet(const std::string& setName, int registryOrder);
  DWORD TotalSize() const;
  // The first entry of that name in the set whose mark for the mode is clear; sets the mark.
  static FileEntry* FindEntry(FileSet& set, const char* fileName, bool closeMode);
  // After an extraction: the first entry that no cabinet file matched, or null.
  const FileEntry* MissingEntry() const;
  // Deletes the temporary copies of superseded knowledge files.
  void CleanUp();
  // After a successful extraction: the knowledge database list of every set.
  void CommitKnowledgeLists();

  PackageInfo package;
  std::vector<std::unique_ptr<FileSet>> sets;
};

// ---- extraction ---------------------------------------------------------------------------

// Joins a directory and a file name from a cabinet into a canonical path that stays inside
// the directory. False when no such path can be made.
bool JoinTargetPath(const std::string& dir, const char* name, std::string& out);

// The per-file callback: nonzero when the file is to be written; the entry in *entry.
typedef int(WINAPI* PerFileCallback)(const char* fileName, DWORD size, HWND window, PackageModel* model,
                                     FileEntry** entry);
int WINAPI OnCabinetFile(const char* fileName, DWORD size, HWND window, PackageModel* model, FileEntry** entry);

// Extracts the cabinet set that starts at path. True when the kit reported success. The
// files named in cabinets are deleted afterwards, whatever the result; why it failed goes
// to reason.
bool ExtractCabinets(const std::string& path, HWND window, PackageModel* model, PerFileCallback callback,
                     const std::vector<std::string>& cabinets, std::string* reason);

// Writes the alternate file of one of the files that may be in use and enters the rename at
// the next start in "wininit.ini"; file receives the alternate file's handle, alternatePath
// its name, renameKey the entry's key.
bool ScheduleRenameOnReboot(HANDLE* file, const std::string& targetPath, std::string* alternatePath,
                            std::string* renameKey = nullptr);

// The spill file of the kit (for tests of the open callback).
INT_PTR FdiOpenForTest(char* name, int oflag, int pmode);
int FdiCloseForTest(INT_PTR handle);
LONG FdiSeekForTest(INT_PTR handle, LONG distance, int origin);

// ---- program ------------------------------------------------------------------------------

// The program: command line (the whole argument text), dialog, installation. Returns the
// exit code when the process does not end on its own.
int VandrelMain(HINSTANCE instance, const char* commandLine);
INT_PTR CALLBACK InstallDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vandrel
