// Stream frames to library pictures and back.
//
// A 4:2:0 frame (Y plane, then the two chroma planes) is already a
// Planar420 picture with pitch = width, so it is used as it stands. A 4:2:2
// frame (Y, U, V planes, chroma at half width and full height) becomes a
// Packed422 picture (Y U Y V ...) with pitch = width, and goes back to the
// planes afterwards.
#ifndef STROVEX_TOOLS_CONVERT_H
#define STROVEX_TOOLS_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#include "y4m.h"

namespace strovex_cli {

// The geometry of the library picture for a stream's frames.
struct PictureGeometry {
  Chroma chroma = Chroma::k420;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t packed = 0;  // the library's `packed` argument
  size_t bytes = 0;    // whole picture
};
PictureGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height);

// Planar 4:2:2 (`planar`: Y width*height, U and V (width/2)*height each) to
// Packed422 and back; `width` is even.
void Planar422ToPacked(const uint8_t* planar, uint8_t* packed, int32_t width, int32_t height);
void PackedToPlanar422(const uint8_t* packed, uint8_t* planar, int32_t width, int32_t height);

// Stream frame data <-> library picture for `g` (a copy for 4:2:0).
void FrameToPicture(const PictureGeometry& g, const uint8_t* frame, uint8_t* picture);
void PictureToFrame(const PictureGeometry& g, const uint8_t* picture, uint8_t* frame);

}  // namespace strovex_cli

#endif
