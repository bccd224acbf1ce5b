/*
 * Implements the Win32 module calls on top of the ELF dynamic loader, with the start address of a
 * mapped object as its HMODULE. LoadLibraryA finds a host file, checks its header, opens it and
 * runs its DllMain; FreeLibrary undoes this when the last reference goes. A table under a
 * recursive lock records the modules loaded this way. The program and libraries linked at build
 * time are not in that table, so lookups fall back to walking the objects in the process.
 */
#include "plat/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/paths.h"

namespace plat {
namespace {

typedef BOOL(WINAPI* EntryPoint)(HINSTANCE, DWORD, LPVOID);

// A module that LoadLibrary loaded: one dlopen reference, however often it was loaded.
struct Loaded {
  void* dl = nullptr;
  // Counts LoadLibrary calls not yet matched by FreeLibrary; dl holds a single reference whatever
  // this count is.
  unsigned refs = 0;
  // Null when the module defines no DllMain of its own, in which case attach and detach are
  // skipped.
  EntryPoint entry = nullptr;
};

// Held while modules are loaded, attached, detached and freed; recursive because DllMain and
// the constructors of a module being loaded may load others.
std::recursive_mutex& LoaderLock() {
  // Allocated once and never destroyed, like the table below, so both still work in destructors
  // that run at process exit.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

std::map<HMODULE, Loaded>& LoadedModules() {
  static std::map<HMODULE, Loaded>* modules = new std::map<HMODULE, Loaded>;
  return *modules;
}

std::string ProgramPath() {
  char self[4096];
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  self[n] = 0;
  return self;
}

// Every object in the process with its start address and host path.
struct ObjectInfo {
  HMODULE base;
  std::string path;
};

std::vector<ObjectInfo> LoadedObjects() {
  std::vector<ObjectInfo> objects;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        ElfW(Addr) lowest = ~static_cast<ElfW(Addr)>(0);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) {
            lowest = info->dlpi_phdr[i].p_vaddr;
          }
        }
        // An object with no loadable segment has no start address and is skipped. Returning 0
        // keeps the walk going; a nonzero value would end it.
        if (lowest == ~static_cast<ElfW(Addr)>(0)) return 0;
        ElfW(Addr) page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
        // Rounded down to a page because mappings start on page boundaries: a lowest address of
        // 0x1234 with 4096-byte pages gives 0x1000. The result is compared with handles from
        // ModuleFromAddress, so both must name the same start.
        ElfW(Addr) start = info->dlpi_addr + (lowest & ~(page - 1));
        auto* list = static_cast<std::vector<ObjectInfo>*>(data);
        // The program comes first and has no name of its own.
        std::string path = (list->empty() && (!info->dlpi_name || !*info->dlpi_name)) ? ProgramPath()
                           : info->dlpi_name                                        ? info->dlpi_name
                                                                                    : "";
        list->push_back({reinterpret_cast<HMODULE>(start), path});
        return 0;
      },
      &objects);
  return objects;
}

HMODULE ProgramModule() {
  std::vector<ObjectInfo> objects = LoadedObjects();
  return objects.empty() ? nullptr : objects.front().base;
}

// An object without a path counts as not found, which also makes KnownModule reject it.
bool ObjectPath(HMODULE module, std::string& path) {
  for (const ObjectInfo& object : LoadedObjects()) {
    if (object.base == module && !object.path.empty()) {
      path = object.path;
      return true;
    }
  }
  return false;
}

// The root slash is kept: "/x.so" gives "/", "/a/x.so" gives "/a", and a bare "x.so" gives ".".
std::string FolderOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash == 0 ? 1 : slash);
}

std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// ".dll" for a name without extension; a trailing dot stands for no extension.
std::string WithExtension(const char* name) {
  // Only the file part decides, so a dot in a folder name does not count: "a.b\foo" becomes
  // "a.b\foo.dll", while "foo." becomes "foo".
  std::string full = name;
  std::string file = FileNameOf(full);
  if (!file.empty() && file.back() == '.') {
    full.pop_back();
  } else if (file.find('.') == std::string::npos) {
    full += ".dll";
  }
  return full;
}

bool HasFolder(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file for a module name; the last error is set when there is none.
bool FindModuleFile(const std::string& name, HMODULE caller, std::string& host) {
  if (HasFolder(name)) {
    if (!ToHostPath(name.c_str(), host)) return false;
    if (IsRegularFile(host)) return true;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  // A bare name is tried in the caller's folder, the program's folder, the system directory and
  // the Windows directory, in that order, and the first regular file wins. The current directory
  // is not searched.
  std::vector<std::string> folders;
  std::string callerPath;
  if (caller && ObjectPath(caller, callerPath)) folders.push_back(ToWinPath(FolderOf(callerPath)));
  folders.push_back(ToWinPath(FolderOf(ProgramPath())));
  char dir[MAX_PATH];
  // A result of sizeof dir or more means the path did not fit, so the folder is left out.
  if (UINT n = GetSystemDirectoryA(dir, sizeof dir); n > 0 && n < sizeof dir) folders.push_back(dir);
  if (UINT n = GetWindowsDirectoryA(dir, sizeof dir); n > 0 && n < sizeof dir) folders.push_back(dir);
  for (std::string& folder : folders) {
    if (folder.back() != '\\') folder += '\\';
    if (!ToHostPath((folder + name).c_str(), host)) return false;
    if (IsRegularFile(host)) return true;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return false;
}

// A 32-bit x86 shared object, judged from its ELF header.
DWORD CheckImage(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PlatErrnoToWin32(errno);
  Elf32_Ehdr header;
  ssize_t got = read(fd, &header, sizeof header);
  close(fd);
  // A file shorter than the header fails here as well. The check comes before dlopen, so a file of
  // the wrong kind gets ERROR_BAD_FORMAT without the loader mapping it or running its
  // constructors.
  if (got != static_cast<ssize_t>(sizeof header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_type != ET_DYN || header.e_machine != EM_386) {
    return ERROR_BAD_FORMAT;
  }
  return ERROR_SUCCESS;
}

// dlopen reports failure only as text, so the cause is picked out of the message. The file itself
// was already opened by CheckImage, so "cannot open" normally points to a missing dependency.
// dlerror clears the message as it returns it and must be called just once here.
DWORD DlopenError() {
  const char* message = dlerror();
  if (message == nullptr) return ERROR_BAD_FORMAT;
  if (strstr(message, "cannot open shared object file")) return ERROR_MOD_NOT_FOUND;
  if (strstr(message, "undefined symbol")) return ERROR_PROC_NOT_FOUND;
  return ERROR_BAD_FORMAT;
}

// A symbol that lies in the given module, looked up through a dlopen handle.
void* OwnSymbol(void* dl, HMODULE module, const char* symbol) {
  // dlsym on a handle also searches the module's dependencies. Without the address check, a module
  // lacking DllMain could be given the DllMain of a library it links to.
  void* address = dlsym(dl, symbol);
  if (address == nullptr) return nullptr;
  return ModuleFromAddress(address) == module ? address : nullptr;
}

HMODULE LoadFrom(LPCSTR name, HMODULE caller) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host;
  if (!FindModuleFile(WithExtension(name), caller, host)) return nullptr;
  if (DWORD error = CheckImage(host)) {
    SetLastError(error);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(LoaderLock());
  // Drops a message left by an earlier call, so DlopenError sees only this one.
  dlerror();
  void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    SetLastError(DlopenError());
    return nullptr;
  }
  link_map* map = nullptr;
  HMODULE module = nullptr;
  // The dynamic section lies inside the module's own mapping, so its address leads to the module's
  // start.
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) module = ModuleFromAddress(map->l_ld);
  if (module == nullptr) {
    dlclose(dl);
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  auto& modules = LoadedModules();
  auto it = modules.find(module);
  if (it != modules.end()) {
    // Three loads give refs 3 but one dlopen reference: the first two FreeLibrary calls only count
    // down and the third unloads. DllMain is not run again on a repeated load.
    ++it->second.refs;
    dlclose(dl);  // the entry keeps its own reference
    return module;
  }
  // Entered in the table before DllMain runs, so a nested load of the same module from there finds
  // the entry and only raises refs. The reference stays valid when nested loads insert others, as
  // std::map does not move its elements.
  Loaded& entry = modules[module];
  entry.dl = dl;
  entry.refs = 1;
  entry.entry = reinterpret_cast<EntryPoint>(OwnSymbol(dl, module, "DllMain"));
  // A DllMain that returns FALSE gets a detach call while its code is still mapped, and then the
  // load is undone. A module without DllMain counts as loaded.
  if (entry.entry && !entry.entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_ATTACH, nullptr)) {
    entry.entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
    modules.erase(module);
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return module;
}

bool KnownModule(HMODULE module) {
  if (module == nullptr) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    if (LoadedModules().count(module)) return true;
  }
  std::string path;
  return ObjectPath(module, path);
}

const OrdinalExport* OrdinalTable(HMODULE module) {
  return static_cast<const OrdinalExport*>(ModuleOwnSymbol(module, PLAT_ORDINAL_TABLE_SYMBOL));
}

}  // namespace

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

// Returns null without setting the last error when the symbol is absent or belongs to another
// module; GetProcAddress chooses the error code.
void* ModuleOwnSymbol(HMODULE module, const char* symbol) {
  if (module == nullptr) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto& modules = LoadedModules();
    auto it = modules.find(module);
    if (it != modules.end()) return OwnSymbol(it->second.dl, module, symbol);
  }
  // A module linked at build time, or the program: look it up through a handle of its own.
  void* dl = nullptr;
  if (module == ProgramModule()) {
    dl = dlopen(nullptr, RTLD_NOW);
  } else {
    std::string path;
    if (!ObjectPath(module, path)) return nullptr;
    // RTLD_NOLOAD yields a handle only if the object is already in the process, so a lookup can't
    // load anything.
    dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  if (dl == nullptr) return nullptr;
  void* address = OwnSymbol(dl, module, symbol);
  // Gives back only the reference taken for this lookup; the module stays mapped through the one
  // it already had.
  dlclose(dl);
  return address;
}

}  // namespace plat

// The return address identifies the calling module, so a wrapper in another module changes which
// folder is searched first.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  // A bare name is looked for first in the folder of the module that asks.
  return plat::LoadFrom(lpLibFileName, plat::ModuleFromAddress(__builtin_return_address(0)));
}

// The program and libraries linked at build time were not loaded through the table, so freeing
// them fails with ERROR_MOD_NOT_FOUND.
BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> guard(plat::LoaderLock());
  auto& modules = plat::LoadedModules();
  auto it = modules.find(hLibModule);
  if (it == modules.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (--it->second.refs > 0) return TRUE;
  // Copied because dl is still needed after the table entry is erased. The detach call must come
  // before dlclose, which may unmap the DllMain code.
  plat::Loaded entry = it->second;
  if (entry.entry) entry.entry(reinterpret_cast<HINSTANCE>(hLibModule), DLL_PROCESS_DETACH, nullptr);
  modules.erase(hLibModule);
  dlclose(entry.dl);
  return TRUE;
}

// Adds no reference, so the handle should not be passed to FreeLibrary on its own account.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName == nullptr) return plat::ProgramModule();
  if (*lpModuleName == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The default extension applies here too: a host file named "app" is matched by "app." and not
  // by "app", which turns into "app.dll".
  std::string wanted = plat::WithExtension(lpModuleName);
  bool byPath = plat::HasFolder(wanted);
  if (byPath) {
    std::string full;
    if (!plat::FullWinPath(wanted.c_str(), full)) return nullptr;
    wanted = full;
  }
  for (const plat::ObjectInfo& object : plat::LoadedObjects()) {
    if (object.path.empty()) continue;
    // With a folder in the request, full Windows paths are compared; otherwise only file names,
    // and the first match in load order wins. Case is ignored either way.
    std::string name = byPath ? plat::ToWinPath(object.path) : plat::FileNameOf(object.path);
    if (strcasecmp(name.c_str(), wanted.c_str()) == 0) return object.base;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string host;
  if (hModule == nullptr) {
    host = plat::ProgramPath();
  } else if (!plat::ObjectPath(hModule, host)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string win = plat::ToWinPath(host);
  // A return value equal to nSize signals truncation. For the 10 characters of "C:\app.exe", nSize
  // 10 stores 9 and a terminator and returns 10, while nSize 11 fits the whole path.
  if (win.size() >= nSize) {
    memcpy(lpFilename, win.data(), nSize - 1);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  memcpy(lpFilename, win.c_str(), win.size() + 1);
  return static_cast<DWORD>(win.size());
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!plat::KnownModule(hModule)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (lpProcName == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // A pointer value of at most 0xFFFF is an ordinal, not an address, and must not be read as a
  // string.
  bool byOrdinal = IS_INTRESOURCE(lpProcName);
  if (!byOrdinal) {
    if (void* address = plat::ModuleOwnSymbol(hModule, lpProcName)) return reinterpret_cast<FARPROC>(address);
  }
  // An ordinal, or a name that only the ordinal table gives.
  const plat::OrdinalExport* e = plat::OrdinalTable(hModule);
  // An entry with ordinal 0 ends the table, so ordinal 0 can't be looked up. A module without a
  // table gives null and skips the loop, and an entry with no name is reachable by number only.
  for (; e && e->ordinal != 0; ++e) {
    bool hit = byOrdinal ? e->ordinal == LOWORD(lpProcName) : (e->name && strcmp(e->name, lpProcName) == 0);
    if (hit) return reinterpret_cast<FARPROC>(const_cast<void*>(e->address));
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
