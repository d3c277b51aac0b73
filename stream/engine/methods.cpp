#include "engine/methods.h"

#include "mocomp/mocomp.h"
#include "strovex.h"

namespace strovex_stream {

namespace {

constexpr uint32_t Bit(int param) { return uint32_t{1} << param; }

// The area method's parameters. The comb score's scale differs between the
// code paths (the vector paths score halved samples); on widths that are
// multiples of 16 the defaults rebuild combs of a few levels and more. Of
// the values tried on interlaced test patterns they gave the best luma
// PSNR on moving content; pictures with much still, fine horizontal detail
// do better with a higher threshold. The ranges are those in which every
// code path of AreaBasedDeinterlace runs its own arithmetic (the vector
// paths take comb_threshold 0..32767 and edge_weight 0..65535; the
// portable path scores exactly for any value).
const StrovexStreamParam kParams[kParamCount] = {
    {"comb-threshold", "combing score above which a pixel is rebuilt", 0, 32767, 16},
    {"edge-weight", "how strongly a vertical edge lowers the combing score", 0, 65535, 16},
};

const StrovexStreamMethod kMethods[kMethodCount] = {
    {"double", "DoubleLine_Deinterlace", "line doubling: the other field rebuilt from the lines above and below", 0, 0,
     0, STROVEX_STREAM_METHOD_WOVEN_CHROMA},
    {"blend", "Blending_Deinterlace", "vertical blending of every line with its neighbours (1/4, 1/2, 1/4)", 0, 0, 0,
     0},
    {"sixtap", "Simple_Deinterlace", "six-tap interpolation, keeping woven pixels that agree with it", 0, 0, 0,
     STROVEX_STREAM_METHOD_WOVEN_CHROMA},
    {"motion", "DeinterlaceBasedMotion",
     "motion-adaptive: still areas woven, moving pixels rebuilt along edges (uses the neighbouring frame)",
     STROVEX_STREAM_NEIGHBOUR_PREVIOUS | STROVEX_STREAM_NEIGHBOUR_NEXT, 1, 0, STROVEX_STREAM_METHOD_WOVEN_CHROMA},
    {"area", "AreaBasedDeinterlace", "rebuilds only pixels whose neighbourhood shows combing", 0, 0,
     Bit(kParamCombThreshold) | Bit(kParamEdgeWeight), STROVEX_STREAM_METHOD_WOVEN_CHROMA},
    {"mocomp", "(the stream library's own)",
     "motion-compensated: the other field rebuilt along edges and from the frames before and after, moved along "
     "the motion (one frame of look-ahead; rebuilds chroma too)",
     STROVEX_STREAM_NEIGHBOUR_PREVIOUS | STROVEX_STREAM_NEIGHBOUR_NEXT, 1, 0, 0},
};

}  // namespace

const StrovexStreamMethod* MethodInfo(int method) {
  return method >= 0 && method < kMethodCount ? &kMethods[method] : nullptr;
}

const StrovexStreamParam* ParamInfo(int param) { return param >= 0 && param < kParamCount ? &kParams[param] : nullptr; }

bool NeedsNeighbour(int method) {
  const StrovexStreamMethod* m = MethodInfo(method);
  return m != nullptr && (m->neighbours & STROVEX_STREAM_NEIGHBOUR_PREVIOUS) != 0;
}

// Motion copies the kept lines, the first and last lines and (Planar420)
// the chroma block, and writes every picture byte of each rebuilt line,
// with pitch = width; a Packed422 picture of height 1 is the one it leaves
// unwritten. The other methods skip pictures below their minimum sizes.
// Mocomp writes every picture byte (pitch = width).
bool NeedsBothNeighbours(int method) { return method == kMethodMocomp; }

bool WritesWholePicture(int method, const Geometry& g) {
  return (method == kMethodMotion && g.picture_height >= 2) || method == kMethodMocomp;
}

void RunMethod(int method, const PictureCall& c) {
  const Geometry& g = *c.geometry;
  switch (method) {
    case kMethodDouble:
      DoubleLine_Deinterlace(c.src, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field, g.packed);
      break;
    case kMethodBlend:
      Blending_Deinterlace(c.src, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field, g.packed);
      break;
    case kMethodSixtap:
      Simple_Deinterlace(c.src, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field, g.packed);
      break;
    case kMethodMotion:
      DeinterlaceBasedMotion(c.neighbour, c.src, c.dst, g.picture_width, g.picture_height, c.top_field, g.pitch,
                             g.packed);
      break;
    case kMethodArea:
      AreaBasedDeinterlace(c.src, c.dst, c.params[kParamEdgeWeight], g.picture_width, g.picture_height,
                           c.params[kParamCombThreshold], g.pitch, c.top_field, g.packed);
      break;
    case kMethodMocomp: {
      // Working memory per thread: outputs may be rendered on several.
      thread_local MocompScratch scratch;
      MocompPicture(c.previous, c.src, c.next, c.dst, g.picture_width, g.picture_height, g.pitch, c.top_field,
                    c.first_field, g.packed, &scratch);
      break;
    }
    default:
      break;
  }
}

}  // namespace strovex_stream
