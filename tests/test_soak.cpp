// Concurrency soak: 16 threads call every entry point and every
// implementation in the registries that the processor runs, each thread on
// its own buffers and geometry, for a bounded number of rounds; every result
// must equal the result of the same call made alone on one thread. Run
// under ThreadSanitizer by the test command (scripts/stages).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/check.h"
#include "support/operations.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

// One entry point, called with the arguments of a job. `in_place` passes
// dst as src too (dst then starts as a copy of src). A registry row is
// called only with pictures of its own layout.
struct Entry {
  std::string name;
  bool in_place;
  std::function<void(const uint8_t* prev, const uint8_t* src, uint8_t* dst, const Geometry& g, int32_t field,
                     int32_t packed)>
      call;
  std::optional<Layout> layout = std::nullopt;  // a row's own; none for an entry point
  bool Takes(const Geometry& g) const { return !layout || *layout == g.layout; }
};

// The arguments of a job's call (the area-based settings within the ranges
// every path supports).
PictureArgs JobArgs(const uint8_t* prev, const uint8_t* s, uint8_t* d, const Geometry& g, int32_t f) {
  return Args(g.layout, s, d, g.width, g.height, g.pitch, f, prev, /*edge_weight=*/16, /*comb_threshold=*/40);
}

// Every export, then every row of every registry, of every operation:
// those that hosts call in place only in place, those that may run in
// place also (exports) or only (rows) so.
std::vector<Entry> BuiltEntries() {
  std::vector<Entry> e;
  for (const OperationInfo& op : Operations()) {
    const auto call = [&op](const uint8_t* prev, const uint8_t* s, uint8_t* d, const Geometry& g, int32_t f,
                            int32_t p) { op.call_export(JobArgs(prev, s, d, g, f), p); };
    if (!op.Has(kHostsCallInPlace)) e.push_back({op.export_name, false, call});
    if (op.Has(kInPlace)) e.push_back({std::string(op.export_name) + " in place", true, call});
  }
  for (const OperationInfo& op : Operations())
    for (const AnyVariant& v : op.rows())
      e.push_back({v.name, op.Has(kInPlace),
                   [v](const uint8_t* prev, const uint8_t* s, uint8_t* d, const Geometry& g, int32_t f, int32_t) {
                     v.Run(JobArgs(prev, s, d, g, f));
                   },
                   v.layout});
  return e;
}

// The work of one thread: its pictures and, per entry point, the picture
// the call gives when made alone.
struct Job {
  Geometry g;
  int32_t field = 0, packed = 0;
  std::vector<uint8_t> src, prev;
  std::vector<std::vector<uint8_t>> expected;  // per entry
};

void RunOnce(const Entry& e, const Job& j, uint8_t* dst) {
  const size_t n = j.g.Bytes();
  if (e.in_place) {
    memcpy(dst, j.src.data(), n);
    e.call(j.prev.data(), dst, dst, j.g, j.field, j.packed);
  } else {
    FillCanary(dst, n, n);
    e.call(j.prev.data(), j.src.data(), dst, j.g, j.field, j.packed);
  }
}

TEST(Soak, SixteenThreadsGetTheSingleThreadPictures) {
  const std::vector<Entry> entries = BuiltEntries();
  ASSERT_FALSE(entries.empty());
  std::string names;
  for (const Entry& e : entries) names += (names.empty() ? "" : ", ") + e.name;
  printf("soak: 16 threads, each round calls %s\n", names.c_str());
  // Layouts and sizes that take every path of the dispatch rule (SSE2: both
  // multiples of 16; MMX: of 8; portable otherwise) on this processor.
  const struct {
    Layout layout;
    int32_t w, h, p;
  } shapes[] = {
      {Layout::Planar420, 352, 96, 352}, {Layout::Packed422, 176, 72, 176}, {Layout::Planar420, 360, 40, 368},
      {Layout::Packed422, 120, 48, 136}, {Layout::Planar420, 178, 54, 180}, {Layout::Packed422, 90, 31, 97},
      {Layout::Planar420, 64, 16, 80},   {Layout::Packed422, 48, 12, 64},
  };
  constexpr int kThreads = 16;
  std::vector<Job> jobs(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    const auto& s = shapes[t % 8];
    Job& j = jobs[t];
    j.g = Geometry{s.layout, s.w, s.h, s.p};
    // Both fields, and values with bits above the low byte.
    j.field = kFieldValues[(t + t / 8) % 4];
    j.packed = (s.layout == Layout::Packed422 ? 1 : 0) + (t % 3 == 0 ? 256 : 0);
    j.src = MakePicture(j.g, t % 2 ? Pattern::Comb : Pattern::MovingBlocks, 500 + t);
    j.prev = MakeNeighbour(j.src, j.g, 600 + t);
    for (const Entry& e : entries) {
      j.expected.emplace_back(e.Takes(j.g) ? j.g.Bytes() : 0);
      if (e.Takes(j.g)) RunOnce(e, j, j.expected.back().data());
    }
  }
  // Rounds of all entry points in an order that differs per thread, so
  // that different operations overlap.
  const int rounds = 8 * Rounds();
  std::vector<std::string> failures(kThreads);
  std::atomic<int> ready{0};
  RunConcurrently(kThreads, [&](int t) {
    const Job& j = jobs[t];
    std::vector<uint8_t> dst(j.g.Bytes());
    ready.fetch_add(1);
    while (ready.load() < kThreads) {
    }
    for (int r = 0; r < rounds && failures[t].empty(); ++r)
      for (size_t k = 0; k < entries.size(); ++k) {
        const size_t i = (k + t + r) % entries.size();
        if (!entries[i].Takes(j.g)) continue;
        RunOnce(entries[i], j, dst.data());
        const std::string diff = CompareBytes(j.expected[i].data(), dst.data(), dst.size(), j.g);
        if (!diff.empty()) {
          failures[t] = entries[i].name + " round " + std::to_string(r) + ": " + diff;
          break;
        }
      }
  });
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[t], "") << "thread " << t << ", " << jobs[t].g.Describe() << ", top_field " << jobs[t].field;
}

}  // namespace
}  // namespace strovex_test
