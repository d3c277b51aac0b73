// Scalar model of motion-adaptive deinterlacing per path: the raw motion
// test, erosion, dilation, the interpolated lines and the line structure,
// written pixel by pixel from the operation's rules.
#ifndef STROVEX_TESTS_MODEL_MOTION_H
#define STROVEX_TESTS_MODEL_MOTION_H

#include <stdint.h>

#include <vector>

#include "support/picture.h"

namespace strovex_test {

// Flag values a path stores: 1 portable, 0xFF vector.
uint8_t ModelMotionFlag(Path path);

// Border columns that the path's map filters leave alone at each end.
int ModelFilterBorder(Path path);

// The raw flags, M = height/2 - 1 rows of `width` bytes. `src` and `prev`
// point at the first line the test reads.
std::vector<uint8_t> ModelRawMotionMap(Path path, const Geometry& g, const uint8_t* src, const uint8_t* prev);

// Erosion and dilation on maps of `rows` rows of `width` bytes. They write
// what the filters write: erosion every row of `to` (rows 0 and M-1 as
// copies), dilation rows 1 to M-2; nothing when rows < 3.
void ModelErode(Path path, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int width, int rows);
void ModelDilate(Path path, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int width, int rows);

// The finished map: raw test, erosion, dilation.
std::vector<uint8_t> ModelMotionMap(Path path, const Geometry& g, const uint8_t* src, const uint8_t* prev);

// The whole operation as the variant of (g.layout, path) produces it,
// including the documented choices (narrow or misfit pictures on a vector
// path run the portable variant; odd heights weave their last unruled
// line). `weave` models a call without scratch memory: the lines that
// would be rebuilt are copied instead.
void ModelMotion(Path path, const Geometry& g, int32_t top_field, const uint8_t* prev, const uint8_t* src, uint8_t* dst,
                 bool weave = false);

// One lane of the edge-directed median: `above` and `below` point at the
// lane, neighbours of the same kind `step` bytes apart. `force_vertical`
// is the vector paths' chroma rule.
uint8_t ModelEdgeDirectedMedian(Path path, const uint8_t* above, const uint8_t* below, int step, bool force_vertical);

}  // namespace strovex_test

#endif
