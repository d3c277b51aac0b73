// The vector rows of the field sums, written once over a width V of the
// SSE2/AVX2 vocabulary (frame/simd_vec.h): sse2::Vec16 in sums_sse2.cpp,
// avx2::Vec32 in sums_avx2.cpp. Everything here has internal linkage, so
// each row's file compiles its own copy with its own instruction set.
//
// Per vector of bytes at offset o of a line, with c0..c2 and p0..p2 the
// lines y-1, y, y+1 of the current and previous frames:
//   g = |c1 - p1|, diff += sum of g;
//   still = g <= gate (0xFF or 0 per byte), counted in byte counters;
//   c1, p1, ac, ap with the still bytes set to 0, so that one sum of
//   absolute differences per woven sum gives it over the moving bytes
//   alone (both sides 0 where still); c0, c2 and p0, p2 likewise for the
//   vert sums.
// The moving count is the bytes looked at less the still ones: bytes
// that are not luma (step 2) or were counted already (the last, overlapping
// vector of a line) are set to 0 in c1 and p1 first, so they are still
// and add to no sum.
#ifndef STROVEX_STREAM_ANALYSIS_SUMS_X86_H
#define STROVEX_STREAM_ANALYSIS_SUMS_X86_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "analysis/sums.h"
#include "frame/simd_vec.h"

namespace strovex_stream {
namespace {

template <class V>
struct Sums {
  typename V::V own = V::Zero(), own_prev = V::Zero(), p = V::Zero(), q = V::Zero(), diff = V::Zero();
  typename V::V vert = V::Zero(), vert_prev = V::Zero();
  typename V::V still = V::Zero();  // 64-bit sums of the byte counters
};

template <class V>
struct Lines {
  const uint8_t *c0, *c1, *c2, *p0, *p1, *p2;
};

// One vector at byte offset o; with kMask, only the bytes of `mask` count.
// `count` gains 1 in every byte that is still.
template <class V, bool kMask>
inline void Step(const Lines<V>& l, ptrdiff_t o, typename V::V mask, typename V::V gate, Sums<V>* s,
                 typename V::V* count) {
  using T = typename V::V;
  T c1 = V::Load(l.c1 + o);
  T p1 = V::Load(l.p1 + o);
  if (kMask) {
    c1 = V::And(c1, mask);
    p1 = V::And(p1, mask);
  }
  const T c0 = V::Load(l.c0 + o), c2 = V::Load(l.c2 + o);
  const T p0 = V::Load(l.p0 + o), p2 = V::Load(l.p2 + o);
  const T ac = V::AvgU8(c0, c2);
  const T ap = V::AvgU8(p0, p2);
  const T g = strovex::AbsDiff<V>(c1, p1);
  s->diff = V::Add64(s->diff, V::SadU8(g, V::Zero()));
  const T still = V::CmpEq8(V::MaxU8(g, gate), gate);
  *count = V::Sub8(*count, still);
  const T c1m = V::AndNot(still, c1), p1m = V::AndNot(still, p1);
  const T acm = V::AndNot(still, ac), apm = V::AndNot(still, ap);
  s->own = V::Add64(s->own, V::SadU8(acm, c1m));
  s->own_prev = V::Add64(s->own_prev, V::SadU8(apm, p1m));
  s->p = V::Add64(s->p, V::SadU8(acm, p1m));
  s->q = V::Add64(s->q, V::SadU8(apm, c1m));
  s->vert = V::Add64(s->vert, V::SadU8(V::AndNot(still, c0), V::AndNot(still, c2)));
  s->vert_prev = V::Add64(s->vert_prev, V::SadU8(V::AndNot(still, p0), V::AndNot(still, p2)));
}

template <class V>
inline void AddCount(typename V::V* count, Sums<V>* s) {
  s->still = V::Add64(s->still, V::SadU8(*count, V::Zero()));
  *count = V::Zero();
}

template <class V, int kStep>
void FrameSums(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
               FieldSums* out) {
  using T = typename V::V;
  constexpr ptrdiff_t kW = V::kBytes;
  *out = FieldSums();
  // The line's luma bytes: 0 .. span - 1.
  const ptrdiff_t span = static_cast<ptrdiff_t>(width - 1) * kStep + 1;
  if (span < kW) {
    FieldSumsPortable(cur, prev, width, height, gate, out);
    return;
  }
  const ptrdiff_t full = span / kW * kW;  // bytes of the whole vectors from 0
  const bool tail = full < span;
  const ptrdiff_t tail_at = span - kW;
  alignas(32) uint8_t keep_bytes[kW];
  alignas(32) uint8_t tail_bytes[kW];
  for (ptrdiff_t i = 0; i < kW; ++i) {
    keep_bytes[i] = i % kStep == 0 ? 0xFF : 0;
    const ptrdiff_t b = tail_at + i;
    tail_bytes[i] = b >= full && b % kStep == 0 ? 0xFF : 0;
  }
  const T keep = V::Load(keep_bytes), tail_mask = V::Load(tail_bytes);
  const T gv = V::Set8(static_cast<int8_t>(static_cast<uint8_t>(gate)));
  // The byte counters take at most 255 vectors between two additions.
  constexpr ptrdiff_t kChunk = ptrdiff_t{255} * kW;
  Sums<V> acc[2];
  int64_t vectors[2] = {0, 0};
  const int64_t per_line = full / kW + (tail ? 1 : 0);
  for (int32_t y = 1; y + 1 < height; ++y) {
    Lines<V> l;
    l.c0 = cur.data + static_cast<ptrdiff_t>(y - 1) * cur.pitch;
    l.c1 = l.c0 + cur.pitch;
    l.c2 = l.c1 + cur.pitch;
    l.p0 = prev.data + static_cast<ptrdiff_t>(y - 1) * prev.pitch;
    l.p1 = l.p0 + prev.pitch;
    l.p2 = l.p1 + prev.pitch;
    Sums<V>& s = acc[y & 1];
    T count = V::Zero();
    for (ptrdiff_t o = 0; o < full;) {
      const ptrdiff_t end = std::min(full, o + kChunk);
      for (; o < end; o += kW) Step<V, kStep != 1>(l, o, keep, gv, &s, &count);
      AddCount(&count, &s);
    }
    if (tail) {
      Step<V, true>(l, tail_at, tail_mask, gv, &s, &count);
      AddCount(&count, &s);
    }
    vectors[y & 1] += per_line;
  }
  for (int k = 0; k < 2; ++k) {
    LineSums& o = out->line[k];
    o.own = V::SumU64(acc[k].own);
    o.own_prev = V::SumU64(acc[k].own_prev);
    o.p = V::SumU64(acc[k].p);
    o.q = V::SumU64(acc[k].q);
    o.vert = V::SumU64(acc[k].vert);
    o.vert_prev = V::SumU64(acc[k].vert_prev);
    o.diff = V::SumU64(acc[k].diff);
    o.moving = static_cast<uint64_t>(vectors[k] * kW) - V::SumU64(acc[k].still);
  }
}

template <class V>
void FrameSumsAnyStep(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                      FieldSums* out) {
  if (cur.step == 1)
    FrameSums<V, 1>(cur, prev, width, height, gate, out);
  else
    FrameSums<V, 2>(cur, prev, width, height, gate, out);
}

}  // namespace
}  // namespace strovex_stream

#endif
