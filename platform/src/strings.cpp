/*
 * Provides the ANSI string part of the Win32 API: formatted output, copying, comparing, case
 * mapping, stepping through text, and conversion between code pages and UTF-16. Much of it depends
 * on one process-wide setting, the ANSI code page, which AnsiCodePage takes from an override or
 * else from the environment; it is 1252 or 932. Case mapping, comparing and stepping fetch it on
 * entry, while Resolve turns CP_ACP and CP_OEMCP into real page numbers. Page 1252 is converted by
 * a table and other pages by iconv, one character at a time, so that a bad character spoils only
 * itself.
 */
#include "plat/strings.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plat/machine.h"
#include "plat/winerror.h"

namespace {

// ---- ANSI code page --------------------------------------------------------------------

std::atomic<UINT> gCodePageOverride{0};
std::atomic<UINT> gEnvCodePage{0};  // read from the environment once, again after a reset

// Runs as a machine reset hook: both values go back to zero, so the next lookup reads the
// environment again and no override survives.
void ResetCodePage() {
  gCodePageOverride = 0;
  gEnvCodePage = 0;
}

UINT EnvCodePage() {
  UINT cp = gEnvCodePage.load(std::memory_order_relaxed);
  if (cp != 0) return cp;
  // A function-local static makes the registration happen once, however many threads arrive
  // together or resets follow.
  static bool hooked = (plat::AddMachineResetHook(&ResetCodePage), true);
  (void)hooked;
  const char* env = getenv("PLATFORM_ANSI_CODEPAGE");
  cp = env != nullptr && strtoul(env, nullptr, 10) == 932 ? 932 : 1252;
  gEnvCodePage.store(cp, std::memory_order_relaxed);
  return cp;
}

UINT AnsiCodePage() {
  UINT cp = gCodePageOverride.load(std::memory_order_relaxed);
  return cp ? cp : EnvCodePage();
}

// Page 1252 has no lead bytes, so this is false for it throughout. In 932 the bytes between the
// two ranges stand alone: 0xB1 is a whole character, while 0x82 starts a pair.
bool IsLead(UINT cp, BYTE c) { return cp == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)); }

// Letters a to z are mapped on either page, accented ones only on 1252, where 0xE9 becomes 0xC9.
// Leaving out 0xF7 keeps the division sign from turning into 0xD7, the multiplication sign. The
// four listed pairs do not lie 0x20 apart. Lower mirrors all this, so a change here needs its
// match there.
BYTE Upper(UINT cp, BYTE c) {
  if (c >= 'a' && c <= 'z') return static_cast<BYTE>(c - 0x20);
  if (cp != 1252) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<BYTE>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

BYTE Lower(UINT cp, BYTE c) {
  if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(c + 0x20);
  if (cp != 1252) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<BYTE>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

// Lower-case forms of every byte, one table per code page, for the compare loops.
struct LowerTable {
  BYTE map[256];
  explicit LowerTable(UINT cp) {
    for (int c = 0; c < 256; ++c) map[c] = Lower(cp, static_cast<BYTE>(c));
  }
};

const BYTE* LowerMap(UINT cp) {
  static const LowerTable western(1252), japanese(932);
  return cp == 932 ? japanese.map : western.map;
}

// Maps `n` bytes (or up to the NUL when n is -1) in place, stepping over double-byte pairs.
DWORD MapInPlace(char* s, long n, BYTE (*map)(UINT, BYTE)) {
  UINT cp = AnsiCodePage();
  long i = 0;
  while (n < 0 ? s[i] != 0 : i < n) {
    BYTE c = static_cast<BYTE>(s[i]);
    // A trail byte can have the value of an ASCII letter and must not be mapped: in 932 the bytes
    // 0x83 0x61 are one character, and 0x83 0x41 is another. A lead byte with nothing after it is
    // handled as a single byte, which keeps the scan from jumping over the NUL or past n.
    if (IsLead(cp, c) && (n < 0 ? s[i + 1] != 0 : i + 1 < n)) {
      i += 2;
      continue;
    }
    s[i] = static_cast<char>(map(cp, c));
    ++i;
  }
  return static_cast<DWORD>(i);
}

// ---- wsprintf -----------------------------------------------------------------------------

class Out {
 public:
  explicit Out(char* buffer) : m_buffer(buffer) {}
  void Put(char c) {
    // One place is kept back for the NUL, so text beyond WSPRINTF_MAX - 1 characters is dropped
    // without an error and Finish can still write its terminator within the limit.
    if (m_used < WSPRINTF_MAX - 1) m_buffer[m_used++] = c;
  }
  void Pad(char c, long n) {
    for (long i = 0; i < n && m_used < WSPRINTF_MAX - 1; ++i) Put(c);
  }
  int Finish() {
    m_buffer[m_used] = 0;
    return static_cast<int>(m_used);
  }

 private:
  char* m_buffer;
  size_t m_used = 0;
};

struct Conversion {
  bool left = false, alt = false, zero = false;
  long width = 0;
  long precision = -1;
  char size = 0;  // 'h', 'l' or 0
};

// Precision cuts the text before width pads it: "%5.2s" with "abc" gives three spaces and "ab".
// Zeros are used just for padding on the left; a left-aligned field is filled with spaces.
void PutText(Out& out, const Conversion& spec, const char* text, long len) {
  if (spec.precision >= 0 && len > spec.precision) len = spec.precision;
  long pad = spec.width > len ? spec.width - len : 0;
  if (!spec.left) out.Pad(spec.zero ? '0' : ' ', pad);
  for (long i = 0; i < len; ++i) out.Put(text[i]);
  if (spec.left) out.Pad(' ', pad);
}

// A UTF-16 string written as ANSI: characters that the code page lacks become '?'.
void PutWide(Out& out, const Conversion& spec, const WCHAR* text) {
  std::string narrow;
  // The limit counts bytes of the ANSI result, not UTF-16 units. A double-byte character may carry
  // the string one byte past it, and PutText then cuts the excess.
  long limit = spec.precision >= 0 ? spec.precision : WSPRINTF_MAX;
  for (long i = 0; text[i] != 0 && static_cast<long>(narrow.size()) < limit; ++i) {
    char buf[4];
    BOOL used = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, &text[i], 1, buf, sizeof buf, nullptr, &used);
    if (n <= 0) {
      narrow += '?';
    } else {
      narrow.append(buf, static_cast<size_t>(n));
    }
  }
  PutText(out, spec, narrow.data(), static_cast<long>(narrow.size()));
}

void PutNumber(Out& out, const Conversion& spec, unsigned long value, bool negative, unsigned base, bool upper,
               const char* prefix) {
  // Sixteen places hold a 64-bit value in base 16; the decimal callers pass 32-bit values, which
  // need ten at most.
  char digits[16];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value != 0 && n < 16);
  // The loop above gives '0' for zero; an explicit precision of 0 takes that digit away, as C's
  // printf does.
  if (spec.precision == 0 && n == 1 && digits[0] == '0') n = 0;
  long precisionPad = spec.precision > n ? spec.precision - n : 0;
  long signLen = negative ? 1 : 0;
  long prefixLen = static_cast<long>(strlen(prefix));
  long body = signLen + prefixLen + precisionPad + n;
  long pad = spec.width > body ? spec.width - body : 0;
  // Zeros from the flag go between the sign and the digits, so "%05d" with -42 gives "-0042",
  // whereas spaces go before the sign. Left alignment or an explicit precision turns the flag off:
  // "%05.3d" with 7 gives two spaces and "007".
  bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
  if (!spec.left && !zeroPad) out.Pad(' ', pad);
  if (negative) out.Put('-');
  for (long i = 0; i < prefixLen; ++i) out.Put(prefix[i]);
  if (zeroPad) out.Pad('0', pad);
  out.Pad('0', precisionPad);
  while (n > 0) out.Put(digits[--n]);
  if (spec.left) out.Pad(' ', pad);
}

// Leaves p on the first character that is not a digit and gives 0 if there was none, so a bare '.'
// means precision 0. Digits after n reaches 100000 are skipped over, which keeps the result below
// 1000000.
long ReadNumber(const char*& p) {
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < 100000) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

// Parses flags, width, precision, size and type in that order. A full buffer does not end the
// loop; Out just drops the excess while later arguments are still read. A null format gives an
// empty string and 0.
int Format(char* buffer, const char* fmt, va_list ap) {
  Out out(buffer);
  if (fmt == nullptr) return out.Finish();
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    const char* start = p++;
    Conversion spec;
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '#') spec.alt = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    spec.width = ReadNumber(p);
    if (*p == '.') {
      ++p;
      spec.precision = ReadNumber(p);
    }
    if (*p == 'h' || *p == 'l') spec.size = *p++;
    char type = *p;
    switch (type) {
      case 0:
        // A lone '%' at the end: what was read is copied out.
        for (const char* q = start; q < p; ++q) out.Put(*q);
        return out.Finish();
      case 'c':
      case 'C': {
        int c = va_arg(ap, int);
        // The capital letter means wide unless 'h' says otherwise, and 'l' makes either letter
        // wide. Strings below follow the same rule, so "%hS" and "%s" both take narrow text.
        bool wide = spec.size == 'l' || (type == 'C' && spec.size != 'h');
        char ch = static_cast<char>(c);
        if (wide) {
          WCHAR w[2] = {static_cast<WCHAR>(c), 0};
          PutWide(out, spec, w);
        } else {
          Conversion one = spec;
          one.precision = -1;
          PutText(out, one, &ch, 1);
        }
        break;
      }
      case 's':
      case 'S': {
        bool wide = spec.size == 'l' || (type == 'S' && spec.size != 'h');
        if (wide) {
          const WCHAR* w = va_arg(ap, const WCHAR*);
          if (w == nullptr) PutText(out, spec, "(null)", 6);
          else PutWide(out, spec, w);
        } else {
          const char* s = va_arg(ap, const char*);
          if (s == nullptr) s = "(null)";
          long len = 0;
          // Reading stops at the precision, so text without a NUL can be passed with a length, as
          // in "%.4s".
          long limit = spec.precision >= 0 ? spec.precision : 0x7FFFFFFF;
          while (len < limit && s[len] != 0) ++len;
          PutText(out, spec, s, len);
        }
        break;
      }
      case 'd':
      case 'i': {
        long v = va_arg(ap, int);
        if (spec.size == 'h') v = static_cast<short>(v);
        // Negating in unsigned arithmetic keeps the lowest int correct, where negating a signed
        // value of the same width would overflow.
        unsigned long mag = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        PutNumber(out, spec, mag, v < 0, 10, false, "");
        break;
      }
      case 'u': {
        unsigned long v = va_arg(ap, unsigned int);
        if (spec.size == 'h') v = static_cast<unsigned short>(v);
        PutNumber(out, spec, v, false, 10, false, "");
        break;
      }
      case 'x':
      case 'X': {
        unsigned long v = va_arg(ap, unsigned int);
        if (spec.size == 'h') v = static_cast<unsigned short>(v);
        const char* prefix = (spec.alt && v != 0) ? (type == 'x' ? "0x" : "0X") : "";
        PutNumber(out, spec, v, false, 16, type == 'X', prefix);
        break;
      }
      case 'p': {
        Conversion ptr = spec;
        ptr.precision = 8;
        unsigned long v = reinterpret_cast<ULONG_PTR>(va_arg(ap, void*));
        PutNumber(out, ptr, v, false, 16, true, "");
        break;
      }
      default:
        // Not a conversion ("%%" among them): the character itself.
        out.Put(type);
        break;
    }
  }
  return out.Finish();
}

// ---- code page conversion ---------------------------------------------------------------

const WCHAR k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F come from the table, so 0x80 gives 0x20AC, the euro sign; the others keep
// their number. The five bytes 1252 leaves undefined map to themselves, so no byte fails.
WCHAR From1252(BYTE c) { return (c >= 0x80 && c < 0xA0) ? k1252High[c - 0x80] : c; }

bool To1252(WCHAR w, BYTE& c) {
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
    c = static_cast<BYTE>(w);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == w) {
      c = static_cast<BYTE>(0x80 + i);
      return true;
    }
  }
  return false;
}

UINT OemCodePage() { return AnsiCodePage() == 932 ? 932 : 437; }

UINT Resolve(UINT cp) {
  if (cp == CP_ACP) return AnsiCodePage();
  if (cp == CP_OEMCP) return OemCodePage();
  return cp;
}

std::string IconvName(UINT cp) { return cp == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(cp); }

struct Iconv {
  iconv_t cd;
  Iconv(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  // Converts one unit; false when the input is not valid (or incomplete) in the source set.
  bool Step(const char*& in, size_t& inLeft, std::string& out) {
    char buf[16];
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    char* src = const_cast<char*>(in);
    size_t r = iconv(cd, &src, &inLeft, &dst, &dstLeft);
    bool good = r != static_cast<size_t>(-1) || errno == E2BIG;
    out.append(buf, sizeof buf - dstLeft);
    in = src;
    return good && (sizeof buf - dstLeft) > 0;
  }
};

// Decodes bytes into UTF-16; false (ERROR_NO_UNICODE_TRANSLATION) for invalid input when
// `strict`, else invalid bytes become the code page's default character.
bool Decode(UINT cp, const char* src, size_t len, bool strict, std::vector<WCHAR>& out) {
  if (cp == 1252) {
    for (size_t i = 0; i < len; ++i) out.push_back(From1252(static_cast<BYTE>(src[i])));
    return true;
  }
  Iconv conv("UTF-16LE", IconvName(cp));
  if (!conv.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WCHAR fallback = cp == CP_UTF8 ? 0xFFFD : (cp == 932 ? 0x30FB : '?');
  size_t i = 0;
  while (i < len) {
    // One character at a time: one byte, or two for a double-byte code page, up to four
    // for UTF-8.
    size_t maxUnit = cp == CP_UTF8 ? 4 : 2;
    bool done = false;
    // Tries the shortest length first and adds a byte until one converts. In UTF-8, 0xC3 alone is
    // incomplete, so a second try with 0xC3 0xA9 yields 0x00E9. The test against len keeps a
    // sequence that is cut off at the end from being read past the buffer.
    for (size_t unit = 1; unit <= maxUnit && i + unit <= len && !done; ++unit) {
      const char* in = src + i;
      size_t inLeft = unit;
      std::string u16;
      // Clears any state left by a failed try, which could otherwise affect the next one.
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
      if (conv.Step(in, inLeft, u16) && inLeft == 0) {
        for (size_t k = 0; k + 1 < u16.size(); k += 2)
          out.push_back(static_cast<WCHAR>(static_cast<BYTE>(u16[k]) | (static_cast<BYTE>(u16[k + 1]) << 8)));
        i += unit;
        done = true;
      }
    }
    if (!done) {
      if (strict) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
      }
      out.push_back(fallback);
      // Only one byte is given up, so a valid character right after a bad byte is still found.
      ++i;
    }
  }
  return true;
}

// Takes one unit, or two for a surrogate pair; more would overrun the input array. conv may be
// null only for 1252, where a pair has no equivalent and fails. On failure out is unchanged.
bool EncodeOne(UINT cp, Iconv* conv, const WCHAR* w, size_t units, std::string& out) {
  if (cp == 1252) {
    BYTE c;
    if (units != 1 || !To1252(w[0], c)) return false;
    out += static_cast<char>(c);
    return true;
  }
  char in[4];
  for (size_t k = 0; k < units; ++k) {
    in[2 * k] = static_cast<char>(w[k] & 0xFF);
    in[2 * k + 1] = static_cast<char>(w[k] >> 8);
  }
  const char* p = in;
  size_t left = units * 2;
  iconv(conv->cd, nullptr, nullptr, nullptr, nullptr);
  std::string bytes;
  if (!conv->Step(p, left, bytes) || left != 0) return false;
  out += bytes;
  return true;
}

}  // namespace

namespace plat {

bool SetAnsiCodePage(UINT codePage) {
  // Without this call, an override set before the first lookup would survive a machine reset,
  // because AnsiCodePage does not reach EnvCodePage while an override is in force.
  EnvCodePage();  // hooks the reset
  if (codePage != 0 && codePage != 1252 && codePage != 932) return false;
  gCodePageOverride = codePage;
  return true;
}

BYTE AnsiUpper(BYTE c) { return Upper(AnsiCodePage(), c); }
BYTE AnsiLower(BYTE c) { return LowerMap(AnsiCodePage())[c]; }

}  // namespace plat

int CDECL wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = wvsprintfA(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  if (lpOut == nullptr) return 0;
  va_list ap;
  // Working on a copy leaves the caller's list where it was, even where va_list is an array type
  // and passes as a pointer.
  va_copy(ap, arglist);
  int n = Format(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  memmove(lpString1, lpString2, strlen(lpString2) + 1);
  return lpString1;
}

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  // The limit counts the NUL: with 4, "hello" is cut to "hel". At zero or below there is no room
  // even for that, so the target is left unchanged.
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  // Both lengths are taken before the move, so appending a string to itself works: "ab" becomes
  // "abab".
  memmove(lpString1 + strlen(lpString1), lpString2, strlen(lpString2) + 1);
  return lpString1;
}

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(strlen(lpString)) : 0; }

namespace {

// Case-blind order first; only between strings equal but for case does case decide, lower
// case first, as the target's linguistic comparison does.
int Compare(const char* a, const char* b, bool caseless) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  const BYTE* lower = LowerMap(AnsiCodePage());
  int tie = 0;
  for (size_t i = 0;; ++i) {
    BYTE ca = static_cast<BYTE>(a[i]), cb = static_cast<BYTE>(b[i]);
    BYTE la = lower[ca], lb = lower[cb];
    if (la != lb) return la < lb ? -1 : 1;
    if (ca == 0) break;
    // Only the first difference in case is kept, and it counts just when the strings match to the
    // end: "a" sorts before "A", yet "Ab" sorts before "ac".
    if (tie == 0 && ca != cb) tie = (ca == la) ? -1 : 1;
  }
  return caseless ? 0 : tie;
}

// A value with nothing above its low 16 bits is a character passed in the pointer itself, as the
// Win32 case functions allow. Null counts as one too, so it is never dereferenced.
bool IsCharArgument(LPCSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

}  // namespace

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) { return Compare(lpString1, lpString2, false); }
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) { return Compare(lpString1, lpString2, true); }

namespace {

LPSTR MapArgument(LPSTR lpsz, BYTE (*map)(UINT, BYTE)) {
  if (IsCharArgument(lpsz)) {
    BYTE c = static_cast<BYTE>(reinterpret_cast<ULONG_PTR>(lpsz));
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(map(AnsiCodePage(), c)));
  }
  MapInPlace(lpsz, -1, map);
  return lpsz;
}

}  // namespace

LPSTR WINAPI CharUpperA(LPSTR lpsz) { return MapArgument(lpsz, Upper); }
LPSTR WINAPI CharLowerA(LPSTR lpsz) { return MapArgument(lpsz, Lower); }

DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
  if (lpsz == nullptr || cchLength == 0) return 0;
  // MapInPlace reads a negative count as "up to the NUL", so the top bit is cleared before the
  // cast to long, which may have 32 bits.
  return MapInPlace(lpsz, static_cast<long>(cchLength & 0x7FFFFFFFu), Upper);
}

LPSTR WINAPI CharNextA(LPCSTR lpsz) {
  if (lpsz == nullptr) return nullptr;
  if (*lpsz == 0) return const_cast<LPSTR>(lpsz);
  if (IsLead(AnsiCodePage(), static_cast<BYTE>(*lpsz)) && lpsz[1] != 0) return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}

// Walks forward from the start, because in 932 a byte seen alone may be a lead or a trail byte.
// With 0x83 0x61 0x62 and lpszCurrent at 0x62, the result is the address of 0x83. The walk also
// ends at the NUL, where CharNextA stops advancing.
LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
  if (lpszStart == nullptr || lpszCurrent == nullptr) return const_cast<LPSTR>(lpszStart);
  if (lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
  LPCSTR q = lpszStart;
  for (;;) {
    LPCSTR next = CharNextA(q);
    if (next >= lpszCurrent || next == q) return const_cast<LPSTR>(q);
    q = next;
  }
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsLead(AnsiCodePage(), TestChar) ? TRUE : FALSE; }

UINT WINAPI GetACP(void) { return AnsiCodePage(); }

BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
  if (lpszSrc == nullptr || lpszDst == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (OemCodePage() == AnsiCodePage()) {
    memmove(lpszDst, lpszSrc, cchDstLength);
    return TRUE;
  }
  // Every byte of a single-byte ANSI page is one character.
  Iconv conv(IconvName(OemCodePage()), "UTF-16LE");
  for (DWORD i = 0; i < cchDstLength; ++i) {
    WCHAR w = From1252(static_cast<BYTE>(lpszSrc[i]));
    std::string out;
    bool ok = conv.ok() && EncodeOne(OemCodePage(), &conv, &w, 1, out) && out.size() == 1;
    // One byte in must give one byte out, so a character that the OEM page lacks becomes '?', as
    // does everything if the converter did not open. The source byte is read first, so both
    // buffers may be the same.
    lpszDst[i] = ok ? out[0] : '?';
  }
  return TRUE;
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the NUL is converted and counted, so "ab" returns 3. An explicit length gets no
  // terminator unless the input contains one.
  size_t len = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::vector<WCHAR> wide;
  if (!Decode(Resolve(CodePage), lpMultiByteStr, len, (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide)) return 0;
  if (cchWideChar == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!wide.empty()) memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
  return static_cast<int>(wide.size());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                               int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  UINT cp = Resolve(CodePage);
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
      (cp == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[len] != 0) ++len;
    ++len;
  } else {
    len = static_cast<size_t>(cchWideChar);
  }
  std::unique_ptr<Iconv> conv;
  if (cp != 1252) {
    conv = std::make_unique<Iconv>(IconvName(cp), "UTF-16LE");
    if (!conv->ok()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  std::string out;
  bool usedDefault = false;
  for (size_t i = 0; i < len; ++i) {
    size_t units = 1;
    // A high surrogate followed by a low one is passed on as a pair, so a character missing from
    // the page gives one default character, not two. A lone surrogate goes by itself.
    if (lpWideCharStr[i] >= 0xD800 && lpWideCharStr[i] < 0xDC00 && i + 1 < len && lpWideCharStr[i + 1] >= 0xDC00 &&
        lpWideCharStr[i + 1] < 0xE000)
      units = 2;
    if (!EncodeOne(cp, conv.get(), lpWideCharStr + i, units, out)) {
      if (cp == CP_UTF8) {
        out += "\xEF\xBF\xBD";
      } else {
        out += (lpDefaultChar && *lpDefaultChar) ? *lpDefaultChar : '?';
        usedDefault = true;
      }
    }
    i += units - 1;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(lpMultiByteStr, out.data(), out.size());
  return static_cast<int>(out.size());
}
