#include "odbc_readback.h"

#include <odbcinst.h>
#include <stdlib.h>

namespace v32test {
namespace {

std::string Read(const std::string& folder, const std::string& section, const std::string& key, const char* file) {
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
  char value[1024] = {};
  SQLGetPrivateProfileString(section.c_str(), key.c_str(), "<missing>", value, sizeof value, file);
  return value;
}

}  // namespace

std::string UnixOdbcDriverValue(const std::string& folder, const std::string& driver, const std::string& key) {
  return Read(folder, driver, key, "ODBCINST.INI");
}

std::string UnixOdbcSourceDriver(const std::string& folder, const std::string& source) {
  return Read(folder, source, "Driver", "ODBC.INI");
}

}  // namespace v32test
