// Speed of every implementation in the registries that this processor
// runs, each called through its row so that every path is measured here,
// against a memcpy of the same picture measured in the same run. Also the
// stream library's kernels (AdaptiveChroma: the 4:2:0 chroma step on the
// chroma planes of a picture, each row of its line kernel).
//
// Benchmark names: Export/Layout/Path/WIDTHxHEIGHT, the path followed by
// the instructions (e.g. Sse2-Avx2) for an implementation that needs more
// than its result path's own. Besides the time per
// picture and the bytes per second (picture bytes), each reports:
//   x_memcpy   time per picture / time of a memcpy of that picture, the
//              memcpy timed on the same buffers in batches between the
//              variant's calls (see RunCase);
//   memcpy_us  that memcpy time.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chroma/adaptive_chroma.h"
#include "core/levels.h"
#include "support/operations.h"
#include "support/picture.h"
#include "support/variants.h"

namespace {

using strovex::Layout;
using strovex::Path;
using strovex_test::Geometry;

using Clock = std::chrono::steady_clock;

// Arguments of the area-based deinterlacer: the command-line tool's
// defaults.
constexpr int32_t kEdgeWeight = 16;
constexpr int32_t kCombThreshold = 16;
constexpr int32_t kTopField = 1;

struct AlignedFree {
  void operator()(uint8_t* p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, AlignedFree>;

Buffer Allocate(size_t n) {
  // 64-byte aligned, as a host's frame allocator gives, so the timings are
  // those of the buffers hosts pass. The SSE2 paths need no alignment: they
  // load and store unaligned and give the same picture at any address.
  const size_t rounded = (n + 63) / 64 * 64;
  Buffer b(static_cast<uint8_t*>(aligned_alloc(64, rounded)));
  if (!b) {
    fprintf(stderr, "out of memory\n");
    abort();
  }
  return b;
}

// The pictures one benchmark works on.
struct Pictures {
  size_t bytes = 0;
  Buffer src;   // an interlaced picture: one field shows moved objects
  Buffer prev;  // its neighbour: the same picture, rectangles moved, noise
  Buffer dst;
  Buffer work;  // starts as a copy of src; for the in-place operation
};

// An interlaced picture as a camera gives it: the even lines from one
// moment, the odd lines from a moment later, so moving areas comb and still
// areas agree up to noise.
std::vector<uint8_t> MakeInterlaced(const Geometry& g) {
  const std::vector<uint8_t> early = strovex_test::MakePicture(g, strovex_test::Pattern::MovingBlocks, 7);
  const std::vector<uint8_t> late = strovex_test::MakeNeighbour(early, g, 11);
  std::vector<uint8_t> out = early;
  const ptrdiff_t stride = g.Stride();
  for (int32_t y = 1; y < g.height; y += 2) memcpy(&out[y * stride], &late[y * stride], stride);
  return out;
}

Pictures& PicturesFor(const Geometry& g) {
  static std::map<std::tuple<int, int32_t, int32_t, int32_t>, Pictures> cache;
  Pictures& p = cache[std::make_tuple(static_cast<int>(g.layout), g.width, g.height, g.pitch)];
  if (p.bytes == 0) {
    p.bytes = g.Bytes();
    const std::vector<uint8_t> src = MakeInterlaced(g);
    const std::vector<uint8_t> prev = strovex_test::MakeNeighbour(src, g, 23);
    p.src = Allocate(p.bytes);
    p.prev = Allocate(p.bytes);
    p.dst = Allocate(p.bytes);
    p.work = Allocate(p.bytes);
    memcpy(p.src.get(), src.data(), p.bytes);
    memcpy(p.prev.get(), prev.data(), p.bytes);
    memset(p.dst.get(), 0, p.bytes);
    memcpy(p.work.get(), src.data(), p.bytes);
  }
  return p;
}

// One call of a variant on the pictures of geometry g.
using Call = std::function<void(const Geometry& g, Pictures& p)>;

// The memcpy reference: memcpy of the picture on the same buffers.
struct Reference {
  double ns = 0;
  int64_t copies = 0;

  // Times copies for about `budget_ns` (at least two), after one untimed
  // copy that brings the caches into the copy's steady state.
  void Batch(Pictures& p, double budget_ns) {
    memcpy(p.dst.get(), p.src.get(), p.bytes);
    benchmark::ClobberMemory();
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    int64_t n = 0;
    do {
      memcpy(p.dst.get(), p.src.get(), p.bytes);
      benchmark::ClobberMemory();
      ++n;
      elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    } while (n < 2 || elapsed < budget_ns);
    ns += elapsed;
    copies += n;
  }
  double PerCopy() const { return ns / static_cast<double>(copies); }
};

// Runs the variant, and after every millisecond or so of it a memcpy batch
// of the same length, so that both see the same drift of the machine's
// speed; each side gets an untimed warm-up call after the other ran.
void RunCase(benchmark::State& state, const Geometry& g, const Call& call) {
  constexpr double kSliceNs = 1e6;
  Pictures& p = PicturesFor(g);
  call(g, p);
  Reference reference;
  double call_ns = 0, slice_ns = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const Clock::time_point t0 = Clock::now();
    call(g, p);
    benchmark::ClobberMemory();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    state.SetIterationTime(ns * 1e-9);
    call_ns += ns;
    slice_ns += ns;
    if (slice_ns >= kSliceNs) {
      reference.Batch(p, slice_ns);
      slice_ns = 0;
      call(g, p);
    }
  }
  if (slice_ns > 0 || reference.copies == 0) reference.Batch(p, slice_ns);
  const double per_call = call_ns / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.bytes));
  state.counters["x_memcpy"] = per_call / reference.PerCopy();
  state.counters["memcpy_us"] = reference.PerCopy() / 1000.0;
}

void Register(const std::string& name, const Geometry& g, const Call& call) {
  benchmark::RegisterBenchmark(name.c_str(), [g, call](benchmark::State& s) { RunCase(s, g, call); })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

std::string Name(const char* op, const Geometry& g, const char* implementation) {
  char b[160];
  snprintf(b, sizeof b, "%s/%s/%s/%dx%d", op, strovex_test::LayoutName(g.layout), implementation, g.width, g.height);
  return b;
}

// How each operation is timed: the picture it reads and writes (those
// that hosts call in place, chroma correction, work in place on a picture
// already in dst).
strovex::PictureArgs ArgsFor(const strovex_test::OperationInfo& op, const Geometry& g, Pictures& p) {
  const bool in_place = op.Has(strovex_test::kHostsCallInPlace);
  return strovex_test::Args(g.layout, in_place ? p.work.get() : p.src.get(), in_place ? p.work.get() : p.dst.get(),
                            g.width, g.height, g.pitch, kTopField,
                            op.Has(strovex_test::kTwoPictures) ? p.prev.get() : nullptr, kEdgeWeight, kCombThreshold);
}

void RegisterAll() {
  static const int32_t kSizes[][2] = {{720, 576}, {1920, 1080}};
  for (const auto& size : kSizes) {
    for (Layout layout : {Layout::Planar420, Layout::Packed422}) {
      const Geometry g{layout, size[0], size[1], size[0]};
      Register(Name("memcpy", g, "-"), g,
               [](const Geometry&, Pictures& p) { memcpy(p.dst.get(), p.src.get(), p.bytes); });
      for (const strovex_test::OperationInfo& op : strovex_test::Operations())
        for (const strovex_test::AnyVariant& v : op.rows()) {
          if (v.layout != layout) continue;
          const strovex_test::OperationInfo* o = &op;
          Register(Name(op.export_name, g, strovex_test::ImplementationName(v)), g,
                   [o, v](const Geometry& q, Pictures& p) { v.Run(ArgsFor(*o, q, p)); });
        }
    }
    // The stream library's chroma step, 4:2:0 only: every rebuilt line of
    // both chroma planes through one row of its line kernel.
    const Geometry g{Layout::Planar420, size[0], size[1], size[0]};
    for (const auto& row : strovex_stream::kAdaptiveChromaLineRows) {
      if ((strovex_stream::DetectedLevels() & strovex_stream::LevelBit(row.level)) == 0) continue;
      const strovex_stream::AdaptiveChromaLineFn fn = row.fn;
      Register(Name("AdaptiveChroma", g, row.name), g, [fn](const Geometry& q, Pictures& p) {
        const int32_t lines = q.height / 2, cw = q.width / 2;
        const ptrdiff_t cp = q.pitch / 2;
        const size_t luma = static_cast<size_t>(q.height) * static_cast<size_t>(q.pitch);
        for (int plane = 0; plane < 2; ++plane) {
          const size_t base = luma + static_cast<size_t>(plane) * luma / 4;
          const uint8_t* s = p.src.get() + base;
          const uint8_t* n = p.prev.get() + base;
          uint8_t* d = p.dst.get() + base;
          for (int32_t r = 1; r < lines; r += 2) {
            const int32_t down = r + 1 < lines ? r + 1 : r - 1;
            fn({s + (r - 1) * cp, s + down * cp, s + r * cp, n + (r - 1) * cp, n + down * cp, n + r * cp, d + r * cp,
                cw, 1});
          }
        }
      });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
