// Benchmarks of mocomp: one 4:2:0 picture (MocompPicture, the motion search
// and the rebuild of all three planes) on each row of the kernels, at
// 720x576 and 1920x1080, and the rebuild of the luma plane alone.
// The pictures are a woven clip of raw 4:2:0 frames where
// STROVEX_BENCH_CLIP_720 and STROVEX_BENCH_CLIP_1080 name one (720x576 and
// 1920x1080 frames back to back; scripts/bench-mocomp makes them from
// FFmpeg's testsrc2), else a texture panning 3 samples and 1 line a frame.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "mocomp/mocomp.h"

namespace {

using strovex_stream::MocompRows;

struct Clip {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
};

Clip Synthetic(int w, int h) {
  Clip c;
  c.width = w;
  c.height = h;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned u = static_cast<unsigned>(x + 64 - 3 * i), v = static_cast<unsigned>(y + 16 - i);
        f[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((u * 37) ^ (v * 23) ^ ((u / 5) * (v / 3)));
      }
    for (size_t k = static_cast<size_t>(w) * h; k < f.size(); ++k) f[k] = static_cast<uint8_t>(128 + (k % 7));
    c.frames.push_back(f);
  }
  return c;
}

const Clip& ClipOf(int size) {
  static Clip clips[2];
  Clip& c = clips[size];
  if (!c.frames.empty()) return c;
  const int w = size == 0 ? 720 : 1920, h = size == 0 ? 576 : 1080;
  const char* path = getenv(size == 0 ? "STROVEX_BENCH_CLIP_720" : "STROVEX_BENCH_CLIP_1080");
  FILE* f = path != nullptr ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return c = Synthetic(w, h);
  c.width = w;
  c.height = h;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3 / 2);
  while (c.frames.size() < 16 && fread(frame.data(), 1, frame.size(), f) == frame.size()) c.frames.push_back(frame);
  fclose(f);
  if (c.frames.size() < 3) c = Synthetic(w, h);
  return c;
}

// Row i of both kernels, or null where the processor lacks its level.
bool RowsOf(size_t i, MocompRows* rows, std::string* name) {
  if (i >= strovex_stream::kMissingRunRowCount) return false;
  const auto& run = strovex_stream::kMissingRunRows[i];
  const auto& sad = strovex_stream::kBlockSadRows[i];
  if ((strovex_stream::DetectedLevels() & strovex_stream::LevelBit(run.level)) == 0) return false;
  rows->run = run.fn;
  rows->sad = sad.fn;
  *name = run.name;
  return true;
}

void BM_MocompPicture(benchmark::State& state) {
  MocompRows rows;
  std::string name;
  if (!RowsOf(static_cast<size_t>(state.range(0)), &rows, &name)) {
    state.SkipWithError("level not available");
    return;
  }
  const Clip& c = ClipOf(static_cast<int>(state.range(1)));
  std::vector<uint8_t> dst(c.frames[0].size());
  strovex_stream::MocompScratch scratch;
  size_t i = 1;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    strovex_stream::MocompPicture(c.frames[i - 1].data(), c.frames[i].data(), c.frames[i + 1].data(), dst.data(),
                                  c.width, c.height, c.width, 1, 1, 0, &scratch, rows);
    benchmark::DoNotOptimize(dst.data());
    i = i + 2 < c.frames.size() ? i + 1 : 1;
  }
  state.SetLabel(name + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
}
BENCHMARK(BM_MocompPicture)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The luma plane's rebuild alone, with the vectors of its picture (third
// argument 1: all zero, one run a line).
void BM_RebuildLuma(benchmark::State& state) {
  MocompRows rows;
  std::string name;
  if (!RowsOf(static_cast<size_t>(state.range(0)), &rows, &name)) {
    state.SkipWithError("level not available");
    return;
  }
  const Clip& c = ClipOf(static_cast<int>(state.range(1)));
  std::vector<uint8_t> dst(c.frames[0].size());
  strovex_stream::PlaneSet s;
  s.prev = {c.frames[0].data(), c.width};
  s.before = s.prev;
  s.cur = {c.frames[1].data(), c.width};
  s.after = s.cur;
  s.next = {c.frames[2].data(), c.width};
  s.width = c.width;
  s.rows = c.height;
  s.kept = 0;
  s.sides = 1;
  strovex_stream::VectorField v;
  strovex_stream::EstimateMotion(s, &v, rows.sad);
  if (state.range(2) != 0) v.v.clear();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    strovex_stream::RebuildPlane(s, v, dst.data(), c.width, rows.run);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetLabel(name + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (state.range(2) != 0 ? " zero vectors" : ""));
}
BENCHMARK(BM_RebuildLuma)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
