// Frames for the stream library's tests: planes at any stride and place,
// with canary bytes around every line, and the library picture a frame
// must become, built here sample by sample from the documented rules.
#ifndef STROVEX_TESTS_STREAM_FRAMES_H
#define STROVEX_TESTS_STREAM_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "strovex_stream.h"

namespace strovex_stream_test {

// Planes of one frame in memory order, each line followed by `extra`
// canary bytes.
struct TestFrame {
  int format = STROVEX_STREAM_FORMAT_I420;
  int32_t width = 0, height = 0;
  int planes = 0;
  std::vector<std::vector<uint8_t>> bytes = std::vector<std::vector<uint8_t>>(3);
  int32_t strides[3] = {0, 0, 0};
  size_t line_bytes[3] = {0, 0, 0};
  int32_t rows[3] = {0, 0, 0};

  uint8_t* Plane(int p) { return p < planes ? bytes[p].data() : nullptr; }
  const uint8_t* Plane(int p) const { return p < planes ? bytes[p].data() : nullptr; }
  StrovexStreamFrame Describe(uint32_t flags, int64_t pts, int64_t duration) const;
};

// A frame with random samples (the canary bytes of a fixed value) and
// `extra` bytes of slack after each line.
TestFrame MakeFrame(int format, int32_t width, int32_t height, int32_t extra, uint64_t seed);
// An empty frame of the same shape, every byte `fill`.
TestFrame BlankLike(const TestFrame& f, int32_t extra, uint8_t fill);

// The library picture of `f`, built from the documented rules; `packed`,
// `pw`, `ph` receive the exports' arguments (pitch = pw).
std::vector<uint8_t> ReferencePicture(const TestFrame& f, int32_t* packed, int32_t* pw, int32_t* ph);
// The frame bytes of picture `pic` written into `f`'s lines.
void ReferenceCrop(const std::vector<uint8_t>& pic, TestFrame* f);

// Empty when the lines (picture bytes only) of both frames are equal.
std::string CompareFrames(const TestFrame& expected, const TestFrame& actual);

}  // namespace strovex_stream_test

#endif
