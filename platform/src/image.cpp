// Where an executable image ends in its file, read from its ELF header and tables.
#include <cstring>

#include "plat/files.h"
#include "plat/image.h"

namespace plat {
namespace {

// A short read counts as failure, so a caller does not decode bytes that did not come from the
// file.
bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD bytes) {
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  DWORD got = 0;
  return ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

// The bytes 78 56 34 12 give 0x12345678 whatever the host's byte order. The top byte is widened
// before its shift, since 0x80 or more shifted by 24 would not fit an int.
DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

// The result is the furthest end among the header, both tables and what their entries point at;
// *end is written only on success.
bool ImageEnd(HANDLE file, DWORD fileSize, DWORD* end) {
  BYTE eh[52];
  if (fileSize < sizeof eh || !ReadAt(file, 0, eh, sizeof eh)) return false;
  if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 1 /* 32-bit */ || eh[5] != 1 /* little-endian */)
    return false;
  DWORD phoff = Le32(eh + 28), shoff = Le32(eh + 32);
  WORD phentsize = Le16(eh + 42), phnum = Le16(eh + 44), shentsize = Le16(eh + 46), shnum = Le16(eh + 48);
  ULONGLONG last = sizeof eh;
  // The sums are 64-bit: 0xFFFFFFF0 + 0x20 stays 0x100000010 and fails the size check, where 32
  // bits would wrap it to 0x10.
  auto reach = [&](ULONGLONG offset, ULONGLONG size) {
    if (offset + size > last) last = offset + size;
  };
  if (phnum) {
    if (phentsize < 32) return false;
    reach(phoff, static_cast<ULONGLONG>(phentsize) * phnum);
    // With the table known to lie inside the file, the 32-bit offsets computed in the loop cannot
    // wrap.
    if (last > fileSize) return false;
    for (WORD i = 0; i < phnum; ++i) {
      BYTE ph[32];
      if (!ReadAt(file, phoff + static_cast<DWORD>(i) * phentsize, ph, sizeof ph)) return false;
      reach(Le32(ph + 4), Le32(ph + 16));  // p_offset, p_filesz
    }
  }
  if (shnum) {
    if (shentsize < 40) return false;
    reach(shoff, static_cast<ULONGLONG>(shentsize) * shnum);
    if (last > fileSize) return false;
    for (WORD i = 0; i < shnum; ++i) {
      BYTE sh[40];
      if (!ReadAt(file, shoff + static_cast<DWORD>(i) * shentsize, sh, sizeof sh)) return false;
      // A NOBITS section has a size in memory but takes no bytes in the file.
      if (Le32(sh + 4) != 8 /* SHT_NOBITS */) reach(Le32(sh + 16), Le32(sh + 20));
    }
  }
  if (last > fileSize) return false;
  *end = static_cast<DWORD>(last);
  return true;
}

}  // namespace plat
