// Frames for the stream library's tests: planes at any stride and place,
// with canary bytes around every line, and the library picture a frame
// must become, built here sample by sample from the documented rules.
#ifndef STROVEX_TESTS_STREAM_FRAMES_H
#define STROVEX_TESTS_STREAM_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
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

// A stream and an output that free themselves.
struct StreamDeleter {
  void operator()(StrovexStream* s) const { strovex_stream_destroy(s); }
};
using StreamPtr = std::unique_ptr<StrovexStream, StreamDeleter>;
struct OutputDeleter {
  void operator()(StrovexStreamOutput* o) const { strovex_stream_output_free(o); }
};
using OutputPtr = std::unique_ptr<StrovexStreamOutput, OutputDeleter>;

// The default configuration for that format, size and method (by name).
StrovexStreamConfig Config(int format, int32_t w, int32_t h, const char* method);
// The stream of `c`; a failed test (with the library's message) where it
// is refused.
StreamPtr Create(const StrovexStreamConfig& c);
// Every output the stream has ready, in order; the pull that ends the list
// must leave no output behind.
std::vector<OutputPtr> PullAll(StrovexStream* s);
// Output `o` rendered into a frame shaped like `like`, without slack.
TestFrame Render(StrovexStreamOutput* o, const TestFrame& like);

}  // namespace strovex_stream_test

#endif
