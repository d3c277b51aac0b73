/*
 * Converts between the callers' pixel formats and the two layouts the library works in, planar
 * 4:2:0 and packed 4:2:2. MakeGeometry derives the sizes that the other functions rely on, and
 * CheckPlanes tests a caller's planes against them before any pixel is touched. IsPicture
 * recognises memory that already has the library's layout, so that a copy can be skipped.
 * FrameToPicture fills odd sizes up to even ones where the layout needs it, and PictureToFrame
 * goes the other way. No state is kept between calls.
 */
#include "engine/format.h"

#include <string.h>

#include "strovex.h"
#include "strovex_stream.h"

namespace strovex_stream {

// The geometry is cleared first, so after a failure it holds defaults and not values from an
// earlier use.
int MakeGeometry(int format, int32_t width, int32_t height, Geometry* g, std::string* error) {
  *g = Geometry();
  const char* name = strovex_stream_format_name(format);
  if (name == nullptr) {
    *error = "unsupported pixel format " + std::to_string(format) +
             " (the stream library takes I420, YV12, NV12, YUY2, UYVY, I422 and GRAY8, 8 bits per sample)";
    return STROVEX_STREAM_ERROR_FORMAT;
  }
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) {
    *error = "unsupported size " + std::to_string(width) + "x" + std::to_string(height) +
             ": width and height from 1 to " + std::to_string(kMaxDimension);
    return STROVEX_STREAM_ERROR_SIZE;
  }
  g->format = format;
  g->width = width;
  g->height = height;
  const size_t w = static_cast<size_t>(width);
  // Chroma sizes round up, so an odd last column or row still has a chroma sample: width 5 gives
  // 3.
  const size_t cw = (w + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  g->picture_width = width + width % 2;
  // Picture lines have no gap between them, and the pitch is even, so pitch / 2 is the exact
  // length of a chroma line.
  g->pitch = g->picture_width;
  switch (format) {
    case STROVEX_STREAM_FORMAT_I420:
    case STROVEX_STREAM_FORMAT_YV12:
      g->planes = 3;
      g->line_bytes[0] = w;
      g->line_bytes[1] = g->line_bytes[2] = cw;
      g->rows[0] = height;
      g->rows[1] = g->rows[2] = ch;
      break;
    case STROVEX_STREAM_FORMAT_NV12:
      g->planes = 2;
      g->line_bytes[0] = w;
      g->line_bytes[1] = 2 * cw;
      g->rows[0] = height;
      g->rows[1] = ch;
      break;
    case STROVEX_STREAM_FORMAT_GRAY8:
      g->planes = 1;
      g->line_bytes[0] = w;
      g->rows[0] = height;
      break;
    case STROVEX_STREAM_FORMAT_YUY2:
    case STROVEX_STREAM_FORMAT_UYVY:
      g->planes = 1;
      // Packed lines are counted in whole four-byte pairs: width 5 needs 3 pairs, hence 12 bytes,
      // although the last pair carries one sample too many.
      g->line_bytes[0] = 4 * cw;
      g->rows[0] = height;
      break;
    // Reached for I422 because the name lookup above has turned unknown values away. Another
    // format given a name there would need its own case here.
    default:  // I422
      g->planes = 3;
      g->line_bytes[0] = w;
      g->line_bytes[1] = g->line_bytes[2] = cw;
      g->rows[0] = g->rows[1] = g->rows[2] = height;
      break;
  }
  const bool packed = format == STROVEX_STREAM_FORMAT_YUY2 || format == STROVEX_STREAM_FORMAT_UYVY ||
                      format == STROVEX_STREAM_FORMAT_I422;
  g->packed = packed ? Packed422 : Planar420;
  // Packed pictures have chroma on each line and can keep an odd height. In 4:2:0 two lines share
  // a chroma line, so the height is made even.
  g->picture_height = packed ? height : height + height % 2;
  g->has_chroma = format != STROVEX_STREAM_FORMAT_GRAY8;
  g->chroma_420 = !packed && g->has_chroma;
  const size_t luma = static_cast<size_t>(g->picture_height) * static_cast<size_t>(g->pitch);
  // For a 5x5 frame the planar picture is 6x6, with 36 luma bytes and 54 in all; the packed one is
  // 6x5 samples at two bytes each, 60 in all. GRAY8 gets the planar size too, chroma included.
  g->bytes = packed ? 2 * luma : luma * 3 / 2;
  return STROVEX_STREAM_OK;
}

int CheckPlanes(const Geometry& g, const void* const planes[3], const int32_t strides[3], std::string* error) {
  if (planes == nullptr || strides == nullptr) {
    *error = "no planes given";
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  for (int p = 0; p < g.planes; ++p) {
    const std::string which = "plane " + std::to_string(p);
    if (planes[p] == nullptr) {
      *error = which + " is missing (" + strovex_stream_format_name(g.format) + " has " + std::to_string(g.planes) +
               (g.planes == 1 ? " plane)" : " planes)");
      return STROVEX_STREAM_ERROR_LAYOUT;
    }
    // The sign is tested before the cast, since a negative stride would turn into a huge unsigned
    // number and pass.
    if (strides[p] <= 0 || static_cast<size_t>(strides[p]) < g.line_bytes[p]) {
      *error = which + ": stride " + std::to_string(strides[p]) + " is shorter than its lines of " +
               std::to_string(g.line_bytes[p]) + " bytes";
      return STROVEX_STREAM_ERROR_LAYOUT;
    }
    // The plane's last byte must be addressable.
    const size_t rows = static_cast<size_t>(g.rows[p]);
    const size_t stride = static_cast<size_t>(strides[p]);
    // Asks whether (rows - 1) * stride + line_bytes fits in size_t, rearranged as a division so
    // that the test itself cannot overflow. The last line needs just its own bytes: 4 rows of 10
    // bytes at stride 16 take 58. Rows are at least 1 and the stride is positive by now.
    if (rows - 1 > (SIZE_MAX - g.line_bytes[p]) / stride) {
      *error = which + " is larger than the address space";
      return STROVEX_STREAM_ERROR_LAYOUT;
    }
  }
  return STROVEX_STREAM_OK;
}

// True only for the exact layout that FrameToPicture would produce, because callers then read or
// write g.bytes from planes[0] directly. A 4x4 I420 frame must have its second plane at byte 16
// and its third at byte 20, with no gaps. Formats that need reordering or added chroma return
// false.
bool IsPicture(const Geometry& g, const void* const planes[3], const int32_t strides[3]) {
  const uint8_t* base = static_cast<const uint8_t*>(planes[0]);
  switch (g.format) {
    case STROVEX_STREAM_FORMAT_I420:
    case STROVEX_STREAM_FORMAT_YV12: {
      if (g.width % 2 != 0 || g.height % 2 != 0) return false;
      const size_t luma = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
      return strides[0] == g.width && strides[1] == g.width / 2 && strides[2] == g.width / 2 &&
             planes[1] == base + luma && planes[2] == base + luma + luma / 4;
    }
    case STROVEX_STREAM_FORMAT_YUY2:
      // An odd width is excluded because the last pair's second luma sample has to be filled in
      // first. An odd height is fine for a packed picture.
      return g.width % 2 == 0 && strides[0] == 2 * g.width;
    default:
      return false;
  }
}

namespace {

// Luma plane of a Planar420 picture from `rows` frame lines: the added
// column repeats a line's last sample, the added line (odd height) repeats
// the line two above it, of its own field.
void LumaToPicture(const Geometry& g, const uint8_t* in, size_t stride, uint8_t* out) {
  const size_t w = static_cast<size_t>(g.width), pitch = static_cast<size_t>(g.pitch);
  for (int32_t y = 0; y < g.height; ++y) {
    const uint8_t* line = in + static_cast<size_t>(y) * stride;
    uint8_t* dst = out + static_cast<size_t>(y) * pitch;
    memcpy(dst, line, w);
    if (pitch > w) dst[w] = line[w - 1];
  }
  if (g.picture_height > g.height) {
    const int32_t from = g.height >= 3 ? g.height - 2 : g.height - 1;
    memcpy(out + static_cast<size_t>(g.height) * pitch, out + static_cast<size_t>(from) * pitch, pitch);
  }
}

// Copies the given bytes of each row and leaves the rest of the output stride untouched.
void CopyPlane(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t rows, size_t bytes) {
  for (int32_t y = 0; y < rows; ++y)
    memcpy(out + static_cast<size_t>(y) * out_stride, in + static_cast<size_t>(y) * in_stride, bytes);
}

// The line copies below are plain loops over whole lines with unaliased
// pointers and no branch per sample, which the compiler turns into vector
// code; an odd width's last pair is done after the loop.

// A UYVY line to YUY2 or back: the two bytes of every sample pair swap.
void SwapPairs(const uint8_t* __restrict in, uint8_t* __restrict out, size_t pairs) {
  // Turns U Y0 V Y1 into Y0 U Y1 V, and the same swap undoes it. Each pair of samples is four
  // bytes, so it takes two swaps.
  for (size_t k = 0; k < 2 * pairs; ++k) {
    out[2 * k] = in[2 * k + 1];
    out[2 * k + 1] = in[2 * k];
  }
}

// One packed frame line (a pair of an odd width without its Y1) to a
// YUY2 picture line of `pairs` pairs.
void PackedLineIn(const uint8_t* __restrict in, uint8_t* __restrict out, size_t pairs, bool odd, bool uyvy) {
  // Width 5 has 3 pairs, of which 2 are whole: 8 bytes are converted as usual and the pair at byte
  // 8 is built by hand.
  const size_t whole = odd ? pairs - 1 : pairs;
  if (uyvy)
    SwapPairs(in, out, whole);
  else
    memcpy(out, in, 4 * whole);
  if (odd) {
    const uint8_t* p = in + 4 * whole;
    uint8_t* q = out + 4 * whole;
    // YUY2 holds Y0, U and V at bytes 0, 1 and 3 of the pair, UYVY at 1, 0 and 2. The byte of the
    // missing Y1 is not read.
    const uint8_t y0 = p[uyvy ? 1 : 0];
    q[0] = y0;
    q[1] = p[uyvy ? 0 : 1];
    q[2] = y0;  // the missing sample repeats the one before it
    q[3] = p[uyvy ? 2 : 3];
  }
}

// NV12 chroma line <-> the U and V lines of a Planar420 picture.
void SplitLine(const uint8_t* __restrict in, uint8_t* __restrict u, uint8_t* __restrict v, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    u[k] = in[2 * k];
    v[k] = in[2 * k + 1];
  }
}

void MergeLine(const uint8_t* __restrict u, const uint8_t* __restrict v, uint8_t* __restrict out, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    out[2 * k] = u[k];
    out[2 * k + 1] = v[k];
  }
}

// An I422 line of `w` samples to a YUY2 picture line (an odd width's last
// Y1 repeats its Y0), and back.
void PackI422Line(const uint8_t* __restrict ly, const uint8_t* __restrict lu, const uint8_t* __restrict lv,
                  uint8_t* __restrict q, size_t w) {
  const size_t whole = w / 2;
  for (size_t k = 0; k < whole; ++k) {
    q[4 * k] = ly[2 * k];
    q[4 * k + 1] = lu[k];
    q[4 * k + 2] = ly[2 * k + 1];
    q[4 * k + 3] = lv[k];
  }
  // With w = 5, the last group goes to q[8] to q[11] and takes luma sample 4 and chroma sample 2.
  if (w % 2 != 0) {
    q[4 * whole] = ly[2 * whole];
    q[4 * whole + 1] = lu[whole];
    q[4 * whole + 2] = ly[2 * whole];
    q[4 * whole + 3] = lv[whole];
  }
}

void UnpackI422Line(const uint8_t* __restrict p, uint8_t* __restrict ly, uint8_t* __restrict lu, uint8_t* __restrict lv,
                    size_t w) {
  const size_t whole = w / 2;
  for (size_t k = 0; k < whole; ++k) {
    ly[2 * k] = p[4 * k];
    lu[k] = p[4 * k + 1];
    ly[2 * k + 1] = p[4 * k + 2];
    lv[k] = p[4 * k + 3];
  }
  // The repeated Y1 is dropped here: the caller's luma line is only required to hold w bytes, so
  // storing it could write past the end.
  if (w % 2 != 0) {
    ly[2 * whole] = p[4 * whole];
    lu[whole] = p[4 * whole + 1];
    lv[whole] = p[4 * whole + 3];
  }
}

}  // namespace

// Expects planes and strides that have passed CheckPlanes, and room for g.bytes at picture. Planes
// are taken by index, so YV12 and I420 share one path.
void FrameToPicture(const Geometry& g, const uint8_t* const planes[3], const int32_t strides[3], uint8_t* picture) {
  const size_t pitch = static_cast<size_t>(g.pitch);
  const size_t luma = static_cast<size_t>(g.picture_height) * pitch;
  const size_t s0 = static_cast<size_t>(strides[0]);
  const size_t pairs = static_cast<size_t>(g.picture_width) / 2;
  const bool odd = g.width % 2 != 0;
  switch (g.format) {
    case STROVEX_STREAM_FORMAT_I420:
    case STROVEX_STREAM_FORMAT_YV12:
      LumaToPicture(g, planes[0], s0, picture);
      CopyPlane(planes[1], static_cast<size_t>(strides[1]), picture + luma, pitch / 2, g.rows[1], g.line_bytes[1]);
      CopyPlane(planes[2], static_cast<size_t>(strides[2]), picture + luma + luma / 4, pitch / 2, g.rows[2],
                g.line_bytes[2]);
      break;
    case STROVEX_STREAM_FORMAT_NV12: {
      LumaToPicture(g, planes[0], s0, picture);
      uint8_t* u = picture + luma;
      // The second chroma plane starts a quarter of the luma size after the first. For a 5x5
      // frame, luma is 36 and each chroma plane has 3 lines of 3 bytes, exactly 9.
      uint8_t* v = u + luma / 4;
      for (int32_t y = 0; y < g.rows[1]; ++y) {
        const size_t at = static_cast<size_t>(y) * (pitch / 2);
        SplitLine(planes[1] + static_cast<size_t>(y) * static_cast<size_t>(strides[1]), u + at, v + at, pairs);
      }
      break;
    }
    case STROVEX_STREAM_FORMAT_GRAY8:
      LumaToPicture(g, planes[0], s0, picture);
      // 128 is the neutral value of 8-bit chroma, so the picture is colourless. The luma / 2 bytes
      // cover both chroma planes.
      memset(picture + luma, 128, luma / 2);
      break;
    case STROVEX_STREAM_FORMAT_YUY2:
    case STROVEX_STREAM_FORMAT_UYVY: {
      const bool uyvy = g.format == STROVEX_STREAM_FORMAT_UYVY;
      // Each sample takes two bytes in a packed picture, so its lines lie 2 * pitch apart.
      for (int32_t y = 0; y < g.height; ++y)
        PackedLineIn(planes[0] + static_cast<size_t>(y) * s0, picture + static_cast<size_t>(y) * 2 * pitch, pairs, odd,
                     uyvy);
      break;
    }
    default: {  // I422
      const size_t w = static_cast<size_t>(g.width);
      for (int32_t y = 0; y < g.height; ++y) {
        const uint8_t* ly = planes[0] + static_cast<size_t>(y) * s0;
        const uint8_t* lu = planes[1] + static_cast<size_t>(y) * static_cast<size_t>(strides[1]);
        const uint8_t* lv = planes[2] + static_cast<size_t>(y) * static_cast<size_t>(strides[2]);
        PackI422Line(ly, lu, lv, picture + static_cast<size_t>(y) * 2 * pitch, w);
      }
      break;
    }
  }
}

// Copies the frame's own rows and line lengths, which leaves out the lines and columns added to a
// planar picture. Bytes between a line's end and the caller's stride are not written.
void PictureToFrame(const Geometry& g, const uint8_t* picture, uint8_t* const planes[3], const int32_t strides[3]) {
  const size_t pitch = static_cast<size_t>(g.pitch);
  const size_t luma = static_cast<size_t>(g.picture_height) * pitch;
  const size_t s0 = static_cast<size_t>(strides[0]);
  const size_t pairs = static_cast<size_t>(g.picture_width) / 2;
  switch (g.format) {
    case STROVEX_STREAM_FORMAT_I420:
    case STROVEX_STREAM_FORMAT_YV12:
      CopyPlane(picture, pitch, planes[0], s0, g.height, g.line_bytes[0]);
      CopyPlane(picture + luma, pitch / 2, planes[1], static_cast<size_t>(strides[1]), g.rows[1], g.line_bytes[1]);
      CopyPlane(picture + luma + luma / 4, pitch / 2, planes[2], static_cast<size_t>(strides[2]), g.rows[2],
                g.line_bytes[2]);
      break;
    case STROVEX_STREAM_FORMAT_NV12: {
      CopyPlane(picture, pitch, planes[0], s0, g.height, g.line_bytes[0]);
      const uint8_t* u = picture + luma;
      const uint8_t* v = u + luma / 4;
      for (int32_t y = 0; y < g.rows[1]; ++y) {
        const size_t at = static_cast<size_t>(y) * (pitch / 2);
        MergeLine(u + at, v + at, planes[1] + static_cast<size_t>(y) * static_cast<size_t>(strides[1]), pairs);
      }
      break;
    }
    case STROVEX_STREAM_FORMAT_GRAY8:
      CopyPlane(picture, pitch, planes[0], s0, g.height, g.line_bytes[0]);
      break;
    // An odd width still gets its last pair in full, since line_bytes counts whole pairs; the
    // caller's line therefore receives the extra luma sample as well.
    case STROVEX_STREAM_FORMAT_YUY2:
      CopyPlane(picture, 2 * pitch, planes[0], s0, g.height, g.line_bytes[0]);
      break;
    case STROVEX_STREAM_FORMAT_UYVY:
      // Uses the same swap as the way in, over all pairs, as the picture's last pair is complete
      // even when the width is odd.
      for (int32_t y = 0; y < g.height; ++y)
        SwapPairs(picture + static_cast<size_t>(y) * 2 * pitch, planes[0] + static_cast<size_t>(y) * s0, pairs);
      break;
    default: {  // I422
      const size_t w = static_cast<size_t>(g.width);
      for (int32_t y = 0; y < g.height; ++y) {
        uint8_t* ly = planes[0] + static_cast<size_t>(y) * s0;
        uint8_t* lu = planes[1] + static_cast<size_t>(y) * static_cast<size_t>(strides[1]);
        uint8_t* lv = planes[2] + static_cast<size_t>(y) * static_cast<size_t>(strides[2]);
        UnpackI422Line(picture + static_cast<size_t>(y) * 2 * pitch, ly, lu, lv, w);
      }
      break;
    }
  }
}

}  // namespace strovex_stream
