// The sums the field analysis decides on: for one frame and the frame
// before it, over the luma of both.
//
// For every line y with a line above and below (1 <= y <= height - 2) and
// every sample x, with c0, c1, c2 the current frame's lines y-1, y, y+1
// and p0, p1, p2 the previous frame's:
//   ac = (c0 + c2 + 1) >> 1, ap = (p0 + p2 + 1) >> 1  (the line's neighbours, averaged)
//   g  = |c1 - p1|                                    (the line's change)
//   diff   += g
// and where the line moved (g > gate):
//   moving += 1
//   own    += |ac - c1|   the current frame woven from its own fields
//   own_prev += |ap - p1| the previous frame woven from its own fields
//   p      += |ac - p1|   line y from the previous frame between the current frame's neighbours
//   q      += |ap - c1|   line y from the current frame between the previous frame's neighbours
//   vert   += |c0 - c2|   the current frame's other field across line y
//   vert_prev += |p0 - p2| the previous frame's
// Each sum is kept apart for even lines (y even: a line of the top field
// between two of the bottom) and odd lines. A small value of a woven sum
// says that the two fields it weaves fit together (one instant); gating by
// change keeps still detail, which fits every weave alike, out of them.
// The vert sums take two lines of one field, so no weave and no field
// timing is in them: they tell how much of the woven sums sharp
// horizontal edges explain (see analyzer.h).
#ifndef STROVEX_STREAM_ANALYSIS_SUMS_H
#define STROVEX_STREAM_ANALYSIS_SUMS_H

#include <stddef.h>
#include <stdint.h>

#include "core/levels.h"

namespace strovex_stream {

struct LineSums {
  uint64_t own = 0;
  uint64_t own_prev = 0;
  uint64_t p = 0;
  uint64_t q = 0;
  uint64_t vert = 0;
  uint64_t vert_prev = 0;
  uint64_t moving = 0;
  uint64_t diff = 0;
};

// [0]: even lines (top field), [1]: odd lines (bottom field).
struct FieldSums {
  LineSums line[2];
};

// A luma plane: sample x of line y at data[y * pitch + x * step], step 1
// (planar formats, GRAY8) or 2 (packed 4:2:2: data points at the first
// luma byte).
struct LumaPlane {
  const uint8_t* data;
  ptrdiff_t pitch;
  int32_t step;
};

// One line: cur[0..2] and prev[0..2] point at the lines y-1, y, y+1 of the
// two frames; `width` samples of `step` bytes each. Adds to *acc. Reads
// exactly the luma bytes of those samples (for step 2, none after the
// last luma byte of a line).
void LineSumsPortable(const uint8_t* const cur[3], const uint8_t* const prev[3], int32_t width, int32_t step,
                      uint32_t gate, LineSums* acc);

// A row: the sums of the whole frame (lines 1..height-2 of both planes,
// height >= 3, width >= 1, gate 0..255, the steps of cur and prev alike)
// into *out, which it sets. Reads only the luma bytes of those lines and
// of the lines above and below them (for step 2, no byte after a line's
// last luma byte).
typedef void (*FieldSumsFn)(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                            FieldSums* out);

// Line by line with LineSumsPortable.
void FieldSumsPortable(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                       FieldSums* out);
#if STROVEX_STREAM_X86
// In 16 (SSE2) or 32 (AVX2) byte steps along each line, the last step
// overlapping the one before it with the samples already counted masked
// off; lines shorter than one step with LineSumsPortable.
void FieldSumsSse2(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                   FieldSums* out);
void FieldSumsAvx2(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                   FieldSums* out);
#endif

// The rows, in rising order (portable first).
extern const KernelRow<FieldSumsFn> kFieldSumsRows[];
extern const size_t kFieldSumsRowCount;

// The whole frame with the given row (or the best runnable one when null).
// Pictures under 3 lines or without samples give all zeros. gate is
// clamped to 0..255.
void ComputeFieldSums(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                      FieldSums* out, FieldSumsFn row = nullptr);

}  // namespace strovex_stream

#endif
