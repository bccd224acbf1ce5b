// Cabinet extraction through the decompression interface and the per-file installation.
#include <cstring>

#include "fdi.h"
#include "plat/ini.h"
#include "plat/memory.h"
#include "plat/strings.h"
#include "plat/version.h"
#include "vandrel.h"

namespace vandrel {
namespace {

// A file behind the kit's file callbacks.
struct CabFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The name to delete if the file must not stay. For a file in use it is the alternate's path, so
  // that the target itself is never deleted.
  std::string path;
  bool spill = false;
  // A file written for a cabinet member: its entry, and whether its close comes from the
  // member's close notification (any other close abandons a part-written file).
  bool output = false;
  bool closing = false;
  // Belongs to the package model, not to this struct; null for cabinets and the spill file.
  FileEntry* entry = nullptr;
  // The alternate of a file in use: its key in [rename] of "wininit.ini".
  std::string renameKey;
};

// The one spill file that may be open at a time. FdiClose clears it, and only then can another be
// opened.
CabFile* gSpill = nullptr;

// The kit's file handle is the address of a CabFile. 0 and -1 stand for no file and a failed open,
// so neither may be used as an address.
CabFile* FromHandle(INT_PTR handle) {
  return handle == -1 || handle == 0 ? nullptr : reinterpret_cast<CabFile*>(handle);
}

void* DIAMONDAPI FdiAlloc(ULONG cb) {
  // With GMEM_FIXED the handle is the memory's address, so the kit can use it directly and FdiFree
  // can hand it back to GlobalFree. A request for 0 bytes asks for 1 to get a real block.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, cb ? cb : 1);
  return block;
}

void DIAMONDAPI FdiFree(void* address) {
  if (address) GlobalFree(address);
}

INT_PTR OpenSpill(char* name) {
  if (gSpill) return -1;
  DWORD size;
  // The name is no path here: after its first two characters comes the size wanted, copied
  // bytewise because it is not aligned.
  std::memcpy(&size, name + 2, sizeof size);
  char dir[MAX_PATH], file[MAX_PATH];
  // GetTempFileNameA with 0 creates the file as well as naming it, so every failure below has to
  // delete it.
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "fdi", 0, file)) return -1;
  auto* cf = new CabFile;
  cf->spill = true;
  cf->path = file;
  cf->handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                           nullptr);
  bool ok = cf->handle != INVALID_HANDLE_VALUE;
  if (ok && size > 0) {
    DWORD put = 0;
    BYTE zero = 0;
    // Writing the last byte extends the file to its full size, so a full disk shows now and not in
    // the middle of extraction. For 1000 bytes it seeks to 999, writes one byte and returns to 0.
    // Size 0 is left out because size - 1 would wrap.
    ok = SetFilePointer(cf->handle, static_cast<LONG>(size - 1), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(cf->handle, &zero, 1, &put, nullptr) && put == 1 &&
         SetFilePointer(cf->handle, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  }
  if (!ok) {
    if (cf->handle != INVALID_HANDLE_VALUE) CloseHandle(cf->handle);
    DeleteFileA(file);
    delete cf;
    return -1;
  }
  gSpill = cf;
  return reinterpret_cast<INT_PTR>(cf);
}

// Turns the C runtime's open flags into CreateFileA arguments. Read-only has no flag bit of its
// own, so it is what remains when neither of the others is set. A name that starts with '*' asks
// for the spill file.
INT_PTR DIAMONDAPI FdiOpen(char* name, int oflag, int) {
  if (!name) return -1;
  if (name[0] == '*') return OpenSpill(name);
  DWORD access = (oflag & _O_RDWR) ? GENERIC_READ | GENERIC_WRITE : (oflag & _O_WRONLY) ? GENERIC_WRITE : GENERIC_READ;
  DWORD disposition;
  if (oflag & _O_CREAT) {
    // _O_EXCL counts before _O_TRUNC: with it an existing file is an error and is never emptied.
    disposition = (oflag & _O_EXCL) ? CREATE_NEW : (oflag & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else {
    disposition = (oflag & _O_TRUNC) ? TRUNCATE_EXISTING : OPEN_EXISTING;
  }
  // Sharing for reading lets the same cabinet be opened for reading again while this handle is
  // open.
  HANDLE h = CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  auto* cf = new CabFile;
  cf->handle = h;
  cf->path = name;
  return reinterpret_cast<INT_PTR>(cf);
}

UINT DIAMONDAPI FdiRead(INT_PTR handle, void* buffer, UINT count) {
  CabFile* cf = FromHandle(handle);
  DWORD got = 0;
  // All or nothing: fewer bytes than asked for are reported as a failure, not as a short count.
  if (!cf || !ReadFile(cf->handle, buffer, count, &got, nullptr) || got != count) return static_cast<UINT>(-1);
  return count;
}

UINT DIAMONDAPI FdiWrite(INT_PTR handle, void* buffer, UINT count) {
  CabFile* cf = FromHandle(handle);
  DWORD put = 0;
  if (!cf || !WriteFile(cf->handle, buffer, count, &put, nullptr) || put != count) return static_cast<UINT>(-1);
  return count;
}

// Frees the CabFile, so the handle is dead after this call, whatever the result. Both the kit and
// CloseFileNotification close through here.
int DIAMONDAPI FdiClose(INT_PTR handle) {
  CabFile* cf = FromHandle(handle);
  if (!cf) return -1;
  // The file must be closed before it can be deleted below, as it was opened without delete
  // sharing.
  BOOL ok = CloseHandle(cf->handle);
  if (cf == gSpill) gSpill = nullptr;
  // The spill file is the kit's scratch space; a member's file closed by the kit on a
  // failure is incomplete. Neither stays.
  if (cf->spill || (cf->output && !cf->closing)) {
    DeleteFileA(cf->path.c_str());
    // An abandoned alternate must not replace the file in use at the next start.
    if (!cf->renameKey.empty()) WritePrivateProfileStringA("rename", cf->renameKey.c_str(), nullptr, "wininit.ini");
  }
  delete cf;
  return ok ? 0 : -1;
}

LONG DIAMONDAPI FdiSeek(INT_PTR handle, LONG distance, int origin) {
  CabFile* cf = FromHandle(handle);
  if (!cf || origin < 0 || origin > 2) return -1;
  // The C origins 0, 1 and 2 have the same values as FILE_BEGIN, FILE_CURRENT and FILE_END, so
  // they pass through unchanged.
  DWORD pos = SetFilePointer(cf->handle, distance, nullptr, static_cast<DWORD>(origin));
  return pos == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(pos);
}

struct CabExtractor {
  HFDI context = nullptr;
  HWND window = nullptr;
  PackageModel* model = nullptr;
  PerFileCallback callback = nullptr;
  // Set when the kit announces a cabinet and cleared when it asks for the next one. A second
  // request with no cabinet opened in between is refused, so a cabinet that cannot be found ends
  // the run instead of being asked for again and again.
  int cabinetInfo = 0;
};

struct InUseName {
  const char* target;
  const char* alternate;
};
// Only these names can be replaced while in use; for others a sharing violation ends the
// extraction.
const InUseName kInUse[] = {{"pdrix.386", "pdrix.1"}, {"caldx.386", "caldx.1"}, {"cxupdate.exe", "cxupdate.1"}};

// Answers the kit with a handle to write to, 0 to skip the member, or -1 to stop the whole
// extraction.
INT_PTR CopyFileNotification(CabExtractor* x, PFDINOTIFICATION n) {
  FileEntry* entry = nullptr;
  int copy = x->callback(n->psz1, static_cast<DWORD>(n->cb), x->window, x->model, &entry);
  // The callback may dispatch window messages, so the window can be gone by now; this is checked
  // before a file is created.
  if (Global().destroyed) return -1;  // closed or cancelled while the file was announced
  if (!copy || !entry) return 0;
  std::string path;
  // The member's name comes from the cabinet, and a name that cannot be joined under the target
  // directory stops the run.
  if (!JoinTargetPath(entry->targetDir, n->psz1, path)) {
    MessageBeep(MB_ICONHAND);
    return -1;
  }
  auto* cf = new CabFile;
  cf->path = path;
  cf->output = true;
  cf->entry = entry;
  cf->handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (cf->handle != INVALID_HANDLE_VALUE) return reinterpret_cast<INT_PTR>(cf);
  // A file in use: its alternate file is written, and replaces it at the next start.
  if (GetLastError() == ERROR_SHARING_VIOLATION &&
      ScheduleRenameOnReboot(&cf->handle, path, &cf->path, &cf->renameKey)) {
    return reinterpret_cast<INT_PTR>(cf);
  }
  MessageBeep(MB_ICONHAND);
  delete cf;
  return -1;
}

INT_PTR CloseFileNotification(PFDINOTIFICATION n) {
  CabFile* cf = FromHandle(n->hf);
  if (!cf) return 0;
  // The entry matched at the copy notification is the one this file was written for.
  FileEntry* entry = cf->entry;
  cf->closing = true;
  // The file has to be closed before PostInstall, which may load, run or delete it.
  bool closed = FdiClose(n->hf) == 0;
  if (!entry) return closed ? 1 : 0;
  entry->closeMatch = 1;
  if (!closed) return 0;
  if (entry->installFlag) {
    // Sets with registryUpdates get no record written here, the same rule that OnCabinetFile
    // follows for files of the same version.
    if (!entry->set->registryUpdates) entry->WriteRegistry(entry->set->key);
    entry->set->UpdateInstalledRecord(*entry);
    entry->PostInstall();
  }
  return 1;
}

INT_PTR DIAMONDAPI FdiNotify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION n) {
  // The pointer that ExtractCabinets gave to FDICopy comes back with each notification.
  auto* x = static_cast<CabExtractor*>(n->pv);
  switch (type) {
    case fdintCABINET_INFO:
      x->cabinetInfo = 1;
      return 0;
    case fdintCOPY_FILE:
      return CopyFileNotification(x, n);
    case fdintCLOSE_FILE_INFO:
      return CloseFileNotification(n);
    case fdintNEXT_CABINET:
      if (x->cabinetInfo) {
        x->cabinetInfo = 0;
        return 1;
      }
      return -1;
    default:
      return 0;
  }
}

const char* KitError(int oper) {
  switch (oper) {
    case FDIERROR_CABINET_NOT_FOUND: return "a cabinet of the package is missing";
    case FDIERROR_NOT_A_CABINET: return "a cabinet of the package is no cabinet file";
    case FDIERROR_UNKNOWN_CABINET_VERSION: return "a cabinet of the package has an unknown version";
    case FDIERROR_CORRUPT_CABINET: return "a cabinet of the package is damaged or cut short";
    case FDIERROR_ALLOC_FAIL: return "there is not enough memory";
    case FDIERROR_BAD_COMPR_TYPE: return "a cabinet uses an unknown compression";
    case FDIERROR_TARGET_FILE: return "a file could not be written";
    case FDIERROR_WRONG_CABINET: return "a cabinet does not belong to the package";
    // This is what the kit reports when a notification stops the run, as CopyFileNotification does
    // with -1.
    case FDIERROR_USER_ABORT: return "a file could not be installed";
    default: return "the cabinets could not be read";
  }
}

}  // namespace

// An empty directory means the current one, and an empty name gives the directory itself. Use out
// only when the result is true, since the length check comes after it has been filled.
bool JoinTargetPath(const std::string& dir, const char* name, std::string& out) {
  if (!name) return false;
  std::string base = dir;
  if (base.empty()) {
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    // When the buffer is too small the call returns the size needed, which is not a failure code,
    // so both ends are checked.
    if (n == 0 || n >= sizeof cwd) return false;
    base = cwd;
  }
  if (!*name) {
    if (!plat::FullWinPath(base.c_str(), out)) return false;
  } else if (!plat::JoinUnder(base, name, out)) {
    return false;
  }
  // MAX_PATH counts the terminating zero, so 259 characters pass and 260 do not.
  return out.size() < MAX_PATH;
}

// Returns 1 when the package's file should be written and 0 when the disk's file stays. A file
// without a version, or one not found on disk, is always written.
int FileEntry::CheckInstalledVersion(HKEY setKey, int* sameVersion) {
  *sameVersion = 0;
  if (version.high == 0 && version.low == 0) return 1;
  std::string path = DiskPath();
  if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return 1;
  Version disk;
  // VerQueryValueA returns a pointer into this block, so it must live until the structure has been
  // copied out.
  std::string block(size, '\0');
  void* fixed = nullptr;
  UINT length = 0;
  if (GetFileVersionInfoA(path.c_str(), handle, size, block.data()) &&
      VerQueryValueA(block.data(), "\\", &fixed, &length) && fixed && length >= sizeof(VS_FIXEDFILEINFO)) {
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof info);
    disk.high = info.dwFileVersionMS;
    disk.low = info.dwFileVersionLS;
  }
  if (disk == version) {
    *sameVersion = 1;
    return 0;
  }
  // The high half decides first and the low half only on a tie. Package 4.10 has high 0x0004000A
  // and beats 4.9 with 0x00040009, whatever the low halves hold.
  if (version.high > disk.high || (version.high == disk.high && version.low > disk.low)) return 1;
  // The disk's file is newer: it stays, and its version is recorded.
  if (!setKey) return 0;
  std::string text = VersionText(disk);
  HKEY fileKey = nullptr;
  bool existed = RegOpenKeyExA(setKey, name.c_str(), 0, KEY_ALL_ACCESS, &fileKey) == ERROR_SUCCESS;
  if (!existed &&
      RegCreateKeyExA(setKey, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fileKey, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  RegSetValueExA(fileKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  // A record that was already there keeps its location; only a new one gets the target directory.
  if (!existed && !targetDir.empty()) {
    RegSetValueExA(fileKey, "FileLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(targetDir.c_str()),
                   static_cast<DWORD>(targetDir.size() + 1));
  }
  RegCloseKey(fileKey);
  return 0;
}

// An empty result means that no valid path could be made, and callers have to test for it.
std::string FileEntry::DiskPath() const {
  std::string path;
  if (!JoinTargetPath(targetDir, name.c_str(), path)) return std::string();
  return path;
}

// On success the caller gets an open handle to the alternate and must close it. On failure nothing
// stays behind, and the caller's values are untouched.
bool ScheduleRenameOnReboot(HANDLE* file, const std::string& targetPath, std::string* alternatePath,
                            std::string* renameKey) {
  size_t slash = targetPath.find_last_of('\\');
  std::string dir = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
  std::string fileName = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  const char* alternateName = nullptr;
  for (const InUseName& in : kInUse) {
    if (EqualNoCase(fileName, in.target)) alternateName = in.alternate;
  }
  if (!alternateName) return false;
  // The alternate is made in the target's own folder: "C:\WINDOWS\pdrix.386" gets
  // "C:\WINDOWS\pdrix.1".
  std::string alternate = dir + alternateName;
  HANDLE h = CreateFileA(alternate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The machine keeps long names only: the full names stand for the short forms.
  std::string shortTarget, shortAlternate;
  if (!plat::FullWinPath(targetPath.c_str(), shortTarget) || !plat::FullWinPath(alternate.c_str(), shortAlternate) ||
      !WritePrivateProfileStringA("rename", shortTarget.c_str(), shortAlternate.c_str(), "wininit.ini")) {
    CloseHandle(h);
    DeleteFileA(alternate.c_str());
    return false;
  }
  *file = h;
  if (alternatePath) *alternatePath = alternate;
  if (renameKey) *renameKey = shortTarget;
  return true;
}

int WINAPI OnCabinetFile(const char* fileName, DWORD size, HWND window, PackageModel* model, FileEntry** out) {
  State& g = Global();
  MSG msg;
  // Extraction runs in one long call on this thread, so the window is only redrawn and able to
  // react if its messages are handled here, once for each member.
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  FileEntry* entry = nullptr;
  FileSet* set = nullptr;
  for (auto& s : model->sets) {
    // Set as soon as the search reaches an application set, whether or not the file is found in
    // it.
    if (s->applicationFlag) g.appSetPassed = 1;
    entry = PackageModel::FindEntry(*s, fileName, false);
    if (entry) {
      set = s.get();
      break;
    }
  }
  int same = 0;
  // Only a set that held the entry is used, so set is valid wherever entry is.
  int write = entry ? entry->CheckInstalledVersion(set->key, &same) : 0;

  SetDlgItemTextA(window, kFileTextId, fileName);
  SetDlgItemTextA(window, kTargetTextId, entry ? entry->targetDir.c_str() : "");
  SendDlgItemMessageA(window, kProgressId, PBM_DELTAPOS, size / 100, 0);
  // Members that are skipped count too, so the percentage follows what the cabinets hold and not
  // what is written.
  g.extractedTotal += size;
  // Cabinet sizes beyond what the header declares still read at most 100%.
  ULONGLONG percent = g.totalSize ? static_cast<ULONGLONG>(g.extractedTotal) * 100 / g.totalSize : 100;
  if (percent > 100) percent = 100;
  char text[32];
  wsprintfA(text, "%d%% Complete", static_cast<int>(percent));
  SetDlgItemTextA(window, kPercentTextId, text);

  if (out) *out = entry;
  if (!entry) return 0;
  if (write) {
    // Its registry record is written once the file is closed.
    entry->installFlag = 1;
    return 1;
  }
  // The same version is on disk already, so only its record is refreshed. For a newer one
  // CheckInstalledVersion has recorded the disk's version, which must not be overwritten.
  if (same && !set->registryUpdates) entry->WriteRegistry(set->key);
  entry->installFlag = 0;
  return 0;
}

bool ExtractCabinets(const std::string& path, HWND window, PackageModel* model, PerFileCallback callback,
                     const std::vector<std::string>& cabinets, std::string* reason) {
  size_t slash = path.find_last_of("\\/:");
  // The kit takes folder and name apart and simply joins them, so the separator stays with the
  // folder: "C:\TMP\" and "A.CAB".
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  bool ok = false;
  if (!name.empty()) {
    CabExtractor x;
    x.window = window;
    x.model = model;
    x.callback = callback;
    // The kit keeps the address of this structure and reports errors through it, so it must
    // outlive the context.
    ERF erf{};
    x.context = FDICreate(FdiAlloc, FdiFree, FdiOpen, FdiRead, FdiWrite, FdiClose, FdiSeek, cpu80386, &erf);
    if (x.context) {
      ok = FDICopy(x.context, name.data(), dir.data(), 0, FdiNotify, nullptr, &x) != FALSE;
      FDIDestroy(x.context);
    }
    // Covers a failed FDICreate as well as a failed FDICopy, since both report through erf.
    if (!ok && reason) *reason = KitError(erf.erfOper);
  } else if (reason) {
    *reason = "the package holds no cabinet";
  }
  // Exactly the cabinets that were written for this installation go.
  for (const std::string& cab : cabinets) DeleteFileA(cab.c_str());
  return ok;
}

// The callbacks have internal linkage; these wrappers let tests reach them.
INT_PTR FdiOpenForTest(char* name, int oflag, int pmode) { return FdiOpen(name, oflag, pmode); }
int FdiCloseForTest(INT_PTR handle) { return FdiClose(handle); }
LONG FdiSeekForTest(INT_PTR handle, LONG distance, int origin) { return FdiSeek(handle, distance, origin); }

}  // namespace vandrel
