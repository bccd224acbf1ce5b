// The display trace, the debug log, the printer session's dump target and the data-stream
// trace that the front end switches on through Diagnostic.
#pragma once

#include "plat/win32.h"
#include "plat/files.h"

#include "code_pages.h"

class SessionTraceFile;

// What the data-stream trace needs of the session it traces (the session implements it).
class TRACE_TARGET {
 public:
  virtual void SetTrace(int on, SessionTraceFile* traceFile) = 0;
  virtual const CODE_PAGES& CodePages() const = 0;

 protected:
  ~TRACE_TARGET() = default;
};

// The display trace: C:\DISPLAY.INI [Debug] Debug=1 switches it on.
int DspTraceInit(int unused);
void DspTrace(const char* text);
int DspTraceIsOn();

// The debug log; its lock is made by Initialize and deleted by Terminate.
void DebugLogLockCreate();
void DebugLogLockDelete();
bool DebugLogLockCreated();
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The dump target of the printer session's Dump: it writes nothing.
class DspDumpTarget {
 public:
  int Write(const BYTE* buffer, DWORD length, DWORD flags);
  int Reserved();
};
int DspDumpWrite(const BYTE* buffer, DWORD length, DWORD flags);

// The open data-stream trace; at most one per process.
class SessionTraceFile {
 public:
  // 0, or 12 when either argument is missing.
  WORD Attach(const OFSTRUCT* fileInfo, TRACE_TARGET* session);
  void Detach();
  // Appends one record (header line, time stamp, dump of the data) to the trace file.
  void Write(const char* command, const char* state, const char* dataText, const char* status, const char* rts,
             const BYTE* data, WORD length);
  TRACE_TARGET* Session() const { return m_pSession; }
  const OFSTRUCT& FileInfo() const { return m_of; }

 private:
  OFSTRUCT m_of = {};
  TRACE_TARGET* m_pSession = nullptr;
};

SessionTraceFile* CurrentTraceFile();
// The trace file, made when there is none; null when it cannot be made.
SessionTraceFile* EnsureTraceFile();
// Detaches and deletes the trace file (CloseSession does this before it stops the session).
void DeleteTraceFile();
