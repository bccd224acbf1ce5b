// The router-sockets library's eleven entry points (stdcall, by name).
#include <cstring>
#include <memory>
#include <mutex>

#include "doblin_link.h"
#include "doblin_settings.h"
#include "doblin_xlate.h"
#include "plat/win32.h"

using namespace doblin;

namespace {

constexpr int kMaxLinks = 8;
constexpr BYTE kPrintServer = 3;
constexpr size_t kSystemName = 16;  // the caller's buffer of GetDefaultSystemEx
constexpr size_t kStatusSize = 44;

std::mutex g_lock;
bool g_started = false;
SETTINGS g_settings;
// Slot i holds connection i + 1, so connections run from 1 to 8 and 0 never names one. An empty
// pointer marks a free slot.
std::shared_ptr<LINK> g_links[kMaxLinks];

// Hands out a shared reference, so callers can block in the link without holding g_lock, and the
// object outlives a Disconnect made meanwhile on another thread.
std::shared_ptr<LINK> Link(DWORD connection) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (connection == 0 || connection > kMaxLinks) return nullptr;
  return g_links[connection - 1];
}

// Gives the caller the same code through the optional result pointer and as the return value.
int SetResult(LONG* result, int code) {
  if (result) *result = code;
  return code;
}

}  // namespace

EXTERN_C DLLEXPORT int WINAPI Startup() {
  SETTINGS settings;
  // A failed read returns before anything is changed, so earlier settings and the started flag
  // stay as they were.
  if (!ReadSettings(settings)) return kErrNotStarted;
  BuildTables(settings.strHostCodePage.c_str());
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings = settings;
  g_started = true;
  return 0;
}

EXTERN_C DLLEXPORT int WINAPI GetDefaultSystemEx(char* system, LONG* result) {
  if (system == nullptr) return SetResult(result, kErrBadArgument);
  // Emptied first, so every later failure leaves the caller a valid empty string.
  system[0] = 0;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_started) return SetResult(result, kErrNotStarted);
  if (g_settings.strDefaultSystem.empty()) return SetResult(result, kErrNoSystem);
  size_t n = g_settings.strDefaultSystem.size();
  // Leaves room for the terminator: a 20-character name is cut to 15 characters plus the zero.
  if (n > kSystemName - 1) n = kSystemName - 1;
  memcpy(system, g_settings.strDefaultSystem.data(), n);
  system[n] = 0;
  return SetResult(result, 0);
}

EXTERN_C DLLEXPORT int WINAPI ConnectSystemEx(const char* system, DWORD* kind, LONG* result) {
  if (system == nullptr || kind == nullptr) return SetResult(result, kErrBadArgument);
  *kind = 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_started) return SetResult(result, kErrNotStarted);
  }
  SYSTEM_ENTRY entry;
  // A system without an entry is not an error here: the call still returns 0 and the kind stays 0.
  if (ReadSystem(system, entry)) *kind = entry.dwKind;
  return SetResult(result, 0);
}

EXTERN_C DLLEXPORT int WINAPI SignonToServer(const char* system, HANDLE semaphore, BYTE server, DWORD* connection,
                                             LONG* result) {
  if (system == nullptr || connection == nullptr) return SetResult(result, kErrBadArgument);
  *connection = 0;
  SETTINGS settings;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_started) return SetResult(result, kErrNotStarted);
    // Copied under the lock, so the connect below can wait for its time-out without holding up the
    // other entry points.
    settings = g_settings;
  }
  if (server != kPrintServer) return SetResult(result, kErrBadSelector);
  SYSTEM_ENTRY entry;
  if (!ReadSystem(system, entry)) return SetResult(result, kErrUnknownSystem);
  if (entry.strServer.empty()) return SetResult(result, kErrNoServer);
  // The link is opened before a slot is sought. If all eight are taken, the local reference is the
  // last one, and its destructor closes the connection. As hold is declared after link, g_lock is
  // released before that close waits for the reader thread.
  auto link = std::make_shared<LINK>(semaphore, settings.dwReplyTimeout);
  int rc = link->Open(entry.strServer, settings.dwConnectTimeout);
  if (rc != 0) return SetResult(result, rc);
  std::lock_guard<std::mutex> hold(g_lock);
  for (int i = 0; i < kMaxLinks; ++i) {
    if (g_links[i]) continue;
    g_links[i] = link;
    *connection = static_cast<DWORD>(i + 1);
    return SetResult(result, 0);
  }
  return SetResult(result, kErrConnectFailed);
}

EXTERN_C DLLEXPORT int WINAPI Send(DWORD connection, const BYTE* message, DWORD length) {
  auto link = Link(connection);
  if (!link) return kErrBadConnection;
  // A null message is accepted only with length 0.
  if (message == nullptr && length != 0) return kErrBadArgument;
  return link->Send(message, length);
}

EXTERN_C DLLEXPORT int WINAPI Receive(DWORD connection, BYTE* buffer, DWORD capacity, DWORD* received) {
  if (received) *received = 0;
  auto link = Link(connection);
  if (!link) return kErrBadConnection;
  if (buffer == nullptr || received == nullptr) return kErrBadArgument;
  return link->Receive(buffer, capacity, received);
}

EXTERN_C DLLEXPORT int WINAPI GetStatus(DWORD connection, BYTE* status) {
  auto link = Link(connection);
  if (!link) return kErrBadConnection;
  if (status == nullptr) return kErrBadArgument;
  memset(status, 0, kStatusSize);
  bool ready = false;
  int rc = link->Status(&ready);
  // Status reports 0 while a reply is queued, even after the link has ended, so byte 0 stays 1
  // until the queue is drained.
  status[0] = rc == 0 ? 1 : 0;  // connected
  status[2] = ready ? 1 : 0;    // a reply can be received
  return rc;
}

EXTERN_C DLLEXPORT int WINAPI Disconnect(DWORD connection) {
  std::shared_ptr<LINK> link;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (connection == 0 || connection > kMaxLinks || !g_links[connection - 1]) return kErrBadConnection;
    // Moving the pointer out frees the slot under the lock. The close comes after the lock is
    // released, since it joins the reader thread and would otherwise block every other connection.
    link = std::move(g_links[connection - 1]);
  }
  link->Close();
  return 0;
}

EXTERN_C DLLEXPORT int WINAPI Cleanup() {
  std::shared_ptr<LINK> links[kMaxLinks];
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < kMaxLinks; ++i) links[i] = std::move(g_links[i]);
    // Entry points that check this flag return kErrNotStarted until the next Startup.
    g_started = false;
  }
  for (auto& link : links)
    if (link) link->Close();
  return 0;
}

// Present for the engine's binding; it never calls it.
EXTERN_C DLLEXPORT int WINAPI GetXlateTable() { return 0; }

EXTERN_C DLLEXPORT int WINAPI Xlate(int direction, const BYTE* source, BYTE* target, DWORD length) {
  // Null pointers pass when the length is 0.
  if (length != 0 && (source == nullptr || target == nullptr)) return kErrBadArgument;
  return Translate(direction, source, target, length) ? 0 : kErrBadArgument;
}
