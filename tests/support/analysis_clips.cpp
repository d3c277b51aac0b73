// Luma clips for the field analysis's tests, built field by field from a
// source picture of known instants.
#include "support/analysis_clips.h"

#include <math.h>
#include <string.h>

namespace strovex_test {

namespace {

// Noise of its own (the clips are also built by the element's tests, which
// link nothing else of the test support).
uint8_t NoiseByte(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint8_t>((z ^ (z >> 31)) >> 56);
}

// The source picture at instant t (one instant per field period).
LumaPicture Source(Content c, int t, uint64_t seed, int width, int height) {
  LumaPicture p(static_cast<size_t>(width) * height);
  uint64_t noise = seed * 7919 + static_cast<uint64_t>(t) + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double fx = x, fy = y;
      switch (c) {
        case Content::Moving:
          fx += 1.5 * t;
          fy += 0.5 * t;
          break;
        case Content::VerticalPan2:  // 2 lines per frame
          fy += t;
          break;
        case Content::VerticalPan4:
          fy += 2 * t;
          break;
        default:
          break;
      }
      double v =
          128 + 60 * sin(fx * 0.21 + fy * 0.13) + 40 * sin(fx * 0.05 - fy * 0.31) + 25 * sin(fx * 0.7) * cos(fy * 0.45);
      if (c == Content::FineLines) v = (y % 2 == 0) ? 200 : (x < width / 2 ? 30 : (y % 4 == 1 ? 90 : 30));
      if (c == Content::Noise) v = NoiseByte(&noise);
      if (c == Content::Bands) {
        // Bands of an even height, h/48 lines or so, a quarter of their
        // period, in the left three quarters; bars in the rest.
        const int band = 2 * (height / 48 > 1 ? height / 48 : 1);
        if (x < width * 3 / 4)
          v = (y + t) % (4 * band) < band ? 180 : 60;
        else
          v = fmod((x + 1.5 * t) / 24, 1.0) < 0.5 ? 180 : 70;
      }
      p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return p;
}

}  // namespace

// Frame k's (top instant, bottom instant).
void FieldInstants(Build b, int k, int* top, int* bottom) {
  switch (b) {
    case Build::Progressive:
      *top = *bottom = 2 * k;
      return;
    case Build::Tff:
      *top = 2 * k;
      *bottom = 2 * k + 1;
      return;
    case Build::Bff:
      *top = 2 * k + 1;
      *bottom = 2 * k;
      return;
    case Build::Shift22:
      *top = 2 * k + 2;
      *bottom = 2 * k;
      return;
    case Build::Telecine: {
      static const int film[5][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 3}};
      const int j = k / 5, p = k % 5;
      *top = 2 * (4 * j + film[p][0]);
      *bottom = 2 * (4 * j + film[p][1]);
      return;
    }
  }
}

std::vector<LumaPicture> MakeLumaClip(Content c, Build b, int frames, int width, int height) {
  std::vector<LumaPicture> clip;
  for (int k = 0; k < frames; ++k) {
    int t = 0, u = 0;
    FieldInstants(b, k, &t, &u);
    const LumaPicture top = Source(c, t, 1, width, height), bottom = Source(c, u, 1, width, height);
    LumaPicture f = bottom;
    for (int y = 0; y < height; y += 2)
      memcpy(&f[static_cast<size_t>(y) * width], &top[static_cast<size_t>(y) * width], width);
    clip.push_back(f);
  }
  return clip;
}

}  // namespace strovex_test
