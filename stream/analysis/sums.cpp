/*
 * Adds up how well the lines of two frames weave, in plain scalar code, and runs the chosen row
 * over a whole frame. ComputeFieldSums is the way in: it clears the result, turns away pictures
 * too small to have an inner line, limits the gate and calls the row. The portable row hands each
 * inner line, with its neighbours in both frames, to LineSumsPortable, which adds to the sums of
 * that line's parity.
 */
#include "analysis/sums.h"

namespace strovex_stream {

namespace {

// The operands are unsigned, so the smaller is taken from the larger to avoid wrapping.
inline uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

void LineSumsPortable(const uint8_t* const cur[3], const uint8_t* const prev[3], int32_t width, int32_t step,
                      uint32_t gate, LineSums* acc) {
  uint64_t own = 0, own_prev = 0, p = 0, q = 0, vert = 0, vert_prev = 0, moving = 0, diff = 0;
  for (int32_t x = 0; x < width; ++x) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(x) * step;
    const uint32_t c1 = cur[1][o], p1 = prev[1][o];
    const uint32_t ac = (cur[0][o] + cur[2][o] + 1u) >> 1;
    const uint32_t ap = (prev[0][o] + prev[2][o] + 1u) >> 1;
    const uint32_t g = AbsDiff(c1, p1);
    diff += g;
    if (g > gate) {
      ++moving;
      own += AbsDiff(ac, c1);
      own_prev += AbsDiff(ap, p1);
      p += AbsDiff(ac, p1);
      q += AbsDiff(ap, c1);
      vert += AbsDiff(cur[0][o], cur[2][o]);
      vert_prev += AbsDiff(prev[0][o], prev[2][o]);
    }
  }
  acc->own += own;
  acc->own_prev += own_prev;
  acc->p += p;
  acc->q += q;
  acc->vert += vert;
  acc->vert_prev += vert_prev;
  acc->moving += moving;
  acc->diff += diff;
}

void FieldSumsPortable(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                       FieldSums* out) {
  *out = FieldSums();
  for (int32_t y = 1; y + 1 < height; ++y) {
    const uint8_t* c[3];
    const uint8_t* p[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = cur.data + static_cast<ptrdiff_t>(y - 1 + i) * cur.pitch;
      p[i] = prev.data + static_cast<ptrdiff_t>(y - 1 + i) * prev.pitch;
    }
    LineSumsPortable(c, p, width, cur.step, gate, &out->line[y & 1]);
  }
}

const KernelRow<FieldSumsFn> kFieldSumsRows[] = {
    {Level::Portable, FieldSumsPortable, "portable"},
#if STROVEX_STREAM_X86
    {Level::Sse2, FieldSumsSse2, "sse2"},
    {Level::Avx2, FieldSumsAvx2, "avx2"},
#endif
};
const size_t kFieldSumsRowCount = sizeof(kFieldSumsRows) / sizeof(kFieldSumsRows[0]);

void ComputeFieldSums(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                      FieldSums* out, FieldSumsFn row) {
  *out = FieldSums();
  // The rows need an inner line and at least one sample; *out is already zero.
  if (width <= 0 || height < 3) return;
  if (row == nullptr) row = PickKernel(kFieldSumsRows).fn;
  // A byte never changes by more than 255, so the clamp alters no result. The vector rows narrow
  // the gate to one byte, where 300 would turn into 44.
  if (gate > 255) gate = 255;
  row(cur, prev, width, height, gate, out);
}

}  // namespace strovex_stream
