// The one dispatch rule shared by all six exports: the layout from `packed`,
// the result path from the processor and the alignment of width and pitch.
#ifndef STROVEX_FRAME_DISPATCH_H
#define STROVEX_FRAME_DISPATCH_H

#include <stdint.h>

#include "frame/cpu.h"

namespace strovex {

enum class Layout : int { Planar420 = 0, Packed422 = 1 };
enum class Path : int { Portable = 0, Mmx = 1, Sse2 = 2 };

inline Layout LayoutOf(int32_t packed) { return (packed & 0xFF) ? Layout::Packed422 : Layout::Planar420; }

// The bytes a path moves at once: width and pitch are multiples of it
// whenever the path is chosen.
constexpr int32_t PathGroup(Path path) { return path == Path::Sse2 ? 16 : path == Path::Mmx ? 8 : 1; }

// The code path for `width` and `pitch` (the two values an export tests) on
// a processor with the given flags.
inline Path ChoosePath(const ProcessorFeatureFlags& f, int32_t width, int32_t pitch) {
  const auto fits = [width, pitch](Path p) { return width % PathGroup(p) == 0 && pitch % PathGroup(p) == 0; };
  if (f.HasSSE2 == 1 && fits(Path::Sse2)) return Path::Sse2;
  if (f.HasMMX == 1 && fits(Path::Mmx)) return Path::Mmx;
  return Path::Portable;
}

}  // namespace strovex

#endif
