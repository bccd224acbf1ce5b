// Reading the machine's ODBC files back with unixODBC's own odbcinst program, as a host ODBC
// program would see them.
#pragma once

#include <string>

namespace v32test {

// The value of a key of a driver's entry in <windowsFolder>/odbcinst.ini, or "<missing>".
std::string UnixOdbcDriverValue(const std::string& windowsFolder, const std::string& driver, const std::string& key);
// The driver of a data source of <windowsFolder>/odbc.ini, or "<missing>".
std::string UnixOdbcSourceDriver(const std::string& windowsFolder, const std::string& source);

}  // namespace v32test
