// Small YUV4MPEG2 clips for the command-line tool's tests: generated
// frames, whole streams, and a splitter for the streams the tool writes.
#ifndef STROVEX_TESTS_Y4M_CLIP_H
#define STROVEX_TESTS_Y4M_CLIP_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace strovex_test {

// `n` frames of `width` x `height` in stream layout (Y plane, then the two
// chroma planes: quarter size for 4:2:0, half width for 4:2:2): a textured
// background with a block that moves between frames and between the two
// fields of a frame (so it combs), plus a little noise.
std::vector<std::string> MakeStreamFrames(bool is422, int width, int height, int n, uint64_t seed);

// A stream: `header` (without newline), then each frame after its FRAME
// line (`frame_lines[i]` without newline, or "FRAME" when not given).
std::string MakeY4m(const std::string& header, const std::vector<std::string>& frames,
                    const std::vector<std::string>& frame_lines = {});

struct SplitStream {
  std::string error;  // empty when the stream is well formed
  std::string header;
  std::vector<std::string> frame_lines;
  std::vector<std::string> frames;
};
SplitStream SplitY4m(const std::string& data, size_t frame_bytes);

}  // namespace strovex_test

#endif
