/*
 * Writes three independent logs: a display trace switched on by an INI value, a printf-style debug
 * log switched on by the presence of a file, and a trace of session records with a hex dump. They
 * share AppendFile, which opens the target afresh for each write and never creates it, so the
 * first two create their file empty when they are switched on. DspTraceInit has to run before
 * DspTrace writes anything, and a SessionTraceFile needs Attach for its path and session before
 * Write.
 */
#include "debuglog.h"

#include <cstring>
#include <new>
#include <string>

#include "codes.h"
#include "plat/debug.h"
#include "plat/ini.h"
#include "plat/threads.h"
#include "plat/timefn.h"
#include "traceformat.h"

namespace {

constexpr const char* kDisplayIni = "C:\\DISPLAY.INI";
constexpr const char* kDisplayTrc = "C:\\DISPLAY.TRC";
constexpr const char* kLogSwitch = "C:\\5250LU.LOG";
constexpr const char* kLogFile = "C:\\TARVEX\\ORVANE\\UI\\5250LU.DBG";

int g_bDspTrace = 0;

// The switch file is looked for once per process, at the first DebugPrint; adding or removing it
// later changes nothing.
int g_bFirstDebugPrint = 1;
int g_bFileLog = 0;
CRITICAL_SECTION g_csDebugLog;
bool g_bDebugLogLock = false;

// The process's one trace file, owned here: EnsureTraceFile makes it and DeleteTraceFile frees it.
SessionTraceFile* g_pTraceFile = nullptr;

void AppendFile(const char* path, const char* text, size_t length, DWORD access) {
  // OPEN_EXISTING makes a missing file drop the text silently. The shared access lets other
  // handles read or write the file meanwhile.
  HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written;
  WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

void CreateEmpty(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

int DspTraceInit(int) {
  // Only the value 1 turns the trace on; 2, for instance, leaves it off.
  g_bDspTrace = static_cast<int>(GetPrivateProfileIntA("Debug", "Debug", 0, kDisplayIni));
  if (g_bDspTrace == 1) CreateEmpty(kDisplayTrc);
  return 1;
}

int DspTraceIsOn() { return g_bDspTrace == 1; }

void DspTrace(const char* text) {
  if (g_bDspTrace != 1 || text == nullptr) return;
  // The buffer limits the debugger line alone; the file gets the whole text, without the prefix.
  char line[200];
  TraceFormat(line, sizeof line, "[VELDA  ] : %.8lX %s", static_cast<unsigned long>(GetCurrentThreadId()), text);
  OutputDebugStringA(line);
  AppendFile(kDisplayTrc, text, strlen(text), GENERIC_WRITE);
}

// The flag is set after the section is initialised and tested without a lock, so create and delete
// belong where no other thread is logging.
void DebugLogLockCreate() {
  if (g_bDebugLogLock) return;
  InitializeCriticalSection(&g_csDebugLog);
  g_bDebugLogLock = true;
}

void DebugLogLockDelete() {
  if (!g_bDebugLogLock) return;
  DeleteCriticalSection(&g_csDebugLog);
  g_bDebugLogLock = false;
}

bool DebugLogLockCreated() { return g_bDebugLogLock; }

void DebugPrint(const char* format, ...) {
  // The extra byte leaves room for the newline: after 511 characters it goes to index 511 and the
  // zero to 512.
  char text[513];
  va_list args;
  va_start(args, format);
  int n = TraceFormatV(text, 512, format, args);
  va_end(args);
  // Kept in a local so that leaving matches entering even if the flag changes during the call.
  bool locked = g_bDebugLogLock;
  if (locked) EnterCriticalSection(&g_csDebugLog);
  if (g_bFirstDebugPrint) {
    g_bFirstDebugPrint = 0;
    HANDLE probe = CreateFileA(kLogSwitch, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      g_bFileLog = 1;
      CreateEmpty(kLogFile);
    }
  }
  if (g_bFileLog) {
    text[n++] = '\n';
    text[n] = 0;
    AppendFile(kLogFile, text, static_cast<size_t>(n), GENERIC_READ | GENERIC_WRITE);
  }
  OutputDebugStringA(text);
  if (locked) LeaveCriticalSection(&g_csDebugLog);
}

int DspDumpTarget::Write(const BYTE*, DWORD, DWORD) { return 0; }
int DspDumpTarget::Reserved() { return 0; }
int DspDumpWrite(const BYTE* buffer, DWORD length, DWORD flags) {
  DspDumpTarget target;
  return target.Write(buffer, length, flags);
}

WORD SessionTraceFile::Attach(const OFSTRUCT* fileInfo, TRACE_TARGET* session) {
  if (fileInfo == nullptr || session == nullptr) return kStsNullOrNoMemory;
  memcpy(&m_of, fileInfo, sizeof m_of);
  // Forces an end to the path, which AppendFile later takes as a C string.
  m_of.szPathName[OFS_MAXPATHNAME - 1] = 0;
  m_pSession = session;
  // Comes last, so the session gets this object with its path already in place. The session isn't
  // owned and must still exist when Detach calls it.
  session->SetTrace(1, this);
  return 0;
}

void SessionTraceFile::Detach() {
  if (m_pSession) m_pSession->SetTrace(0, this);
}

// Gathers the whole record in one string so that it reaches the file in a single write. Null texts
// and a zero length are left out, and null data leaves out only the dump.
void SessionTraceFile::Write(const char* command, const char* state, const char* dataText, const char* status,
                             const char* rts, const BYTE* data, WORD length) {
  std::string record;
  char piece[160];
  auto add = [&](const char* format, const char* text) {
    if (text == nullptr) return;
    TraceFormat(piece, sizeof piece, format, text);
    record += piece;
  };
  add("Cmd=%s    ", command);
  add("State=%s    ", state);
  add("Data=%s    ", dataText);
  add("Status=%s", status);
  add("RTS=%s", rts);
  if (length != 0) {
    TraceFormat(piece, sizeof piece, "Len=%u", static_cast<unsigned>(length));
    record += piece;
  }
  record += "\r\n";
  SYSTEMTIME now;
  GetLocalTime(&now);
  TraceFormat(piece, sizeof piece, "TimeStamp=%u.%u.%u.%u\r\n\r\n", now.wHour, now.wMinute, now.wSecond,
              now.wMilliseconds);
  record += piece;
  if (data != nullptr) {
    // Each row shows up to 16 bytes. A length of 20 gives rows 0000 and 0010; the second has 4
    // bytes, so 36 blanks fill the hex part and 12 the text part to keep the bars aligned.
    for (WORD offset = 0; offset < length; offset = static_cast<WORD>(offset + 16)) {
      unsigned count = length - offset < 16 ? length - offset : 16;
      TraceFormat(piece, sizeof piece, "%04X ", offset);
      record += piece;
      for (unsigned i = 0; i < count; ++i) {
        TraceFormat(piece, sizeof piece, "%3X", data[offset + i]);
        record += piece;
      }
      record.append((16 - count) * 3, ' ');
      record += "    |";
      for (unsigned i = 0; i < count; ++i) {
        // The text column goes through the display table; without a session the raw bytes are
        // shown. Values outside 0x20 to 0x7F become dots.
        BYTE shown = m_pSession ? m_pSession->CodePages().TranslateHostChar(data[offset + i], 0) : data[offset + i];
        record += (shown < 0x20 || shown >= 0x80) ? '.' : static_cast<char>(shown);
      }
      record.append(16 - count, ' ');
      record += "|\r\n";
      // Ends the loop before the 16-bit offset can wrap: with length 65535 the last row starts at
      // 65520, and adding 16 would give 0 and start again.
      if (static_cast<unsigned>(offset) + 16 >= length) break;
    }
    record += "\r\n";
  }
  AppendFile(m_of.szPathName, record.data(), record.size(), GENERIC_WRITE);
}

SessionTraceFile* CurrentTraceFile() { return g_pTraceFile; }

void DeleteTraceFile() {
  if (g_pTraceFile == nullptr) return;
  // Must precede the delete, so that the session is told to stop tracing while the object still
  // exists.
  g_pTraceFile->Detach();
  delete g_pTraceFile;
  g_pTraceFile = nullptr;
}

// Repeated calls return the same object; the result is null when memory runs out.
SessionTraceFile* EnsureTraceFile() {
  if (g_pTraceFile == nullptr) g_pTraceFile = new (std::nothrow) SessionTraceFile;
  return g_pTraceFile;
}
