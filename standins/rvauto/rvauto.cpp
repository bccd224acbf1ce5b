// RVAUTO.DLL: the front end's automation server "RV.Application.1" as the engine sees it. The
// application's property 2 is the host list; the list's method 3 gives the entry object of an
// instance name; the entry's property 2 is its number and its method 5 hands out the instance's
// host entries as byte arrays, the first (156) or the next (157), each the data of one value
// under HKEY_CURRENT_USER\Software\RV\Automation\Hosts\<instance name>, in value order.
// HKEY_CURRENT_USER\Software\RV\Automation "Fault" makes it answer wrongly on purpose:
// "HostListNotDispatch" (property 2 gives a number) or "EntryDataNotArray" (method 5 a string).
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ole/automation.h"
#include "plat/win32.h"

namespace {

// {6A1D3C52-0B7E-4E21-9C4F-52B5E1A0C7D3}
constexpr CLSID kClsid = {0x6A1D3C52, 0x0B7E, 0x4E21, {0x9C, 0x4F, 0x52, 0xB5, 0xE1, 0xA0, 0xC7, 0xD3}};
constexpr const char* kClsidText = "{6A1D3C52-0B7E-4E21-9C4F-52B5E1A0C7D3}";
constexpr const char* kProgId = "RV.Application.1";
constexpr const char* kSettingsKey = "Software\\RV\\Automation";
constexpr LONG kEntryNumber = 0x00050002;  // high half 5, low half 2
constexpr LONG kFirst = 156;
constexpr LONG kNext = 157;

// Counts the live application, list and entry objects through OBJECT's constructor and destructor;
// DllCanUnloadNow answers S_OK only when this and g_locks are both zero.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

std::string Fault() {
  char value[64] = {};
  // One byte less than the buffer, so the last zero from the initialiser survives even when the
  // stored text fills the other 63 bytes without a terminator.
  DWORD size = sizeof value - 1;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  if (RegQueryValueExA(key, "Fault", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
    value[0] = 0;
  RegCloseKey(key);
  return value;
}

// The host entries of an instance: the data of each value of its key.
std::vector<std::vector<BYTE>> HostEntries(const std::string& instance) {
  std::vector<std::vector<BYTE>> out;
  HKEY key;
  std::string path = std::string(kSettingsKey) + "\\Hosts\\" + instance;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  // The index climbs until RegEnumValueA stops answering with success, normally one past the last
  // value. A missing key has already returned the empty list, which the entry's method 5 turns
  // into DISP_E_BADINDEX.
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    std::vector<BYTE> data(4096);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    out.push_back(data);
  }
  RegCloseKey(key);
  return out;
}

// Turns a BSTR into the plain text used both as registry key name and as map key. A null BSTR
// gives an empty string, and a unit from 0x80 up becomes '?', as 0x00E9 does.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i)
    out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  return out;
}

// An automation object: reference counting and the dispatch calls it does not offer.
class OBJECT : public IDispatch {
 public:
  OBJECT() { ++g_objects; }
  virtual ~OBJECT() { --g_objects; }
  HRESULT WINAPI QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG WINAPI Release() override {
    // Kept in a local because m_refs no longer exists once the object has deleted itself.
    LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT WINAPI GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT WINAPI GetTypeInfo(UINT, LCID, void**) override { return E_FAIL; }
  HRESULT WINAPI GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT WINAPI Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, void*,
                        UINT*) override {
    if (result == nullptr) return E_POINTER;
    // The overrides of Call fill the result only when they succeed, so after an error the caller
    // finds the empty VARIANT set here.
    VariantInit(result);
    static DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return Call(id, flags, params ? *params : none, result);
  }

 protected:
  virtual HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result) = 0;

 private:
  // Starts at 1 for the creator. Objects stored in a result's pdispVal straight from new pass that
  // reference to the caller, who must release it.
  std::atomic<LONG> m_refs{1};
};

class APPLICATION;

// The entry object of one instance name.
class HOST_ENTRY_OBJECT : public OBJECT {
 public:
  HOST_ENTRY_OBJECT(APPLICATION* app, std::string name);
  ~HOST_ENTRY_OBJECT() override;

 protected:
  HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result) override;

 private:
  APPLICATION* m_pApp;
  std::string m_strName;
};

class HOST_LIST : public OBJECT {
 public:
  explicit HOST_LIST(APPLICATION* app);
  ~HOST_LIST() override;

 protected:
  HRESULT Call(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result) override {
    if (id != 3 || flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (params.rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    result->vt = VT_DISPATCH;
    // The entry object takes its own reference to the application, not to this list, so the list
    // may be released first.
    result->pdispVal = new HOST_ENTRY_OBJECT(m_pApp, Narrow(params.rgvarg[0].bstrVal));
    return S_OK;
  }

 private:
  APPLICATION* m_pApp;
};

class APPLICATION : public OBJECT {
 public:
  // Which host entry of an instance comes next.
  std::map<std::string, size_t> next;

 protected:
  HRESULT Call(DISPID id, WORD flags, const DISPPARAMS&, VARIANT* result) override {
    if (id != 2 || flags != DISPATCH_PROPERTYGET) return DISP_E_MEMBERNOTFOUND;
    if (Fault() == "HostListNotDispatch") {
      result->vt = VT_I4;
      result->lVal = 1;
      return S_OK;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = new HOST_LIST(this);
    return S_OK;
  }
};

// Holding the application keeps its map of positions alive for as long as a list or entry object
// uses it, even after the client has released its own application pointer. The destructors give
// the reference back.
HOST_LIST::HOST_LIST(APPLICATION* app) : m_pApp(app) { m_pApp->AddRef(); }
HOST_LIST::~HOST_LIST() { m_pApp->Release(); }

HOST_ENTRY_OBJECT::HOST_ENTRY_OBJECT(APPLICATION* app, std::string name) : m_pApp(app), m_strName(std::move(name)) {
  m_pApp->AddRef();
}
HOST_ENTRY_OBJECT::~HOST_ENTRY_OBJECT() { m_pApp->Release(); }

HRESULT HOST_ENTRY_OBJECT::Call(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result) {
  if (id == 2 && flags == DISPATCH_PROPERTYGET) {
    result->vt = VT_I4;
    result->lVal = kEntryNumber;
    return S_OK;
  }
  if (id != 5 || flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
  if (params.cArgs != 2) return DISP_E_BADPARAMCOUNT;
  // DISPPARAMS holds the arguments last to first, so a client passes the number first and the
  // choice between first and next second.
  const VARIANT& which = params.rgvarg[0];
  const VARIANT& number = params.rgvarg[1];
  if (which.vt != VT_I4 || number.vt != VT_I4) return DISP_E_TYPEMISMATCH;
  // The caller must pass property 2's number with its halves exchanged: 0x00050002 gives
  // 0x00020000 | 0x00000005, so only 0x00020005 is accepted.
  DWORD swapped = (static_cast<DWORD>(kEntryNumber) << 16) | (static_cast<DWORD>(kEntryNumber) >> 16);
  if (static_cast<DWORD>(number.lVal) != swapped) return DISP_E_BADINDEX;
  if (which.lVal != kFirst && which.lVal != kNext) return DISP_E_BADINDEX;
  // The map creates a position of 0 for a name not seen before, so asking for the next entry also
  // works without asking for the first. The position belongs to the application, so entry objects
  // of the same name obtained from it share it.
  size_t& next = m_pApp->next[m_strName];
  if (which.lVal == kFirst) next = 0;
  std::vector<std::vector<BYTE>> entries = HostEntries(m_strName);
  // The key is read afresh on each call, so the number of entries can change in between. Past the
  // end the position is left where it is.
  if (next >= entries.size()) return DISP_E_BADINDEX;
  // The position moves on before the fault is looked at, so the deliberate string answer uses up
  // an entry too.
  const std::vector<BYTE>& entry = entries[next++];
  if (Fault() == "EntryDataNotArray") {
    static const OLECHAR text[] = {'h', 'o', 's', 't', 0};
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(text);
    return S_OK;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(entry.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  // The data pointer of an empty vector may be null, which memcpy must not be given, so a value
  // without data skips the copy.
  if (!entry.empty()) memcpy(array->pvData, entry.data(), entry.size());
  result->vt = VT_ARRAY | VT_UI1;
  result->parray = array;
  return S_OK;
}

class FACTORY : public IClassFactory {
 public:
  HRESULT WINAPI QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // g_factory has static storage and is never deleted, so no count is kept and AddRef and Release
  // give a constant.
  ULONG WINAPI AddRef() override { return 1; }
  ULONG WINAPI Release() override { return 1; }
  HRESULT WINAPI CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    APPLICATION* app = new APPLICATION;
    HRESULT hr = app->QueryInterface(iid, out);
    // Drops the reference from new. After a successful QueryInterface the client's reference
    // remains; after a failed one the count falls from 1 to 0 and the object deletes itself.
    app->Release();
    return hr;
  }
  HRESULT WINAPI LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }
};

FACTORY g_factory;

bool SetClassesValue(const std::string& key, const std::string& value) {
  return RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size())) ==
         ERROR_SUCCESS;
}

}  // namespace

EXTERN_C DLLEXPORT HRESULT WINAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!(clsid == kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

EXTERN_C DLLEXPORT HRESULT WINAPI DllCanUnloadNow(void) {
  return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

// Registers the ProgID and this module as the class's local server.
EXTERN_C DLLEXPORT HRESULT WINAPI DllRegisterServer(void) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(plat::ThisModule(), path, sizeof path);
  // A result as long as the buffer means the path was cut off, and a shortened path must not be
  // registered.
  if (n == 0 || n >= sizeof path) return E_FAIL;
  std::string clsidKey = std::string("CLSID\\") + kClsidText;
  bool ok = SetClassesValue(std::string(kProgId) + "\\CLSID", kClsidText) &&
            SetClassesValue(clsidKey + "\\LocalServer32", path) && SetClassesValue(clsidKey + "\\ProgID", kProgId);
  return ok ? S_OK : E_FAIL;
}

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
