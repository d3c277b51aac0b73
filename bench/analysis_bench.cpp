// Benchmarks of the field analysis: the sums of one 720x576 frame pair on
// every row, and a whole analyzer push (the luma copy included).
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/analyzer.h"
#include "analysis/sums.h"
#include "support/picture.h"

namespace {

using strovex_stream::FieldSums;
using strovex_stream::LumaPlane;

constexpr int kW = 720, kH = 576;

// Both seeds share the same ramp, and the random part touches only the low four bits. Two frames
// of the same step therefore differ by at most 15 at any byte.
std::vector<uint8_t> Frame(uint64_t seed, int step) {
  std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * step);
  strovex_test::Rng rng(seed);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((i * 7 + (i / kW) * 3) & 0xFF) ^ (rng.Byte() & 15);
  return f;
}

void BM_FieldSums(benchmark::State& state) {
  // The first argument picks the kernel row, with no bounds check here; the second is the distance
  // in bytes between luma samples, 1 or 2.
  const size_t r = static_cast<size_t>(state.range(0));
  const int step = static_cast<int>(state.range(1));
  const auto& row = strovex_stream::kFieldSumsRows[r];
  // A row above the processor's level could execute instructions it lacks, so the run ends before
  // any timing.
  if ((strovex_stream::DetectedLevels() & strovex_stream::LevelBit(row.level)) == 0) {
    state.SkipWithError("level not available");
    return;
  }
  const std::vector<uint8_t> a = Frame(1, step), b = Frame(2, step);
  FieldSums s;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The pitch is in bytes: 720 for step 1, 1440 for step 2.
    strovex_stream::ComputeFieldSums(LumaPlane{a.data(), ptrdiff_t{kW} * step, step},
                                     LumaPlane{b.data(), ptrdiff_t{kW} * step, step}, kW, kH, 8, &s, row.fn);
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(std::string(row.name) + (step == 1 ? " planar" : " packed"));
}
BENCHMARK(BM_FieldSums)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMicrosecond);

void BM_AnalyzerPush(benchmark::State& state) {
  const std::vector<uint8_t> a = Frame(1, 1), b = Frame(2, 1);
  // One analyzer serves the whole loop, so its construction isn't timed and its state carries from
  // push to push.
  strovex_stream::FieldAnalyzer analyzer(kW, kH);
  std::vector<strovex_stream::FrameAnalysis> out;
  bool which = false;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    analyzer.Push(LumaPlane{which ? a.data() : b.data(), kW, 1}, &out);
    which = !which;
    // Keeps a long run from growing the vector without bound.
    if (out.size() > 1000) out.clear();
  }
}
BENCHMARK(BM_AnalyzerPush)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
