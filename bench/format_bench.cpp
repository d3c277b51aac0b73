// Benchmarks of the stream library's copies between frames and pictures
// (engine/format.h): one 1920x1080 frame of each format into its library
// picture (push) and back (render).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/format.h"
#include "strovex_stream.h"

namespace {

// The benchmark argument is an index into this table, so the DenseRange bounds below must change
// with its length.
constexpr int kFormats[] = {STROVEX_STREAM_FORMAT_I420, STROVEX_STREAM_FORMAT_NV12, STROVEX_STREAM_FORMAT_YUY2,
                            STROVEX_STREAM_FORMAT_UYVY, STROVEX_STREAM_FORMAT_I422};

// The pointers in `in` and `out` refer to the buffers owned by `planes`, so a copied Frame would
// still point into the original. Entries past the format's plane count stay null.
struct Frame {
  strovex_stream::Geometry g;
  std::vector<std::vector<uint8_t>> planes;
  const uint8_t* in[3] = {nullptr, nullptr, nullptr};
  uint8_t* out[3] = {nullptr, nullptr, nullptr};
  int32_t strides[3] = {0, 0, 0};
  std::vector<uint8_t> picture;
};

bool MakeFrame(int format, Frame* f) {
  std::string error;
  if (strovex_stream::MakeGeometry(format, 1920, 1080, &f->g, &error) != STROVEX_STREAM_OK) return false;
  f->planes.resize(static_cast<size_t>(f->g.planes));
  for (int p = 0; p < f->g.planes; ++p) {
    auto& plane = f->planes[static_cast<size_t>(p)];
    plane.resize(f->g.line_bytes[p] * static_cast<size_t>(f->g.rows[p]));
    // Adding i / 1920 shifts the ramp: byte 1920 is 13440 + 1, stored as 129, where the ramp alone
    // gives 128.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 7 + i / 1920);
    // Input and output share one buffer, so a render overwrites the samples a push would read. The
    // plane must have its final size first, since resizing could move it.
    f->in[p] = f->out[p] = plane.data();
    // Lines are packed without padding, so the stride equals the line's byte count.
    f->strides[p] = static_cast<int32_t>(f->g.line_bytes[p]);
  }
  // Writing the zeros here also touches the memory before timing starts.
  f->picture.assign(f->g.bytes, 0);
  return true;
}

void BM_FrameToPicture(benchmark::State& state) {
  Frame f;
  if (!MakeFrame(kFormats[state.range(0)], &f)) {
    state.SkipWithError("format not taken");
    return;
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    strovex_stream::FrameToPicture(f.g, f.in, f.strides, f.picture.data());
    benchmark::DoNotOptimize(f.picture.data());
  }
  state.SetLabel(std::string(strovex_stream_format_name(f.g.format)) + " 1920x1080");
}
BENCHMARK(BM_FrameToPicture)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_PictureToFrame(benchmark::State& state) {
  Frame f;
  if (!MakeFrame(kFormats[state.range(0)], &f)) {
    state.SkipWithError("format not taken");
    return;
  }
  // One untimed push fills the picture, so the render reads converted samples instead of the
  // initial zeros.
  strovex_stream::FrameToPicture(f.g, f.in, f.strides, f.picture.data());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    strovex_stream::PictureToFrame(f.g, f.picture.data(), f.out, f.strides);
    benchmark::DoNotOptimize(f.planes[0].data());
  }
  state.SetLabel(std::string(strovex_stream_format_name(f.g.format)) + " 1920x1080");
}
BENCHMARK(BM_PictureToFrame)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
