/*
 * Fetches host entries from an automation server by late-bound calls, and watches a named event
 * that tells when the front end's instance ends. CreateApplication must succeed before an entry
 * can be read; GetHostEntry then walks from application to host list to entry object, and hands
 * the entry's byte array to the caller. The object references live in members until the next fetch
 * or Release. The watcher thread uses the object's own handles, so Release ends the thread before
 * it closes the stop event, and Close gives up the instance event only after that.
 */
#include "fe_ole.h"

#include <cstring>

namespace {

constexpr DISPID kAppHostList = 2;       // application: the host list (property)
constexpr DISPID kListHostEntry = 3;     // host list: the entry object of a name (method)
constexpr DISPID kEntryNumber = 2;       // host entry: its number (property)
constexpr DISPID kEntryData = 5;         // host entry: an entry's byte array (method)
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// Initialises result without clearing it, so whatever an earlier call left there must already be
// cleared or taken over. Arguments are positional and stand in args in reverse order, the last
// parameter first, as IDispatch expects.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  DISPPARAMS params{args, nullptr, count, 0};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

template <class T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

FE_OLE::FE_OLE(HWND window, const char* name)
    : m_hWindow(window),
      m_hStopEvent(nullptr),
      m_hInstanceEvent(nullptr),
      m_hThread(nullptr),
      m_pApplication(nullptr),
      m_pHostList(nullptr),
      m_pHostEntry(nullptr),
      m_wEntryHigh(0),
      m_wEntryLow(0) {
  memset(m_szName, 0, sizeof m_szName);
  if (name != nullptr && name[0] != 0) lstrcpynA(m_szName, name, sizeof m_szName);
}

FE_OLE::~FE_OLE() { Close(); }

// The result holds only until the next call, so it has to be used or copied at once. Null text, or
// text that does not fit in 256 characters with its zero, gives an empty string.
const OLECHAR* FE_OLE::ToWide(const char* text) {
  static OLECHAR buffer[256];
  buffer[0] = 0;
  if (text == nullptr) return buffer;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, 256);
  if (n <= 0) buffer[0] = 0;
  buffer[255] = 0;
  return buffer;
}

// Creates the object once and then returns the same pointer. The reference stays with this class,
// so callers must not release it. COM must already be initialised on the calling thread.
IDispatch* FE_OLE::CreateApplication() {
  if (m_pApplication != nullptr) return m_pApplication;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(ToWide("RV.Application.1"), &clsid))) return nullptr;
  IDispatch* app = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app))) ||
      app == nullptr)
    return nullptr;
  if (FAILED(OleRun(app))) {
    app->Release();
    return nullptr;
  }
  m_pApplication = app;
  // The pointer is kept only once OleRun has succeeded, so a failed attempt can be repeated.
  return app;
}

void FE_OLE::DropEntryObjects() {
  Drop(m_pHostEntry);
  Drop(m_pHostList);
}

// Every failure after the first checks drops the objects fetched so far and leaves *array null, so
// a caller never sees half an entry.
int FE_OLE::GetHostEntry(LONG which, SAFEARRAY** array) {
  if (array != nullptr) *array = nullptr;
  if (m_pApplication == nullptr || array == nullptr) return 0;
  DropEntryObjects();
  VARIANT result;
  if (FAILED(Call(m_pApplication, kAppHostList, DISPATCH_PROPERTYGET, nullptr, 0, &result)) ||
      result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
    VariantClear(&result);
    return 0;
  }
  // The reference moves from the variant to the member without AddRef; the next Call initialises
  // the variant again.
  m_pHostList = result.pdispVal;

  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  // SysAllocString copies the text out of the shared buffer, and VariantClear frees that copy
  // after the call.
  name.bstrVal = SysAllocString(ToWide(m_szName));
  HRESULT hr = Call(m_pHostList, kListHostEntry, DISPATCH_METHOD, &name, 1, &result);
  VariantClear(&name);
  // The entry must be an object: anything else would be called through as one.
  if (FAILED(hr) || result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
    VariantClear(&result);
    DropEntryObjects();
    return 0;
  }
  m_pHostEntry = result.pdispVal;

  if (FAILED(Call(m_pHostEntry, kEntryNumber, DISPATCH_PROPERTYGET, nullptr, 0, &result)) || result.vt != VT_I4) {
    VariantClear(&result);
    DropEntryObjects();
    return 0;
  }
  DWORD number = static_cast<DWORD>(result.lVal);
  m_wEntryHigh = static_cast<WORD>(number >> 16);
  m_wEntryLow = static_cast<WORD>(number & 0xFFFF);

  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = which;
  args[1].vt = VT_I4;
  // The number goes back with its 16-bit halves swapped: 0x00010002 is sent as 0x00020001. Being
  // args[1], it is the method's first parameter, and which is the second.
  args[1].lVal = static_cast<LONG>((static_cast<DWORD>(m_wEntryLow) << 16) | m_wEntryHigh);
  if (FAILED(Call(m_pHostEntry, kEntryData, DISPATCH_METHOD, args, 2, &result)) || result.vt != kByteArray ||
      result.parray == nullptr) {
    VariantClear(&result);
    DropEntryObjects();
    return 0;
  }
  *array = result.parray;
  return 1;
}

int FE_OLE::GetFirstHostEntry(SAFEARRAY** array) { return GetHostEntry(kFirstEntry, array); }
int FE_OLE::GetNextHostEntry(SAFEARRAY** array) { return GetHostEntry(kNextEntry, array); }

int FE_OLE::StartWatch() {
  // Release leaves the instance event open, so a new watch can start only after Close.
  if (m_hStopEvent != nullptr || m_hInstanceEvent != nullptr || m_hThread != nullptr || m_szName[0] == 0) return 0;
  char name[kNameSize + 8];
  snprintf(name, sizeof name, "%s.init", m_szName);
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // If an event of this name exists already, CreateEventA opens that one, which lets another
  // process signal it.
  m_hInstanceEvent = CreateEventA(nullptr, TRUE, FALSE, name);
  if (m_hStopEvent != nullptr && m_hInstanceEvent != nullptr)
    m_hThread = CreateThread(nullptr, 0, WatchThread, this, 0, nullptr);
  if (m_hThread == nullptr) {
    if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
    if (m_hInstanceEvent != nullptr) CloseHandle(m_hInstanceEvent);
    m_hStopEvent = m_hInstanceEvent = nullptr;
    return 0;
  }
  return 1;
}

// Waits for the front end to end its instance (or for Release) and tells the window.
DWORD WINAPI FE_OLE::WatchThread(LPVOID self) {
  FE_OLE* ole = static_cast<FE_OLE*>(self);
  HANDLE events[2] = {ole->m_hStopEvent, ole->InstanceEvent()};
  // If both events are signalled the lower index wins, so a stop request suppresses the message.
  // Posting does not wait for the window, whose thread may itself be waiting in Release.
  DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  if (which == WAIT_OBJECT_0 + 1 && ole->Window() != nullptr) PostMessageA(ole->Window(), WM_DESTROY, 0, 0);
  return 0;
}

// Must not run on the watcher thread, which would then wait for itself. Handles and pointers are
// nulled as they go, so repeated calls, such as Close followed by the destructor, do nothing more.
void FE_OLE::Release() {
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  if (m_hThread != nullptr) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
  m_hStopEvent = nullptr;
  Drop(m_pHostEntry);
  Drop(m_pHostList);
  Drop(m_pApplication);
}

void FE_OLE::Close() {
  Release();
  if (m_hInstanceEvent != nullptr) CloseHandle(m_hInstanceEvent);
  m_hInstanceEvent = nullptr;
  CoFreeUnusedLibraries();
}
