// The host's ODBC installer library (unixODBC's odbcinst), reached through plain C++ types so
// that its declarations never meet the Win32 ones. Every call first points unixODBC at the
// machine's own ODBCINST.INI and ODBC.INI.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace odbchost {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Points unixODBC at <folder>/odbcinst.ini (system drivers and data sources) and
// <folder>/odbc.ini (the user's data sources); folder is a host path.
void UseFolder(const std::string& folder);

// Adds (or updates) the driver's entry in odbcinst.ini and counts one more use of it.
bool InstallDriver(const std::string& name, const Attributes& attributes, std::string& error);

// The driver names odbcinst.ini lists.
std::vector<std::string> InstalledDrivers();

// The value of a key of a section of odbcinst.ini ("" when there is none).
std::string DriverValue(const std::string& driver, const std::string& key);

// The data sources (name, driver description) of odbc.ini.
std::vector<std::pair<std::string, std::string>> DataSources();

// unixODBC's SQLConfigDataSource: hands the request to the driver's setup library.
bool ConfigDataSource(void* window, unsigned short request, const char* driver, const char* attributes,
                      std::string& error);

}  // namespace odbchost
