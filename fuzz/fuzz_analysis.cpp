// The stream library's field analysis: random formats, sizes, pitches and
// pictures pushed through its C interface on guarded buffers, with
// flushes and resets. Every push must give the results the interface
// promises (one per frame, in order, values in range), and every kernel
// row of the sums the portable row's sums.
//
// Input (missing bytes read as zero):
//   0      format (1..7 after reduction)
//   1, 2   width - 1, height - 1 (0..63 each)
//   3      frames (1..16)
//   4      bits 0-3 pitch slack, bit 4 negative pitch, bits 5-6 a flush
//          (5) or a reset (6) after the middle frame
//   5-     picture bytes, repeated to fill every frame
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "analysis/sums.h"
#include "strovex_analysis.h"
#include "support/guarded_buffer.h"

namespace {

uint8_t At(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int format = 1 + At(data, size, 0) % 7;
  const int32_t w = 1 + At(data, size, 1) % 64, h = 1 + At(data, size, 2) % 64;
  const int frames = 1 + At(data, size, 3) % 16;
  const uint8_t flags = At(data, size, 4);
  const bool packed = format == STROVEX_ANALYZER_YUY2 || format == STROVEX_ANALYZER_UYVY;
  const ptrdiff_t line = packed ? 2 * static_cast<ptrdiff_t>(w) : w;
  const ptrdiff_t pitch = line + (flags & 15);
  const bool flip = (flags & 16) != 0;
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(h - 1) + static_cast<size_t>(line);
  const size_t payload = size > 5 ? size - 5 : 0;

  strovex_analyzer* a = nullptr;
  Check(strovex_analyzer_create(format, w, h, &a) == STROVEX_ANALYZER_OK);
  int64_t expected = 0, pushed = 0;
  std::vector<std::vector<uint8_t>> kept;
  auto drain = [&]() {
    strovex_frame_analysis r;
    for (;;) {
      r.size = sizeof(r);
      const int got = strovex_analyzer_next_result(a, &r);
      Check(got == 0 || got == 1);
      if (got == 0) break;
      Check(r.frame == expected);
      ++expected;
      Check(r.scan >= 0 && r.scan <= 3 && r.repeated >= 0 && r.repeated <= 2 && (r.combed == 0 || r.combed == 1));
      Check(r.order >= 0 && r.order <= 2 && r.cadence >= 0 && r.cadence <= 2);
      Check(r.order_confidence >= 0 && r.order_confidence <= 1 && r.motion >= 0 && r.motion <= 1);
    }
  };
  for (int k = 0; k < frames; ++k) {
    strovex_test::GuardedBuffer buf(bytes, k % 2 ? strovex_test::Guard::Before : strovex_test::Guard::After);
    for (size_t i = 0; i < bytes; ++i)
      buf.data()[i] = payload > 0 ? data[5 + (i + static_cast<size_t>(k) * 7) % payload] : 0;
    const uint8_t* start = flip ? buf.data() + static_cast<size_t>(pitch) * static_cast<size_t>(h - 1) : buf.data();
    const uint8_t* planes[3] = {start, start, start};
    const ptrdiff_t p = flip ? -pitch : pitch;
    const ptrdiff_t pitches[3] = {p, p, p};
    Check(strovex_analyzer_push(a, planes, pitches) == STROVEX_ANALYZER_OK);
    ++pushed;
    drain();
    Check(expected == pushed - 1);
    // The rows against the portable row, on this frame and the one before.
    kept.emplace_back(buf.data(), buf.data() + bytes);
    if (kept.size() == 2) {
      const int step = packed ? 2 : 1;
      const ptrdiff_t off = format == STROVEX_ANALYZER_UYVY ? 1 : 0;
      const strovex_stream::LumaPlane cur{kept[1].data() + off, pitch, step}, prev{kept[0].data() + off, pitch, step};
      const uint32_t gate = At(data, size, 5);
      strovex_stream::FieldSums want, got;
      strovex_stream::ComputeFieldSums(cur, prev, w, h, gate, &want, strovex_stream::FieldSumsPortable);
      for (size_t r = 1; r < strovex_stream::kFieldSumsRowCount; ++r) {
        const auto& row = strovex_stream::kFieldSumsRows[r];
        if ((strovex_stream::DetectedLevels() & strovex_stream::LevelBit(row.level)) == 0) continue;
        strovex_stream::ComputeFieldSums(cur, prev, w, h, gate, &got, row.fn);
        Check(memcmp(&want, &got, sizeof(want)) == 0);
      }
      kept.erase(kept.begin());
    }
    if (k == frames / 2 && (flags & 32) != 0) {
      Check(strovex_analyzer_flush(a) == STROVEX_ANALYZER_OK);
      drain();
      Check(expected == pushed);
    }
    if (k == frames / 2 && (flags & 64) != 0) {
      Check(strovex_analyzer_reset(a) == STROVEX_ANALYZER_OK);
      expected = pushed = 0;
    }
  }
  Check(strovex_analyzer_flush(a) == STROVEX_ANALYZER_OK);
  drain();
  Check(expected == pushed);
  strovex_analysis_summary s;
  s.size = sizeof(s);
  Check(strovex_analyzer_summary(a, &s) == STROVEX_ANALYZER_OK);
  Check(s.frames == pushed && s.progressive + s.tff + s.bff + s.undetermined == s.frames);
  strovex_analyzer_destroy(a);
  return 0;
}
