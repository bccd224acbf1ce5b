// Private profile (INI) files: every reading call over an arbitrary file, then a write whose
// value must read back.
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "plat/ini.h"

namespace {

// A bare name with no path, which the profile calls look up in the Windows directory, where each
// input is written.
constexpr const char* kFile = "fuzz.ini";
constexpr size_t kMaxNames = 16;

// A list call's answer: at most size - 1 characters, always terminated within the buffer.
std::vector<std::string> ReadList(const char* section, DWORD size) {
  // The calls are told size, so the extra last byte is a guard that changes if they write past it.
  std::vector<char> buffer(size + 1, '\x7f');
  DWORD got = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, kFile);
  FUZZ_CHECK(got < size);
  FUZZ_CHECK(buffer[got] == 0);
  FUZZ_CHECK(buffer[size] == '\x7f');
  std::vector<std::string> names;
  // Names are NUL-separated: "ab", "c" gives got = 5, with starts at 0 and 3 and a stop at 5. The
  // cap bounds the nested reads.
  for (size_t at = 0; at < got && buffer[at] && names.size() < kMaxNames; at += names.back().size() + 1)
    names.emplace_back(buffer.data() + at);
  return names;
}

void ReadValue(const std::string& section, const std::string& key, DWORD size) {
  std::vector<char> buffer(size + 1, '\x7f');
  DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt", buffer.data(), size, kFile);
  FUZZ_CHECK(got < size);
  // Unlike a list, one value holds no inner NUL, so its string length must equal the count.
  FUZZ_CHECK(buffer[got] == 0 && strlen(buffer.data()) == got);
  FUZZ_CHECK(buffer[size] == '\x7f');
}

void ReadSection(const std::string& section, DWORD size) {
  std::vector<char> buffer(size + 1, '\x7f');
  DWORD got = GetPrivateProfileSectionA(section.c_str(), buffer.data(), size, kFile);
  FUZZ_CHECK(got < size);
  FUZZ_CHECK(buffer[size] == '\x7f');
}

// The default tells a missing key from an empty value; anything past 63 characters is cut.
std::string ValueOf(const char* section, const char* key) {
  char buffer[64];
  GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, kFile);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("WINDOWS/fuzz.ini"), data, size);
  for (const std::string& section : ReadList(nullptr, 4096)) {
    ReadSection(section, 4096);
    ReadSection(section, 7);
    for (const std::string& key : ReadList(section.c_str(), 4096)) {
      ReadValue(section, key, 4096);
      // Room for two characters and the NUL forces truncation: even "dflt" would come back as
      // "df".
      ReadValue(section, key, 3);
      GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, kFile);
    }
    ReadList(section.c_str(), 5);
  }
  // Just enough room for a list's two closing NULs.
  ReadList(nullptr, 2);

  // A written value reads back, and so does its removal; every other line stays readable.
  FUZZ_CHECK(WritePrivateProfileStringA("Fuzz", "Probe", "written", kFile));
  FUZZ_CHECK(ValueOf("Fuzz", "Probe") == "written");
  // A null value deletes the key, so the next read must fall back to the default.
  FUZZ_CHECK(WritePrivateProfileStringA("Fuzz", "Probe", nullptr, kFile));
  FUZZ_CHECK(ValueOf("Fuzz", "Probe") == "<none>");
  ReadList(nullptr, 4096);
  return 0;
}
