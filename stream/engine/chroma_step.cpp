#include "engine/chroma_step.h"

#include "engine/methods.h"
#include "strovex.h"
#include "strovex_stream.h"

namespace strovex_stream {

// AUTO: the adaptive step (chroma/adaptive_chroma.h) on 4:2:0 pictures
// after every method whose table row says WOVEN_CHROMA (all but blend and
// mocomp, which rebuilds chroma with its own motion). Those methods leave
// the chroma planes as woven, so the chroma of moving edges stays combed; the adaptive step
// rebuilds it where it moves and keeps it where it is still, where
// ChromaCorrection (ON) would also rebuild it and lose its vertical detail
// (scripts/eval-quality measures both against ground truth). Blending
// already mixes the chroma lines, and Packed422 methods rebuild chroma
// together with luma. GRAY8 has no chroma to rebuild.
bool ChromaStepApplies(const Geometry& g, int method, int chroma) {
  if (!g.has_chroma) return false;
  switch (chroma) {
    case STROVEX_STREAM_CHROMA_ON:
      return true;
    case STROVEX_STREAM_CHROMA_OFF:
      return false;
    default:
      return g.chroma_420 && (MethodInfo(method)->flags & STROVEX_STREAM_METHOD_WOVEN_CHROMA) != 0;
  }
}

bool ChromaStepIsAdaptive(const Geometry& g, int method, int chroma) {
  return chroma != STROVEX_STREAM_CHROMA_ON && ChromaStepApplies(g, method, chroma);
}

void RunChromaStep(const ChromaStepCall& c) {
  const Geometry& g = *c.geometry;
  if (!ChromaStepApplies(g, c.method, c.chroma)) return;
  if (!ChromaStepIsAdaptive(g, c.method, c.chroma)) {
    ChromaCorrection(c.dst, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field, g.packed);
    return;
  }
  // A frame that is its own neighbour shows no change.
  const NeighbourTime time = c.neighbour == nullptr || c.neighbour == c.src ? NeighbourTime::None : c.neighbour_time;
  AdaptiveChroma(
      {c.src, c.neighbour, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field != 0, c.kept_first, time});
}

}  // namespace strovex_stream
