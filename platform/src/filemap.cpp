// Page-file backed file mappings: one shared-memory object per mapping, named after the
// machine and the mapping's unique id, removed when the mapping's last holder lets go.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "ktable.h"
#include "plat/filemap.h"

using plat::kobj::Locked;
using plat::kobj::Segment;
using plat::kobj::Slot;
using plat::kobj::SlotRef;
using plat::kobj::SyncObject;

namespace {

// Implements named and unnamed shared memory on top of POSIX shared memory and a table of slots.
// Creating or opening a mapping yields a slot reference, which Wrap turns into a Mapping object
// behind a handle; for a new slot, CreateMemory makes and sizes the memory first. MapViewOfFile
// maps a range of that memory and records it in Views() by base address, and UnmapViewOfFile uses
// the record to undo it. Because the record shares ownership of the Mapping, closing the handle
// before unmapping is fine.
constexpr uint64_t kMaxMapping = 1u << 30;
constexpr DWORD kGranularity = 65536;

// Rounds up to whole host pages: with 4096-byte pages, 5000 becomes 8192 and 4096 stays 4096.
size_t PageRound(uint64_t size) {
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return static_cast<size_t>((size + page - 1) / page * page);
}

class Mapping : public SyncObject {
 public:
  Mapping(SlotRef ref, int fd, DWORD size, bool writable)
      : SyncObject(ref.segment, ref.index, ref.gen, plat::ObjectKind::FileMapping),
        m_fd(fd), m_size(size), m_bWritable(writable) {}
  ~Mapping() override { close(m_fd); }
  int fd() const { return m_fd; }
  // The byte count asked for at creation, not rounded to pages; view offsets and lengths are
  // checked against it.
  DWORD size() const { return m_size; }
  bool writable() const { return m_bWritable; }

 private:
  int m_fd;
  DWORD m_size;
  bool m_bWritable;
};

// A view holds its mapping, so the mapping (and its name) lives while the view does.
struct View {
  std::shared_ptr<Mapping> mapping;
  // Page-rounded, exactly as passed to mmap, so munmap releases the whole range.
  size_t length;
};

std::mutex gViewsLock;
std::map<const void*, View>& Views() {
  // Allocated once and not freed, so views can still be unmapped while static objects are being
  // destroyed.
  static auto* views = new std::map<const void*, View>;
  return *views;
}

// Opens the mapping's memory and wraps the slot reference in a handle.
HANDLE Wrap(SlotRef ref, bool writable) {
  if (ref.index == plat::kobj::kNone) return nullptr;
  bool existed = ref.existed;
  uint64_t uid;
  DWORD size;
  {
    Locked lock(*ref.segment);
    const Slot& slot = ref.segment->shared()->slots[ref.index];
    uid = slot.uid;
    size = slot.size;
    // The protection chosen at creation caps what a later opener gets, whatever access it asked
    // for.
    if (slot.maximum != PAGE_READWRITE) writable = false;
  }
  int fd = shm_open(ref.segment->MappingName(uid).c_str(), O_RDWR | O_CLOEXEC, 0);
  // Saved at once, since the calls below may change errno.
  int err = errno;
  if (fd < 0) {
    SyncObject drop(ref.segment, ref.index, ref.gen, plat::ObjectKind::FileMapping);
    SetLastError(PlatErrnoToWin32(err));
    return nullptr;
  }
  HANDLE handle = plat::NewHandle(std::make_shared<Mapping>(std::move(ref), fd, size, writable));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Passed to CreateSlot as the callback that prepares a new slot's memory. Returns 0 or a Win32
// error, and fills in the slot only once the memory exists at full size.
DWORD CreateMemory(Segment& segment, Slot& slot, const void* arg) {
  const DWORD* request = static_cast<const DWORD*>(arg);  // size, protection
  DWORD size = request[0];
  std::string name = segment.MappingName(slot.uid);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && attempt == 0) {
      shm_unlink(name.c_str());  // left by a machine that ended without cleaning up
      continue;
    }
    if (fd < 0) return PlatErrnoToWin32(errno);
    bool sized = ftruncate(fd, static_cast<off_t>(PageRound(size))) == 0;
    // Wrap opens the object again by name, so this descriptor is not needed.
    close(fd);
    if (!sized) {
      shm_unlink(name.c_str());
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    slot.size = size;
    slot.maximum = static_cast<int32_t>(request[1]);
    return 0;
  }
  return ERROR_ALREADY_EXISTS;
}

}  // namespace

HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                 DWORD dwMaximumSizeLow, LPCSTR lpName) {
  if (hFile != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  DWORD protect = flProtect & ~SEC_COMMIT;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A high part of 1 means at least 4 GiB, which the 1 GiB limit rejects; what passes fits the
  // DWORD below.
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (size > kMaxMapping) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD request[2] = {static_cast<DWORD>(size), protect};
  return Wrap(plat::kobj::CreateSlot(plat::kobj::kMapping, lpName, &CreateMemory, request),
              protect == PAGE_READWRITE);
}

HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
  HANDLE handle = Wrap(plat::kobj::OpenSlot(plat::kobj::kMapping, lpName),
                       (dwDesiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 ||
                           (dwDesiredAccess & FILE_MAP_ALL_ACCESS) == FILE_MAP_ALL_ACCESS);
  // Wrap reports ERROR_ALREADY_EXISTS for an existing slot, which is no news to a caller opening
  // one.
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  std::shared_ptr<Mapping> mapping = plat::LookupAs<Mapping>(hFileMappingObject, plat::ObjectKind::FileMapping);
  if (!mapping) return nullptr;
  bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  // FILE_MAP_ALL_ACCESS includes both bits; write wins, so such a view is shared rather than
  // private.
  bool copy = (dwDesiredAccess & FILE_MAP_COPY) != 0 && !write;
  if ((dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (write && !mapping->writable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (dwFileOffsetHigh != 0 || dwFileOffsetLow >= mapping->size()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (dwFileOffsetLow % kGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // Cannot wrap, as the offset was checked to lie below the size. For size 100000 and offset
  // 65536, 34464 bytes remain, and a zero length maps them all.
  uint64_t available = mapping->size() - dwFileOffsetLow;
  uint64_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : available;
  if (length > available) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
  int flags = copy ? MAP_PRIVATE : MAP_SHARED;
  size_t mapped = PageRound(length);
  void* base = mmap(nullptr, mapped, prot, flags, mapping->fd(), static_cast<off_t>(dwFileOffsetLow));
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(gViewsLock);
  Views()[base] = View{std::move(mapping), mapped};
  return base;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  View view;
  {
    std::lock_guard<std::mutex> guard(gViewsLock);
    auto it = Views().find(lpBaseAddress);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    // The record goes before the munmap: once unmapped, the address may be handed to another
    // thread, whose new record would then be lost. The local view keeps the Mapping alive until
    // the function returns.
    Views().erase(it);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}
