// Trace channels: the Debug, Error and Warning channels every component writes through,
// the engine's three sinks, the dump thread and the error log of the trace machinery.
#pragma once

#include "plat/win32.h"
#include "plat/threads.h"

// A trace channel. The order of the virtual operations is shared with the front end's
// objects (SetupTraces); the engine calls only Flush and Print.
class TraceBase {
 public:
  virtual void Flush() {}
  // Returns 1 when the line was written.
  virtual int Print(const char* format, ...);
  virtual int Query() { return 0; }
  virtual void Dump(const BYTE* buffer, DWORD length) { (void)buffer; (void)length; }
  virtual void Reserved() {}
  virtual ~TraceBase() = default;
};

// "Absolute Trace To Disk": one line at a time appended to C:\ZODORA.TRC.
class Level1Trace : public TraceBase {
 public:
  Level1Trace();
  void Flush() override {}
  int Print(const char* format, ...) override;
  void Dump(const BYTE* buffer, DWORD length) override;

 private:
  int Write(const char* text, size_t length);
  char m_szFile[260];
};

// "Trace To Debug Monitor": the debugger output.
class Level2Trace : public TraceBase {
 public:
  int Print(const char* format, ...) override;
  void Dump(const BYTE* buffer, DWORD length) override;
};

// "Cache In Buffer Flush Buffer To Disk": a 320 KB memory buffer written to a file on flush.
class Level3Trace : public TraceBase {
 public:
  static constexpr DWORD kBufferSize = 327680;
  static constexpr DWORD kPrintFlushAt = 326979;  // more used than this: flush before a line
  static constexpr DWORD kDumpFlushAt = 327079;   // more used than this: flush before a dump piece
  static constexpr size_t kLineMax = 350;

  explicit Level3Trace(const char* name);
  ~Level3Trace() override;
  void Flush() override;
  int Print(const char* format, ...) override;
  void Dump(const BYTE* buffer, DWORD length) override;
  int DumpBufferToDisk();  // caller holds the lock
  DWORD Used() const { return m_dwUsed; }

 private:
  void Append(const char* text, size_t length);
  DWORD m_dwUsed = 0;
  CRITICAL_SECTION m_cs;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  char* m_pWrite;
  char m_szName[260];
  char m_buffer[kBufferSize];
};

// The channels; each may be empty.
extern TraceBase* g_pDebugTrace;
extern TraceBase* g_pErrorTrace;
extern TraceBase* g_pWarningTrace;

#define TRACE_DEBUG(...) do { if (g_pDebugTrace) g_pDebugTrace->Print(__VA_ARGS__); } while (0)
#define TRACE_ERROR(...) do { if (g_pErrorTrace) g_pErrorTrace->Print(__VA_ARGS__); } while (0)

constexpr const char* kTraceKey = "SOFTWARE\\Tarvex\\TQ/Orvane\\CurrentVersion\\Brenlow\\Trace";
constexpr const char* kTraceDumpEvent = "TARVEX - TRACE TREAD DUMP";
constexpr const char* kSinkDisk = "Absolute Trace To Disk";
constexpr const char* kSinkMonitor = "Trace To Debug Monitor";
constexpr const char* kSinkCache = "Cache In Buffer Flush Buffer To Disk";

int InitTraces();
int StopAllTraces();
void SetupDebugTrace();
void SetupErrorTrace();
void SetupWarningTrace();
int ErrorLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
char PrintableOrDot(BYTE byte);
int StartTraceThread();
void StopTraceThread();
// Flushes the channels as StopAllTraces and the dump thread do.
void FlushTraceChannels(bool forget);
// The shared cache sink, when one exists.
Level3Trace* CacheTrace();

// Stops the dump thread and frees the sinks the engine made (process detach).
void TraceProcessDetach();

// A scope marker that writes enter and exit lines to the Debug channel.
class SvcEnter {
 public:
  explicit SvcEnter(const char* name);
  ~SvcEnter();

 private:
  char m_szName[260];
};

EXTERN_C DLLEXPORT int WINAPI SetupTraces(TraceBase* debug, TraceBase* error, TraceBase* warning);
