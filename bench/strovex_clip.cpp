// Writes an interlaced 720x576 4:2:0 YUV4MPEG2 clip for the throughput
// measurement of the command-line tool: a still, slightly noisy background
// with rectangles moving at different speeds, each field sampled at its own
// moment (top field first), so that the motion-adaptive method finds both
// still and moving areas.
//
//   strovex_clip OUTPUT.y4m FRAMES
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

constexpr int kWidth = 720, kHeight = 576;

struct Mover {
  int x0, y0, w, h, dx, dy, value;
};
const Mover kMovers[] = {
    {40, 60, 120, 90, 3, 0, 230},
    {300, 200, 60, 160, -5, 1, 20},
    {500, 380, 180, 70, 2, -1, 180},
    {100, 420, 50, 50, 7, 0, 90},
};

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}

unsigned char Luma(int x, int y, int t, uint32_t frame) {
  for (const Mover& m : kMovers) {
    const int mx = ((m.x0 + m.dx * t) % kWidth + kWidth) % kWidth,
              my = ((m.y0 + m.dy * t) % kHeight + kHeight) % kHeight;
    if (x >= mx && x < mx + m.w && y >= my && y < my + m.h) return static_cast<unsigned char>(m.value);
  }
  const int noise = static_cast<int>(Hash(static_cast<uint32_t>(y * kWidth + x) ^ (frame * 0x9E3779B9u)) % 5) - 2;
  return static_cast<unsigned char>(60 + (x + 2 * y) / 12 % 120 + noise);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: strovex_clip OUTPUT.y4m FRAMES\n");
    return 2;
  }
  const long frames = strtol(argv[2], nullptr, 10);
  FILE* f = fopen(argv[1], "wb");
  if (f == nullptr || frames <= 0) {
    fprintf(stderr, "strovex_clip: cannot write %s frames to %s\n", argv[2], argv[1]);
    return 1;
  }
  fprintf(f, "YUV4MPEG2 W%d H%d F25:1 It A16:15 C420jpeg\n", kWidth, kHeight);
  std::vector<unsigned char> pic(kWidth * kHeight * 3 / 2);
  for (long k = 0; k < frames; ++k) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pic[y * kWidth + x] = Luma(x, y, static_cast<int>(2 * k + (y & 1)), static_cast<uint32_t>(k));
    for (int i = kWidth * kHeight; i < static_cast<int>(pic.size()); ++i)
      pic[i] = static_cast<unsigned char>(112 + (i / kWidth) % 32);
    fputs("FRAME\n", f);
    fwrite(pic.data(), 1, pic.size(), f);
  }
  if (fclose(f) != 0) {
    fprintf(stderr, "strovex_clip: write error on %s\n", argv[1]);
    return 1;
  }
  return 0;
}
