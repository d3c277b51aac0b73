// The one dispatch rule shared by all six exports.
#ifndef STROVEX_FRAME_DISPATCH_H
#define STROVEX_FRAME_DISPATCH_H

#include <stdint.h>

#include "frame/cpu.h"

namespace strovex {

enum class Layout : int { Planar420 = 0, Packed422 = 1 };
enum class Path : int { Portable = 0, Mmx = 1, Sse2 = 2 };

inline Layout LayoutOf(int32_t packed) { return (packed & 0xFF) ? Layout::Packed422 : Layout::Planar420; }

// The code path for `width` and `pitch` (the two values an export tests) on
// a processor with the given flags.
inline Path ChoosePath(const ProcessorFeatureFlags& f, int32_t width, int32_t pitch) {
  if (f.HasSSE2 == 1 && width % 16 == 0 && pitch % 16 == 0) return Path::Sse2;
  if (f.HasMMX == 1 && width % 8 == 0 && pitch % 8 == 0) return Path::Mmx;
  return Path::Portable;
}

// Index into a VariantTable: layout first, then path.
inline int ChooseVariant(const ProcessorFeatureFlags& f, int32_t packed, int32_t width, int32_t pitch) {
  return static_cast<int>(LayoutOf(packed)) * 3 + static_cast<int>(ChoosePath(f, width, pitch));
}

// The six variants of one export, in the order Planar420 portable, MMX,
// SSE2, then Packed422 portable, MMX, SSE2.
template <typename Fn>
struct VariantTable {
  Fn variant[6];
  Fn Get(Layout layout, Path path) const { return variant[static_cast<int>(layout) * 3 + static_cast<int>(path)]; }
};

// Picks the variant for this call on this processor.
template <typename Fn>
inline Fn Dispatch(const VariantTable<Fn>& table, int32_t packed, int32_t width, int32_t pitch) {
  return table.variant[ChooseVariant(ProcessorFeatures, packed, width, pitch)];
}

// AVX2 implementations of an export's SSE2 results, Planar420 then
// Packed422; a null entry has none.
template <typename Fn>
struct Avx2Table {
  Fn variant[2];
};

// The function for a call: the variant of the dispatch rule, except that an
// SSE2 variant gives way to the AVX2 implementation of the same result when
// the processor has AVX2 (`wide`) and there is one.
template <typename Fn>
inline Fn Choose(const VariantTable<Fn>& table, const Avx2Table<Fn>& avx2, const ProcessorFeatureFlags& f,
                 const WideFeatureFlags& wide, int32_t packed, int32_t width, int32_t pitch) {
  const int i = ChooseVariant(f, packed, width, pitch);
  if (i % 3 == static_cast<int>(Path::Sse2) && wide.HasAVX2 == 1 && avx2.variant[i / 3] != nullptr)
    return avx2.variant[i / 3];
  return table.variant[i];
}

template <typename Fn>
inline Fn Dispatch(const VariantTable<Fn>& table, const Avx2Table<Fn>& avx2, int32_t packed, int32_t width,
                   int32_t pitch) {
  return Choose(table, avx2, ProcessorFeatures, WideFeatures, packed, width, pitch);
}

}  // namespace strovex

#endif
