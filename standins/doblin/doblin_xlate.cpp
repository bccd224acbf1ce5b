/*
 * Translates bytes through two 256-entry tables, one per direction, filled by iconv and shared by
 * the whole process. BuildTables replaces both at once; Translate just indexes them, and builds
 * them for IBM037 if that has not happened yet.
 */
#include "doblin_xlate.h"

#include <iconv.h>

#include <cstring>
#include <mutex>

#include "plat/strings.h"

namespace doblin {

namespace {

std::mutex g_lock;
BYTE g_toHost[256];
BYTE g_toPc[256];
bool g_built = false;

// Each single byte of from as one byte of to; unmappable bytes become sub.
bool Fill(const char* to, const char* from, BYTE* table, BYTE sub) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* pin = &in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    // A lone lead byte of a double-byte code page makes iconv fail, and a result of two bytes
    // leaves outLeft at 6 instead of 7; both give sub.
    table[b] = (r != static_cast<size_t>(-1) && sizeof out - outLeft == 1) ? static_cast<BYTE>(out[0]) : sub;
  }
  iconv_close(cd);
  return true;
}

}  // namespace

bool BuildTables(const char* hostCodePage) {
  std::lock_guard<std::mutex> hold(g_lock);
  const char* pc = GetACP() == 932 ? "CP932" : "CP1252";
  bool ok = Fill(hostCodePage, pc, g_toHost, 0x3F) && Fill(pc, hostCodePage, g_toPc, '?');
  if (!ok) {
    // The first table may already be filled when the second fails, so both are reset to keep the
    // directions consistent.
    for (int b = 0; b < 256; ++b) g_toHost[b] = g_toPc[b] = static_cast<BYTE>(b);
  }
  g_built = true;
  return ok;
}

bool Translate(int direction, const BYTE* source, BYTE* target, DWORD length) {
  if (direction != 1 && direction != 2) return false;
  if (!g_built) BuildTables("IBM037");
  const BYTE* table = direction == 1 ? g_toHost : g_toPc;
  for (DWORD i = 0; i < length; ++i) target[i] = table[source[i]];
  return true;
}

}  // namespace doblin
