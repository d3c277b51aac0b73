#include "engine/chroma_step.h"

#include "engine/methods.h"
#include "strovex.h"
#include "strovex_stream.h"

namespace strovex_stream {

// AUTO: 4:2:0 pictures after every method but blend and mocomp (which
// rebuilds chroma with its own motion). Those methods leave
// the chroma planes as woven, so the chroma of moving edges stays combed,
// and the correction makes it follow the kept field; blending already
// mixes the chroma lines, and Packed422 methods rebuild chroma together
// with luma, where the correction only loses vertical chroma detail (both
// measured against ground truth). GRAY8 has no chroma to rebuild.
bool ChromaStepApplies(const Geometry& g, int method, int chroma) {
  if (!g.has_chroma) return false;
  switch (chroma) {
    case STROVEX_STREAM_CHROMA_ON:
      return true;
    case STROVEX_STREAM_CHROMA_OFF:
      return false;
    default:
      return g.chroma_420 && method != kMethodBlend && method != kMethodMocomp;
  }
}

void RunChromaStep(const ChromaStepCall& c) {
  const Geometry& g = *c.geometry;
  if (!ChromaStepApplies(g, c.method, c.chroma)) return;
  ChromaCorrection(c.dst, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field, g.packed);
}

}  // namespace strovex_stream
