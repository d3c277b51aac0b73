// The demo's test clip: a progressive ground truth rendered at the field
// rate (moving objects, diagonal edges, fine horizontal detail, a slow pan)
// and woven into interlaced frames, top field first.
#ifndef STROVEX_TOOLS_CLIP_H
#define STROVEX_TOOLS_CLIP_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace strovex_cli {

struct Clip {
  int width = 0;
  int height = 0;
  int frames = 0;  // interlaced frames; the truth has twice as many pictures
  // 4:2:0 pictures (Y, then U and V at half size), one per field time.
  std::vector<std::vector<uint8_t>> truth;

  size_t PictureBytes() const { return static_cast<size_t>(width) * height * 3 / 2; }
  // Interlaced frame i: even lines from truth 2i, odd lines from truth
  // 2i+1 (chroma lines alike).
  std::vector<uint8_t> Woven(int frame) const;
  // The truth at the time of frame i's first field.
  const std::vector<uint8_t>& TruthOf(int frame) const { return truth[2 * static_cast<size_t>(frame)]; }
};

// `width` and `height` even.
Clip MakeDemoClip(int width, int height, int frames);

// Mean squared error of the luma planes of two 4:2:0 pictures.
double LumaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height);
// The same over both chroma planes together.
double ChromaSquaredError(const uint8_t* a, const uint8_t* b, int width, int height);
// 10 log10(255^2 / mse); 99 for identical pictures.
double Psnr(double mse);

}  // namespace strovex_cli

#endif
