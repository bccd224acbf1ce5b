// The package appended to the program's file: margin, INI header, cabinets.
#include <cstring>
#include <vector>

#include "plat/debug.h"
#include "plat/image.h"
#include "vandrel.h"

namespace vandrel {
namespace {

// Write-through pieces: each is one synchronous write, so they are large.
constexpr DWORD kPiece = 1u << 20;

// At the end of a file ReadFile still reports success and delivers fewer bytes, so the count is
// compared too and a short read counts as a failure.
bool ReadExact(HANDLE file, void* buffer, DWORD bytes) {
  DWORD got = 0;
  return ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

// Lengths in the package are little-endian: the bytes 10 27 00 00 give 0x2710, or 10,000. The top
// byte is widened to DWORD before its shift, because 0x80 or more shifted by 24 does not fit a
// signed int.
DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

HANDLE OpenOwnFile(const OwnName& own) {
  return CreateFileA(own.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// An existing file of that name is replaced. Share mode 0 keeps other opens out, so the handle
// must be closed before the file can be deleted.
HANDLE CreateOutput(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_WRITE_THROUGH, nullptr);
}

}  // namespace

// Copies from the current position of both files and leaves the input just behind the copied
// bytes, where SplitPackage reads the next length. For 2,500,000 bytes the pieces are 1,048,576,
// 1,048,576 and 402,848. A count of 0 succeeds without a read or write; after a failure the output
// may hold the earlier pieces.
bool CopyBytes(HANDLE in, HANDLE out, DWORD count) {
  std::vector<BYTE> buffer(count < kPiece ? count : kPiece);
  while (count > 0) {
    DWORD piece = count < kPiece ? count : kPiece;
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buffer.data(), piece, &got, nullptr) || got != piece) return false;
    if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) return false;
    count -= piece;
  }
  return true;
}

namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// Where the header begins (after the margin and its length), checked against the file.
struct Layout {
  DWORD fileSize = 0;
  DWORD imageEnd = 0;
  DWORD headerLength = 0;
  DWORD headerStart = 0;
};

}  // namespace

bool GetOwnName(OwnName& own) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result as large as the buffer means that the path was cut, so it is refused like a failed
  // call.
  if (n == 0 || n >= sizeof path) return false;
  own.path.assign(path, n);
  // The directory is taken off first, so that a dot in a folder name is not mistaken for the start
  // of the extension.
  size_t slash = own.path.find_last_of("\\/:");
  std::string file = slash == std::string::npos ? own.path : own.path.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.resize(dot);
  // The stem is at most six characters and names the cabinets: "abcdefgh.exe" gives "abcdef",
  // hence abcdef1.cab, abcdef2.cab and so on.
  own.stem = file.substr(0, 6);
  return true;
}

namespace {

// Checks the margin and the header length of the open program file.
bool ReadLayout(HANDLE self, Layout& layout, std::string* reason) {
  BYTE margin[kMarginSize];
  DWORD got = 0;
  if (SetFilePointer(self, static_cast<LONG>(layout.imageEnd), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(self, margin, sizeof margin, &got, nullptr)) {
    // With got at 0 the loop below fails on its first byte, so a failed seek or read ends in the
    // same message as a wrong margin byte.
    got = 0;
  }
  for (DWORD i = 0; i < kMarginSize; ++i) {
    if (i >= got || margin[i] != kMarginByte) {
      OutputDebugStringA("Encountered bad margin data\n\r");
      SetReason(reason, "the package's margin is damaged");
      return false;
    }
  }
  BYTE length[4];
  if (!ReadExact(self, length, sizeof length)) {
    OutputDebugStringA("Encountered bad margin data\n\r");
    SetReason(reason, "the package has no header");
    return false;
  }
  layout.headerLength = Le32(length);
  layout.headerStart = layout.imageEnd + kMarginSize + 4;
  // The reads above succeeded, so headerStart lies within the file and the subtraction cannot
  // wrap, whereas adding a huge length to headerStart could. On success the file pointer stands at
  // headerStart, and ExtractSetupIniFrom copies from there without a seek.
  if (layout.headerLength > layout.fileSize - layout.headerStart) {
    SetReason(reason, "the package's header runs past the end of the file");
    return false;
  }
  return true;
}

// On true the caller owns self and must close it; on false nothing is left open. Only fileSize and
// imageEnd are filled in here, which ReadLayout needs before it can find the margin.
bool OpenLayout(const OwnName& own, HANDLE& self, Layout& layout, std::string* reason, bool loud) {
  self = OpenOwnFile(own);
  if (self == INVALID_HANDLE_VALUE) {
    SetReason(reason, "the program's own file cannot be read");
    return false;
  }
  layout.fileSize = GetFileSize(self, nullptr);
  if (layout.fileSize == INVALID_FILE_SIZE || !plat::ImageEnd(self, layout.fileSize, &layout.imageEnd)) {
    // An image end one past the file's size makes the test below treat an unrecognised image like
    // a program without a package.
    layout.imageEnd = layout.fileSize == INVALID_FILE_SIZE ? 0 : layout.fileSize + 1;
  }
  if (layout.fileSize == INVALID_FILE_SIZE || layout.fileSize < layout.imageEnd) {
    if (loud) {
      MessageBeep(MB_ICONASTERISK);
      MessageBoxA(nullptr, "File does not contain additional information", "Error", MB_ICONINFORMATION);
    }
    // A message already told the user; a quiet caller gets the reason.
    SetReason(reason, loud ? "" : "the program carries no package");
    CloseHandle(self);
    self = INVALID_HANDLE_VALUE;
    return false;
  }
  return true;
}

}  // namespace

int ExtractSetupIni(const char* name, std::string* reason) {
  OwnName own;
  if (!GetOwnName(own)) {
    SetReason(reason, "the program's own file cannot be found");
    return 0;
  }
  return ExtractSetupIniFrom(own, name, reason);
}

// Returns 1 when the header was written and 0 otherwise. A null or empty name means Setup.ini in
// the current directory.
int ExtractSetupIniFrom(const OwnName& own, const char* name, std::string* reason) {
  std::string target = name && *name ? name : "Setup.ini";
  HANDLE self;
  Layout layout;
  if (!OpenLayout(own, self, layout, reason, true)) return 0;
  HANDLE out = CreateOutput(target);
  if (out == INVALID_HANDLE_VALUE) {
    MessageBeep(MB_ICONHAND);
    MessageBoxA(nullptr, "Unable to create destination file", "Error", MB_ICONHAND);
    SetReason(reason, "");
    CloseHandle(self);
    return 0;
  }
  bool ok = ReadLayout(self, layout, reason);
  if (ok && !CopyBytes(self, out, layout.headerLength)) {
    SetReason(reason, "the package's header cannot be written to \"" + target + "\"");
    ok = false;
  }
  // The output has no sharing, so it must be closed before DeleteFileA can remove it.
  CloseHandle(out);
  CloseHandle(self);
  // A damaged package leaves no empty header file behind.
  if (!ok) DeleteFileA(target.c_str());
  Sleep(0);
  return ok ? 1 : 0;
}

bool SplitPayload(const char* iniName, const std::string& cabDir, std::vector<std::string>* cabinets,
                  std::string* reason) {
  OwnName own;
  if (!GetOwnName(own)) {
    SetReason(reason, "the program's own file cannot be found");
    return false;
  }
  return SplitPackage(own, iniName, cabDir, cabinets, reason);
}

bool SplitPackage(const OwnName& own, const char* iniName, const std::string& cabDir,
                  std::vector<std::string>* cabinets, std::string* reason) {
  // The header is extracted first and with messages, so the second opening below can stay quiet
  // and the user is not told twice.
  if (!ExtractSetupIniFrom(own, iniName ? iniName : ".\\Setup.ini", reason)) return false;
  HANDLE self;
  Layout layout;
  if (!OpenLayout(own, self, layout, reason, false)) return false;
  bool ok = ReadLayout(self, layout, reason);
  // From here pos mirrors the file pointer: it grows by 4 for a length and by li for a cabinet. It
  // stays at or below fileSize, which keeps the subtractions in the loop from wrapping.
  DWORD pos = layout.headerStart + layout.headerLength;
  if (ok && SetFilePointer(self, static_cast<LONG>(pos), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) ok = false;
  for (int count = 1; ok; ++count) {
    // Nothing marks the end of the list: fewer than 4 bytes left ends it.
    if (layout.fileSize - pos < 4) break;
    BYTE length[4];
    if (!ReadExact(self, length, sizeof length)) break;
    pos += 4;
    DWORD li = Le32(length);
    if (li > layout.fileSize - pos) {
      SetReason(reason, "cabinet " + std::to_string(count) + " of the package runs past the end of the file");
      ok = false;
      break;
    }
    std::string file = own.stem + std::to_string(count) + ".cab";
    std::string path = cabDir.empty() ? file : cabDir + (cabDir.back() == '\\' ? "" : "\\") + file;
    HANDLE out = CreateOutput(path);
    if (out == INVALID_HANDLE_VALUE) {
      MessageBeep(MB_ICONHAND);
      MessageBoxA(nullptr, "Unable to create destination file", "Error", MB_ICONHAND);
      SetReason(reason, "");
      ok = false;
      break;
    }
    // The path is listed before the copy, so after a failed copy the caller's list also names the
    // partly written cabinet.
    if (cabinets) cabinets->push_back(path);
    bool copied = CopyBytes(self, out, li);
    CloseHandle(out);
    if (!copied) {
      SetReason(reason, "cabinet " + std::to_string(count) + " cannot be written to \"" + path + "\"");
      ok = false;
      break;
    }
    pos += li;
  }
  CloseHandle(self);
  return ok;
}

}  // namespace vandrel
