// Luma clips for the field analysis's tests: a source picture (moving,
// panned, still, fine lines, noise) sampled at one instant per field
// period, woven into frames as a construction says.
#ifndef STROVEX_TESTS_ANALYSIS_CLIPS_H
#define STROVEX_TESTS_ANALYSIS_CLIPS_H

#include <stdint.h>

#include <vector>

namespace strovex_test {

using LumaPicture = std::vector<uint8_t>;

// Bands: sharp horizontal bands (of an even height that grows with the
// picture's) moving down by one line per field period over three quarters
// of the width, sharp vertical bars moving across in the rest. Such a
// horizontal edge weaves cleanly with the other frame's field on one side
// only, in a progressive picture as in an interlaced one; on a small
// picture the edges are much of what moved.
enum class Content { Moving, VerticalPan2, VerticalPan4, Still, FineLines, Noise, Bands };
// Progressive: both fields of one instant; Tff, Bff: woven from two
// instants in that order; Shift22: 2:2 film shifted by one field (the
// bottom field of one picture with the top field of the next); Telecine:
// 3:2 pulldown, four pictures in five frames.
enum class Build { Progressive, Tff, Bff, Shift22, Telecine };

// Frame k's top and bottom field instants.
void FieldInstants(Build b, int k, int* top, int* bottom);

// `frames` frames of width x height luma samples.
std::vector<LumaPicture> MakeLumaClip(Content c, Build b, int frames, int width, int height);

}  // namespace strovex_test

#endif
