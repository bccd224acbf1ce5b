// The automation subset the engine's automation client and the front end's automation server
// share: class identifiers, IUnknown, IDispatch and IClassFactory, VARIANT, safe arrays and
// system strings, and the calls OLE32.DLL (standins/ole) offers over them.
#pragma once

#include <cstddef>
#include <cstring>

#include "plat/wintypes.h"

typedef LONG HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

#pragma pack(push, 4)
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
#pragma pack(pop)
static_assert(sizeof(GUID) == 16);
typedef GUID CLSID;
typedef GUID IID;
inline bool operator==(const GUID& a, const GUID& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;
typedef LONG DISPID;
typedef DWORD LCID;
typedef WORD VARTYPE;

// Variant types the link uses.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 4;

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};
struct SAFEARRAY {
  WORD cDims;
  WORD fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
static_assert(sizeof(SAFEARRAY) == 24);

class IDispatch;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE raw[8];
  };
};
static_assert(sizeof(VARIANT) == 16);
static_assert(offsetof(VARIANT, lVal) == 8);

struct DISPPARAMS {
  VARIANT* rgvarg;           // the arguments, last one first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

class IUnknown {
 public:
  virtual HRESULT WINAPI QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG WINAPI AddRef() = 0;
  virtual ULONG WINAPI Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT WINAPI GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT WINAPI GetTypeInfo(UINT index, LCID locale, void** info) = 0;
  virtual HRESULT WINAPI GetIDsOfNames(const IID& iid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT WINAPI Invoke(DISPID id, const IID& iid, LCID locale, WORD flags, DISPPARAMS* params,
                                VARIANT* result, void* exception, UINT* argError) = 0;

 protected:
  ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT WINAPI CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT WINAPI LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// A server module's class object and whether it may be unloaded.
typedef HRESULT(WINAPI* DLLGETCLASSOBJECT)(const CLSID& clsid, const IID& iid, void** out);
typedef HRESULT(WINAPI* DLLCANUNLOADNOW)(void);

// OLE32.DLL. A class is found from its ProgID under HKEY_CLASSES_ROOT\<ProgID>\CLSID and its
// server under HKEY_CLASSES_ROOT\CLSID\{...}\LocalServer32 (or InprocServer32): a module this
// stand-in loads into the calling process and asks for its class object (DllGetClassObject).
EXTERN_C DLLEXPORT HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
EXTERN_C DLLEXPORT HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context,
                                                   const IID& iid, void** out);
EXTERN_C DLLEXPORT HRESULT WINAPI OleRun(IUnknown* object);
// Unloads the server modules whose DllCanUnloadNow answers S_OK.
EXTERN_C DLLEXPORT void WINAPI CoFreeUnusedLibraries(void);
EXTERN_C DLLEXPORT BSTR WINAPI SysAllocString(const OLECHAR* text);
EXTERN_C DLLEXPORT void WINAPI SysFreeString(BSTR text);
EXTERN_C DLLEXPORT UINT WINAPI SysStringLen(BSTR text);
EXTERN_C DLLEXPORT void WINAPI VariantInit(VARIANT* v);
EXTERN_C DLLEXPORT HRESULT WINAPI VariantClear(VARIANT* v);
EXTERN_C DLLEXPORT SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements);
EXTERN_C DLLEXPORT HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* array, void** data);
EXTERN_C DLLEXPORT HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* array);
EXTERN_C DLLEXPORT HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* array);
// The number of modules the stand-in holds loaded for servers (tests check it).
EXTERN_C DLLEXPORT UINT WINAPI OleLoadedServerCount(void);
