// The entry points of tqteln32.dll (C calling convention): the sockets stack, a small table
// of telnet sessions whose index is the session handle, and the calls on a session.
#include <cstring>
#include <memory>
#include <mutex>

#include "link.h"
#include "plat/win32.h"
#include "tl_errors.h"

namespace {

// Exposes telnet sessions to C callers as small integer handles into a fixed table. TL_InitStack
// has to load the sockets library before TL_InitSession can fill a slot, and the handle it returns
// is what the session calls take. Those calls look the handle up under a lock, then work on the
// link through their own shared reference with the lock released. TL_Shutdown empties the table
// and unloads the library, after which TL_InitStack can start over.
constexpr int kMaxSessions = 8;
constexpr size_t kSessionBlockSize = 236;
constexpr size_t kTerminalRecordSize = 47;
constexpr int kMaxOptions = 16;

// Guards the three variables below. It is not recursive, so Session() must not be called by code
// that already holds it.
std::mutex gLock;
HMODULE gSockets = nullptr;
SOCKETS gTable;
std::shared_ptr<LINK> gSessions[kMaxSessions];

// Returns a copy of the slot's pointer, so the link outlives a slot that is reassigned or reset
// meanwhile. A handle out of range and an empty slot both give null.
std::shared_ptr<LINK> Session(int session) {
  std::lock_guard<std::mutex> guard(gLock);
  if (session < 0 || session >= kMaxSessions) return nullptr;
  return gSessions[session];
}

// The terminal type of a terminal record {0xFF, 1, text}: empty when the record is not one.
std::string TerminalType(const BYTE* record) {
  if (record[0] != 0xFF || record[1] != 1) return {};
  const char* text = reinterpret_cast<const char*>(record + 2);
  size_t length = strnlen(text, kTerminalRecordSize - 2);
  // The text field is 47 - 2 = 45 bytes, so at most 44 characters fit before the zero.
  if (length == kTerminalRecordSize - 2) return {};  // no terminating zero
  // Only printable ASCII without spaces passes; bytes above 0x7F fail one of the two tests whether
  // char is signed or not.
  for (size_t i = 0; i < length; ++i) {
    if (text[i] <= ' ' || text[i] > '~') return {};
  }
  return std::string(text, length);
}

// The call runs after Session() has released gLock, so a slow operation on one session doesn't
// hold up the others.
template <class CALL>
int OnSession(int session, CALL call) {
  auto link = Session(session);
  return link ? call(*link) : TL_NO_SESSION;
}

}  // namespace

EXTERN_C DLLEXPORT int CDECL TL_InitStack(const char* socketsLibrary) {
  if (!socketsLibrary || !*socketsLibrary) return TL_FAILED;
  std::lock_guard<std::mutex> guard(gLock);
  // A repeated call succeeds without looking at the library name; a different library needs
  // TL_Shutdown first.
  if (gSockets) return TL_OK;
  return LoadSockets(socketsLibrary, gSockets, gTable) ? TL_OK : TL_FAILED;
}

EXTERN_C DLLEXPORT int CDECL TL_InitSession(const char* host, WORD port, BYTE* sessionBlock, BYTE* options,
                                            int optionCount, int, int, int bufferSize, HMODULE) {
  if (!host || !sessionBlock || (!options && optionCount != 0)) return TL_E_BAD_ARGUMENT;
  // A result of 256 means no zero was found in that many bytes, so the longest host name is 255
  // characters.
  size_t hostLength = strnlen(host, 256);
  if (hostLength == 0 || hostLength == 256 || port == 0) return TL_E_BAD_ARGUMENT;
  if (optionCount < 0 || optionCount > kMaxOptions || bufferSize <= 0) return TL_E_BAD_ARGUMENT;
  if (sessionBlock[0] != 1) return TL_E_BAD_ARGUMENT;
  // The terminal record follows the leading byte: {1, 0xFF, 1, "VT100"} yields "VT100".
  std::string terminalType = TerminalType(sessionBlock + 1);
  if (terminalType.empty()) return TL_E_BAD_ARGUMENT;
  std::vector<uint8_t> accepted(options, options + optionCount);
  // Clamped to 512..65536: 100 becomes 512, 4096 stays, 100000 becomes 65536.
  size_t readSize = static_cast<size_t>(bufferSize < 512 ? 512 : bufferSize > 65536 ? 65536 : bufferSize);

  std::lock_guard<std::mutex> guard(gLock);
  if (!gSockets) return TL_E_NO_STACK;
  // A session whose link is not in use is taken over: the caller knows its session by the
  // handle 0 of its first call, and a second call for another host must not leave it behind.
  for (int i = 0; i < kMaxSessions; ++i) {
    if (!gSessions[i] || gSessions[i]->Idle()) {
      gSessions[i] = std::make_shared<LINK>(gTable, std::string(host, hostLength), port, terminalType, accepted,
                                            readSize);
      return i;
    }
  }
  return TL_E_NO_SOCKET;
}

EXTERN_C DLLEXPORT int CDECL TL_GetDeviceTypeName(int session, BYTE* terminalRecord) {
  auto link = Session(session);
  if (!link) return TL_NO_SESSION;
  // A null record skips the comparison and just asks for the length of the name.
  if (terminalRecord && TerminalType(terminalRecord) != link->TerminalType()) return TL_E_BAD_ARGUMENT;
  return static_cast<int>(link->TerminalType().size());
}

EXTERN_C DLLEXPORT int CDECL TL_OpenLink(int session) {
  return OnSession(session, [&](LINK& link) { return link.Open(); });
}

EXTERN_C DLLEXPORT int CDECL TL_StatusCheck(int session) {
  return OnSession(session, [&](LINK& link) { return link.StatusCheck(); });
}

EXTERN_C DLLEXPORT int CDECL TL_Receive(int session, BYTE* buffer, int size, int* received) {
  return OnSession(session, [&](LINK& link) { return link.Receive(buffer, size, received); });
}

EXTERN_C DLLEXPORT int CDECL TL_Send(int session, const BYTE* record, int length, int) {
  return OnSession(session, [&](LINK& link) { return link.Send(record, length); });
}

EXTERN_C DLLEXPORT int CDECL TL_CloseLink(int session) {
  return OnSession(session, [&](LINK& link) { return link.Close(); });
}

EXTERN_C DLLEXPORT int CDECL TL_GetLastError(int session) {
  return OnSession(session, [&](LINK& link) { return link.LastError(); });
}

EXTERN_C DLLEXPORT int CDECL TL_SendTelnetBreak(int session) {
  return OnSession(session, [&](LINK& link) { return link.SendCommand(telnet::BRK); });
}

EXTERN_C DLLEXPORT int CDECL TL_SendTelnetAbortOutput(int session) {
  return OnSession(session, [&](LINK& link) { return link.SendCommand(telnet::AO); });
}

EXTERN_C DLLEXPORT int CDECL TL_SendTelnetIP(int session) {
  return OnSession(session, [&](LINK& link) { return link.SendCommand(telnet::IP); });
}

// The entry points a session offers beyond the basic ones: none.
EXTERN_C DLLEXPORT int CDECL TL_GetFunctionList(int session) { return Session(session) ? 0 : TL_NO_SESSION; }

EXTERN_C DLLEXPORT int CDECL TL_StatusDump(int session) {
  auto link = Session(session);
  if (!link) return TL_NO_SESSION;
  OutputDebugStringA(link->Describe().c_str());
  return TL_OK;
}

EXTERN_C DLLEXPORT int CDECL TL_Shutdown(void) {
  std::lock_guard<std::mutex> guard(gLock);
  if (!gSockets) return TL_FAILED;
  // The table lets go of its links before the sockets are cleaned up, and Cleanup comes before
  // FreeLibrary because it needs the library still loaded.
  for (auto& session : gSessions) session.reset();
  gTable.Cleanup();
  FreeLibrary(gSockets);
  gSockets = nullptr;
  return TL_OK;
}

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
