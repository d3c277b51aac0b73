#include "convert.h"

#include <string.h>

namespace strovex_cli {

PictureGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height) {
  PictureGeometry g;
  g.chroma = chroma;
  g.width = width;
  g.height = height;
  g.pitch = width;
  g.packed = chroma == Chroma::k422 ? 1 : 0;
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  g.bytes = chroma == Chroma::k420 ? luma * 3 / 2 : luma * 2;
  return g;
}

void Planar422ToPacked(const uint8_t* planar, uint8_t* packed, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width), cw = w / 2;
  const uint8_t* y_plane = planar;
  const uint8_t* u_plane = y_plane + w * static_cast<size_t>(height);
  const uint8_t* v_plane = u_plane + cw * static_cast<size_t>(height);
  for (int32_t line = 0; line < height; ++line) {
    const uint8_t* y = y_plane + line * w;
    const uint8_t* u = u_plane + line * cw;
    const uint8_t* v = v_plane + line * cw;
    uint8_t* out = packed + static_cast<size_t>(line) * 2 * w;
    for (size_t k = 0; k < cw; ++k) {
      out[4 * k] = y[2 * k];
      out[4 * k + 1] = u[k];
      out[4 * k + 2] = y[2 * k + 1];
      out[4 * k + 3] = v[k];
    }
  }
}

void PackedToPlanar422(const uint8_t* packed, uint8_t* planar, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width), cw = w / 2;
  uint8_t* y_plane = planar;
  uint8_t* u_plane = y_plane + w * static_cast<size_t>(height);
  uint8_t* v_plane = u_plane + cw * static_cast<size_t>(height);
  for (int32_t line = 0; line < height; ++line) {
    uint8_t* y = y_plane + line * w;
    uint8_t* u = u_plane + line * cw;
    uint8_t* v = v_plane + line * cw;
    const uint8_t* in = packed + static_cast<size_t>(line) * 2 * w;
    for (size_t k = 0; k < cw; ++k) {
      y[2 * k] = in[4 * k];
      u[k] = in[4 * k + 1];
      y[2 * k + 1] = in[4 * k + 2];
      v[k] = in[4 * k + 3];
    }
  }
}

void FrameToPicture(const PictureGeometry& g, const uint8_t* frame, uint8_t* picture) {
  if (g.chroma == Chroma::k420) {
    memcpy(picture, frame, g.bytes);
  } else {
    Planar422ToPacked(frame, picture, g.width, g.height);
  }
}

void PictureToFrame(const PictureGeometry& g, const uint8_t* picture, uint8_t* frame) {
  if (g.chroma == Chroma::k420) {
    memcpy(frame, picture, g.bytes);
  } else {
    PackedToPlanar422(picture, frame, g.width, g.height);
  }
}

}  // namespace strovex_cli
