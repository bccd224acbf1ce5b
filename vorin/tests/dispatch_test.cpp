/*
 * Tests the pointer list and the idle dispatcher, above all what happens when a callback changes
 * the entries while they are being walked. The callbacks append their first argument to gRuns,
 * which then shows the order of the runs, and find the entries to remove through gEntries, which a
 * test must fill before it calls DispatcherIdle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "ptr_list.h"

namespace {

TEST(PtrListTest, KeepsOrderAndGrowsByBlocksOfTen) {
  PTR_LIST list;
  // An empty list answers 0, so the test stores only values from 1 up.
  EXPECT_EQ(list.RemoveHead(), 0u);
  EXPECT_EQ(list.GetCount(), 0u);
  for (DWORD v = 1; v <= 10; ++v) ASSERT_EQ(list.AddTail(v), &list);
  EXPECT_EQ(list.GetBlockCount(), 1u);
  ASSERT_EQ(list.AddHead(100), &list);  // the eleventh value
  EXPECT_EQ(list.GetBlockCount(), 2u);
  EXPECT_EQ(list.GetCount(), 11u);
  EXPECT_EQ(list.RemoveHead(), 100u);
  for (DWORD v = 1; v <= 10; ++v) EXPECT_EQ(list.RemoveHead(), v);
  EXPECT_EQ(list.RemoveHead(), 0u);
  // Freed nodes are used again before a new block is taken.
  for (DWORD v = 1; v <= 20; ++v) list.AddTail(v);
  // The two blocks have twenty nodes, all free by now, so twenty values fit exactly. Removing
  // heads keeps the blocks; RemoveAll gives them back.
  EXPECT_EQ(list.GetBlockCount(), 2u);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetBlockCount(), 0u);
  EXPECT_EQ(list.RemoveHead(), 0u);
}

std::vector<std::string> gRuns;
IDLE_ENTRY* gEntries[4];

void Record(DWORD a, DWORD) { gRuns.push_back(std::to_string(a)); }
void RemoveSelf(DWORD a, DWORD b) {
  gRuns.push_back(std::to_string(a));
  // Removal returns the entry's first argument, or 0 when the entry is not registered.
  EXPECT_EQ(DispatcherRemove(gEntries[b]), a);
}
void RemoveOther(DWORD a, DWORD b) {
  gRuns.push_back(std::to_string(a));
  DispatcherRemove(gEntries[b]);
}
int gNestings = 0;
void Nested(DWORD a, DWORD b) {
  gRuns.push_back(std::to_string(a));
  // The nested walk calls this function again, so the counter lets only the first call start one.
  // An entry registered with b of 1 just records its run.
  if (b == 0 && gNestings++ == 0) {
    DispatcherRemove(gEntries[1]);
    DispatcherIdle();  // a session closing runs the dispatcher itself
  }
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRuns.clear();
    gNestings = 0;
    DispatcherInit(nullptr);
  }
  void TearDown() override { DispatcherTerm(); }
};

TEST_F(DispatcherTest, RunsNewestFirstAndSurvivesASelfRemoval) {
  DispatcherIdle();
  EXPECT_TRUE(gRuns.empty());
  gEntries[0] = DispatcherAddIdle(&Record, 1, 0);  // the node's poll, registered first
  gEntries[1] = DispatcherAddIdle(&RemoveSelf, 2, 1);
  gEntries[2] = DispatcherAddIdle(&Record, 3, 0);
  DispatcherIdle();
  EXPECT_EQ(gRuns, (std::vector<std::string>{"3", "2", "1"}));
  gRuns.clear();
  DispatcherIdle();
  EXPECT_EQ(gRuns, (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(DispatcherRemove(gEntries[1]), 0u);  // already gone
  EXPECT_EQ(DispatcherRemove(gEntries[2]), 3u);
}

TEST_F(DispatcherTest, RemovingTheNextEntryDuringAWalkIsSafe) {
  gEntries[0] = DispatcherAddIdle(&Record, 1, 0);
  gEntries[1] = DispatcherAddIdle(&Record, 2, 0);
  gEntries[2] = DispatcherAddIdle(&RemoveOther, 3, 1);  // removes the entry it would run next
  DispatcherIdle();
  EXPECT_EQ(gRuns, (std::vector<std::string>{"3", "1"}));
}

TEST_F(DispatcherTest, ANestedWalkRunsTheRestOnceAndFreesNothingUnderTheOuterWalk) {
  gEntries[0] = DispatcherAddIdle(&Record, 1, 0);
  gEntries[1] = DispatcherAddIdle(&Record, 2, 0);
  gEntries[2] = DispatcherAddIdle(&Nested, 3, 0);
  gEntries[3] = DispatcherAddIdle(&Nested, 4, 1);
  DispatcherIdle();
  // Outer: 4, 3 (removes 2, nested walk: 4, 3, 1), then 1.
  EXPECT_EQ(gRuns, (std::vector<std::string>{"4", "3", "4", "3", "1", "1"}));
}

// The dispatcher's started flag lives for the process, so this runs in a fresh one.
void StartSequence() {
  // Each step that goes wrong exits with its own code, so a failure tells which one it was.
  if (DispatcherAddIdle(&Record, 1, 0) != nullptr) exit(1);
  if (DispatcherRemove(reinterpret_cast<IDLE_ENTRY*>(0x1000)) != 0) exit(2);
  DispatcherInit(nullptr);
  if (DispatcherAddIdle(&Record, 5, 0) == nullptr) exit(3);
  DispatcherTerm();
  gRuns.clear();
  DispatcherIdle();
  if (!gRuns.empty()) exit(4);
  // Still started: a later Initialize keeps using the now empty list.
  if (DispatcherAddIdle(&Record, 6, 0) == nullptr) exit(5);
  exit(0);
}

TEST(DispatcherStartTest, NothingRegistersBeforeTheDispatcherStarts) {
  // This style runs the test binary anew for the child, where a plain fork would inherit a flag
  // set by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartSequence(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
