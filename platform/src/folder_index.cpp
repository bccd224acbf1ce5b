/*
 * Answers case-insensitive name lookups from per-folder maps of folded names, held in one
 * process-wide cache behind a mutex. A lookup stamps the folder with stat, then reuses the cached
 * map if the stamp matches or rereads the directory if not. Creations reported afterwards are
 * added to a map already held and its stamp renewed, so the process's own files don't force a
 * reread.
 */
#include "folder_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <list>
#include <mutex>
#include <unordered_map>

#include "plat/machine.h"
#include "plat/strings.h"

namespace plat::folders {
namespace {

constexpr size_t kFolders = 64;

// The code page is part of the stamp because Fold depends on it: keys folded under another one
// would not match.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtime = 0;
  UINT codePage = 0;
  bool operator==(const Stamp&) const = default;
};

bool StampOf(const std::string& folder, Stamp* stamp) {
  struct stat st;
  if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *stamp = {st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec, GetACP()};
  return true;
}

struct Index {
  Stamp stamp;
  std::unordered_map<std::string, std::string> names;  // folded -> as on disk (first read)
  size_t noted = 0;  // entries added since the folder was read
  std::list<std::string>::iterator age;
};

class Indexes {
 public:
  bool Find(const std::string& folder, const std::string& name, std::string& found) {
    Stamp now;
    if (!StampOf(folder, &now)) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    Index* index = Current(folder, now);
    if (!index) return false;
    auto it = index->names.find(Fold(name));
    if (it == index->names.end()) return false;
    found = it->second;
    return true;
  }

  void Note(const std::string& folder, const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_indexes.find(folder);
    // A folder not yet indexed needs nothing; its first lookup will read the new entry from disk.
    if (it == m_indexes.end()) return;
    Index& index = it->second;
    Stamp now;
    // Read again after many additions, so that a change by another process that fell between
    // this process's lookup and its create is not missed for long.
    if (!StampOf(folder, &now) || index.noted > 64 + index.names.size() / 2) {
      Drop(it);
      return;
    }
    index.names.emplace(Fold(name), name);
    index.stamp = now;
    ++index.noted;
  }

 private:
  // The folder's index, read again when its stamp changed.
  Index* Current(const std::string& folder, const Stamp& now) {
    auto it = m_indexes.find(folder);
    if (it != m_indexes.end() && it->second.stamp == now) {
      // Splicing moves the node without invalidating the iterator kept in age.
      m_order.splice(m_order.begin(), m_order, it->second.age);
      return &it->second;
    }
    if (it != m_indexes.end()) Drop(it);
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return nullptr;
    Index index;
    // The stamp predates the read, so a change during it that moves the folder's time causes
    // another read next time.
    index.stamp = now;
    while (dirent* entry = readdir(dir)) index.names.emplace(Fold(entry->d_name), entry->d_name);
    closedir(dir);
    while (m_indexes.size() >= kFolders) {
      m_indexes.erase(m_order.back());
      m_order.pop_back();
    }
    m_order.push_front(folder);
    index.age = m_order.begin();
    return &m_indexes.emplace(folder, std::move(index)).first->second;
  }

  // The list node goes first, since its iterator is stored in the map entry.
  void Drop(std::unordered_map<std::string, Index>::iterator it) {
    m_order.erase(it->second.age);
    m_indexes.erase(it);
  }

  std::mutex m_lock;
  std::unordered_map<std::string, Index> m_indexes;
  std::list<std::string> m_order;  // most recently used first
};

Indexes& TheIndexes() {
  static Indexes* indexes = new Indexes;
  return *indexes;
}

}  // namespace

std::string Fold(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // A trail byte can equal an ASCII letter: in code page 932, 0x83 0x41 must not become 0x83
    // 0x61.
    if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) {
      key += name[i];
      key += name[++i];
    } else {
      key += static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return key;
}

bool FindCaseless(const std::string& folder, const std::string& name, std::string& found) {
  return TheIndexes().Find(folder, name, found);
}

void NoteCreated(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return;
  // "/b" gives an empty folder, which StampOf takes as the root.
  TheIndexes().Note(hostPath.substr(0, slash), hostPath.substr(slash + 1));
}

}  // namespace plat::folders
