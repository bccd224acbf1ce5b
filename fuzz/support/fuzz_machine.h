// Support for the fuzz targets: one simulated machine per fuzzing process, and files on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Points the platform layer at a fresh machine root (removed when the process ends) and the
// scripted user interface, so that no message box waits for an answer. Idempotent.
void UseFreshMachine();

// Host path of the machine's root folder.
const std::string& RootPath();

// Host path of a place on drive C:, e.g. HostOnC("WINDOWS/x.ini").
std::string HostOnC(const std::string& relative);

// Writes a host file, creating its folders. Aborts when it cannot (the harness is broken).
void WriteHostFile(const std::string& path, const uint8_t* data, size_t size);
void WriteHostFile(const std::string& path, const std::string& data);

// The Win32 name of a file in the folder of this program (where the build puts the
// libraries the targets load), e.g. BesideProgram("fuzzcfg/config.dll").
std::string BesideProgram(const std::string& relative);

// Removes a host folder and everything in it.
void RemoveHostTree(const std::string& path);

// Forgets the recorded user-interface events and any unused answers.
void ForgetUi();

// Sizes of the cuts an input is fed in, drawn from one seed byte (a xorshift sequence: the
// same seed gives the same cuts).
class CUTS {
 public:
  explicit CUTS(uint8_t seed) : m_uState(0x9E3779B9u * (seed + 1u)) {}
  uint32_t Next() {
    m_uState ^= m_uState << 13;
    m_uState ^= m_uState >> 17;
    m_uState ^= m_uState << 5;
    return m_uState;
  }
  // The next cut: 1 to most bytes, and no more than are left.
  size_t Cut(size_t most, size_t left) {
    size_t n = 1 + Next() % most;
    return n < left ? n : left;
  }
  // The state word the last cut came from.
  uint32_t Last() const { return m_uState; }

 private:
  uint32_t m_uState;
};

// Stops the harness when a property every input must keep does not hold.
#define FUZZ_CHECK(cond)                                                   \
  do {                                                                     \
    if (!(cond)) ::fuzz::CheckFailed(#cond, __FILE__, __LINE__);           \
  } while (0)
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

}  // namespace fuzz
