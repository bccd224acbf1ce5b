// Debugger output. OutputDebugString's text goes to one process-wide sink: discarded by
// default, standard error when PLATFORM_DEBUG=stderr, or a callback that a test installs.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "plat/wintypes.h"

EXTERN_C DLLEXPORT void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
#define OutputDebugString OutputDebugStringA

namespace plat {

// Installs the sink (an empty function restores the default) and returns the previous one.
// Calls to the sink are serialised.
using DebugSink = std::function<void(const char* text)>;
DLLEXPORT DebugSink SetDebugSink(DebugSink sink);

// Collects every debug string written while it lives, in order.
class DLLEXPORT DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  // Everything written so far, concatenated.
  std::string Text() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::string m_text;
  DebugSink m_previous;
};

}  // namespace plat
