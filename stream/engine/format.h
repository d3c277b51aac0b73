// Pixel formats of streams and the library pictures they map onto: the
// geometry of a stream's pictures, checks of a frame's planes, and the
// copies between frames and pictures (strovex_stream.h, "Pixel formats and
// pictures").
#ifndef STROVEX_STREAM_ENGINE_FORMAT_H
#define STROVEX_STREAM_ENGINE_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace strovex_stream {

// The largest width and height: keeps every offset within the exports'
// 32-bit arithmetic.
constexpr int32_t kMaxDimension = 16384;

struct Geometry {
  int format = 0;                 // StrovexStreamFormat
  int32_t width = 0, height = 0;  // of the frames
  int planes = 0;                 // of a frame
  size_t line_bytes[3] = {0, 0, 0};
  int32_t rows[3] = {0, 0, 0};
  // The library picture: width even, height even in Planar420; pitch =
  // width (bytes of luma in Planar420, pixels in Packed422).
  int32_t picture_width = 0, picture_height = 0, pitch = 0;
  int32_t packed = 0;       // the exports' `packed` argument
  bool has_chroma = false;  // false for GRAY8
  bool chroma_420 = false;  // Planar420 with real chroma
  size_t bytes = 0;         // of the picture
};

// The geometry of frames of `format`, `width` x `height`; a status and a
// message for what is not taken.
int MakeGeometry(int format, int32_t width, int32_t height, Geometry* g, std::string* error);

// Whether `planes` and `strides` can hold a frame of `g`.
int CheckPlanes(const Geometry& g, const void* const planes[3], const int32_t strides[3], std::string* error);

// Whether the frame memory is the library picture as it stands.
bool IsPicture(const Geometry& g, const void* const planes[3], const int32_t strides[3]);

// Frame -> picture (padded) and picture -> frame (cropped).
void FrameToPicture(const Geometry& g, const uint8_t* const planes[3], const int32_t strides[3], uint8_t* picture);
void PictureToFrame(const Geometry& g, const uint8_t* picture, uint8_t* const planes[3], const int32_t strides[3]);

}  // namespace strovex_stream

#endif
