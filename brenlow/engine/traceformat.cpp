/*
 * Expands a printf-style format into a fixed buffer, parsing each conversion itself and handing
 * numbers to snprintf one at a time. Every piece of text goes through Out, which drops what no
 * longer fits, while parsing continues to the end of the format. Strings are measured and padded
 * here instead, because wide text has to pass through WideToAnsi before its width is known.
 * TraceFormat only wraps the argument list for TraceFormatV.
 */
#include "traceformat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "plat/strings.h"

namespace {

// Keeps len at most size - 1 and a terminator at buf[len], so the text is complete after each Put.
// With size 8 and len 5 there is room for 2 more characters; the rest is cut.
struct Out {
  char* buf;
  size_t size;
  size_t len = 0;
  void Put(const char* s, size_t n) {
    if (size == 0) return;
    size_t room = size - 1 - len;
    if (n > room) n = room;
    memcpy(buf + len, s, n);
    len += n;
    buf[len] = 0;
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
};

// count is in 16-bit units; a negative count means measure up to the terminator. A null pointer
// gives "(null)" whatever the count.
std::string WideToAnsi(const WCHAR* text, int count) {
  if (text == nullptr) return "(null)";
  if (count < 0) {
    count = 0;
    while (text[count] != 0) ++count;
  }
  if (count == 0) return std::string();
  // The first call only asks for the size, since one wide character can become more than one byte.
  int need = WideCharToMultiByte(CP_ACP, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return std::string();
  std::string result(static_cast<size_t>(need), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, count, result.data(), need, nullptr, nullptr);
  return result;
}

}  // namespace

int TraceFormatV(char* out, size_t size, const char* format, va_list args, bool expandWide) {
  Out o{out, size};
  if (size > 0) out[0] = 0;
  if (format == nullptr) return 0;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* start = p;
      while (*p && *p != '%') ++p;
      o.Put(start, static_cast<size_t>(p - start));
      continue;
    }
    // One conversion: %[flags][width][.precision][length]type
    const char* conversion = p++;
    std::string flags;
    while (*p && strchr("-+ #0", *p)) flags += *p++;
    // -1 stands for "not given", so an explicit 0 stays distinct from an absent width or
    // precision.
    int width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    int precision = -1;
    bool starPrecision = false;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        starPrecision = true;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
    }
    int longs = 0;
    bool half = false;
    // A w counts like an l. Two of them select a 64-bit argument; a single one still reads an int,
    // which matches the 32-bit long of Windows.
    while (*p == 'l' || *p == 'h' || *p == 'w') {
      if (*p == 'h') half = true; else ++longs;
      ++p;
    }
    char type = *p;
    // The format ended inside a conversion: the fragment is shown as written, so "50%" stays
    // "50%".
    if (type == 0) {
      o.Put(conversion, static_cast<size_t>(p - conversion));
      break;
    }
    ++p;
    std::string piece = "%" + flags;
    if (width >= 0) piece += std::to_string(width);
    if (precision >= 0) piece += "." + std::to_string(precision);
    char tmp[512];
    switch (type) {
      case '%':
        o.Put("%", 1);
        break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        if (longs >= 2) {
          piece += "ll";
          piece += type;
          snprintf(tmp, sizeof tmp, piece.c_str(), va_arg(args, long long));
        } else {
          int value = va_arg(args, int);
          // Narrows to 16 bits as the h asks: -1 under %hx prints ffff, and 65535 under %hd prints
          // -1.
          if (half) value = (type == 'd' || type == 'i') ? static_cast<short>(value) : static_cast<unsigned short>(value);
          piece += type;
          snprintf(tmp, sizeof tmp, piece.c_str(), value);
        }
        // strlen rather than snprintf's result, which can exceed tmp when the width is large.
        o.Put(tmp, strlen(tmp));
        break;
      }
      case 'c': {
        int value = va_arg(args, int);
        piece += 'c';
        snprintf(tmp, sizeof tmp, piece.c_str(), value & 0xFF);
        o.Put(tmp, strlen(tmp));
        break;
      }
      case 'p': {
        void* value = va_arg(args, void*);
        snprintf(tmp, sizeof tmp, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value)));
        o.Put(tmp, strlen(tmp));
        break;
      }
      case 's': case 'S': {
        const void* value = va_arg(args, const void*);
        std::string text;
        // %S is wide unless h is given; %s is wide only with l or w.
        bool wide = (type == 'S' && !half) || (type == 's' && longs > 0);
        if (wide) {
          const WCHAR* w = static_cast<const WCHAR*>(value);
          // Only a precision passed as * takes this form, and width and flags are ignored. A
          // precision of 3 with HELLO gives "[[3] HEL]".
          if (expandWide && starPrecision && type == 'S') {
            if (precision == 0) {
              snprintf(tmp, sizeof tmp, "[%d %lx]", precision,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value)));
              o.Put(tmp, strlen(tmp));
            } else {
              int count = 0;
              if (w != nullptr)
                while (count < precision && w[count] != 0) ++count;
              snprintf(tmp, sizeof tmp, "[[%d] ", precision);
              o.Put(tmp, strlen(tmp));
              o.Put(WideToAnsi(w, count));
              o.Put("]", 1);
            }
            break;
          }
          // Stops at the precision before reading further, so a counted string needs no
          // terminator. The strnlen below does the same for narrow text.
          int count = -1;
          if (precision >= 0 && w != nullptr) {
            count = 0;
            while (count < precision && w[count] != 0) ++count;
          }
          text = WideToAnsi(w, count);
        } else {
          const char* s = static_cast<const char*>(value);
          if (s == nullptr) {
            text = "(null)";
          } else {
            size_t n = precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : strlen(s);
            text.assign(s, n);
          }
        }
        // Padding counts bytes after conversion: "%-6s" with abc adds three spaces on the right.
        int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
        bool left = flags.find('-') != std::string::npos;
        if (!left) o.Put(std::string(static_cast<size_t>(pad), ' '));
        o.Put(text);
        if (left) o.Put(std::string(static_cast<size_t>(pad), ' '));
        break;
      }
      default:
        // Not a conversion this formatter knows: shown as written, no argument taken.
        o.Put(conversion, static_cast<size_t>(p - conversion));
        break;
    }
  }
  return static_cast<int>(o.len);
}

int TraceFormat(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = TraceFormatV(out, size, format, args);
  va_end(args);
  return n;
}
