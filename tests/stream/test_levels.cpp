// The choice of a stream kernel's row by the runnable levels.
#include <gtest/gtest.h>

#include "core/levels.h"
#include "strovex_stream.h"

namespace strovex_stream {
namespace {

int RowPortable() { return 0; }
int RowSse2() { return 1; }
int RowAvx2() { return 2; }

constexpr KernelRow<int (*)()> kRows[] = {
    {Level::Portable, RowPortable, "portable"},
    {Level::Sse2, RowSse2, "sse2"},
    {Level::Avx2, RowAvx2, "avx2"},
};

class LevelMask : public ::testing::Test {
 protected:
  void TearDown() override { SetLevelMaskForTesting(~LevelSet{0}); }
};

// Masking the levels from the top down, the highest detected level left
// in the mask runs.
TEST_F(LevelMask, PicksTheHighestRunnableRow) {
  const LevelSet detected = DetectedLevels();
  ASSERT_NE(detected & LevelBit(Level::Portable), 0u);
  for (int top = kLevelCount - 1; top >= 0; --top) {
    const LevelSet mask = (LevelSet{2} << top) - 1;
    SetLevelMaskForTesting(mask);
    int expected = 0;
    for (int l = 0; l <= top; ++l)
      if ((detected & LevelBit(static_cast<Level>(l))) != 0) expected = l;
    EXPECT_EQ(PickKernel(kRows).fn(), expected) << "mask " << mask;
    EXPECT_STREQ(PickKernel(kRows).name, LevelName(static_cast<Level>(expected)));
  }
}

TEST_F(LevelMask, LevelsAreX86Only) {
#if STROVEX_STREAM_X86
  SUCCEED();
#else
  EXPECT_EQ(DetectedLevels(), LevelBit(Level::Portable));
#endif
#if defined(__x86_64__)
  EXPECT_NE(DetectedLevels() & LevelBit(Level::Sse2), 0u);
#endif
}

TEST(StreamVersion, IsTheProjectVersion) { EXPECT_STREQ(strovex_stream_version(), STROVEX_PROJECT_VERSION); }

}  // namespace
}  // namespace strovex_stream
