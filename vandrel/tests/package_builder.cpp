/*
 * Builds installers for tests and runs them as child processes. WriteInstaller joins the built
 * program, a margin, a length-prefixed INI header and length-prefixed cabinets, whose bytes can
 * come from the gcab tool or from the hand-made layout in StoredCabinet. RunInstaller then starts
 * a program with an environment naming a test root, a script file and an events file, and reads
 * the events back once the process has ended. Static counters keep the scratch names of successive
 * calls apart.
 */
#include "package_builder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "child.h"
#include "fresh_machine.h"

extern char** environ;

namespace vandrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end with the given whole environment, its output kept in a file
// when one is named; the exit code, or -1.
int Spawn(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
          const std::string& stdoutFile = "") {
  plat::testing::Child child(args, plat::testing::ChildSetup{env, true, true, cwd});
  if (child.Pid() <= 0) return -1;
  // With its input closed, a child that reads standard input meets the end instead of waiting for
  // data.
  child.CloseInput();
  constexpr int kNoLimitMs = 3600 * 1000;
  // Output is drained before the wait, as a child blocked on a full pipe would not exit.
  std::string out = child.ReadAll(kNoLimitMs);
  if (!stdoutFile.empty()) plat::testing::WriteHostFile(stdoutFile, out);
  return child.Wait(kNoLimitMs);
}

}  // namespace

// Least significant byte first, whatever the host's byte order: 0x1234 gives 34 12 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A missing file and an empty one both give an empty string, so callers that need the file must
// check for that.
std::string ReadFileOrEmpty(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string GcabCabinet(const std::string& workDir, const std::vector<std::pair<std::string, std::string>>& files,
                        bool compress) {
  static int serial = 0;
  std::string src = workDir + "/gcab-src-" + std::to_string(++serial);
  fs::create_directories(src);
  std::string cab = src + ".cab";
  std::vector<std::string> args = {"/usr/bin/gcab", "-c"};
  if (compress) args.push_back("-z");
  args.push_back(cab);
  for (const auto& [name, data] : files) {
    plat::testing::WriteHostFile(src + "/" + name, data);
    args.push_back(name);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  // gcab runs inside the source folder, so the bare names in args resolve there. A failure is
  // recorded without ending the test, and the return value is then whatever the cabinet path
  // holds.
  EXPECT_EQ(Spawn(args, src, env), 0) << "gcab failed";
  return ReadFileOrEmpty(cab);
}

std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files) {
  // Keeps the two low bytes, so larger values lose their upper bits.
  auto le16 = [](uint32_t v) { return Le32(v).substr(0, 2); };
  std::string data;
  for (const auto& f : files) data += f.second;
  const size_t kBlock = 32768;
  // Rounds up: 40000 bytes make 2 blocks, of 32768 and 7232 bytes; no data makes 0.
  size_t blocks = (data.size() + kBlock - 1) / kBlock;
  std::string entries;
  uint32_t offset = 0;
  for (const auto& [name, contents] : files) {
    // Size, offset in the folder, folder 0, date 1 Jan 2000, time 0, attributes 0.
    entries += Le32(static_cast<uint32_t>(contents.size())) + Le32(offset) + le16(0) + le16((20 << 9) | (1 << 5) | 1) +
               le16(0) + le16(0) + name + std::string(1, '\0');
    // Offsets count through the joined uncompressed data: files of 10 and 5 bytes start at 0 and
    // 10.
    offset += static_cast<uint32_t>(contents.size());
  }
  const uint32_t header = 36, folder = 8;
  // Each entry takes 16 bytes plus its name and a NUL, so a single "a.txt" gives 36 + 8 + 22 = 66.
  uint32_t dataStart = header + folder + static_cast<uint32_t>(entries.size());
  std::string blocksText;
  for (size_t i = 0; i < blocks; ++i) {
    std::string piece = data.substr(i * kBlock, kBlock);
    // A checksum of 0 is not checked.
    uint32_t n = static_cast<uint32_t>(piece.size());
    // Both sizes are n because stored data is as long packed as unpacked.
    blocksText += Le32(0) + le16(n) + le16(n) + piece;
  }
  uint32_t total = dataStart + static_cast<uint32_t>(blocksText.size());
  std::string cab = "MSCF" + Le32(0) + Le32(total) + Le32(0) + Le32(header + folder) + Le32(0);
  // Version 1.3, one folder, no flags, set 0x1234, cabinet 0 of the set.
  cab += std::string("\x03\x01", 2) + le16(1) + le16(static_cast<uint32_t>(files.size())) + le16(0) + le16(0x1234) +
         le16(0);
  cab += Le32(dataStart) + le16(static_cast<uint32_t>(blocks)) + le16(0);
  return cab + entries + blocksText;
}

void WriteInstaller(const std::string& hostPath, const Package& package) {
  std::string image = ReadFileOrEmpty(plat::testing::BinDir() + "/Vandrel");
  // This leaves only WriteInstaller; the calling test goes on unless it checks for fatal failures
  // itself.
  ASSERT_FALSE(image.empty()) << "the built program is missing";
  std::string out = image + package.margin;
  // A negative iniLength means the real size. Any other value is written as given while the text
  // stays whole, so a test can make the two disagree.
  out += Le32(package.iniLength < 0 ? static_cast<uint32_t>(package.ini.size()) : static_cast<uint32_t>(package.iniLength));
  out += package.ini;
  for (size_t i = 0; i < package.cabinets.size(); ++i) {
    auto it = package.cabinetLengths.find(i);
    out += Le32(it != package.cabinetLengths.end() ? it->second : static_cast<uint32_t>(package.cabinets[i].size()));
    out += package.cabinets[i];
  }
  out += package.trailer;
  plat::testing::WriteHostFile(hostPath, out);
  fs::permissions(hostPath, fs::perms::owner_all, fs::perm_options::add);
}

std::vector<std::string> RunResult::Kind(const std::string& kind) const {
  std::vector<std::string> out;
  // A question nobody answered is recorded as "unscripted" with "ask=<kind>".
  for (const std::string& e : events) {
    // 15 is the length of "unscripted", the tab and "ask=".
    if (e.compare(0, kind.size() + 1, kind + "\t") == 0 || e.compare(0, 15 + kind.size(), "unscripted\task=" + kind) == 0)
      out.push_back(e);
  }
  return out;
}

RunResult RunInstaller(const std::string& root, const std::string& program, const std::vector<std::string>& args,
                       const std::string& hostCwd, const std::vector<std::string>& script,
                       const std::map<std::string, std::string>& env, const std::string& stdoutFile) {
  static int serial = 0;
  ++serial;
  std::string scriptFile = root + "/ui-script-" + std::to_string(serial);
  std::string eventsFile = root + "/ui-events-" + std::to_string(serial);
  std::string lines;
  for (const std::string& s : script) lines += s + "\n";
  plat::testing::WriteHostFile(scriptFile, lines);
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    // Splits at the first "=", so a value may itself contain that sign.
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Dropped so that a setting in the tester's own environment does not reach the run; env can
  // still supply one.
  vars.erase("PLATFORM_WINVER");
  vars["PLATFORM_ROOT"] = root;
  vars["PLATFORM_UI"] = "scripted";
  vars["PLATFORM_UI_SCRIPT"] = scriptFile;
  vars["PLATFORM_UI_EVENTS"] = eventsFile;
  vars["LD_LIBRARY_PATH"] = plat::testing::BinDir();
  // Applied last, so the caller's values replace both inherited ones and those set above.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envList;
  for (const auto& [k, v] : vars) envList.push_back(k + "=" + v);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.exitCode = Spawn(argv, hostCwd, envList, stdoutFile);
  // If no events file was written, this reads as empty text and events stays empty.
  std::istringstream in(ReadFileOrEmpty(eventsFile));
  for (std::string line; std::getline(in, line);) r.events.push_back(line);
  return r;
}

}  // namespace vandrel::testing
