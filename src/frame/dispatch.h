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

}  // namespace strovex

#endif
