/*
 * Checks the Win32 global heap calls by walking blocks through allocate, lock, use, unlock and
 * free. A handle gives access to its bytes only through GlobalLock, except for fixed blocks, whose
 * handle is already the pointer. The last-error value is the second result throughout, so some
 * tests preset it to show that a call really wrote it. Injected allocation failures are state that
 * outlasts a call, which is why the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace {

class MemoryTest : public plat::testing::FreshMachine {
 protected:
  void TearDown() override {
    // A test that stops early can leave failures pending, so they are cleared before the base
    // class tears down.
    plat::FailNextGlobalAllocs(0);
    FreshMachine::TearDown();
  }
};

bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST_F(MemoryTest, ZeroInitialisedBlocksAreZeroForEveryKind) {
  // Dirty the heap first so a recycled block would show garbage.
  for (int i = 0; i < 8; ++i) {
    // The size matches the blocks tested below, which makes it likely that the heap hands this
    // dirtied memory out again.
    HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, 14788);
    memset(dirty, 0xCD, 14788);
    GlobalFree(dirty);
  }
  // GHND is moveable and GPTR is fixed; both ask for zeroed memory.
  for (UINT flags : {GHND, GPTR}) {
    HGLOBAL h = GlobalAlloc(flags, 14788);
    ASSERT_NE(h, nullptr);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 14788)) << flags;
    EXPECT_EQ(GlobalSize(h), 14788u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

TEST_F(MemoryTest, FixedHandleIsThePointerMoveableHandleIsNot) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(moveable);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, moveable);
  GlobalUnlock(moveable);
  GlobalFree(fixed);
  GlobalFree(moveable);
}

TEST_F(MemoryTest, UnlockCountsLocksDown) {
  HGLOBAL h = GlobalAlloc(GHND, 32);
  void* first = GlobalLock(h);
  EXPECT_EQ(GlobalLock(h), first);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // A marker value: FALSE means both "now unlocked" and "failed", so NO_ERROR has to be written by
  // the call itself to tell them apart.
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));  // was not locked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  GlobalFree(h);
}

TEST_F(MemoryTest, BadHandlesFailWithInvalidHandle) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  int local = 0;
  // A handle already freed, a valid address that was never a handle, and a plain number.
  HGLOBAL bogus[] = {h, reinterpret_cast<HGLOBAL>(&local), reinterpret_cast<HGLOBAL>(0x1234)};
  for (HGLOBAL b : bogus) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(b), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(GlobalFree(b), b);  // failure returns the handle
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(b), 0u);
    EXPECT_FALSE(GlobalUnlock(b));
    EXPECT_EQ(GlobalReAlloc(b, 16, GMEM_MOVEABLE), nullptr);
  }
}

TEST_F(MemoryTest, ReAllocKeepsContentsAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  HGLOBAL grown = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(grown, h);  // a moveable block keeps its handle
  char* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(memcmp(p, "abcd", 4), 0);
  // 4096 - 4 = 4092 bytes were added, and only those are zeroed.
  EXPECT_TRUE(AllZero(p + 4, 4092));
  EXPECT_EQ(GlobalSize(h), 4096u);
  // Locked, without GMEM_MOVEABLE: it may shrink in place but not grow.
  EXPECT_EQ(GlobalReAlloc(h, 100, 0), h);
  // This lock raises the count from 1 to 2 and the unlock returns it to 1, so the block is still
  // locked when the growth below is refused.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  memcpy(fixed, "12345678", 8);
  HGLOBAL moved = GlobalReAlloc(fixed, 1 << 16, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(memcmp(moved, "12345678", 8), 0);
  // The block may also grow where it stands, and then the old address is still a live handle.
  if (moved != fixed) {
    EXPECT_EQ(GlobalSize(fixed), 0u);  // the old address is no handle now
  }
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST_F(MemoryTest, ZeroSizedMoveableBlockIsDiscarded) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(MemoryTest, InjectedFailuresReturnNull) {
  // The next two allocations use up the two failures, so the third one succeeds.
  plat::FailNextGlobalAllocs(2);
  EXPECT_EQ(GlobalAlloc(GHND, 10), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(GHND, 10), nullptr);
  HGLOBAL h = GlobalAlloc(GHND, 10);
  EXPECT_NE(h, nullptr);
  GlobalFree(h);
}

TEST_F(MemoryTest, LockedBlockCanBeFreed) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // The free succeeded with a lock outstanding, and that lock does not keep the handle alive.
  EXPECT_EQ(GlobalLock(h), nullptr);
}

}  // namespace
