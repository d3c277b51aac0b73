// The motion-adaptive chroma step of 4:2:0 pictures.
//
// Every method of the library leaves the chroma lines of a Planar420
// picture woven: the lines of the kept field belong to its time, those of
// the other field to the other field's time. ChromaCorrection rebuilds the
// other field's lines everywhere, which loses the vertical chroma detail of
// still areas. This step rebuilds a chroma sample of the other field only
// as far as the chroma there changes against the neighbouring frame:
//
// For a sample x of a rebuilt line, with A and B the kept lines above and
// below (at the first or last line of a plane, the one kept line next to it
// for both), W the sample's own woven value and the neighbour's samples at
// the same places marked with a prime:
//
//   averaged: the neighbour's other field lies on the other side of the
//             kept field in time (the frame before, when the kept field
//             comes first); otherwise it lies beyond the woven field, two
//             fields further from the kept one (the first frame of a
//             stream, which compares with the frame after it)
//   D = max(|W - W'| / 2, 3 (|A - A'| + |B - B'|) / 8) averaged,
//       max(|W - W'| / 2, 9 (|A - A'| + |B - B'|) / 16) otherwise
//       (all rounded down)
//   centre = (W + W' + 1) / 2 averaged: the other field's value at the
//            kept field's time, between its two times;
//            (5 W - W' + 2) / 4 otherwise (rounded down, within 0..255):
//            the woven sample moved a quarter of its change against the
//            neighbour's further, toward the kept field's time a field
//            away, and the kept lines' change counting half as much again
//   S = the edge-directed average of A and B: (A[x+d] + B[x-d] + 1) / 2 for
//       the direction d in {0, -1, +1} of the smallest |A[x+d] - B[x-d]|,
//       the slanted ones costing 4 more and taken only when strictly
//       cheaper (in that order); at the first and last sample of a line
//       only d = 0
//   out = S clamped to [centre - D, centre + D] (within 0..255)
//
// Where nothing changes against the neighbour (still content) D is 0 and
// the woven sample stays exactly; where the chroma moves, S is let through
// as far as the change allows, so a moving edge is rebuilt from the kept
// field. Every row of the line kernel gives the portable row's bytes.
#ifndef STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_H
#define STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_H

#include <stddef.h>
#include <stdint.h>

#include "core/levels.h"

namespace strovex_stream {

// One rebuilt chroma line: `width` samples of each line read, `width`
// samples of `dst` written, nothing else. `dst` may be `woven`.
struct AdaptiveChromaLine {
  const uint8_t* above;
  const uint8_t* below;
  const uint8_t* woven;
  const uint8_t* n_above;  // the neighbour's lines at the same places
  const uint8_t* n_below;
  const uint8_t* n_woven;
  uint8_t* dst;
  int32_t width;
  int32_t average_centre;  // nonzero: centre = (W + W' + 1) / 2
};

using AdaptiveChromaLineFn = void (*)(const AdaptiveChromaLine& line);

void AdaptiveChromaLinePortable(const AdaptiveChromaLine& line);
#if STROVEX_STREAM_X86
void AdaptiveChromaLineSse2(const AdaptiveChromaLine& line);
void AdaptiveChromaLineAvx2(const AdaptiveChromaLine& line);
#endif

extern const KernelRow<AdaptiveChromaLineFn> kAdaptiveChromaLineRows[STROVEX_STREAM_X86 ? 3 : 1];

// Where the neighbouring frame lies in time.
enum class NeighbourTime { None, Before, After };

// A Planar420 picture as the exports of strovex.h take it: luma `height`
// lines of `pitch` bytes, then the two chroma planes of height/2 lines of
// pitch/2 bytes, width/2 samples each.
struct AdaptiveChromaCall {
  const uint8_t* src;        // the input frame, chroma woven
  const uint8_t* neighbour;  // the neighbouring input frame, same geometry
  uint8_t* dst;              // receives the rebuilt chroma lines; may be src
  int32_t width, height, pitch;
  bool keep_top;    // the kept field is the top one (even chroma lines kept)
  bool kept_first;  // the kept field is the frame's first in time
  NeighbourTime neighbour_time;
};

// Rebuilds the other field's chroma lines of both planes into `dst` from
// `src` and the neighbour: only the width/2 samples of those lines are
// written (the kept lines, luma and slack bytes are left as they are).
// Without a neighbour (NeighbourTime::None, or none given) no change can be
// seen and nothing is written; a plane of one line has no kept line next to
// its other field and is left alone too.
void AdaptiveChroma(const AdaptiveChromaCall& call);

}  // namespace strovex_stream

#endif
