/*
 * Generates raw frames as byte strings, joins them into a YUV4MPEG2 stream and cuts such a stream
 * apart again. The stream holds a header line, then for each frame a text line and its raw bytes.
 * No frame length is read from it, so the splitter's caller must supply one.
 */
#include "support/y4m_clip.h"

#include <algorithm>

#include "support/picture.h"

namespace strovex_test {

// One generator runs through all frames, so an added or reordered draw changes the noise that
// follows.
std::vector<std::string> MakeStreamFrames(bool is422, int width, int height, int n, uint64_t seed) {
  Rng rng(seed);
  // Chroma planes of odd sizes are half the size rounded up.
  const int cw = (width + 1) / 2, ch = is422 ? height : (height + 1) / 2;
  std::vector<std::string> frames;
  for (int f = 0; f < n; ++f) {
    // A 5 x 3 frame takes 15 + 2 * 3 * 2 = 27 bytes in 4:2:0 and 15 + 2 * 3 * 3 = 33 in 4:2:2.
    std::string pic(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch, '\0');
    auto luma = [&](int x, int y) {
      // The block is 2 pixels further right in the second field.
      const int bx = 4 + 5 * f + (y % 2) * 2, by = height / 4;
      const bool in_block = x >= bx && x < bx + width / 3 && y >= by && y < by + height / 2;
      const int v = in_block ? 200 : 40 + (x * 3 + y * 5) % 120;
      return static_cast<char>(std::min(255, std::max(0, v + static_cast<int>(rng.Below(5)) - 2)));
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pic[static_cast<size_t>(y) * width + x] = luma(x, y);
    // The largest sum is 100 + 40 + 49 + 2 = 191, so chroma needs no clamping.
    for (int p = 0; p < 2; ++p)
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          pic[static_cast<size_t>(width) * height + (static_cast<size_t>(p) * ch + y) * cw + x] =
              static_cast<char>(100 + p * 40 + (x + 2 * y + 3 * f) % 50 + static_cast<int>(rng.Below(3)));
    frames.push_back(std::move(pic));
  }
  return frames;
}

std::string MakeY4m(const std::string& header, const std::vector<std::string>& frames,
                    const std::vector<std::string>& frame_lines) {
  std::string out = header + "\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    out += (i < frame_lines.size() ? frame_lines[i] : std::string("FRAME")) + "\n";
    out += frames[i];
  }
  return out;
}

// On an error the parts read so far stay in the result; after a short frame, frame_lines has one
// entry more than frames.
SplitStream SplitY4m(const std::string& data, size_t frame_bytes) {
  SplitStream s;
  size_t nl = data.find('\n');
  if (nl == std::string::npos) {
    s.error = "no header line";
    return s;
  }
  s.header = data.substr(0, nl);
  size_t pos = nl + 1;
  while (pos < data.size()) {
    nl = data.find('\n', pos);
    if (nl == std::string::npos) {
      s.error = "frame line without newline";
      return s;
    }
    s.frame_lines.push_back(data.substr(pos, nl - pos));
    pos = nl + 1;
    if (data.size() - pos < frame_bytes) {
      s.error = "short frame";
      return s;
    }
    // Pixel data may contain newline bytes, so a frame is taken by count and not by searching.
    s.frames.push_back(data.substr(pos, frame_bytes));
    pos += frame_bytes;
  }
  return s;
}

}  // namespace strovex_test
