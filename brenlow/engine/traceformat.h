// printf-style formatting of trace and log lines, bounded, with the target's meaning of %S
// (a 16-bit wide string, shown in the ANSI code page).
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out (size bytes, always terminated when size > 0) and returns the length of
// the text stored. With expandWide, each "%.*S" shows as "[[n] text]", or "[0 address]" when
// its precision n is 0.
int TraceFormatV(char* out, size_t size, const char* format, va_list args, bool expandWide = false);
int TraceFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
