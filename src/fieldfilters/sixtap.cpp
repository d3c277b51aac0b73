// Six-tap field interpolation: the export, its registry, the portable code
// and the line plan of the vector implementations.
//
// Every output value depends only on kept lines, which nothing writes, and
// on the woven byte of the line being rebuilt, which is read before it is
// written; so `src` may be `dst`. Copies onto themselves are skipped.
#include "fieldfilters/sixtap.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "frame/average.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

void CopyBytes(const uint8_t* from, uint8_t* to, ptrdiff_t n) {
  if (from != to && n > 0) memcpy(to, from, static_cast<size_t>(n));
}

// The interpolated value of the six kept samples at distance 1, 3 and 5
// above (a) and below (b): 4S / 256 truncated, then clamped, which equals
// S / 64 rounded down and clamped.
inline int SixTapValue(int a1, int a3, int a5, int b1, int b3, int b5) {
  const int sum = 36 * (a1 + b1) - 5 * (a3 + b3) + (a5 + b5);
  return std::min(255, std::max(0, (4 * sum) / 256));
}

// The agreement threshold, 20 at black and white, 10 in the middle:
// (1280 - 5 m) / 64 with m the distance of c from the nearer end, which is
// (2 (5 c + 5)) / 128 above 127 and (2 (1280 - 5 c)) / 128 below 128.
inline int AgreementThreshold(int c) { return (1280 - 5 * std::min(c, 255 - c)) / 64; }

inline bool KeepsWoven(int c, int woven) { return std::abs(c - woven) < AgreementThreshold(c); }

inline int SixTapAt(const uint8_t* p, ptrdiff_t s) {
  return SixTapValue(p[-s], p[-3 * s], p[-5 * s], p[s], p[3 * s], p[5 * s]);
}

// Rebuilds `n` samples of the missing line at `src`/`dst` (lines `s` bytes
// apart).
void RebuildPlanarLine(const uint8_t* src, uint8_t* dst, ptrdiff_t s, ptrdiff_t n) {
  for (ptrdiff_t x = 0; x < n; ++x) {
    const int c = SixTapAt(src + x, s), woven = src[x];
    dst[x] = static_cast<uint8_t>(KeepsWoven(c, woven) ? woven : c);
  }
}

// Rebuilds `pixels` pixels of a missing Packed422 line: the luma decides,
// and the chroma follows it (own chroma, or the average of the kept lines
// above and below).
void RebuildPackedLine(const uint8_t* src, uint8_t* dst, ptrdiff_t s, ptrdiff_t pixels) {
  for (ptrdiff_t x = 0; x < 2 * pixels; x += 2) {
    const int c = SixTapAt(src + x, s), woven = src[x], chroma = src[x + 1];
    const int average = AverageFloor(src[x + 1 - s], src[x + 1 + s]);
    const int keep = -static_cast<int>(KeepsWoven(c, woven));  // all ones where the woven pixel stays
    dst[x] = static_cast<uint8_t>((woven & keep) | (c & ~keep));
    dst[x + 1] = static_cast<uint8_t>((chroma & keep) | (average & ~keep));
  }
}

bool IsBandLine(ptrdiff_t y, ptrdiff_t first, ptrdiff_t count) {
  return count > 0 && y >= first && y < first + 2 * count && (y - first) % 2 == 0;
}

// The Packed422 margins: lines [0, margin) then [height - margin, height),
// bounded to the lines that exist. A kept line is copied; a missing line is
// a copy of the kept line above it (even lines kept) or below it (odd lines
// kept). A missing last line, which has no line below, copies the kept line
// above; a picture of one missing line keeps that line. Band lines are left
// to the band, which rebuilds them whole from their own woven bytes.
void PackedMargins(const uint8_t* src, uint8_t* dst, const Packed422Geometry& g, bool keep_even, ptrdiff_t margin,
                   ptrdiff_t band_first, ptrdiff_t band_count) {
  const ptrdiff_t h = g.height, stride = g.Stride(), n = g.LineBytes();
  auto treat = [&](ptrdiff_t y) {
    if (IsBandLine(y, band_first, band_count)) return;
    ptrdiff_t from = y;
    if (((y % 2) == 0) != keep_even) {
      from = keep_even ? y - 1 : y + 1;
      if (from >= h) from = y - 1;
      if (from < 0) from = y;
    }
    CopyBytes(src + from * stride, dst + y * stride, n);
  };
  const ptrdiff_t top_end = margin < h ? margin : h;
  const ptrdiff_t bottom_start = h - margin > 0 ? h - margin : 0;
  for (ptrdiff_t y = 0; y < top_end; ++y) treat(y);
  for (ptrdiff_t y = bottom_start; y < h; ++y) treat(y);
}

// Hands the band to `band` in tiles of a few dozen lines. The vector
// kernels walk narrow column strips down the lines they are given; a tile
// keeps the lines of one strip walk in the caches for the strips beside it,
// and its page count small. Each band line depends only on src, so tiling
// does not change a byte.
void BandInTiles(decltype(SixTapKernels::band) band, const uint8_t* src, uint8_t* dst, ptrdiff_t stride,
                 ptrdiff_t line_bytes, ptrdiff_t first, ptrdiff_t count) {
  constexpr ptrdiff_t kTileLines = 32;
  for (ptrdiff_t t = 0; t < count; t += kTileLines)
    band(src, dst, stride, line_bytes, first + 2 * t, std::min(kTileLines, count - t));
}

int32_t SixTapPlanar420Portable(const PictureArgs& a) {
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  if (!IsUsablePlanar420(a.width, a.height, a.pitch)) return 1;
  const Planar420Geometry g = MakePlanar420(a.width, a.height, a.pitch);
  const bool keep_even = KeepsEvenLines(a.top_field);
  // The first five lines, then the last five with the chroma block; in a
  // picture of fewer than five lines both cover all of it.
  const ptrdiff_t top = (g.height < 5 ? g.height : 5) * g.pitch;
  const ptrdiff_t bottom = (g.height > 5 ? g.height - 5 : 0) * g.pitch;
  CopyBytes(src, dst, top);
  CopyBytes(src + bottom, dst + bottom, g.PictureSize() - bottom);
  for (ptrdiff_t y = 5; y <= g.height - 6; ++y) {
    const ptrdiff_t at = g.Line(y);
    if (((y % 2) == 0) == keep_even)
      CopyBytes(src + at, dst + at, g.width);
    else
      RebuildPlanarLine(src + at, dst + at, g.pitch, g.width);
  }
  return 1;
}

int32_t SixTapPacked422Portable(const PictureArgs& a) {
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  if (!IsUsableGeometry(a.width, a.height, a.pitch)) return 1;
  const Packed422Geometry g = MakePacked422(a.width, a.height, a.pitch);
  const bool keep_even = KeepsEvenLines(a.top_field);
  PackedMargins(src, dst, g, keep_even, 5, 0, 0);
  for (ptrdiff_t y = 5; y <= g.height - 6; ++y) {
    const ptrdiff_t at = g.Line(y);
    if (((y % 2) == 0) == keep_even)
      CopyBytes(src + at, dst + at, g.LineBytes());
    else
      RebuildPackedLine(src + at, dst + at, g.Stride(), g.width);
  }
  return 1;
}

// Interpolates the missing field with `kernels`, or portably when it is
// null. `src` may be `dst`.
int32_t SixTapRun(const PictureArgs& a, const SixTapKernels* k) {
  const int32_t width = a.width, height = a.height, pitch = a.pitch, top_field = a.top_field;
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  const Layout layout = a.layout;
  if (k == nullptr) return layout == Layout::Planar420 ? SixTapPlanar420Portable(a) : SixTapPacked422Portable(a);
  // The band: n lines, every second one from line 5 (even lines kept) or 6.
  const ptrdiff_t first = KeepsEvenLines(top_field) ? 5 : 6;
  const ptrdiff_t count = height > 10 ? (static_cast<ptrdiff_t>(height) - 10) / 2 : 0;
  if (layout == Layout::Planar420) {
    if (!IsUsablePlanar420(width, height, pitch)) return 1;
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    // The whole picture is copied, then the band lines are rebuilt over
    // their first `covered` bytes; those bytes need no copy, and neither do
    // the kept lines' that the band copies itself.
    const ptrdiff_t covered = k->covers_pitch ? g.pitch : g.width;
    const ptrdiff_t last = first + 2 * (count - 1);
    const ptrdiff_t reach = k->copies_kept ? 5 : 0;
    ptrdiff_t from = 0;
    for (ptrdiff_t y = first - reach; count > 0 && y <= last + reach; ++y) {
      const bool band_parity = (y - first) % 2 == 0;  // y - first may be negative: % gives 0 or +-1
      if (band_parity ? (y < first || y > last) : !k->copies_kept) continue;
      const ptrdiff_t line = g.Line(y);
      CopyBytes(src + from, dst + from, line - from);
      from = line + covered;
    }
    CopyBytes(src + from, dst + from, g.PictureSize() - from);
    BandInTiles(k->band, src, dst, g.pitch, g.width, first, count);
  } else {
    if (!IsUsableGeometry(width, height, pitch)) return 1;
    const Packed422Geometry g = MakePacked422(width, height, pitch);
    PackedMargins(src, dst, g, KeepsEvenLines(top_field), 6, first, count);
    BandInTiles(k->band, src, dst, g.Stride(), g.LineBytes(), first, count);
  }
  return 1;
}

const Variant<SixTapKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "SixTapPlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "SixTapPacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kSixTapPlanar420Mmx, "SixTapPlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kSixTapPlanar420Sse2, "SixTapPlanar420Sse2"},
    {Layout::Planar420, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kSixTapPlanar420Avx2, "SixTapPlanar420Avx2"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kSixTapPacked422Mmx, "SixTapPacked422Mmx"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kSixTapPacked422Sse2, "SixTapPacked422Sse2"},
    {Layout::Packed422, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kSixTapPacked422Avx2, "SixTapPacked422Avx2"},
#endif
};

}  // namespace

const Operation<SixTapKernels> kSixTap = MakeOperation(kRows, SixTapRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL Simple_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                               int32_t height, int32_t pitch, int32_t top_field,
                                                               int32_t packed) {
  const strovex::PictureArgs a = {src, nullptr, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), 0, 0};
  return strovex::kSixTap.Dispatched(a);
}
