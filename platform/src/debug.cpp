/*
 * Hands debug text to one process-wide sink, or to stderr when no sink is set and PLATFORM_DEBUG
 * is "stderr". The sink runs under the lock that also guards its replacement; the lock is
 * recursive, so a sink may itself output debug text. DebugCapture installs a sink and puts the
 * previous one back, so nested captures must end in reverse order.
 */
#include "plat/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::recursive_mutex& SinkLock() {
  // Deliberately not freed, so output during static destruction still finds it.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

plat::DebugSink& Sink() {
  static plat::DebugSink* sink = new plat::DebugSink;
  return *sink;
}

bool ToStderr() {
  const char* mode = getenv("PLATFORM_DEBUG");
  return mode != nullptr && strcmp(mode, "stderr") == 0;
}

}  // namespace

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(SinkLock());
  if (Sink()) {
    Sink()(lpOutputString);
  } else if (ToStderr()) {
    fputs(lpOutputString, stderr);
    fflush(stderr);
  }
}

namespace plat {

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard<std::recursive_mutex> guard(SinkLock());
  DebugSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

DebugCapture::DebugCapture() {
  m_previous = SetDebugSink([this](const char* text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_text += text;
  });
}

DebugCapture::~DebugCapture() { SetDebugSink(std::move(m_previous)); }

std::string DebugCapture::Text() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_text.clear();
}

}  // namespace plat
