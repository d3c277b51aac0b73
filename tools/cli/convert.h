// Stream frames to library pictures and back.
//
// A 4:2:0 frame (Y plane, then the two chroma planes) is already a
// Planar420 picture with pitch = width, so it is used as it stands. A 4:2:2
// frame (Y, U, V planes, chroma at half width and full height) becomes a
// Packed422 picture (Y U Y V ...) with pitch = width, and goes back to the
// planes afterwards.
//
// The library's pictures have an even width (and, for 4:2:0, an even
// height). A frame of odd width or height (its chroma planes are half the
// size rounded up) becomes a picture one column wider or one line taller,
// the luma's last column or line repeated; the chroma planes already have
// the size the larger picture needs. The extra column and line are dropped
// again on the way back, so every kept line of the frame comes through as
// the library leaves it.
#ifndef STROVEX_TOOLS_CONVERT_H
#define STROVEX_TOOLS_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#include "y4m.h"

namespace strovex_cli {

// The geometry of the library picture for a stream's frames.
struct PictureGeometry {
  Chroma chroma = Chroma::k420;
  int32_t width = 0;  // of the library picture: the frame's, made even
  int32_t height = 0;
  int32_t pitch = 0;
  int32_t packed = 0;       // the library's `packed` argument
  size_t bytes = 0;         // whole picture
  int32_t frame_width = 0;  // of the stream's frames
  int32_t frame_height = 0;
  size_t frame_bytes = 0;  // one frame's data in the stream
  // Whether the picture is larger than the frame.
  bool Extended() const { return width != frame_width || height != frame_height; }
  // Whether a stream frame is the library picture byte for byte (4:2:0 of
  // even size).
  bool FrameIsPicture() const { return chroma == Chroma::k420 && !Extended(); }
};
// For frames of `width` x `height`.
PictureGeometry GeometryFor(Chroma chroma, int32_t width, int32_t height);

// Planar 4:2:2 (`planar`: Y width*height, U and V ceil(width/2)*height
// each) to a Packed422 picture of the even width `g.width` and back.
void Planar422ToPacked(const uint8_t* planar, uint8_t* packed, const PictureGeometry& g);
void PackedToPlanar422(const uint8_t* packed, uint8_t* planar, const PictureGeometry& g);

// Stream frame data (g.frame_bytes) <-> library picture (g.bytes).
void FrameToPicture(const PictureGeometry& g, const uint8_t* frame, uint8_t* picture);
void PictureToFrame(const PictureGeometry& g, const uint8_t* picture, uint8_t* frame);

}  // namespace strovex_cli

#endif
