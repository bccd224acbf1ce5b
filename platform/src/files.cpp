// 64-bit file offsets: files past 2 GB, and the share-mode lock bytes far beyond any data.
#define _FILE_OFFSET_BITS 64

#include "plat/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "folder_index.h"
#include "plat/handles.h"
#include "plat/machine.h"
#include "plat/paths.h"
#include "plat/strings.h"
#include "plat/winerror.h"

namespace {

// ---- share modes ------------------------------------------------------------------------
//
// Every open file description holds shared byte-range locks (open-file-description locks,
// so they are per handle, not per process) on bytes far past the end of the data: one byte
// per access it has and one per sharing it refuses. A new open tests the bytes that would
// conflict. Tests and sets run under one machine-wide lock so two opens never race.

constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000LL;
// Each value is the byte's distance from kLockBase, so processes on the same machine must agree on
// the order.
enum LockByte { kHasRead, kHasWrite, kDenyRead, kDenyWrite, kDenyDelete };

// Asks whether a write lock could be placed on the byte; any shared lock held through another open
// file description blocks it, and the kernel then fills in that lock. Locks of fd's own
// description do not count. The zero initialisation matters, because the OFD commands require
// l_pid to be 0.
bool LockHeld(int fd, LockByte byte) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void TakeLock(int fd, LockByte byte) {
  struct flock fl = {};
  // A shared lock, so many opens can hold the same byte at once, such as several readers on
  // kHasRead.
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + byte;
  fl.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &fl);
}

// The machine-wide lock for share checks: a mutex for the threads of this process and a flock on a
// common file for other processes. The mutex is not recursive, so code holding a ShareGuard must
// not call CreateFileA or DeleteFileA, which take one themselves.
class ShareGuard {
 public:
  ShareGuard() : m_guard(Mutex()) {
    std::string path = plat::MachineRoot() + "/share.lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0) flock(m_fd, LOCK_EX);
  }
  ~ShareGuard() {
    // Closing the descriptor also drops the flock. This runs before m_guard is destroyed, so the
    // mutex is released last.
    if (m_fd >= 0) close(m_fd);
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
  }
  std::lock_guard<std::mutex> m_guard;
  int m_fd = -1;
};

// True when an open with this access and sharing may join the opens that exist; then it
// takes its own lock bytes on fd.
bool JoinShares(int fd, bool read, bool write, DWORD share) {
  // An open without data access (attributes only) neither checks nor claims sharing.
  if (!read && !write) return true;
  // Conflicts are tested both ways: what this open wants against what others deny, and what it
  // denies against what others have. If a reader sharing only FILE_SHARE_READ exists, it holds
  // kHasRead, kDenyWrite and kDenyDelete, so a new writer is stopped by kDenyWrite, and a new
  // reader that does not share reading by kHasRead.
  if ((read && LockHeld(fd, kDenyRead)) || (write && LockHeld(fd, kDenyWrite)) ||
      (!(share & FILE_SHARE_READ) && LockHeld(fd, kHasRead)) ||
      (!(share & FILE_SHARE_WRITE) && LockHeld(fd, kHasWrite)))
    return false;
  // Nothing is taken until the tests have passed, so a refused open leaves no claims. The locks
  // vanish when the open file description is closed.
  if (read) TakeLock(fd, kHasRead);
  if (write) TakeLock(fd, kHasWrite);
  if (!(share & FILE_SHARE_READ)) TakeLock(fd, kDenyRead);
  if (!(share & FILE_SHARE_WRITE)) TakeLock(fd, kDenyWrite);
  if (!(share & FILE_SHARE_DELETE)) TakeLock(fd, kDenyDelete);
  return true;
}

// True when some open of the file refuses to share deletion (and so renaming).
bool DeleteRefused(const std::string& host) {
  // A fresh description is used for the probe, so opens made by this same process are seen too.
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging.
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool refused = LockHeld(fd, kDenyDelete);
  close(fd);
  return refused;
}

// ---- attributes ---------------------------------------------------------------------------

constexpr const char* kAttrName = "user.win32.attributes";
// The attributes that the host's mode bits cannot express. Read-only and directory are left out
// because AttributesOf derives them from st_mode.
constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Combines what the host's stat result says with the decimal number kept in the extended
// attribute. A file without that attribute counts as archive, whereas a stored "0" means the
// archive bit was cleared on purpose. FILE_ATTRIBUTE_NORMAL is returned only when no other bit is
// set.
DWORD AttributesOf(const std::string& host, const struct stat& st) {
  DWORD a = 0;
  bool dir = S_ISDIR(st.st_mode);
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(st)) a |= FILE_ATTRIBUTE_READONLY;
  char buf[16];
  // One byte is held back for the terminator that strtoul needs, as extended attribute values
  // carry none.
  ssize_t n = getxattr(host.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    a |= static_cast<DWORD>(strtoul(buf, nullptr, 10)) & kStoredAttributes;
  } else if (!dir) {
    a |= FILE_ATTRIBUTE_ARCHIVE;
  }
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void StoreAttributes(const std::string& host, DWORD attributes) {
  std::string text = std::to_string(attributes & kStoredAttributes);
  setxattr(host.c_str(), kAttrName, text.data(), text.size(), 0);
}

// Setting removes write permission for owner, group and others; clearing gives it back to the
// owner alone. Mode 0664 therefore becomes 0444 and then 0644. A file that cannot be examined is
// left as it is.
void SetReadOnly(const std::string& host, bool readOnly) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return;
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  chmod(host.c_str(), mode);
}

FILETIME ToFileTime(const struct timespec& ts) {
  // A FILETIME counts 100-nanosecond units from 1601, so the seconds are shifted from the 1970
  // epoch before scaling. The epoch plus 250 ns gives 116444736000000002.
  ULONGLONG t = (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
                static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// ---- paths -------------------------------------------------------------------------------

std::string Parent(const std::string& host) {
  size_t slash = host.rfind('/');
  // A bare name lives in the current folder, and "/a" has "/" as its parent rather than an empty
  // string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// The error for a name that does not exist: the file, or a folder on the way to it.
DWORD MissingError(const std::string& host) {
  struct stat st;
  std::string parent = Parent(host);
  // Callers reach this after the name itself was not found. A parent that is absent, or is not a
  // folder, makes it a path error.
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Converts a caller's path to a host path. Null and empty names are refused here with different
// errors; on false the callers return without setting an error of their own.
bool HostOf(LPCSTR winPath, std::string& host) {
  if (winPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (*winPath == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return plat::ToHostPath(winPath, host);
}

bool IsDriveRoot(const std::string& host) {
  std::string root = plat::MachineRoot() + "/drive_";
  // Matches the host root or a drive folder with exactly one character after "drive_", so
  // "drive_c" counts and anything below it does not.
  return host == "/" || (host.size() == root.size() + 1 && host.compare(0, root.size(), root) == 0);
}

// ---- file objects ----------------------------------------------------------------------

struct FileObject : plat::KernelObject {
  int fd = -1;
  // The access the caller asked for, which can be narrower than what fd permits; FileWith enforces
  // it.
  bool read = false;
  bool write = false;
  bool deleteOnClose = false;
  std::string host;
  // The descriptor has a single position, so a seek and the transfer or truncation that depends on
  // it must run under this lock.
  std::mutex lock;
  plat::ObjectKind Kind() const override { return plat::ObjectKind::File; }
  // Runs when the last reference goes, so a transfer still in progress on another thread keeps the
  // file open after its handle is closed.
  ~FileObject() override {
    if (deleteOnClose) unlink(host.c_str());
    if (fd >= 0) close(fd);
  }
};

std::shared_ptr<FileObject> LookupFile(HANDLE h) {
  return plat::LookupAs<FileObject>(h, plat::ObjectKind::File);
}

// Returns false so that a caller can record the error and leave in one statement.
bool FailErrno(int err) {
  SetLastError(PlatErrnoToWin32(err));
  return false;
}

}  // namespace

// Checks the name and disposition, opens the host file, joins the share locks, and only then
// empties it or sets attributes. Each failure returns INVALID_HANDLE_VALUE with the last error
// set. On success the last error is also set, since it tells CREATE_ALWAYS and OPEN_ALWAYS callers
// whether the file was already there.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  std::string host;
  if (!HostOf(lpFileName, host)) return INVALID_HANDLE_VALUE;
  bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
  bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  // The dispositions are consecutive from CREATE_NEW to TRUNCATE_EXISTING, so a range test
  // suffices. Truncating needs write access.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwCreationDisposition == TRUNCATE_EXISTING && !write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  size_t len = strlen(lpFileName);
  // Taken from the caller's spelling; a missing name that ends in a separator can only mean a
  // folder, so no file is created for it.
  bool trailingSep = len > 0 && (lpFileName[len - 1] == '\\' || lpFileName[len - 1] == '/');

  struct stat st;
  bool exists = stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && trailingSep) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool truncate = false;
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      if (exists) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case CREATE_ALWAYS:
      truncate = exists;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      if (!exists) {
        SetLastError(MissingError(host));
        return INVALID_HANDLE_VALUE;
      }
      truncate = dwCreationDisposition == TRUNCATE_EXISTING;
      break;
    // OPEN_ALWAYS accepts both cases and keeps the existing contents.
    default:
      break;
  }
  // The read-only attribute refuses writing even to a privileged host user.
  if (exists && IsReadOnly(st) && (write || truncate)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  // Shared fcntl locks need a descriptor open for reading, so a write-only request still opens for
  // both. The requested access is remembered separately in the FileObject.
  int flags = O_CLOEXEC | (write ? O_RDWR : O_RDONLY);
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  bool created = false;
  int fd = -1;
  if (exists) {
    fd = open(host.c_str(), flags);
    if (fd < 0 && write && errno == EACCES) fd = open(host.c_str(), (flags & ~O_RDWR) | O_WRONLY);
  } else {
    // O_EXCL makes it certain that this call created the file, which decides the cleanup and the
    // attributes further down.
    fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (created) plat::folders::NoteCreated(host);
    if (fd < 0 && errno == EEXIST) {
      // Someone else made it meanwhile.
      if (dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // The race was lost, so the file is now treated as one that existed from the start,
      // including for the error value reported at the end.
      exists = true;
      truncate = dwCreationDisposition == CREATE_ALWAYS;
      fd = open(host.c_str(), flags);
    }
  }
  if (fd < 0) {
    int err = errno;
    // With O_CREAT a missing final name is no error, so ENOENT here points to a missing folder on
    // the way.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : PlatErrnoToWin32(err));
    return INVALID_HANDLE_VALUE;
  }
  {
    ShareGuard guard;
    if (!JoinShares(fd, read, write, dwShareMode)) {
      close(fd);
      // A file made by this very call is taken away again, so a refused open leaves no empty file
      // behind.
      if (created) unlink(host.c_str());
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Done after the share check rather than with O_TRUNC, so that a refused open cannot wipe a file
  // others are using.
  if (truncate && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    FailErrno(err);
    return INVALID_HANDLE_VALUE;
  }
  // Existing files opened by other dispositions keep their attributes; TRUNCATE_EXISTING clears
  // the data only.
  if (created || (truncate && dwCreationDisposition == CREATE_ALWAYS)) {
    DWORD attributes = dwFlagsAndAttributes & (kStoredAttributes | FILE_ATTRIBUTE_READONLY);
    StoreAttributes(host, attributes | FILE_ATTRIBUTE_ARCHIVE);
    // Last, because writing a user extended attribute needs write permission on the file. The open
    // descriptor keeps its write access even though the mode now forbids it.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetReadOnly(host, true);
  }
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->read = read;
  file->write = write;
  file->host = host;
  file->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE h = plat::NewHandle(file);
  // TRUNCATE_EXISTING and OPEN_EXISTING succeed only on existing files, so for them this would say
  // nothing new.
  bool reported = exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reported ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return h;
}

namespace {

// Without an OVERLAPPED the transfer continues at the current position. With one, the position is
// moved for good: OffsetHigh 1 and Offset 0 seek to 4 GiB, and later plain transfers carry on from
// where this one ends. The caller must hold f.lock.
bool SeekForTransfer(FileObject& f, LPOVERLAPPED ov) {
  if (!ov) return true;
  off_t pos = static_cast<off_t>((static_cast<ULONGLONG>(ov->OffsetHigh) << 32) | ov->Offset);
  if (lseek(f.fd, pos, SEEK_SET) < 0) return FailErrno(errno);
  return true;
}

// The file behind a handle when it was opened with the access asked for.
std::shared_ptr<FileObject> FileWith(HANDLE h, bool needRead, bool needWrite) {
  auto f = LookupFile(h);
  if (f && ((needRead && !f->read) || (needWrite && !f->write))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

// ReadFile and WriteFile: the whole count, short only at the end of the file.
BOOL Transfer(HANDLE h, char* buffer, DWORD count, LPDWORD transferred, LPOVERLAPPED ov, bool writing) {
  // Cleared first, so early failures report zero bytes.
  if (transferred) *transferred = 0;
  auto f = FileWith(h, !writing, writing);
  if (!f) return FALSE;
  if (buffer == nullptr && count > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(f->lock);
  if (!SeekForTransfer(*f, ov)) return FALSE;
  DWORD done = 0;
  while (done < count) {
    ssize_t n = writing ? write(f->fd, buffer + done, count - done) : read(f->fd, buffer + done, count - done);
    if (n < 0) {
      // A signal arrived before any byte moved, so the call is simply repeated.
      if (errno == EINTR) continue;
      // Bytes moved by earlier rounds are still reported when a later round fails.
      if (transferred) *transferred = done;
      return FailErrno(errno);
    }
    // Reading at the end of the file thus succeeds with a short or zero count, which CopyData uses
    // as its stop signal.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (transferred) *transferred = done;
  return TRUE;
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  return Transfer(hFile, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, false);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  return Transfer(hFile, const_cast<char*>(static_cast<const char*>(lpBuffer)), nNumberOfBytesToWrite,
                  lpNumberOfBytesWritten, lpOverlapped, true);
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = LookupFile(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves form one signed 64-bit number, so the low half must not be
  // sign-extended: high -1 and low -10 make -10, while high 0 and low -1 make 4294967295. Without
  // it, the low part alone is signed.
  LONGLONG distance = lpDistanceToMoveHigh
                          ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<DWORD>(lDistanceToMove))
                          : static_cast<LONGLONG>(lDistanceToMove);
  std::lock_guard<std::mutex> guard(f->lock);
  LONGLONG base;
  switch (dwMoveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st;
      if (fstat(f->fd, &st) != 0) {
        FailErrno(errno);
        return INVALID_SET_FILE_POINTER;
      }
      base = st.st_size;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  LONGLONG target = base + distance;
  // Tested before seeking, so the old position survives a refused move.
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the result must fit one DWORD and differ from INVALID_SET_FILE_POINTER,
  // which is 0xFFFFFFFF.
  if (!lpDistanceToMoveHigh && target > 0xFFFFFFFELL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    FailErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(target) >> 32);
  DWORD low = static_cast<DWORD>(target & 0xFFFFFFFFu);
  // Here a valid position has the same low half as the failure value, and the cleared last error
  // is how the caller tells them apart.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = LookupFile(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    FailErrno(errno);
    return INVALID_FILE_SIZE;
  }
  ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
  // A 5 GiB file gives high 1 and low 0x40000000.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // As in SetFilePointer, a low half equal to the failure value needs a cleared error to count as
  // success.
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = FileWith(hFile, false, true);
  if (!f) return FALSE;
  std::lock_guard<std::mutex> guard(f->lock);
  // The current position becomes the new length. A position past the end extends the file, and the
  // added range reads as zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return FailErrno(errno);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  // Needs write access but not the file lock, since the position is neither read nor moved.
  auto f = FileWith(hFile, false, true);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0) return FailErrno(errno);
  return TRUE;
}

// ---- names -----------------------------------------------------------------------------------

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  std::string host;
  if (!HostOf(lpFileName, host)) return FALSE;
  struct stat st;
  // lstat looks at the entry itself, so a dangling symbolic link can still be deleted.
  if (lstat(host.c_str(), &st) != 0) {
    SetLastError(MissingError(host));
    return FALSE;
  }
  // The host checks only the folder's permissions when unlinking, so the read-only attribute has
  // to be enforced here.
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Held over both the test and the unlink, so no other open can join the shares between them.
  ShareGuard guard;
  if (DeleteRefused(host)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) return FailErrno(errno);
  return TRUE;
}

namespace {

// Copies a regular file's bytes, times and attributes (through the layer's own opens, so
// the sharing rules apply).
bool CopyData(LPCSTR from, LPCSTR to, bool failIfExists) {
  // The source stays open to other readers but not to writers, so its contents hold still under
  // the sharing rules.
  HANDLE src = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (src == INVALID_HANDLE_VALUE) return false;
  auto in = LookupFile(src);
  std::string srcHost = in->host;
  struct stat st;
  // Taken before the first read, which may itself change the access time that is copied to the
  // target.
  fstat(in->fd, &st);
  DWORD attributes = AttributesOf(srcHost, st);
  // The target shares nothing while it is incomplete. The read-only bit is left out here and
  // applied after the copy is done.
  HANDLE dst = CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           attributes & kStoredAttributes, nullptr);
  if (dst == INVALID_HANDLE_VALUE) {
    // Saved because closing the source may replace the last error.
    DWORD err = GetLastError();
    CloseHandle(src);
    SetLastError(err);
    return false;
  }
  auto out = LookupFile(dst);
  std::string dstHost = out->host;
  std::vector<char> buf(65536);
  bool ok = true;
  DWORD err = NO_ERROR;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(src, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      ok = false;
      err = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(dst, buf.data(), got, &put, nullptr) || put != got) {
      ok = false;
      err = GetLastError();
      break;
    }
  }
  if (ok) {
    // Set after the last write, since every write renews the modification time.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out->fd, times);
  }
  CloseHandle(src);
  CloseHandle(dst);
  if (!ok) {
    // A half-written target is removed, and the error from the failed transfer is restored after
    // the cleanup calls.
    unlink(dstHost.c_str());
    SetLastError(err);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetReadOnly(dstHost, true);
  return true;
}

// The host name a new or replaced entry should have: the existing entry's folder and the
// final name as the caller spelled it.
std::string SpelledHost(LPCSTR winPath, const std::string& host) {
  std::string full;
  if (!plat::FullWinPath(winPath, full)) return host;
  // If the entry on disk is "readme.txt" and the caller wrote "README.TXT", the result keeps the
  // folder found on disk but ends in "README.TXT". MoveFileExA uses this to give the moved entry
  // the requested spelling.
  return Parent(host) + "/" + full.substr(plat::LastComponent(full));
}

}  // namespace

// Moves by renaming where the host allows it, and otherwise copies and deletes. A rename keeps the
// entry's data, times and attributes untouched, while the copy path works for single files only
// and must be permitted by MOVEFILE_COPY_ALLOWED.
BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string src, dst;
  if (!HostOf(lpExistingFileName, src) || !HostOf(lpNewFileName, dst)) return FALSE;
  struct stat ss, ds;
  if (lstat(src.c_str(), &ss) != 0) {
    SetLastError(MissingError(src));
    return FALSE;
  }
  if (IsDriveRoot(src)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool dstExists = lstat(dst.c_str(), &ds) == 0;
  // Equal inode and device mean both names lead to the same file, as when only the letter case
  // changes. That is no replacement, so it needs no MOVEFILE_REPLACE_EXISTING.
  bool sameEntry = dstExists && ds.st_ino == ss.st_ino && ds.st_dev == ss.st_dev;
  std::string target = SpelledHost(lpNewFileName, dst);
  if (dstExists && !sameEntry) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Replacing applies to files alone: a folder can be neither the target replaced nor the thing
    // that replaces it.
    if (S_ISDIR(ds.st_mode) || S_ISDIR(ss.st_mode) || IsReadOnly(ds)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  } else if (!dstExists) {
    struct stat ps;
    if (stat(Parent(dst).c_str(), &ps) != 0 || !S_ISDIR(ps.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
  }
  {
    ShareGuard guard;
    // Moving removes the old name, so it needs the same permission to delete as DeleteFileA, and
    // so does an entry about to be replaced.
    if ((S_ISREG(ss.st_mode) && DeleteRefused(src)) || (dstExists && !sameEntry && DeleteRefused(dst))) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    // When the old target is spelled differently, rename would create a second entry beside it
    // instead of replacing it, so the old one goes first.
    if (dstExists && !sameEntry && target != dst) unlink(dst.c_str());
    if (rename(src.c_str(), target.c_str()) == 0) return TRUE;
  }
  if (errno != EXDEV) return FailErrno(errno);
  // EXDEV means the two paths are on different file systems, where only copying can help.
  if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(ss.st_mode)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  // The guard's block has ended by now, which is required because the opens inside CopyData take
  // the same lock.
  if (!CopyData(lpExistingFileName, lpNewFileName, false)) return FALSE;
  // DeleteFileA refuses read-only files. The attribute has already been carried over to the copy.
  SetReadOnly(src, false);
  return DeleteFileA(lpExistingFileName);
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  // No replace flag is passed, so an existing target makes the move fail with
  // ERROR_ALREADY_EXISTS.
  return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  std::string src, dst;
  if (!HostOf(lpExistingFileName, src) || !HostOf(lpNewFileName, dst)) return FALSE;
  struct stat ss;
  if (stat(src.c_str(), &ss) != 0) {
    SetLastError(MissingError(src));
    return FALSE;
  }
  if (S_ISDIR(ss.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!CopyData(lpExistingFileName, lpNewFileName, bFailIfExists != FALSE)) return FALSE;
  // Overwriting an existing target leaves ERROR_ALREADY_EXISTS from CreateFileA, which would look
  // odd after a successful copy.
  SetLastError(NO_ERROR);
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  std::string host;
  if (!HostOf(lpFileName, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(MissingError(host));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(host, st);
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  std::string host;
  if (!HostOf(lpFileName, host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(MissingError(host));
    return FALSE;
  }
  // Replaces the whole stored set. FILE_ATTRIBUTE_NORMAL has no bit in it and is stored as "0",
  // which AttributesOf tells apart from an absent value.
  StoreAttributes(host, dwFileAttributes);
  SetReadOnly(host, (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!HostOf(lpPathName, host)) return FALSE;
  if (mkdir(host.c_str(), 0777) == 0) {
    plat::folders::NoteCreated(host);
    return TRUE;
  }
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // For mkdir both errors concern the path above the new folder, not the folder itself.
  if (errno == ENOENT || errno == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return FailErrno(errno);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  std::string host;
  if (!HostOf(lpPathName, host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(MissingError(host));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (IsDriveRoot(host) || IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (rmdir(host.c_str()) == 0) return TRUE;
  // POSIX lets a system report a folder that still has entries with either of these values.
  if (errno == ENOTEMPTY || errno == EEXIST) {
    SetLastError(ERROR_DIR_NOT_EMPTY);
    return FALSE;
  }
  return FailErrno(errno);
}

// With a nonzero uUnique it just builds the name, without touching the disk or checking for a
// clash. With zero it looks for a free number and leaves an empty file under that name, so the
// name stays reserved for the caller.
UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (lpPathName == nullptr || lpTempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string host;
  if (!HostOf(lpPathName, host)) return 0;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::string base = lpPathName;
  if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
  std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
  auto nameFor = [&](UINT n) {
    char hex[8];
    // Masking to 16 bits gives at most four digits, which fit the buffer with the terminator.
    snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
    return base + prefix + hex + ".TMP";
  };
  // 0xFFFF gives the longest possible name, so this one check covers every number tried later,
  // terminator included.
  if (nameFor(0xFFFF).size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (uUnique != 0) {
    std::string name = nameFor(uUnique);
    memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    // A uUnique of 0x12345 yields "2345.TMP" and returns 0x2345.
    return uUnique & 0xFFFFu;
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Time and process id spread the starting points, so programs running together seldom try the
  // same names. Uniqueness itself comes from CREATE_NEW below.
  UINT start = static_cast<UINT>((now.tv_nsec / 1000 + getpid()) & 0xFFFF);
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // Zero is the failure result, so it cannot serve as a number.
    if (n == 0) continue;
    std::string name = nameFor(n);
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      memcpy(lpTempFileName, name.c_str(), name.size() + 1);
      SetLastError(NO_ERROR);
      return n;
    }
    // Only a taken name is worth another try; a problem such as a folder that cannot be written
    // would repeat for each number.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// ---- directory search ------------------------------------------------------------------

namespace {

// Pattern characters after the target's DOS rewrite of a search name.
constexpr char kDosStar = '<';  // '*' before a '.': any run not passing the name's last '.'
constexpr char kDosQm = '>';    // '?': one character, or none at a '.' or the end
constexpr char kDosDot = '"';   // '.' before '?', '*' or the end: a '.' or the name's end

// Compares rewritten pattern p with name n, ignoring case. Single characters advance in the loop,
// and a star recurses once for each length it might cover. lastDot always points into the full
// name, so recursive calls keep the same limit.
bool Match(const char* p, const char* n, const char* lastDot) {
  for (;; ++p) {
    switch (*p) {
      case 0:
        return *n == 0;
      case '*':
        for (const char* k = n;; ++k) {
          if (Match(p + 1, k, lastDot)) return true;
          if (*k == 0) return false;
        }
      case kDosStar: {
        // For "*.txt" and "a.b.txt" the limit is the second dot, where the remaining ".txt"
        // matches. If the name has no dot, or its last dot is already behind n, the run may reach
        // the end.
        const char* limit = (lastDot && lastDot >= n) ? lastDot : n + strlen(n);
        for (const char* k = n; k <= limit; ++k) {
          if (Match(p + 1, k, lastDot)) return true;
        }
        return false;
      }
      case kDosQm:
        // Lets "a?.txt" match "a.txt": the mark takes nothing at the dot, and the literal dot
        // follows.
        if (*n == 0 || *n == '.') continue;
        ++n;
        continue;
      case kDosDot:
        // Lets a pattern such as "readme." match the plain name "readme".
        if (*n == 0) continue;
        if (*n != '.') return false;
        ++n;
        continue;
      case '?':
        if (*n == 0) return false;
        ++n;
        continue;
      default:
        if (*n == 0 || plat::AnsiUpper(static_cast<BYTE>(*p)) != plat::AnsiUpper(static_cast<BYTE>(*n))) return false;
        ++n;
        continue;
    }
  }
}

// The complete, sorted result of one search, collected by FindFirstFileA. Files created or removed
// afterwards do not change what FindNextFileA returns.
struct FindObject : plat::KernelObject {
  std::vector<WIN32_FIND_DATAA> entries;
  // Index of the entry to hand out next; lock guards it against threads sharing the handle.
  size_t next = 0;
  std::mutex lock;
  plat::ObjectKind Kind() const override { return plat::ObjectKind::Find; }
};

// Host names may contain characters that Windows names cannot, or be too long for cFileName. Such
// entries are left out of search results.
bool Representable(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p < 32 || strchr("<>:\"|?*\\", *p)) return false;
  return strlen(name) < MAX_PATH;
}

// Folders keep a size of zero from the memset. The host path is needed besides the stat result
// because AttributesOf reads the extended attribute by path.
void Fill(WIN32_FIND_DATAA& d, const char* name, const std::string& host, const struct stat& st) {
  memset(&d, 0, sizeof d);
  d.dwFileAttributes = AttributesOf(host, st);
  d.ftCreationTime = ToFileTime(st.st_ctim);
  d.ftLastAccessTime = ToFileTime(st.st_atim);
  d.ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  snprintf(d.cFileName, sizeof d.cFileName, "%s", name);
}

}  // namespace

namespace plat {

bool MatchFileName(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  std::string p = pattern;
  // By convention "*.*" means every name, including those without a dot.
  if (p == "*.*") p = "*";
  std::string rewritten;
  // Rewrites by looking one character ahead. "*.txt" becomes "<.txt", as its dot is followed by a
  // letter and stays literal, while "*." becomes "<" plus the quote mark and so matches "readme"
  // but not "a.txt".
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    char next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == '?') rewritten += kDosQm;
    else if (c == '.' && (next == '?' || next == '*' || next == 0)) rewritten += kDosDot;
    else if (c == '*' && next == '.') rewritten += kDosStar;
    else rewritten += c;
  }
  const char* lastDot = strrchr(name, '.');
  return Match(rewritten.c_str(), name, lastDot);
}

}  // namespace plat

// Splits the argument into folder and pattern, gathers and sorts all matches at once, and returns
// the first. The rest wait in the FindObject behind the handle.
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string spec = lpFileName;
  size_t start = plat::LastComponent(spec);
  size_t sep = start == 0 ? std::string::npos : start - 1;
  // "C:*.txt" has no separator, so the split falls after the colon: folder "C:" and pattern
  // "*.txt".
  if (sep == std::string::npos && spec.size() >= 2 && spec[1] == ':') sep = 1;
  std::string folder = sep == std::string::npos ? std::string(".") : spec.substr(0, sep + 1);
  std::string pattern = sep == std::string::npos ? spec : spec.substr(sep + 1);
  // A name ending in a separator leaves no pattern to search for.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  if (!plat::ToHostPath(folder.c_str(), host)) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(host.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  // A drive root has no parent to show, so "." and ".." are hidden there.
  bool root = IsDriveRoot(host);
  while (dirent* e = readdir(dir)) {
    bool dots = strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0;
    if (dots && root) continue;
    if (!dots && !Representable(e->d_name)) continue;
    if (plat::MatchFileName(pattern.c_str(), e->d_name)) names.push_back(e->d_name);
  }
  closedir(dir);
  // "." and ".." first, then the names in case-blind order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    bool da = a == "." || a == "..", db = b == "." || b == "..";
    if (da != db) return da;
    int c = lstrcmpiA(a.c_str(), b.c_str());
    // Names that differ only in case are ordered by their bytes, which keeps the result
    // independent of the order readdir delivers.
    return c != 0 ? c < 0 : a < b;
  });
  auto find = std::make_shared<FindObject>();
  // Avoids a double slash when searching the host root.
  std::string prefix = host == "/" ? std::string("") : host;
  for (const std::string& name : names) {
    std::string path = prefix + "/" + name;
    struct stat st;
    // Skips entries that vanished since the listing, and links that lead nowhere.
    if (stat(path.c_str(), &st) != 0) continue;
    WIN32_FIND_DATAA d;
    Fill(d, name.c_str(), path, st);
    find->entries.push_back(d);
  }
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = find->entries[0];
  // Entry 0 has just been handed out.
  find->next = 1;
  SetLastError(NO_ERROR);
  return plat::NewHandle(find);
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto find = plat::LookupAs<FindObject>(hFindFile, plat::ObjectKind::Find);
  if (!find) return FALSE;
  if (lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(find->lock);
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // Confirms that this is a search handle before closing, so a file handle passed by mistake stays
  // open.
  if (!plat::LookupAs<FindObject>(hFindFile, plat::ObjectKind::Find)) return FALSE;
  return CloseHandle(hFindFile);
}

// ---- 16-bit compatible functions ---------------------------------------------------------

namespace {

// Widened with its sign, so HFILE_ERROR, which is -1, becomes INVALID_HANDLE_VALUE.
HANDLE FromHfile(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(h)); }
HFILE ToHfile(HANDLE h) { return static_cast<HFILE>(reinterpret_cast<INT_PTR>(h)); }

// The low two bits hold the access mode, and the value left over is treated as reading.
DWORD AccessOf(UINT style) {
  switch (style & 3u) {
    case OF_WRITE: return GENERIC_WRITE;
    case OF_READWRITE: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

// No case grants FILE_SHARE_DELETE, so JoinShares claims kDenyDelete and the file cannot be
// deleted or moved through this layer while it is open.
DWORD ShareOf(UINT style) {
  switch (style & 0x70u) {
    case OF_SHARE_EXCLUSIVE: return 0;
    case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

bool Exists(const std::string& win) {
  std::string host;
  struct stat st;
  // Folders do not count, so SearchBareName passes over a folder that happens to have the wanted
  // name.
  return plat::ToHostPath(win.c_str(), host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A bare name is looked for where the target looks: the program's folder, the current
// folder, the system folder, the Windows folder.
std::string SearchBareName(const std::string& name) {
  std::vector<std::string> folders;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    folders.push_back(plat::ToWinPath(Parent(self)));
  }
  char buf[MAX_PATH];
  // These calls return the size they need when the buffer is too small, so a folder with an
  // overlong path is skipped.
  if (GetCurrentDirectoryA(sizeof buf, buf) < sizeof buf) folders.push_back(buf);
  if (GetSystemDirectoryA(buf, sizeof buf) < sizeof buf) folders.push_back(buf);
  if (GetWindowsDirectoryA(buf, sizeof buf) < sizeof buf) folders.push_back(buf);
  for (std::string folder : folders) {
    if (folder.back() != '\\') folder += '\\';
    if (Exists(folder + name)) return folder + name;
  }
  // Not found anywhere: the bare name goes back unchanged, and the caller's later open reports the
  // error.
  return name;
}

HFILE OpenFileFailed(LPOFSTRUCT ofs) {
  // Copies the current last error, so it has to be called before anything else can change it.
  ofs->nErrCode = static_cast<WORD>(GetLastError());
  return HFILE_ERROR;
}

}  // namespace

// Resolves the name to a full path, stores it in the caller's structure, and then parses, deletes,
// creates, tests or opens according to the style bits. Parsing returns 0, a successful delete or
// existence test returns 1, and the other styles return an open handle. Each failure after the
// null check also fills nErrCode.
HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle) {
  if (lpReOpenBuff == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFILE_ERROR;
  }
  LPOFSTRUCT ofs = lpReOpenBuff;
  std::string name;
  if (uStyle & OF_REOPEN) {
    // The stored path is read before the structure is refilled, and the length is bounded in case
    // the array has no terminator.
    name.assign(ofs->szPathName, strnlen(ofs->szPathName, OFS_MAXPATHNAME));
  } else if (lpFileName != nullptr) {
    name = lpFileName;
  }
  ofs->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
  ofs->fFixedDisk = 1;
  ofs->nErrCode = 0;
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return OpenFileFailed(ofs);
  }
  // Only a name without folder or drive is searched for. A file to be created belongs in the
  // current folder, and reopening uses the path found earlier.
  if (!(uStyle & (OF_CREATE | OF_REOPEN | OF_PARSE)) && name.find_first_of("\\/:") == std::string::npos)
    name = SearchBareName(name);
  std::string full;
  if (!plat::FullWinPath(name.c_str(), full)) return OpenFileFailed(ofs);
  // szPathName must hold the path and its terminator.
  if (full.size() >= OFS_MAXPATHNAME) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return OpenFileFailed(ofs);
  }
  memcpy(ofs->szPathName, full.c_str(), full.size() + 1);
  if (uStyle & OF_PARSE) return 0;
  if (uStyle & OF_DELETE) return DeleteFileA(full.c_str()) ? 1 : OpenFileFailed(ofs);
  DWORD access = AccessOf(uStyle);
  DWORD disposition = OPEN_EXISTING;
  if (uStyle & OF_CREATE) {
    disposition = CREATE_ALWAYS;
    // CREATE_ALWAYS empties an existing file, so write access is added even if the style asked for
    // reading.
    access |= GENERIC_WRITE;
  }
  HANDLE h = CreateFileA(full.c_str(), access, ShareOf(uStyle), nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return OpenFileFailed(ofs);
  // CREATE_ALWAYS reports ERROR_ALREADY_EXISTS even on success, which is cleared here.
  SetLastError(NO_ERROR);
  // The test is a real open, so a file that exists but cannot be opened with this access and
  // sharing counts as a failure.
  if (uStyle & OF_EXIST) {
    CloseHandle(h);
    return 1;
  }
  return ToHfile(h);
}

HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite) {
  UINT style = static_cast<UINT>(iReadWrite);
  // Access and sharing are packed in one argument, and each helper masks out its own bits.
  HANDLE h = CreateFileA(lpPathName, AccessOf(style), ShareOf(style), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute) {
  // Other attribute bits are dropped. A read-only file can still be written through the handle
  // returned here, as the attribute affects later opens.
  DWORD attributes = static_cast<DWORD>(iAttribute) &
                     (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  HANDLE h = CreateFileA(lpPathName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : ToHfile(h);
}

UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  DWORD got = 0;
  if (!ReadFile(FromHfile(hFile), lpBuffer, uBytes, &got, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return got;
}

UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
  // Writing zero bytes means cutting or extending the file to the current position, not doing
  // nothing.
  if (uBytes == 0) return SetEndOfFile(FromHfile(hFile)) ? 0 : static_cast<UINT>(HFILE_ERROR);
  DWORD put = 0;
  if (!WriteFile(FromHfile(hFile), lpBuffer, uBytes, &put, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return put;
}

LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
  // The origins 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so the value passes
  // straight through. A failure comes back as -1.
  DWORD pos = SetFilePointer(FromHfile(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
  return static_cast<LONG>(pos);
}

HFILE WINAPI _lclose(HFILE hFile) {
  // Handles of other kinds, such as searches or mappings, are refused rather than closed.
  if (!LookupFile(FromHfile(hFile))) return HFILE_ERROR;
  return CloseHandle(FromHfile(hFile)) ? 0 : HFILE_ERROR;
}
