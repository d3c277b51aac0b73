/*
 * Converts between the stream's planar frames and the pictures the library works on. GeometryFor
 * works out all sizes once, and the other functions take their offsets from its result, so both
 * directions agree on the layout. FrameToPicture and PictureToFrame choose among three routes:
 * repacking for 4:2:2, a plain copy for even 4:2:0, and extending or cropping the luma for odd
 * 4:2:0.
 */
#include "convert.h"

#include <string.h>

#include <algorithm>

namespace strovex_cli {

PictureGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height) {
  PictureGeometry g;
  g.chroma = chroma;
  g.frame_width = width;
  g.frame_height = height;
  g.width = width + width % 2;
  g.height = chroma == Chroma::k420 ? height + height % 2 : height;
  g.pitch = g.width;
  g.packed = chroma == Chroma::k422 ? 1 : 0;
  const size_t luma = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  g.bytes = chroma == Chroma::k420 ? luma * 3 / 2 : luma * 2;
  const size_t frame_luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Computed from the evened size, which rounds the chroma up. A 5x3 frame in 4:2:0 gives a 6x4
  // picture and 3x2 chroma planes: 15 + 2 * 6 = 27 bytes in the stream, 36 in the picture.
  const size_t chroma_plane =
      static_cast<size_t>(g.width / 2) * static_cast<size_t>(g.height / (chroma == Chroma::k420 ? 2 : 1));
  g.frame_bytes = frame_luma + 2 * chroma_plane;
  return g;
}

namespace {

// Luma lines of `width` bytes to lines of `g.width` (the last byte
// repeated), and the last line repeated up to `g.height` lines.
void ExtendLuma(const uint8_t* in, uint8_t* out, const PictureGeometry& g) {
  const size_t w = static_cast<size_t>(g.frame_width), pw = static_cast<size_t>(g.width);
  for (int32_t y = 0; y < g.height; ++y) {
    const uint8_t* line = in + static_cast<size_t>(std::min(y, g.frame_height - 1)) * w;
    uint8_t* dst = out + static_cast<size_t>(y) * pw;
    memcpy(dst, line, w);
    // The picture is at most one column wider than the frame, so one byte fills the gap.
    if (pw > w) dst[w] = line[w - 1];
  }
}

void CropLuma(const uint8_t* in, uint8_t* out, const PictureGeometry& g) {
  const size_t w = static_cast<size_t>(g.frame_width), pw = static_cast<size_t>(g.width);
  for (int32_t y = 0; y < g.frame_height; ++y)
    memcpy(out + static_cast<size_t>(y) * w, in + static_cast<size_t>(y) * pw, w);
}

}  // namespace

void Planar422ToPacked(const uint8_t* planar, uint8_t* packed, const PictureGeometry& g) {
  const size_t w = static_cast<size_t>(g.frame_width), cw = static_cast<size_t>(g.width) / 2;
  const uint8_t* y_plane = planar;
  // Plane sizes can use g.height because 4:2:2 leaves the height as it is; only the width may have
  // grown.
  const uint8_t* u_plane = y_plane + w * static_cast<size_t>(g.height);
  const uint8_t* v_plane = u_plane + cw * static_cast<size_t>(g.height);
  for (int32_t line = 0; line < g.height; ++line) {
    const uint8_t* y = y_plane + line * w;
    const uint8_t* u = u_plane + line * cw;
    const uint8_t* v = v_plane + line * cw;
    uint8_t* out = packed + static_cast<size_t>(line) * 2 * static_cast<size_t>(g.width);
    for (size_t k = 0; k < cw; ++k) {
      out[4 * k] = y[2 * k];
      out[4 * k + 1] = u[k];
      // With an odd width the last group has no second luma sample, so the last one is repeated:
      // for w = 5 and k = 2, index 5 becomes 4.
      out[4 * k + 2] = y[std::min(2 * k + 1, w - 1)];
      out[4 * k + 3] = v[k];
    }
  }
}

void PackedToPlanar422(const uint8_t* packed, uint8_t* planar, const PictureGeometry& g) {
  const size_t w = static_cast<size_t>(g.frame_width), cw = static_cast<size_t>(g.width) / 2;
  uint8_t* y_plane = planar;
  uint8_t* u_plane = y_plane + w * static_cast<size_t>(g.height);
  uint8_t* v_plane = u_plane + cw * static_cast<size_t>(g.height);
  for (int32_t line = 0; line < g.height; ++line) {
    uint8_t* y = y_plane + line * w;
    uint8_t* u = u_plane + line * cw;
    uint8_t* v = v_plane + line * cw;
    const uint8_t* in = packed + static_cast<size_t>(line) * 2 * static_cast<size_t>(g.width);
    for (size_t k = 0; k < cw; ++k) {
      y[2 * k] = in[4 * k];
      u[k] = in[4 * k + 1];
      // Skips the repeated sample of an odd width. Written out, it would land on the first sample
      // of the next line, or in the U plane after the last line.
      if (2 * k + 1 < w) y[2 * k + 1] = in[4 * k + 2];
      v[k] = in[4 * k + 3];
    }
  }
}

void FrameToPicture(const PictureGeometry& g, const uint8_t* frame, uint8_t* picture) {
  if (g.chroma == Chroma::k422) {
    Planar422ToPacked(frame, picture, g);
  } else if (!g.Extended()) {
    memcpy(picture, frame, g.bytes);
  } else {
    ExtendLuma(frame, picture, g);
    const size_t frame_luma = static_cast<size_t>(g.frame_width) * static_cast<size_t>(g.frame_height);
    const size_t luma = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    // Both chroma planes go in one copy, as their sizes match on the two sides and only the start
    // differs. For 5x3 that is 12 bytes, from offset 15 to offset 24.
    memcpy(picture + luma, frame + frame_luma, luma / 2);
  }
}

void PictureToFrame(const PictureGeometry& g, const uint8_t* picture, uint8_t* frame) {
  if (g.chroma == Chroma::k422) {
    PackedToPlanar422(picture, frame, g);
  } else if (!g.Extended()) {
    memcpy(frame, picture, g.bytes);
  } else {
    // Undoes ExtendLuma: the added column and line are left behind.
    CropLuma(picture, frame, g);
    const size_t frame_luma = static_cast<size_t>(g.frame_width) * static_cast<size_t>(g.frame_height);
    const size_t luma = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    memcpy(frame + frame_luma, picture + luma, luma / 2);
  }
}

}  // namespace strovex_cli
