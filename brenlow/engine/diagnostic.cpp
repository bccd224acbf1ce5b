// The Diagnostic export: the front end starts, stops and asks after the data-stream trace.
#include "codes.h"
#include "debuglog.h"
#include "feapi.h"
#include "session.h"

// Maps an area and action pair onto the process's one trace file: area 0 starts, stops or queries
// it, while areas 1 and 2 change nothing and just return a code.
int CDECL Diagnostic(int area, int action, OFSTRUCT* fileInfo) {
  switch (area) {
    case 0:
      switch (action) {
        case 0: {
          SessionTraceFile* file = EnsureTraceFile();
          if (file == nullptr) return kDiagRefused;
          // Attach gives 12 when fileInfo or the session is null, so starting needs an open
          // session.
          return file->Attach(fileInfo, FeState().pSession) != 0 ? kDiagRefused : kDiagOk;
        }
        case 1:
          DeleteTraceFile();
          return kDiagOk;
        case 2:
          return CurrentTraceFile() != nullptr ? kDiagTraceOn : kDiagTraceOff;
        default:
          return kDiagRefused;
      }
    case 1:
      return kDiagOk;
    case 2:
      return (action >= 0 && action <= 2) ? kDiagOk : kDiagRefused;
    default:
      return kDiagRefused;
  }
}
