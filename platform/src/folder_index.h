// The names of host folders, kept per process for case-insensitive lookups: a folder is read
// once and its index reused while the folder's identity and change time are as recorded.
// Entries this process creates are added as it makes them; after enough of those (or any
// change by others) the folder is read again.
#pragma once

#include <string>

namespace plat::folders {

// Fold of a name as case-insensitive lookups compare it: single-byte ASCII letters lowered,
// double-byte characters as they are.
std::string Fold(const std::string& name);

// An existing entry of folder whose name folds like name; false when there is none (or the
// folder cannot be read).
bool FindCaseless(const std::string& folder, const std::string& name, std::string& found);

// This process has just made the entry at hostPath.
void NoteCreated(const std::string& hostPath);

}  // namespace plat::folders
