// SPDX-License-Identifier: MIT
#include "sample_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vellmor::audio {
namespace {

TEST(SampleRing, AFullRingDropsWholeBlocksAndCountsThem) {
  SampleRing ring(6);  // room for 8
  EXPECT_EQ(ring.capacity(), 8u);
  const std::vector<float> block = {1, 2, 3, 4, 5};
  EXPECT_TRUE(ring.Push(block.data(), block.size()));
  EXPECT_FALSE(ring.Push(block.data(), block.size()));  // 3 free: none of it goes in
  EXPECT_EQ(ring.dropped(), 5u);
  EXPECT_EQ(ring.waiting(), 5u);
  std::vector<float> out(8);
  EXPECT_EQ(ring.Pop(out.data(), 8), 5u);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), block);
  EXPECT_EQ(ring.Pop(out.data(), 8), 0u);
  // Across the end of the storage.
  EXPECT_TRUE(ring.Push(block.data(), block.size()));
  EXPECT_EQ(ring.Pop(out.data(), 2), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(ring.Pop(out.data(), 8), 3u);
  EXPECT_EQ(out[2], 5);
}

// One thread pushes a running count, another pops it: nothing lost,
// repeated or reordered, whatever the interleaving.
TEST(SampleRing, HandsEverySampleOverInOrderBetweenTwoThreads) {
  constexpr int kTotal = 1 << 20;
  SampleRing ring(1024);
  std::thread producer([&] {
    std::vector<float> block(37);
    int next = 0;
    while (next < kTotal) {
      const int count = std::min<int>(static_cast<int>(block.size()), kTotal - next);
      for (int index = 0; index < count; ++index) block[index] = static_cast<float>(next + index);
      if (ring.Push(block.data(), static_cast<std::size_t>(count))) next += count;
    }
  });
  std::vector<float> out(100);
  int expected = 0;
  bool inOrder = true;
  while (expected < kTotal) {
    const std::size_t got = ring.Pop(out.data(), out.size());
    for (std::size_t index = 0; index < got; ++index) {
      inOrder = inOrder && out[index] == static_cast<float>(expected);
      ++expected;
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.waiting(), 0u);
}

}  // namespace
}  // namespace vellmor::audio
