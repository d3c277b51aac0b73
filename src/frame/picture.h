// Line and plane addressing of the two picture layouts. Offsets are computed
// in ptrdiff_t, never in the int32_t of the arguments. On 64-bit builds no
// product of 32-bit geometry values overflows it. On 32-bit builds ptrdiff_t
// has 32 bits as well: there an offset fits because it lies inside the
// picture the caller holds, and no object in a 32-bit process is larger than
// PTRDIFF_MAX bytes (the compilers and the C library's allocator do not
// support such objects). A geometry that describes a larger picture
// describes no buffer a caller can have.
#ifndef STROVEX_FRAME_PICTURE_H
#define STROVEX_FRAME_PICTURE_H

#include <stddef.h>
#include <stdint.h>

namespace strovex {

// Planar420 geometry: luma plane, then the chroma block of two planes.
struct Planar420Geometry {
  ptrdiff_t width;   // luma bytes per line
  ptrdiff_t height;  // lines
  ptrdiff_t pitch;   // bytes from line to line
  ptrdiff_t LumaSize() const { return height * pitch; }
  ptrdiff_t ChromaPitch() const { return pitch / 2; }
  ptrdiff_t ChromaWidth() const { return width / 2; }
  ptrdiff_t ChromaLines() const { return height / 2; }
  ptrdiff_t ChromaBlockSize() const { return LumaSize() / 2; }
  ptrdiff_t FirstChromaPlane() const { return LumaSize(); }
  ptrdiff_t SecondChromaPlane() const { return LumaSize() + LumaSize() / 4; }
  ptrdiff_t PictureSize() const { return LumaSize() + LumaSize() / 2; }
  ptrdiff_t Line(ptrdiff_t y) const { return y * pitch; }
};

// Packed422 geometry, in bytes: two bytes per pixel.
struct Packed422Geometry {
  ptrdiff_t width;   // pixels per line
  ptrdiff_t height;  // lines
  ptrdiff_t pitch;   // pixels from line to line
  ptrdiff_t LineBytes() const { return 2 * width; }
  ptrdiff_t Stride() const { return 2 * pitch; }
  ptrdiff_t PictureSize() const { return height * 2 * pitch; }
  ptrdiff_t Line(ptrdiff_t y) const { return y * 2 * pitch; }
};

// The geometry rules every variant checks first: positive sizes, a pitch
// no smaller than the width and, in Planar420, an even pitch and height.
// A call that breaks them does nothing.
inline bool IsUsableGeometry(int32_t width, int32_t height, int32_t pitch) {
  return width > 0 && height > 0 && pitch >= width;
}
inline bool IsUsablePlanar420(int32_t width, int32_t height, int32_t pitch) {
  return IsUsableGeometry(width, height, pitch) && pitch % 2 == 0 && height % 2 == 0;
}

inline Planar420Geometry MakePlanar420(int32_t width, int32_t height, int32_t pitch) {
  return Planar420Geometry{width, height, pitch};
}
inline Packed422Geometry MakePacked422(int32_t width, int32_t height, int32_t pitch) {
  return Packed422Geometry{width, height, pitch};
}

// Nonzero low byte: the even lines are the kept field.
inline bool KeepsEvenLines(int32_t top_field) { return (top_field & 0xFF) != 0; }

}  // namespace strovex

#endif
