// Test support: a fresh machine with the engine's frame pool built, and PIUs made from bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fresh_machine.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"

namespace snatest {

class PoolTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_TRUE(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
  }
  void TearDown() override {
    DeleteFramePool();
    FreshMachine::TearDown();
  }
};

// Bytes 0, 1, 2, ... as an RU of n bytes.
inline std::vector<BYTE> Counting(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 7 + 1);
  return v;
}

// The wire image of a PIU.
inline std::vector<BYTE> Image(const SNA_PIU& p) {
  std::vector<BYTE> v(p.GetLength() + 16);
  v.resize(p.GetImage(v.data(), static_cast<DWORD>(v.size())));
  return v;
}

// The whole RU, read by position.
inline std::vector<BYTE> Ru(SNA_PIU& p) {
  std::vector<BYTE> v(static_cast<size_t>(p.GetRULength()));
  if (!v.empty()) v.resize(p.Read(v.data(), static_cast<DWORD>(v.size()), 0));
  return v;
}

}  // namespace snatest
