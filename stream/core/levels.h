// Instruction-set levels of the stream library's own kernels, and the
// choice of a kernel row.
//
// Unlike the library's operations, whose code paths give different
// pictures on purpose, every row of a stream kernel gives the bytes of its
// portable row: the output of a stream never depends on the processor.
// The rows differ only in speed, and the highest one the processor runs is
// taken.
#ifndef STROVEX_STREAM_CORE_LEVELS_H
#define STROVEX_STREAM_CORE_LEVELS_H

#include <stddef.h>
#include <stdint.h>

namespace strovex_stream {

// In rising order.
enum class Level : int { Portable = 0, Sse2 = 1, Avx2 = 2 };
constexpr int kLevelCount = 3;

typedef uint32_t LevelSet;
constexpr LevelSet LevelBit(Level level) { return LevelSet{1} << static_cast<int>(level); }

// The levels this processor runs (Portable always; SSE2 and AVX2 only on
// x86, AVX2 only where the operating system saves its registers and
// STROVEX_NO_AVX2 does not turn it off), detected once.
LevelSet DetectedLevels();

// DetectedLevels() as limited by SetLevelMaskForTesting.
LevelSet RunnableLevels();

// Tests only: limits the runnable levels to `mask` (all bits: no limit).
// Not safe against kernels running on other threads at the same time.
void SetLevelMaskForTesting(LevelSet mask);

const char* LevelName(Level level);

// One implementation of a kernel.
template <typename Fn>
struct KernelRow {
  Level level;
  Fn fn;
  const char* name;
};

// The highest row of `rows` that the processor runs. Rows are listed in
// rising order and the first one is the portable row.
template <typename Fn, size_t N>
const KernelRow<Fn>& PickKernel(const KernelRow<Fn> (&rows)[N]) {
  static_assert(N > 0, "a kernel needs its portable row");
  const LevelSet runnable = RunnableLevels();
  size_t best = 0;
  for (size_t i = 1; i < N; ++i)
    if ((runnable & LevelBit(rows[i].level)) != 0) best = i;
  return rows[best];
}

}  // namespace strovex_stream

#endif
