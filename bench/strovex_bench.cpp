// Speed of every export x layout x path, each variant called directly so
// that every path is measured on this processor, against a memcpy of the
// same picture measured in the same run.
//
// Benchmark names: Export/Layout/Path/WIDTHxHEIGHT. Besides the time per
// picture and the bytes per second (picture bytes), each reports:
//   x_memcpy   time per picture / time of a memcpy of that picture, the
//              memcpy timed on the same buffers in batches between the
//              variant's calls (see RunCase);
//   memcpy_us  that memcpy time.
// Which operations are present is decided at configure time (see
// bench/CMakeLists.txt): an operation not yet in the tree has no entries.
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

#include "fieldfilters/fieldfilters.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "support/picture.h"
#if defined(STROVEX_BENCH_CHROMA)
#include "chroma/chroma.h"
#endif
#if defined(STROVEX_BENCH_MOTION)
#include "motion/motion.h"
#endif
#if defined(STROVEX_BENCH_AREA)
#include "area/area.h"
#endif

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
  // 64-byte aligned, as a host's frame allocator gives: the SSE2 paths may
  // rely on 16-byte aligned buffers.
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

// The six variants of one export, in the order of the dispatch table.
template <typename Fn>
struct Six {
  const char* name;
  Fn fn[6];
};

// The six variants named by a prefix, e.g. DoubleLine: DoubleLinePlanar420Portable ...
// The prefix comes from the configure-time detection (STROVEX_BENCH_x=Prefix);
// the extra level expands it before the names are pasted.
#define STROVEX_SIX(name, prefix) STROVEX_SIX_PASTE(name, prefix)
#define STROVEX_SIX_PASTE(name, prefix)                                                                     \
  {                                                                                                         \
    name, {                                                                                                 \
      strovex::prefix##Planar420Portable, strovex::prefix##Planar420Mmx, strovex::prefix##Planar420Sse2,    \
          strovex::prefix##Packed422Portable, strovex::prefix##Packed422Mmx, strovex::prefix##Packed422Sse2 \
    }                                                                                                       \
  }

using FieldFn = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using MotionFn = int32_t (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using AreaFn = int32_t (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// Exports with the arguments (src, dst, width, height, pitch, top_field).
const Six<FieldFn> kFieldExports[] = {
#if defined(STROVEX_BENCH_DOUBLELINE)
    STROVEX_SIX("DoubleLine_Deinterlace", STROVEX_BENCH_DOUBLELINE),
#endif
#if defined(STROVEX_BENCH_BLENDING)
    STROVEX_SIX("Blending_Deinterlace", STROVEX_BENCH_BLENDING),
#endif
#if defined(STROVEX_BENCH_SIMPLE)
    STROVEX_SIX("Simple_Deinterlace", STROVEX_BENCH_SIMPLE),
#endif
    {nullptr, {}},
};

// Works in place on a picture already in dst, as hosts call it.
#if defined(STROVEX_BENCH_CHROMA)
const Six<FieldFn> kChroma = STROVEX_SIX("ChromaCorrection", STROVEX_BENCH_CHROMA);
#endif
#if defined(STROVEX_BENCH_MOTION)
const Six<MotionFn> kMotion = STROVEX_SIX("DeinterlaceBasedMotion", STROVEX_BENCH_MOTION);
#endif
#if defined(STROVEX_BENCH_AREA)
const Six<AreaFn> kArea = STROVEX_SIX("AreaBasedDeinterlace", STROVEX_BENCH_AREA);
#endif

std::string Name(const char* op, const Geometry& g, const char* path) {
  char b[160];
  snprintf(b, sizeof b, "%s/%s/%s/%dx%d", op, strovex_test::LayoutName(g.layout), path, g.width, g.height);
  return b;
}

void RegisterAll() {
  static const int32_t kSizes[][2] = {{720, 576}, {1920, 1080}};
  static const Path kPaths[] = {Path::Portable, Path::Mmx, Path::Sse2};
  for (const auto& size : kSizes) {
    for (Layout layout : {Layout::Planar420, Layout::Packed422}) {
      const Geometry g{layout, size[0], size[1], size[0]};
      Register(Name("memcpy", g, "-"), g,
               [](const Geometry&, Pictures& p) { memcpy(p.dst.get(), p.src.get(), p.bytes); });
      for (Path path : kPaths) {
        const int k = static_cast<int>(layout) * 3 + static_cast<int>(path);
        const char* pn = strovex_test::PathName(path);
        for (const Six<FieldFn>& e : kFieldExports) {
          if (e.name == nullptr) continue;
          const FieldFn fn = e.fn[k];
          Register(Name(e.name, g, pn), g, [fn](const Geometry& q, Pictures& p) {
            fn(p.src.get(), p.dst.get(), q.width, q.height, q.pitch, kTopField);
          });
        }
#if defined(STROVEX_BENCH_CHROMA)
        {
          const FieldFn fn = kChroma.fn[k];
          Register(Name(kChroma.name, g, pn), g, [fn](const Geometry& q, Pictures& p) {
            fn(p.work.get(), p.work.get(), q.width, q.height, q.pitch, kTopField);
          });
        }
#endif
#if defined(STROVEX_BENCH_MOTION)
        {
          const MotionFn fn = kMotion.fn[k];
          Register(Name(kMotion.name, g, pn), g, [fn](const Geometry& q, Pictures& p) {
            fn(p.prev.get(), p.src.get(), p.dst.get(), q.width, q.height, kTopField, q.pitch);
          });
        }
#endif
#if defined(STROVEX_BENCH_AREA)
        {
          const AreaFn fn = kArea.fn[k];
          Register(Name(kArea.name, g, pn), g, [fn](const Geometry& q, Pictures& p) {
            fn(p.src.get(), p.dst.get(), kEdgeWeight, q.width, q.height, kCombThreshold, q.pitch, kTopField);
          });
        }
#endif
      }
      // The AVX2 implementations of SSE2 results, where the processor runs
      // them.
      struct Avx2Entry {
        const char* name;
        FieldFn fn;
        Layout layout;
        bool in_place;
      };
      static const Avx2Entry kAvx2[] = {
        {"Blending_Deinterlace", strovex::BlendingPlanar420Avx2, Layout::Planar420, false},
        {"Blending_Deinterlace", strovex::BlendingPacked422Avx2, Layout::Packed422, false},
        {"Simple_Deinterlace", strovex::SimplePlanar420Avx2, Layout::Planar420, false},
        {"Simple_Deinterlace", strovex::SimplePacked422Avx2, Layout::Packed422, false},
#if defined(STROVEX_BENCH_CHROMA)
        {"ChromaCorrection", strovex::ChromaCorrectionPacked422Avx2, Layout::Packed422, true},
#endif
      };
      if (strovex::HasAvx2())
        for (const Avx2Entry& e : kAvx2) {
          if (e.layout != layout) continue;
          const FieldFn fn = e.fn;
          const bool in_place = e.in_place;
          Register(Name(e.name, g, "AVX2"), g, [fn, in_place](const Geometry& q, Pictures& p) {
            uint8_t* dst = in_place ? p.work.get() : p.dst.get();
            fn(in_place ? dst : p.src.get(), dst, q.width, q.height, q.pitch, kTopField);
          });
        }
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
