// Pass buffers, write lengths and read-back offsets as tables.
#include "engine/overwrite_pass.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

// Hands out 0, 1, 2, ... so a Random pass is recognisable.
class CountingRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) override {
    for (auto& b : out) b = next_++;
    ++calls;
    return true;
  }
  int calls = 0;

 private:
  std::uint8_t next_ = 0;
};

OverwritePass pass_of(PassType type, std::uint8_t fixed = 0, std::vector<std::uint8_t> pattern = {}) {
  return OverwritePass{1, type, fixed, std::move(pattern), "test"};
}

TEST(OverwritePass, FillsEachKindAtAnyOffset) {
  struct Case {
    const char* name;
    OverwritePass pass;
    std::uint64_t offset;
    std::vector<std::uint8_t> expected_start;
  };
  const OverwritePass gutmann7 = get_algorithm("gutmann").passes[6];
  ASSERT_EQ(gutmann7.pattern, (std::vector<std::uint8_t>{0x92, 0x49, 0x24}));
  const std::vector<Case> cases = {
      {"zero", pass_of(PassType::Zero), 0, {0, 0, 0, 0}},
      {"one", pass_of(PassType::One), 7, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"fixed", pass_of(PassType::Fixed, 0x96), 3, {0x96, 0x96, 0x96, 0x96}},
      {"gutmann 7 from the start", gutmann7, 0, {0x92, 0x49, 0x24, 0x92, 0x49}},
      {"gutmann 7 second chunk", gutmann7, 1048576, {0x49, 0x24, 0x92, 0x49, 0x24}},
      {"gutmann 7 third chunk", gutmann7, 2 * 1048576, {0x24, 0x92, 0x49, 0x24}},
      {"empty pattern writes zeros", pass_of(PassType::Pattern), 5, {0, 0, 0}},
      {"one-byte pattern", pass_of(PassType::Pattern, 0, {0x55}), 11, {0x55, 0x55}},
  };
  CountingRandom random;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> chunk(kOverwriteChunkBytes, 0xEE);
    ASSERT_TRUE(fill_pass_chunk(c.pass, c.offset, chunk, random)) << c.name;
    EXPECT_TRUE(std::equal(c.expected_start.begin(), c.expected_start.end(), chunk.begin())) << c.name;
    // The whole chunk, not just its start, holds the pass.
    EXPECT_TRUE(matches_pass(c.pass, c.offset, chunk)) << c.name;
    if (c.pass.pass_type == PassType::Pattern && !c.pass.pattern.empty()) {
      for (std::size_t k = 0; k < chunk.size(); k += 4099) {
        ASSERT_EQ(chunk[k], c.pass.pattern[(c.offset + k) % c.pass.pattern.size()]) << c.name << " at " << k;
      }
    }
  }
  EXPECT_EQ(random.calls, 0);
}

TEST(OverwritePass, RandomPassTakesFreshBytesPerChunk) {
  CountingRandom random;
  std::vector<std::uint8_t> chunk(300, 0);
  ASSERT_TRUE(fill_pass_chunk(pass_of(PassType::Random), 0, chunk, random));
  EXPECT_EQ(chunk[0], 0);
  EXPECT_EQ(chunk[299], static_cast<std::uint8_t>(299));
  ASSERT_TRUE(fill_pass_chunk(pass_of(PassType::Random), 300, chunk, random));
  EXPECT_EQ(chunk[0], static_cast<std::uint8_t>(300));
  EXPECT_EQ(random.calls, 2);
}

TEST(OverwritePass, ComparesAgainstTheLastPass) {
  const OverwritePass pattern = pass_of(PassType::Pattern, 0, {1, 2, 3});
  const std::vector<std::uint8_t> at_four = {2, 3, 1, 2};
  EXPECT_TRUE(matches_pass(pattern, 4, at_four));
  EXPECT_FALSE(matches_pass(pattern, 3, at_four));
  EXPECT_FALSE(matches_pass(pass_of(PassType::Zero), 0, std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_FALSE(matches_pass(pass_of(PassType::Fixed, 0x55), 0, std::vector<std::uint8_t>{0x55, 0xAA}));
  EXPECT_TRUE(matches_pass(pass_of(PassType::Random), 0, std::vector<std::uint8_t>{9, 8, 7}));
}

TEST(OverwritePass, WriteLengthAndReadBackOffsets) {
  struct Case {
    std::uint64_t size;
    bool wipe_slack;
    std::uint64_t length;
    std::vector<std::uint64_t> offsets;
  };
  const std::vector<Case> cases = {
      {0, true, 0, {0}},
      {1, false, 1, {0}},
      {1, true, 4096, {0}},
      {4096, true, 4096, {0}},
      {5000, true, 8192, {0}},
      {8192, false, 8192, {0}},
      {8192, true, 8192, {0}},
      {8193, false, 8193, {0, 4096, 4097}},
      {8193, true, 12288, {0, 6144, 8192}},
      {10000, false, 10000, {0, 5000, 5904}},
      {10000, true, 12288, {0, 6144, 8192}},
  };
  for (const Case& c : cases) {
    const std::uint64_t length = write_length(c.size, c.wipe_slack);
    EXPECT_EQ(length, c.length) << c.size << " slack " << c.wipe_slack;
    EXPECT_EQ(verification_offsets(length), c.offsets) << c.size << " slack " << c.wipe_slack;
  }
}

}  // namespace
}  // namespace vorn
