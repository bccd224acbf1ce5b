/*
 * Looks up one key by running odbcinst as a child process, with ODBCSYSINI and ODBCINI pointing at
 * the given folder, and scanning the lines it prints. The two public functions differ only in the
 * kind of entry they ask for.
 */
#include "odbc_readback.h"

#include <sstream>

#include "support.h"

namespace v32test {
namespace {

// odbcinst -q -d|-s -n <name> prints the entry as "[name]" and "key=value" lines.
std::string Query(const std::string& folder, const char* kind, const std::string& name, const std::string& key) {
  Child child({"/usr/bin/odbcinst", "-q", kind, "-n", name},
              {"ODBCSYSINI=" + folder, "ODBCINI=" + folder + "/odbc.ini"});
  if (child.Pid() <= 0) return "<odbcinst did not start>";
  std::string out = child.ReadAll(20000);
  child.Wait(20000);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The "=" belongs to the comparison, so asking for "Driver" passes over a line such as
    // "Driver64=x". Case counts, and the first match wins.
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "<missing>";
}

}  // namespace

std::string UnixOdbcDriverValue(const std::string& folder, const std::string& driver, const std::string& key) {
  return Query(folder, "-d", driver, key);
}

std::string UnixOdbcSourceDriver(const std::string& folder, const std::string& source) {
  return Query(folder, "-s", source, "Driver");
}

}  // namespace v32test
