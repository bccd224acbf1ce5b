// OLE32.DLL: class lookup by ProgID in the registry, object creation from a server module
// loaded into the calling process, system strings, variants and one-dimensional safe arrays.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ole/automation.h"
#include "plat/win32.h"

namespace {

constexpr HRESULT kArrayLocked = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFFu);

// Guards g_servers. It isn't recursive, so code that runs while it is held must not call back into
// a function that takes it.
std::mutex g_lock;
std::vector<HMODULE> g_servers;  // server modules loaded, one reference each

// Characters from 0x80 up become '?', and null gives an empty string, so the result is plain ASCII
// for the registry calls.
std::string Narrow(LPCOLESTR text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// The text is 38 characters with its braces, the same form ParseGuid accepts, and fits the buffer
// with its NUL.
std::string GuidText(const GUID& g) {
  char text[40];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
           g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
           g.Data4[7]);
  return text;
}

bool ParseGuid(const char* text, GUID* g) {
  unsigned d1, d2, d3, b[8];
  char close = 0;
  // All twelve conversions must succeed. The twelfth reads the closing brace, so a text cut short
  // or ended differently fails, and g is written only after this test.
  if (strlen(text) != 38 ||
      sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
             &b[5], &b[6], &b[7], &close) != 12 ||
      close != '}')
    return false;
  g->Data1 = d1;
  g->Data2 = static_cast<WORD>(d2);
  g->Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<BYTE>(b[i]);
  return true;
}

// The default value of a key under HKEY_CLASSES_ROOT, or "".
std::string ClassesValue(const std::string& key) {
  char value[MAX_PATH] = {};
  LONG size = sizeof value;
  // Any failure, including a value too long for the buffer, looks to callers like a missing key.
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) return std::string();
  return std::string(value, strnlen(value, sizeof value));
}

// Zero marks a type that SafeArrayCreateVector refuses.
ULONG ElementSize(VARTYPE type) {
  switch (type) {
    case VT_UI1: return 1;
    case VT_I4: return 4;
    default: return 0;
  }
}

}  // namespace

HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  std::string text = ClassesValue(Narrow(progId) + "\\CLSID");
  if (text.empty() || !ParseGuid(text.c_str(), clsid)) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  std::string key = "CLSID\\" + GuidText(clsid);
  std::string path;
  // When the context allows both kinds, LocalServer32 wins and InprocServer32 is read only if it
  // gave nothing.
  if (context & CLSCTX_LOCAL_SERVER) path = ClassesValue(key + "\\LocalServer32");
  if (path.empty() && (context & CLSCTX_INPROC_SERVER)) path = ClassesValue(key + "\\InprocServer32");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) return CO_E_DLLNOTFOUND;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    bool held = false;
    for (HMODULE m : g_servers) held = held || m == module;
    // LoadLibraryA adds a reference on each call. A second object from the same module raises the
    // count from 1 to 2, and this brings it back to 1, so one FreeLibrary in CoFreeUnusedLibraries
    // matches the entry in g_servers.
    if (held)
      FreeLibrary(module);  // one reference is kept for all its objects
    else
      g_servers.push_back(module);
  }
  auto getClassObject = plat::ProcAs<DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (getClassObject == nullptr) return CO_E_DLLNOTFOUND;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A success code with no factory still counts as a failure.
  if (FAILED(hr) || factory == nullptr) return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
  hr = factory->CreateInstance(nullptr, iid, out);
  // The factory is needed only for this one creation, so its reference is dropped whether or not
  // an object was made.
  factory->Release();
  return hr;
}

// CoCreateInstance has already loaded the server into this process, so nothing is left to start.
HRESULT WINAPI OleRun(IUnknown* object) { return object != nullptr ? S_OK : E_INVALIDARG; }

void WINAPI CoFreeUnusedLibraries(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  // The index moves on only past a module that stays, because erase shifts the next one into slot
  // i. A module that doesn't export DllCanUnloadNow stays loaded.
  for (size_t i = 0; i < g_servers.size();) {
    auto canUnload = plat::ProcAs<DLLCANUNLOADNOW>(GetProcAddress(g_servers[i], "DllCanUnloadNow"));
    if (canUnload != nullptr && canUnload() == S_OK) {
      FreeLibrary(g_servers[i]);
      g_servers.erase(g_servers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

UINT WINAPI OleLoadedServerCount(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<UINT>(g_servers.size());
}

// A system string: its length in bytes before the characters, a zero after them.
BSTR WINAPI SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  size_t n = 0;
  while (text[n] != 0) ++n;
  // With two-byte characters, "ab" takes 4 + 6 = 10 bytes, and its prefix holds 4, which leaves
  // out the terminator.
  BYTE* block = new (std::nothrow) BYTE[sizeof(DWORD) + (n + 1) * sizeof(OLECHAR)];
  if (block == nullptr) return nullptr;
  DWORD bytes = static_cast<DWORD>(n * sizeof(OLECHAR));
  memcpy(block, &bytes, sizeof bytes);
  BSTR out = reinterpret_cast<BSTR>(block + sizeof(DWORD));
  memcpy(out, text, (n + 1) * sizeof(OLECHAR));
  return out;
}

void WINAPI SysFreeString(BSTR text) {
  // The allocation starts at the length prefix, so text must be a pointer SysAllocString returned,
  // not one moved along the string.
  if (text != nullptr) delete[] (reinterpret_cast<BYTE*>(text) - sizeof(DWORD));
}

UINT WINAPI SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  DWORD bytes;
  // The length comes from the prefix, without a scan for the terminator.
  memcpy(&bytes, reinterpret_cast<BYTE*>(text) - sizeof(DWORD), sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

void WINAPI VariantInit(VARIANT* v) {
  if (v != nullptr) memset(v, 0, sizeof *v);
}

HRESULT WINAPI VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if (v->vt == VT_DISPATCH && v->pdispVal != nullptr) v->pdispVal->Release();
  if ((v->vt & VT_ARRAY) != 0 && v->parray != nullptr) {
    HRESULT hr = SafeArrayDestroy(v->parray);
    // A locked array leaves the variant untouched, so the caller can unlock it and clear again.
    if (FAILED(hr)) return hr;
  }
  // The type becomes VT_EMPTY, so a second clear releases nothing twice.
  memset(v, 0, sizeof *v);
  return S_OK;
}

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements) {
  ULONG size = ElementSize(type);
  // Dividing the limit avoids overflow in elements * size: for VT_I4 at most 0x4000000 elements
  // pass.
  if (size == 0 || elements > 0x10000000u / size) return nullptr;
  SAFEARRAY* array = new (std::nothrow) SAFEARRAY{};
  if (array == nullptr) return nullptr;
  // The extra byte keeps the request above zero for an empty array, and the parentheses zero the
  // elements.
  array->pvData = new (std::nothrow) BYTE[elements * size + 1]();
  if (array->pvData == nullptr) {
    delete array;
    return nullptr;
  }
  array->cDims = 1;
  array->cbElements = size;
  array->rgsabound[0].cElements = elements;
  array->rgsabound[0].lLbound = lowerBound;
  return array;
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  // Each successful access needs its own SafeArrayUnaccessData. The caller gets the array's own
  // storage, and SafeArrayDestroy refuses while the count is above zero.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Without this test an unmatched call would wrap the unsigned count and leave the array locked.
  if (array->cLocks == 0) return kUnexpected;
  --array->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  if (array->cLocks != 0) return kArrayLocked;
  delete[] static_cast<BYTE*>(array->pvData);
  delete array;
  return S_OK;
}

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
