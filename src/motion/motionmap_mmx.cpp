// The motion map on the MMX path: 8 bytes per step, flags 0x00/0xFF.
#include <string.h>

#include "frame/simd_mmx.h"
#include "motion/motion.h"

namespace strovex {

namespace {

// Bit 7 of each byte is set where |a - b| is 16 or more: |a - b| + 112,
// saturated, reaches 128 exactly then. The other bits carry no meaning, so
// the rows combine these bytes with AND and OR alone and widen bit 7 to
// 0x00/0xFF once per row, which takes fewer steps than widening every line.
static inline __m64 Large(__m64 va, __m64 vb) { return _mm_adds_pu8(mmx::AbsDiff(va, vb), _mm_set1_pi8(112)); }
static inline __m64 Large(const uint8_t* a, const uint8_t* b) { return Large(mmx::Load(a), mmx::Load(b)); }
// The first line of a column: GCC for 32-bit x86 would move these loads
// through the stack (see mmx::LoadJoined).
static inline __m64 LargeFirst(const uint8_t* a, const uint8_t* b) {
  return Large(mmx::LoadJoined(a), mmx::LoadJoined(b));
}

// Walks one 8-byte column down the rows: row k moves where line 2k + 1 is
// large, or lines 2k and 2k + 2 both are (bit 7 as in Large). Line 2k + 2
// is line 2k of the next row, so each line is compared once.
template <typename Out>
static inline void MovingColumn(const uint8_t* s, const uint8_t* p, ptrdiff_t stride, ptrdiff_t rows, Out out) {
  __m64 u = LargeFirst(s, p);
  for (ptrdiff_t k = 0; k < rows; ++k) {
    s += 2 * stride;
    p += 2 * stride;
    const __m64 c = Large(s - stride, p - stride), l = Large(s, p);
    out(k, _mm_or_si64(c, _mm_and_si64(u, l)));
    u = l;
  }
}

}  // namespace

void RawMotionMapPlanar420Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  const __m64 zero = _mm_setzero_si64();
  for (ptrdiff_t x = 0; x < w; x += 8)
    MovingColumn(src + x, prev + x, pitch, rows,
                 [&](ptrdiff_t k, __m64 m) { mmx::Store(map + k * w + x, _mm_cmpgt_pi8(zero, m)); });
  _mm_empty();
}

void RawMotionMapPacked422Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, stride = 2 * static_cast<ptrdiff_t>(pitch);
  // 8 pixels per step as two 8-byte columns, walked down together as in
  // MovingColumn. A pixel moves when its luma or its chroma byte does. With
  // only bit 7 of each byte kept, a pixel's word is 0, 0x0080, 0x8000 or
  // 0x8080, which signed narrowing turns into 0, 0x7F, 0x80 or 0x80: zero
  // exactly for a still pixel. Two compares with zero widen that to 0x00 or
  // 0xFF.
  const __m64 zero = _mm_setzero_si64(), bit7 = _mm_set1_pi8(static_cast<char>(0x80));
  auto pixels = [&](__m64 m0, __m64 m1) {
    const __m64 n = _mm_packs_pi16(_mm_and_si64(m0, bit7), _mm_and_si64(m1, bit7));
    return _mm_cmpeq_pi8(_mm_cmpeq_pi8(n, zero), zero);
  };
  for (ptrdiff_t x = 0; x < w; x += 8) {
    const uint8_t* s = src + 2 * x;
    const uint8_t* p = prev + 2 * x;
    __m64 u0 = LargeFirst(s, p), u1 = LargeFirst(s + 8, p + 8);
    for (ptrdiff_t k = 0; k < rows; ++k) {
      s += 2 * stride;
      p += 2 * stride;
      const __m64 c0 = Large(s - stride, p - stride), l0 = Large(s, p);
      const __m64 c1 = Large(s - stride + 8, p - stride + 8), l1 = Large(s + 8, p + 8);
      const __m64 m0 = _mm_or_si64(c0, _mm_and_si64(u0, l0)), m1 = _mm_or_si64(c1, _mm_and_si64(u1, l1));
      mmx::Store(map + k * w + x, pixels(m0, m1));
      u0 = l0;
      u1 = l1;
    }
  }
  _mm_empty();
}

namespace {

// Four 8-byte stores: memset of 32 bytes becomes a loop on a 32-bit build.
static inline void StoreClear32(uint8_t* p) {
  const __m64 zero = _mm_setzero_si64();
  for (ptrdiff_t g = 0; g < 32; g += 8) mmx::Store(p + g, zero);
}

// Erosion of the group at `f` (row r of the source): set where at least 4
// of the 5 flags of the cross are. Adding five 0xFF bytes gives -n.
static inline __m64 ErodeGroup(const uint8_t* f, ptrdiff_t w, __m64 minus_three) {
  const __m64 sum = _mm_add_pi8(
      _mm_add_pi8(_mm_add_pi8(mmx::Load(f), mmx::Load(f - 1)), _mm_add_pi8(mmx::Load(f + 1), mmx::Load(f - w))),
      mmx::Load(f + w));
  return _mm_cmpgt_pi8(minus_three, sum);
}

// Rows `first` to `last` of `from` into `to`; each row keeps its 8 border
// columns at both ends. Most of a map is still, so the middle goes in
// stretches of 32 bytes, each filtered by `stretch(from, to)`, which tests
// first whether any lane of it can be set and otherwise stores 32 clear
// bytes, what the filter would give. The groups behind the last stretch
// are filtered one by one, `group(from)` giving 8 lanes.
template <typename Stretch, typename Group>
static inline void FilterRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last,
                              Stretch stretch, Group group) {
  for (ptrdiff_t r = first; r <= last; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    memcpy(t, f, 8);
    memcpy(t + w - 8, f + w - 8, 8);
    ptrdiff_t c = 8;
    for (; c + 40 <= w; c += 32) stretch(f + c, t + c);
    for (; c + 16 <= w; c += 8) mmx::Store(t + c, group(f + c));
  }
}

// Erosion: a lane is set only when at least two of its left, own and right
// flags in row r are, and one of any two of those lies within the
// stretch, so a stretch is clear when row r holds no flag inside it.
static inline void ErodeRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last) {
  const __m64 minus_three = _mm_set1_pi8(-3);
  auto group = [w, minus_three](const uint8_t* p) { return ErodeGroup(p, w, minus_three); };
  FilterRows(
      from, to, w, first, last,
      [&group](const uint8_t* p, uint8_t* t) {
        if (!mmx::AnyByteSet(p, 32)) {
          StoreClear32(t);
          return;
        }
        for (ptrdiff_t g = 0; g < 32; g += 8) mmx::Store(t + g, group(p + g));
      },
      group);
}

// Dilation: a lane is set when any flag of its cross is. The OR of the
// three rows of each group is formed first; the stretch is clear when
// those and the flags just left and right of it in row r are, and
// otherwise each group adds its left and right neighbours in row r.
static inline void DilateRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last) {
  auto column = [w](const uint8_t* p) {
    return _mm_or_si64(_mm_or_si64(mmx::Load(p - w), mmx::Load(p)), mmx::Load(p + w));
  };
  FilterRows(
      from, to, w, first, last,
      [&column](const uint8_t* p, uint8_t* t) {
        const __m64 v0 = column(p), v1 = column(p + 8), v2 = column(p + 16), v3 = column(p + 24);
        const __m64 left = mmx::Load(p - 1), right = mmx::Load(p + 25);
        const __m64 any = _mm_or_si64(_mm_or_si64(_mm_or_si64(v0, v1), _mm_or_si64(v2, v3)), _mm_or_si64(left, right));
        // Signed narrowing keeps every nonzero word nonzero.
        if (_mm_cvtsi64_si32(_mm_packs_pi16(any, any)) == 0) {
          StoreClear32(t);
          return;
        }
        mmx::Store(t, _mm_or_si64(_mm_or_si64(v0, left), mmx::Load(p + 1)));
        mmx::Store(t + 8, _mm_or_si64(_mm_or_si64(v1, mmx::Load(p + 7)), mmx::Load(p + 9)));
        mmx::Store(t + 16, _mm_or_si64(_mm_or_si64(v2, mmx::Load(p + 15)), mmx::Load(p + 17)));
        mmx::Store(t + 24, _mm_or_si64(_mm_or_si64(v3, mmx::Load(p + 23)), right));
      },
      [&column](const uint8_t* p) { return _mm_or_si64(_mm_or_si64(column(p), mmx::Load(p - 1)), mmx::Load(p + 1)); });
}

}  // namespace

void ErodeRowsMmx(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  ErodeRows(from, to, width, first, last);
  _mm_empty();
}

void DilateRowsMmx(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  DilateRows(from, to, width, first, last);
  _mm_empty();
}

}  // namespace strovex
