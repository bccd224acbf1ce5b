/*
 * Sends the engine's trace lines through three global channels, Debug, Error and Warning, each of
 * which may be null or point at a sink: a disk file, the debugger or a memory cache. InitTraces
 * picks the sinks for Debug and Error from the registry, then starts the dump thread and hooks
 * std::terminate. Lines in the cache reach the disk when it fills up, when the named event is
 * signalled, at StopAllTraces or when the process terminates. Channels may share the one cache,
 * and sinks made here belong to g_owned until TraceProcessDetach deletes them. Trouble in the
 * tracing itself goes to a separate error log.
 */
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <exception>
#include <new>

#include "plat/debug.h"
#include "plat/files.h"
#include "plat/registry.h"
#include "plat/strings.h"
#include "plat/sync.h"
#include "plat/timefn.h"
#include "traceformat.h"

TraceBase* g_pDebugTrace = nullptr;
TraceBase* g_pErrorTrace = nullptr;
TraceBase* g_pWarningTrace = nullptr;

namespace {

constexpr size_t kLogLineMax = 300;
constexpr const char* kErrorLog = "C:\\NPERROR.RMX";
constexpr const char* kDiskTraceFile = "C:\\ZODORA.TRC";
constexpr const char* kCacheName = "C:\\Brenlow dll";

// The single cache, shared by the channels that choose it. Once forgotten it may still be in use
// by a channel, and g_owned still frees it.
Level3Trace* g_pCache = nullptr;
// These record which channels the last InitTraces tried to set up, even if the registry gave them
// no sink. StopAllTraces ends the dump thread only if one of them is set.
bool g_bSetUpError = false;
bool g_bSetUpDebug = false;
HANDLE g_hDumpEvent = nullptr;
HANDLE g_hTerminateEvent = nullptr;
HANDLE g_hDumpThread = nullptr;
// The handler that was in place before the engine's own; the filter hands over to it after
// flushing.
std::terminate_handler g_previousTerminate = nullptr;

// The sinks the engine made itself; freed when the engine is unloaded.
std::vector<TraceBase*> g_owned;

// Null passes straight through, so a failed allocation can be handed in, and a sink already listed
// is not added again, as it would then be deleted twice.
TraceBase* Own(TraceBase* sink) {
  if (sink != nullptr && std::find(g_owned.begin(), g_owned.end(), sink) == g_owned.end()) g_owned.push_back(sink);
  return sink;
}

// The hexadecimal and character lines of a dump, without any prefix; remainder chars on request.
template <class Emit>
void DumpLines(const BYTE* buffer, DWORD length, bool remainderChars, Emit emit) {
  // A full line takes 16 times 3 characters for the bytes, 16 for the text, 2 for the line end and
  // 1 for the terminator, 67 in all.
  char line[128];
  // A length of 20 gives one full line and a rest of 4; a length of 0 gives no line at all.
  DWORD full = length / 16;
  for (DWORD i = 0; i < full; ++i) {
    const BYTE* b = buffer + i * 16;
    int n = TraceFormat(line, sizeof line,
                        "%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x\t", b[0],
                        b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    for (int k = 0; k < 16; ++k) line[n++] = PrintableOrDot(b[k]);
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = 0;
    emit(line, static_cast<size_t>(n));
  }
  DWORD rest = length % 16;
  if (rest == 0) return;
  const BYTE* b = buffer + full * 16;
  int n = 0;
  for (DWORD k = 0; k < rest; ++k) n += TraceFormat(line + n, sizeof line - static_cast<size_t>(n), "%02x ", b[k]);
  // The rest is not padded, so its characters follow its last byte directly and don't line up with
  // the column above.
  if (remainderChars) {
    line[n++] = '\t';
    for (DWORD k = 0; k < rest; ++k) line[n++] = PrintableOrDot(b[k]);
  }
  line[n++] = '\r';
  line[n++] = '\n';
  line[n] = 0;
  emit(line, static_cast<size_t>(n));
}

// Opens and closes the file for each text, so what was written is there even if the process dies
// next. The two failure texts may be null: ErrorLogPrint passes null because it writes through
// this function itself, and a failing error log would otherwise call itself without end.
bool AppendToFile(const char* path, DWORD disposition, const char* text, size_t length, const char* openFailure,
                  const char* writeFailure) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (openFailure) ErrorLogPrint(openFailure, static_cast<int>(GetLastError()));
    return false;
  }
  // A newly opened file starts at position 0; without this the text would overwrite the beginning.
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  // A write that stores fewer bytes than asked counts as a failure too.
  bool ok = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == length;
  // The error code is read before CloseHandle, which could change it.
  if (!ok && writeFailure) ErrorLogPrint(writeFailure, static_cast<int>(GetLastError()));
  CloseHandle(file);
  return ok;
}

void ExceptionFilterTerminate();

}  // namespace

// The base class drops the line and reports success, so a sink without its own Print does no harm.
int TraceBase::Print(const char*, ...) { return 1; }

char PrintableOrDot(BYTE byte) {
  // Written out as ranges, so the result doesn't depend on the locale and bytes from 0x80 up are
  // always dots.
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
    return static_cast<char>(byte);
  return '.';
}

int ErrorLogPrint(const char* format, ...) {
  // The log is switched on by creating the file by hand. The engine never creates it, and without
  // it each call ends here with 0.
  if (GetFileAttributesA(kErrorLog) == INVALID_FILE_ATTRIBUTES) return 0;
  char text[kLogLineMax + 1];
  va_list args;
  va_start(args, format);
  int n = TraceFormatV(text, sizeof text, format, args);
  va_end(args);
  return AppendToFile(kErrorLog, OPEN_EXISTING, text, static_cast<size_t>(n), nullptr, nullptr) ? 1 : 0;
}

// ---- Level1Trace ----

Level1Trace::Level1Trace() {
  strcpy(m_szFile, kDiskTraceFile);
  // Empties what an earlier run left. The handle is closed at once, since each later write opens
  // the file for itself.
  HANDLE file = CreateFileA(m_szFile, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE)
    ErrorLogPrint("ZODORA - CreateFile hErrorFile CREATE_ALWAYS FAILED ERROR CODE %d\r\n",
                  static_cast<int>(GetLastError()));
  else
    CloseHandle(file);
}

// Only an existing file is opened: if it was deleted after the constructor ran, lines are dropped
// with 0 until a new sink creates it.
int Level1Trace::Write(const char* text, size_t length) {
  return AppendToFile(m_szFile, OPEN_EXISTING, text, length,
                      "ZODORA - CreateFile hErrorFile OPEN_EXISTING FAILED ERROR CODE %d\r\n",
                      "ZODORA - WriteFile hErrorFile FAILED ERROR CODE %d\r\n")
             ? 1
             : 0;
}

int Level1Trace::Print(const char* format, ...) {
  char text[kLogLineMax + 1];
  va_list args;
  va_start(args, format);
  int n = TraceFormatV(text, sizeof text, format, args);
  va_end(args);
  return Write(text, static_cast<size_t>(n));
}

void Level1Trace::Dump(const BYTE* buffer, DWORD length) {
  if (buffer == nullptr) return;
  // The false leaves out the character column for an incomplete last line.
  DumpLines(buffer, length, false, [this](const char* line, size_t n) { Write(line, n); });
}

// ---- Level2Trace ----

int Level2Trace::Print(const char* format, ...) {
  char text[kLogLineMax + 1];
  int n = 0;
  // A format with %.*S takes a different course: it gets no process and thread prefix, and the
  // formatter is told to expand the wide string.
  bool wide = format != nullptr && strstr(format, "%.*S") != nullptr;
  if (!wide)
    n = TraceFormat(text, sizeof text, "PID %x TID %x ", static_cast<unsigned>(GetCurrentProcessId()),
                    static_cast<unsigned>(GetCurrentThreadId()));
  va_list args;
  va_start(args, format);
  // Writes behind the prefix with only the room that is left, so prefix and text together stay
  // within the buffer.
  TraceFormatV(text + n, sizeof text - static_cast<size_t>(n), format, args, wide);
  va_end(args);
  OutputDebugStringA(text);
  return 1;
}

void Level2Trace::Dump(const BYTE* buffer, DWORD length) {
  if (buffer == nullptr) return;
  // Each line of the dump goes out as a separate debugger string and so needs its own prefix.
  DumpLines(buffer, length, false, [](const char* line, size_t) {
    char text[kLogLineMax + 1];
    TraceFormat(text, sizeof text, "PID %x TID %x %s", static_cast<unsigned>(GetCurrentProcessId()),
                static_cast<unsigned>(GetCurrentThreadId()), line);
    OutputDebugStringA(text);
  });
}

// ---- Level3Trace ----

Level3Trace::Level3Trace(const char* name) {
  lstrcpynA(m_szName, name, sizeof m_szName);
  m_pWrite = m_buffer;
  // The 16 extra characters cover the blank, up to 8 hexadecimal digits, ".trc" and the
  // terminator, which are 14.
  char file[sizeof m_szName + 16];
  TraceFormat(file, sizeof file, "%s %x.trc", m_szName, static_cast<unsigned>(GetCurrentProcessId()));
  // Unlike the disk sink, this keeps what the file already holds, and dumps are added at its end.
  // If the open fails the object still exists, but nothing it holds can reach the disk.
  m_hFile = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile != INVALID_HANDLE_VALUE)
    ErrorLogPrint("ZODORA - Created Level3Trace Object LOG FILE %s\r\n", file);
  else if (GetLastError() != ERROR_ALREADY_EXISTS)
    ErrorLogPrint("ZODORA - CreateFile hErrorFile CREATE_ALWAYS FAILED ERROR CODE %d\r\n",
                  static_cast<int>(GetLastError()));
  InitializeCriticalSection(&m_cs);
}

Level3Trace::~Level3Trace() {
  // Flushing needs both the file and the lock, so it comes before either is given up.
  Flush();
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  DeleteCriticalSection(&m_cs);
}

void Level3Trace::Append(const char* text, size_t length) {
  // The caller holds m_cs and has made room first; the space is not checked here. m_pWrite and
  // m_dwUsed must move together.
  memcpy(m_pWrite, text, length);
  m_pWrite += length;
  m_dwUsed += static_cast<DWORD>(length);
}

// Writes the buffer to the end of the file and empties it; the caller holds m_cs. The result is 0
// when the file is gone or the writing fails.
int Level3Trace::DumpBufferToDisk() {
  if (m_hFile == INVALID_HANDLE_VALUE) return 0;
  SetFilePointer(m_hFile, 0, nullptr, FILE_END);
  DWORD written = 0;
  if (m_dwUsed != 0 && (!WriteFile(m_hFile, m_buffer, m_dwUsed, &written, nullptr) || written != m_dwUsed)) {
    ErrorLogPrint("ZODORA - WriteFile hErrorFile FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
    // A failed write gives up the file for good: the invalid handle makes later calls return 0 at
    // once instead of trying again and logging each time.
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return 0;
  }
  if (!FlushFileBuffers(m_hFile)) {
    ErrorLogPrint("ZODORA - FlushFileBuffers FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
    return 0;
  }
  m_dwUsed = 0;
  m_pWrite = m_buffer;
  return 1;
}

void Level3Trace::Flush() {
  EnterCriticalSection(&m_cs);
  DumpBufferToDisk();
  LeaveCriticalSection(&m_cs);
}

int Level3Trace::Print(const char* format, ...) {
  EnterCriticalSection(&m_cs);
  // Tested before the line is added, so the buffer must have room for one more line of kLineMax
  // characters above the threshold.
  if (m_dwUsed > kPrintFlushAt && !DumpBufferToDisk()) {
    // The lock is released before the error log is written, so other threads don't wait for that
    // file.
    LeaveCriticalSection(&m_cs);
    ErrorLogPrint("ZODORA - DumpBufferToDisk() FAILED\r\n");
    return 0;
  }
  char line[kLineMax + 1];
  int n = TraceFormat(line, sizeof line, "[TID %x %x] ", static_cast<unsigned>(GetCurrentThreadId()),
                      static_cast<unsigned>(GetTickCount()));
  va_list args;
  va_start(args, format);
  // The prefix counts towards kLineMax. A longer text is cut, and its line end goes with it.
  n += TraceFormatV(line + n, sizeof line - static_cast<size_t>(n), format, args);
  va_end(args);
  Append(line, static_cast<size_t>(n));
  LeaveCriticalSection(&m_cs);
  return 1;
}

void Level3Trace::Dump(const BYTE* buffer, DWORD length) {
  if (buffer == nullptr) return;
  // Held for the whole dump, so that lines of other threads can't get in between its lines.
  EnterCriticalSection(&m_cs);
  DumpLines(buffer, length, true, [this](const char* line, size_t n) {
    while (n > 0) {
      // Tested before each piece, as a long dump can fill the buffer several times. The return
      // leaves only the lambda: this line is lost, and DumpLines goes on with the next.
      if (m_dwUsed > kDumpFlushAt && !DumpBufferToDisk()) return;
      // Dump lines have at most 66 characters, so with a limit of 300 each goes in as a single
      // piece.
      size_t piece = n < kLogLineMax ? n : kLogLineMax;
      Append(line, piece);
      line += piece;
      n -= piece;
    }
  });
  LeaveCriticalSection(&m_cs);
}

// ---- channel set-up ----

namespace {

// Takes the channel by reference and changes it only when the value names a known sink. If the key
// or the value is missing, or the text is unknown, the channel stays as it was.
void SetupChannel(TraceBase*& channel, const char* valueName, const char* levelText) {
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTraceKey, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    ErrorLogPrint("ZODORA - %s could not be opened ERROR CODE %d\r\n", kTraceKey, static_cast<int>(rc));
    return;
  }
  char value[261] = {};
  DWORD size = 260;
  DWORD type = 0;
  rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    ErrorLogPrint("ZODORA - Failed RegQueryValueEx %s ERROR CODE %d\r\n", levelText, static_cast<int>(rc));
    return;
  }
  // A registry text may be stored without its terminator. One byte more than the query may fill is
  // kept for it, so index 260 is still inside the array.
  value[size < 260 ? size : 260] = 0;
  // An exact comparison: a value that differs only in case chooses no sink.
  if (strcmp(value, kSinkDisk) == 0) {
    channel = Own(new (std::nothrow) Level1Trace);
    if (channel == nullptr) ErrorLogPrint("ZODORA - Could not allocate level 1 trace object\r\n");
    ErrorLogPrint("ZODORA - Installed Absolute Disk Trace\r\n");
  } else if (strcmp(value, kSinkCache) == 0) {
    ErrorLogPrint("ZODORA - Installing Cache In Buffer Flush Buffer To Disk\r\n");
    // The first channel that asks creates the cache and later ones get the same object, so their
    // lines end up in one file in the order they were written.
    if (g_pCache == nullptr) g_pCache = static_cast<Level3Trace*>(Own(new (std::nothrow) Level3Trace(kCacheName)));
    channel = g_pCache;
    if (channel == nullptr) ErrorLogPrint("ZODORA - Could not allocate level 3 trace object\r\n");
  } else if (strcmp(value, kSinkMonitor) == 0) {
    ErrorLogPrint("ZODORA - Installing Debug Monitor Trace\r\n");
    channel = Own(new (std::nothrow) Level2Trace);
    if (channel == nullptr) ErrorLogPrint("ZODORA - Could not allocate level 2 trace object\r\n");
  }
}

DWORD WINAPI TraceDumpThread(LPVOID) {
  // If both events are signalled, the wait reports the lower index, so the request to end wins
  // over a dump.
  HANDLE events[2] = {g_hTerminateEvent, g_hDumpEvent};
  for (;;) {
    DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) return 0;
    if (result == WAIT_OBJECT_0 + 1) {
      // Written before the flush, so that a cached Debug channel takes this line to the file along
      // with the rest.
      TRACE_DEBUG("DUMPING - Trace\r\n");
      FlushTraceChannels(false);
      continue;
    }
    ErrorLogPrint("TQSVC - WaitForMultipleObjects FAILED RC %x ERROR CODE %d\r\n", static_cast<unsigned>(result),
                  static_cast<int>(GetLastError()));
    if (result == WAIT_FAILED) Sleep(100);  // a broken wait is not retried at full speed
  }
}

// Runs as the terminate handler, which must not return. If there was no earlier handler, or it
// comes back, abort ends the process.
void ExceptionFilterTerminate() {
  TRACE_ERROR("EXCEPTION - in bralto.exe CLOSING trace\r\n");
  FlushTraceChannels(true);
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

}  // namespace

// The last argument appears only in the error log, in the message about a missing value.
void SetupDebugTrace() { SetupChannel(g_pDebugTrace, "Debug", "Level 1"); }
void SetupErrorTrace() { SetupChannel(g_pErrorTrace, "Error", "Level 2"); }
void SetupWarningTrace() { SetupChannel(g_pWarningTrace, "Warning", "Level 3"); }

Level3Trace* CacheTrace() { return g_pCache; }

void FlushTraceChannels(bool forget) {
  // The dump thread and StopAllTraces both come here: each channel is read once, so one that
  // the other forgets meanwhile is never used through a null pointer.
  TraceBase* debug = g_pDebugTrace;
  TraceBase* error = g_pErrorTrace;
  TraceBase* warning = g_pWarningTrace;
  Level3Trace* cache = g_pCache;
  // Debug and Error are kept on purpose, so lines written after a stop still find their sink. The
  // local copies let the flushes below reach the objects whose pointers are cleared here.
  if (forget) {
    g_pWarningTrace = nullptr;
    g_pCache = nullptr;  // the channels that chose it keep it
  }
  if (debug) debug->Flush();
  // Each sink is flushed once however many channels share it. With Debug and Error both on the
  // cache, the first call does the work and this test and the cache's own skip it.
  if (error && error != debug) error->Flush();
  if (warning && warning != debug && warning != error) warning->Flush();
  if (cache && cache != debug && cache != error && cache != warning) cache->Flush();
}

int StartTraceThread() {
  // Already running counts as success, so repeated calls start only one thread.
  if (g_hDumpThread != nullptr) return 1;
  // The event has a name so that another process can ask for a dump. It resets itself, so one
  // signal gives one dump.
  g_hDumpEvent = CreateEventA(nullptr, FALSE, FALSE, kTraceDumpEvent);
  if (g_hDumpEvent == nullptr) {
    ErrorLogPrint("TQSVC - OpenEvent FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
    return 0;
  }
  // Without a name, as only this process may end the thread. Both events must exist before the
  // thread starts, because it copies the handles on entry.
  g_hTerminateEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_hTerminateEvent == nullptr) {
    ErrorLogPrint("TQSVC - CreateEvent TraceThreadTerminateEvent FAILED ERROR CODE %d\r\n",
                  static_cast<int>(GetLastError()));
    CloseHandle(g_hDumpEvent);
    g_hDumpEvent = nullptr;
    return 0;
  }
  DWORD id;
  g_hDumpThread = CreateThread(nullptr, 0, TraceDumpThread, nullptr, 0, &id);
  if (g_hDumpThread == nullptr) {
    ErrorLogPrint("TQSVC - CreateThread FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
    // A failed start undoes everything, so the handles are either all set or all null and a later
    // call can try again.
    CloseHandle(g_hTerminateEvent);
    CloseHandle(g_hDumpEvent);
    g_hTerminateEvent = g_hDumpEvent = nullptr;
    return 0;
  }
  return 1;
}

void StopTraceThread() {
  if (g_hDumpThread == nullptr) return;
  if (!SetEvent(g_hTerminateEvent))
    ErrorLogPrint("TQSVC - Level3Trace::~Level3Trace SetEvent FAILED ERROR CODE %d\r\n",
                  static_cast<int>(GetLastError()));
  // The thread only waits on its two events: wait for it to end, so that nothing of it runs
  // once the engine may be unloaded.
  if (WaitForSingleObject(g_hDumpThread, INFINITE) == WAIT_FAILED)
    ErrorLogPrint("TQSVC - WaitForSingleObject FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
  // Closed only after the wait, since the thread uses the two events until it ends. Nulling them
  // afterwards lets StartTraceThread run again.
  CloseHandle(g_hDumpThread);
  CloseHandle(g_hTerminateEvent);
  CloseHandle(g_hDumpEvent);
  g_hDumpThread = g_hTerminateEvent = g_hDumpEvent = nullptr;
}

int InitTraces() {
  g_bSetUpError = false;
  g_bSetUpDebug = false;
  // A channel that already has a sink, for example one from the front end, is left alone and
  // doesn't count as set up here.
  if (g_pErrorTrace == nullptr) {
    SetupErrorTrace();
    g_bSetUpError = true;
  }
  if (g_pDebugTrace == nullptr) {
    SetupDebugTrace();
    g_bSetUpDebug = true;
  }
  // True even when the registry named no sink, so the dump thread and the terminate handler are in
  // place whenever a channel was empty.
  if (g_bSetUpError || g_bSetUpDebug) {
    StartTraceThread();
    std::terminate_handler previous = std::set_terminate(ExceptionFilterTerminate);
    // On a second call the handler found is the engine's own. Saving it would make the filter call
    // itself for ever.
    if (previous != ExceptionFilterTerminate) g_previousTerminate = previous;
  }
  return 1;
}

int StopAllTraces() {
  // Written before the flush, so it is the last line a cached Debug channel takes to the file at a
  // stop.
  TRACE_DEBUG("Stopping all traces\r\n");
  FlushTraceChannels(true);
  if (g_bSetUpError || g_bSetUpDebug) StopTraceThread();
  return 1;
}

void TraceProcessDetach() {
  // The thread goes first, as it could otherwise flush a sink while it is being deleted.
  StopTraceThread();
  for (TraceBase* sink : g_owned) {
    // Each global that points at the sink is cleared before the delete. Objects from the front end
    // are not in g_owned, so they are neither deleted nor removed from their channels.
    if (g_pDebugTrace == sink) g_pDebugTrace = nullptr;
    if (g_pErrorTrace == sink) g_pErrorTrace = nullptr;
    if (g_pWarningTrace == sink) g_pWarningTrace = nullptr;
    if (g_pCache == sink) g_pCache = nullptr;
    delete sink;
  }
  g_owned.clear();
  g_owned.shrink_to_fit();
}

SvcEnter::SvcEnter(const char* name) {
  // A copy, so the exit line can still name the service if the caller's text has gone by then;
  // null becomes an empty name.
  lstrcpynA(m_szName, name ? name : "", sizeof m_szName);
  TRACE_DEBUG("SVC - ENTER %s\r\n", m_szName);
}

SvcEnter::~SvcEnter() { TRACE_DEBUG("SVC - EXIT %s\r\n", m_szName); }

int WINAPI SetupTraces(TraceBase* debug, TraceBase* error, TraceBase* warning) {
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTraceKey, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    ErrorLogPrint("ZODORA - %s could not be opened ERROR CODE %d\r\n", kTraceKey, static_cast<int>(rc));
    return 1;
  }
  DWORD size = 0;
  // Only the presence of the value counts: its size is asked for, and its content is never read.
  if (RegQueryValueExA(key, "Use front end trace handlers", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // All three are replaced, with null as well. Sinks the engine made earlier are not deleted
    // here but stay in g_owned until the process detaches.
    g_pDebugTrace = debug;
    g_pErrorTrace = error;
    g_pWarningTrace = warning;
    if (debug) debug->Print("Brenlow has installed trace handlers from front end\r\n");
  }
  RegCloseKey(key);
  return 1;
}
