/*
 * Answers Win32 time calls from POSIX clocks. The calendar calls and the file time read
 * CLOCK_REALTIME, so they follow changes to the wall clock, while the tick count reads
 * CLOCK_BOOTTIME, which also runs during suspend. Local and UTC calendar times share one path and
 * differ only in the conversion function passed in. No state is kept between calls.
 */
#include "plat/timefn.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Fill(const struct tm& tm, long nsec, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nsec / 1000000);
}

void Now(struct tm* (*convert)(const time_t*, struct tm*), LPSYSTEMTIME out) {
  if (out == nullptr) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  convert(&ts.tv_sec, &tm);
  Fill(tm, ts.tv_nsec, out);
}

}  // namespace

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) pause();
  }
  struct timespec left;
  left.tv_sec = static_cast<time_t>(dwMilliseconds / 1000);
  left.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
  // nanosleep writes the unslept remainder back into left, so a signal resumes the wait instead of
  // ending it early or starting it over.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

DWORD WINAPI GetTickCount(void) {
  struct timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; differences stay right
  // across the wrap when taken in DWORD arithmetic.
  return static_cast<DWORD>(ms);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { Now(&localtime_r, lpSystemTime); }

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { Now(&gmtime_r, lpSystemTime); }

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime == nullptr) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601-01-01 to 1970-01-01 in 100 ns
  uint64_t t = kEpochDelta + static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec)) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100u;
  lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(t);
  lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
}
