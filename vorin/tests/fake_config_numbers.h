// The LU numbers the test configuration library's "pattern" mode gives its LUs: none equals
// its index, and LU 200 shares the number of LU 5, so a lookup by index, by number as an
// index, or by the first entry of a number each picks another entry than the engine must.
#pragma once

#include "plat/wintypes.h"

namespace fakeconfig {

constexpr int kSharedLu = 200;
constexpr int kSharedWith = 5;

constexpr BYTE PatternLuNumber(int i) { return static_cast<BYTE>(253 - (i == kSharedLu ? kSharedWith : i)); }

// The print settings entry a descriptor of LU i takes: the last entry of its number.
constexpr int PatternPrintEntry(int i) { return i == kSharedWith ? kSharedLu : i; }

}  // namespace fakeconfig
