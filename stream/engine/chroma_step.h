// The chroma step after a method: the one place that decides whether and
// how a deinterlaced picture's chroma is rebuilt (strovex_stream.h,
// "Chroma").
#ifndef STROVEX_STREAM_ENGINE_CHROMA_STEP_H
#define STROVEX_STREAM_ENGINE_CHROMA_STEP_H

#include <stdint.h>

#include "chroma/adaptive_chroma.h"
#include "engine/format.h"

namespace strovex_stream {

struct ChromaStepCall {
  const Geometry* geometry;
  int method;                // MethodId that ran
  int chroma;                // StrovexStreamChroma
  const uint8_t* src;        // the input picture
  const uint8_t* neighbour;  // the chroma's neighbouring picture (null: none)
  NeighbourTime neighbour_time;
  uint8_t* dst;  // the method's output, rebuilt in place
  int32_t top_field;
  bool kept_first;  // the kept field is the frame's first in time
};

// Whether RunChromaStep changes anything for these settings.
bool ChromaStepApplies(const Geometry& g, int method, int chroma);

// Whether the step is the adaptive one, which compares the chroma with a
// neighbouring frame (the engine gives it one for every method).
bool ChromaStepIsAdaptive(const Geometry& g, int method, int chroma);

// The chroma step: the entry point every deinterlaced picture goes through
// after its method.
void RunChromaStep(const ChromaStepCall& call);

}  // namespace strovex_stream

#endif
