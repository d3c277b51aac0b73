// The method table: each deinterlacing method is one export of strovex.h,
// called on a library picture of a stream's geometry.
#ifndef STROVEX_STREAM_ENGINE_METHODS_H
#define STROVEX_STREAM_ENGINE_METHODS_H

#include <stdint.h>

#include "engine/format.h"
#include "strovex_stream.h"

namespace strovex_stream {

// Indices of the method table (strovex_stream_method).
enum MethodId : int {
  kMethodDouble = 0,
  kMethodBlend,
  kMethodSixtap,
  kMethodMotion,
  kMethodArea,
  kMethodMocomp,
  kMethodCount
};
// Indices of the parameter table (strovex_stream_param).
enum ParamId : int { kParamCombThreshold = 0, kParamEdgeWeight, kParamCount };

const StrovexStreamMethod* MethodInfo(int method);
const StrovexStreamParam* ParamInfo(int param);
bool NeedsNeighbour(int method);
// Whether the method reads the frames before and after (and so waits for
// the next frame before each output).
bool NeedsBothNeighbours(int method);

// One picture: `neighbour` is the picture next to `src` in time (read by
// methods that need a neighbour only); a nonzero `top_field` keeps the even
// lines. `params` holds a value for every parameter.
struct PictureCall {
  const Geometry* geometry;
  const uint8_t* neighbour;
  const uint8_t* src;
  uint8_t* dst;
  int32_t top_field;
  const int32_t* params;
  // Methods that need both neighbours: the frames before and after `src`
  // (null where there is none), and whether the kept field is the earlier
  // of the frame's two.
  const uint8_t* previous;
  const uint8_t* next;
  int32_t first_field;
};

// Whether the method writes every byte of the picture, so that dst needs
// no prefill with src.
bool WritesWholePicture(int method, const Geometry& g);

// The method's export on the picture (dst prefilled as WritesWholePicture
// says by the caller).
void RunMethod(int method, const PictureCall& call);

}  // namespace strovex_stream

#endif
