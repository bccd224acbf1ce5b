// The other process of the registry's two-process test. On the machine of $PLATFORM_ROOT, under
// HKEY_LOCAL_MACHINE\Software\Race: plays <pings> rounds of "ping"/"pong" with the test, then writes
// A0..A<values-1> while the test writes B0.., checks every B value and sets "done".
// Exit codes: 0 success, 1 usage, 2 no pong, 3 a B value never came, 4 a B value is wrong, 5 a call failed.
//
// "fill <step> <count>": under Software\Crash sets N0..N49 in turn to "<step>:<i>:" padded to 2,000
// bytes, printing i once the write answered 0; exits 0 after <count> writes (5 when one fails).
// "check": reads "name<TAB>data" lines and prints "bad <name>" for each value under
// Software\Crash that differs, then "checked <lines>".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "plat/win32.h"

namespace {

std::string Pattern(char who, int i, size_t size) {
  std::string s = std::string(1, who) + std::to_string(i) + ":";
  while (s.size() < size) s += static_cast<char>('a' + (i + s.size()) % 26);
  return s;
}

bool Late(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() > deadline; }

}  // namespace

std::string FillData(int step, int i) {
  std::string s = std::to_string(step) + ":" + std::to_string(i) + ":";
  s.resize(2000, static_cast<char>('a' + i % 26));
  return s;
}

HKEY CrashKey() {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

int Fill(int step, int count) {
  HKEY key = CrashKey();
  if (!key) return 5;
  for (int i = 0; i < count; ++i) {
    std::string name = "N" + std::to_string(i % 50), data = FillData(step, i);
    if (RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
      return 5;
    printf("%d\n", i);
    fflush(stdout);
  }
  return 0;
}

int Check() {
  HKEY key = CrashKey();
  if (!key) return 5;
  std::string line, buf(4096, '\0');
  int lines = 0;
  while (std::getline(std::cin, line)) {
    ++lines;
    size_t tab = line.find('\t');
    std::string name = line.substr(0, tab), want = tab == std::string::npos ? "" : line.substr(tab + 1);
    DWORD size = static_cast<DWORD>(buf.size());
    LONG err = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (err != ERROR_SUCCESS || buf.compare(0, size, want) != 0 || size != want.size()) printf("bad %s\n", name.c_str());
  }
  printf("checked %d\n", lines);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "fill") return Fill(atoi(argv[2]), atoi(argv[3]));
  if (argc == 2 && std::string(argv[1]) == "check") return Check();
  if (argc != 4) return 1;
  int pings = atoi(argv[1]), values = atoi(argv[2]);
  size_t size = static_cast<size_t>(atoi(argv[3]));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 5;
  for (DWORD i = 0; i < static_cast<DWORD>(pings); ++i) {
    if (RegSetValueExA(key, "ping", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) != ERROR_SUCCESS) return 5;
    DWORD pong = 0xFFFFFFFFu, got = sizeof pong;
    while (RegQueryValueExA(key, "pong", nullptr, nullptr, reinterpret_cast<BYTE*>(&pong), &got) != ERROR_SUCCESS ||
           pong != i) {
      got = sizeof pong;
      if (Late(deadline)) return 2;
      usleep(100);
    }
  }
  for (int i = 0; i < values; ++i) {
    std::string data = Pattern('A', i, size);
    if (RegSetValueExA(key, ("A" + std::to_string(i)).c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
      return 5;
  }
  std::string buf(size + 16, '\0');
  for (int i = 0; i < values; ++i) {
    std::string name = "B" + std::to_string(i);
    DWORD got = static_cast<DWORD>(buf.size());
    LONG err;
    while ((err = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &got)) ==
           ERROR_FILE_NOT_FOUND) {
      got = static_cast<DWORD>(buf.size());
      if (Late(deadline)) return 3;
      usleep(200);
    }
    if (err != ERROR_SUCCESS || buf.substr(0, got) != Pattern('B', i, size)) return 4;
  }
  DWORD one = 1;
  if (RegSetValueExA(key, "done", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) != ERROR_SUCCESS) return 5;
  RegCloseKey(key);
  return 0;
}
