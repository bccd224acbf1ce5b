/*
 * Runs the global frame pool through creation, allocation, release and deletion and compares its
 * counters after these steps. The fixture clears the captured reports and installs the report hook
 * before a test body runs. Afterwards it removes the hook, cancels forced allocation failures and
 * deletes the pool, so a test starts without buffers left by another. The tests create the pool
 * themselves because its size is what they vary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fresh_machine.h"
#include "plat/testing.h"
#include "sna/sna_frame.h"

namespace {

std::vector<std::string> gReports;
void Report(const char* text) { gReports.push_back(text); }

class FramePoolTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    gReports.clear();
    SetFramePoolReport(&Report);
  }
  void TearDown() override {
    SetFramePoolReport(nullptr);
    plat::FailNextGlobalAllocs(0);
    DeleteFramePool();
    FreshMachine::TearDown();
  }
};

TEST_F(FramePoolTest, TheEnginesPoolFillsFiveChunksAndNeverHandsOutItsLastBuffer) {
  ASSERT_TRUE(CreateFramePool(600, 521));
  SNA_FRAME* pool = FramePool();
  ASSERT_NE(pool, nullptr);
  // A chunk holds at most 123 buffers, so 600 need four full chunks (492) and a fifth of 108.
  EXPECT_EQ(pool->GetChunkCount(), 5);
  EXPECT_EQ(pool->GetFreeCount(), 600);

  // A request has to be smaller than the free count. Asking for 600 of 600 takes nothing and
  // leaves a report and a message box, while 599 goes through below.
  EXPECT_EQ(pool->AllocateBuf(600), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "SNA_FRAME::AllocateBuf() : Error - Run out of buffers!, NumBufs is 600\n");
  EXPECT_EQ(pool->GetFreeCount(), 600);
  bool boxShown = false;
  for (const plat::UiEvent& e : plat::UiEvents()) boxShown |= e.Field("ask") == "messagebox" && e.Field("caption") == "Emulator";
  EXPECT_TRUE(boxShown);

  FRAME_BUF* chain = pool->AllocateBuf(599);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(pool->GetFreeCount(), 1);
  int n = 0;
  for (FRAME_BUF* b = chain; b; b = b->pNext, ++n) {
    EXPECT_EQ(b->wLength, 0);
    EXPECT_EQ(b->dwInUse, 1u);
  }
  EXPECT_EQ(n, 599);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(chain->Data()[i], 0) << i;
  EXPECT_EQ(pool->AllocateBuf(1), nullptr);  // one free is not more than one

  pool->DeAllocateBuf(chain);
  EXPECT_EQ(pool->GetFreeCount(), 600);
}

TEST_F(FramePoolTest, AChainReturnedTwiceIsNotLinkedAgainAndReleasedBuffersComeBackFirst) {
  ASSERT_TRUE(CreateFramePool(20, 521));
  SNA_FRAME* pool = FramePool();
  FRAME_BUF* two = pool->AllocateBuf(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(pool->GetFreeCount(), 18);
  pool->DeAllocateBuf(two);
  EXPECT_EQ(pool->GetFreeCount(), 20);
  // A buffer linked into the free list twice could be handed out twice, so the second release has
  // to leave the count at 20.
  pool->DeAllocateBuf(two);
  EXPECT_EQ(pool->GetFreeCount(), 20);
  EXPECT_EQ(pool->AllocateBuf(1), two);

  size_t boxes = plat::UiEvents().size();
  pool->DeAllocateBuf(nullptr);
  EXPECT_EQ(plat::UiEvents().size(), boxes + 1);
  EXPECT_EQ(pool->GetFreeCount(), 19);
}

TEST_F(FramePoolTest, AChunkThatCannotBeHadLeavesASmallerPool) {
  struct Case {
    unsigned failures;  // allocations that fail from the first on
    DWORD count;
    LONG free;
    int chunks;
  } cases[] = {
      {1, 600, 0, 0},    // the first chunk fails: no buffer at all
      {0, 200, 200, 2},  // 123 + 77
      {0, 1000, 738, 6}, // at most six chunks of 123
  };
  for (const Case& c : cases) {
    plat::FailNextGlobalAllocs(c.failures);
    // Creation returns true even when no chunk was had, so the counts are what show a shortage.
    EXPECT_TRUE(CreateFramePool(c.count, 521));
    plat::FailNextGlobalAllocs(0);
    ASSERT_NE(FramePool(), nullptr);
    EXPECT_EQ(FramePool()->GetFreeCount(), c.free) << c.count;
    EXPECT_EQ(FramePool()->GetChunkCount(), c.chunks) << c.count;
    DeleteFramePool();
  }
  EXPECT_EQ(AllocPoolBufs(1), nullptr);  // no pool
  FreePoolBufs(nullptr);
}

}  // namespace
