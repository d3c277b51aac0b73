/*
 * Builds random stream frames, and computes in plain loops the picture a frame stands for and the
 * frame a picture is cropped back to, as expected values for tests. Shape sets plane sizes from
 * format and dimensions, and Allocate needs them to lay out the buffers. ReferencePicture pads a
 * frame to even width, and for Planar420 to even height; ReferenceCrop undoes that. The last
 * functions wrap the stream API: Config and Create open a stream, PullAll collects its outputs and
 * Render draws one into a new frame.
 */
#include "support/stream_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/picture.h"

namespace strovex_stream_test {

namespace {

// True for formats whose picture is Packed422. I422 has three planes in the frame but belongs
// here, as its chroma has full height.
bool IsPacked(int format) {
  return format == STROVEX_STREAM_FORMAT_YUY2 || format == STROVEX_STREAM_FORMAT_UYVY ||
         format == STROVEX_STREAM_FORMAT_I422;
}

void Shape(TestFrame* f) {
  // Chroma counts round up, so an odd edge still has its sample: width 5 gives cw 3.
  const int32_t w = f->width, h = f->height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  switch (f->format) {
    case STROVEX_STREAM_FORMAT_I420:
    case STROVEX_STREAM_FORMAT_YV12:
      f->planes = 3;
      f->line_bytes[0] = static_cast<size_t>(w);
      f->line_bytes[1] = f->line_bytes[2] = static_cast<size_t>(cw);
      f->rows[0] = h;
      f->rows[1] = f->rows[2] = ch;
      break;
    case STROVEX_STREAM_FORMAT_NV12:
      f->planes = 2;
      f->line_bytes[0] = static_cast<size_t>(w);
      f->line_bytes[1] = 2 * static_cast<size_t>(cw);
      f->rows[0] = h;
      f->rows[1] = ch;
      break;
    case STROVEX_STREAM_FORMAT_GRAY8:
      f->planes = 1;
      f->line_bytes[0] = static_cast<size_t>(w);
      f->rows[0] = h;
      break;
    case STROVEX_STREAM_FORMAT_YUY2:
    case STROVEX_STREAM_FORMAT_UYVY:
      f->planes = 1;
      // Four bytes for each pair of pixels: width 5 takes 12 bytes, the last pair holding one luma
      // byte beyond the width.
      f->line_bytes[0] = 4 * static_cast<size_t>(cw);
      f->rows[0] = h;
      break;
    default:
      f->planes = 3;
      f->line_bytes[0] = static_cast<size_t>(w);
      f->line_bytes[1] = f->line_bytes[2] = static_cast<size_t>(cw);
      f->rows[0] = f->rows[1] = f->rows[2] = h;
      break;
  }
}

// `extra` slack bytes end each line, and `fill` sets slack and picture bytes alike. Shape must
// have run, as it sets planes, line_bytes and rows.
void Allocate(TestFrame* f, int32_t extra, uint8_t fill) {
  for (int p = 0; p < f->planes; ++p) {
    f->strides[p] = static_cast<int32_t>(f->line_bytes[p]) + extra;
    f->bytes[p].assign(static_cast<size_t>(f->strides[p]) * static_cast<size_t>(f->rows[p]), fill);
  }
}

}  // namespace

StrovexStreamFrame TestFrame::Describe(uint32_t flags, int64_t pts, int64_t duration) const {
  StrovexStreamFrame fr{};
  fr.size = sizeof(fr);
  for (int p = 0; p < 3; ++p) {
    fr.planes[p] = Plane(p);
    fr.strides[p] = strides[p];
  }
  fr.flags = flags;
  fr.pts = pts;
  fr.duration = duration;
  return fr;
}

TestFrame MakeFrame(int format, int32_t width, int32_t height, int32_t extra, uint64_t seed) {
  TestFrame f;
  f.format = format;
  f.width = width;
  f.height = height;
  Shape(&f);
  // The loops below overwrite picture bytes only, so 0xA5 stays in the slack. They draw no number
  // for slack, which makes the picture the same whatever `extra` is.
  Allocate(&f, extra, 0xA5);
  strovex_test::Rng rng(seed);
  for (int p = 0; p < f.planes; ++p)
    for (int32_t y = 0; y < f.rows[p]; ++y)
      for (size_t x = 0; x < f.line_bytes[p]; ++x)
        f.bytes[p][static_cast<size_t>(y) * static_cast<size_t>(f.strides[p]) + x] = rng.Byte();
  return f;
}

TestFrame BlankLike(const TestFrame& src, int32_t extra, uint8_t fill) {
  TestFrame f;
  f.format = src.format;
  f.width = src.width;
  f.height = src.height;
  Shape(&f);
  Allocate(&f, extra, fill);
  return f;
}

namespace {

// Sample accessors of the frame: luma at (x, y), and the two chroma
// samples of pair/position (k, y) in memory order of the picture.
uint8_t At(const TestFrame& f, int p, int32_t y, size_t x) {
  return f.bytes[p][static_cast<size_t>(y) * static_cast<size_t>(f.strides[p]) + x];
}

// The frame line a picture line comes from: an added line below an odd
// Planar420 height takes the line of its own field, two above.
int32_t SourceLine(int32_t y, int32_t h) {
  if (y < h) return y;
  return h >= 3 ? h - 2 : h - 1;
}

}  // namespace

std::vector<uint8_t> ReferencePicture(const TestFrame& f, int32_t* packed, int32_t* pw, int32_t* ph) {
  const int32_t w = f.width, h = f.height;
  *pw = w + w % 2;
  const bool pk = IsPacked(f.format);
  *packed = pk ? 1 : 0;
  *ph = pk ? h : h + h % 2;
  const size_t pitch = static_cast<size_t>(*pw);
  std::vector<uint8_t> pic;
  if (pk) {
    pic.assign(2 * pitch * static_cast<size_t>(*ph), 0);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < *pw; ++x) {
        const size_t sx = static_cast<size_t>(std::min(x, w - 1));  // the missing sample repeats the one before
        const size_t k = static_cast<size_t>(x / 2);
        uint8_t luma = 0, chroma = 0;
        if (f.format == STROVEX_STREAM_FORMAT_YUY2) {
          // x 3 reads luma at byte 6 and chroma at byte 7. Only luma uses the clamped sx: at width
          // 5, x 5 repeats luma byte 8 but takes its own chroma from byte 11, which the frame does
          // store.
          luma = At(f, 0, y, 4 * (sx / 2) + 2 * (sx % 2));
          chroma = At(f, 0, y, 4 * k + 1 + 2 * static_cast<size_t>(x % 2));
        } else if (f.format == STROVEX_STREAM_FORMAT_UYVY) {
          luma = At(f, 0, y, 4 * (sx / 2) + 1 + 2 * (sx % 2));
          chroma = At(f, 0, y, 4 * k + 2 * static_cast<size_t>(x % 2));
        } else {
          luma = At(f, 0, y, sx);
          chroma = At(f, x % 2 == 0 ? 1 : 2, y, k);
        }
        pic[static_cast<size_t>(y) * 2 * pitch + 2 * static_cast<size_t>(x)] = luma;
        pic[static_cast<size_t>(y) * 2 * pitch + 2 * static_cast<size_t>(x) + 1] = chroma;
      }
    }
    return pic;
  }
  const size_t luma = pitch * static_cast<size_t>(*ph);
  // Chroma starts at 128, which GRAY8 keeps because it returns before the chroma loop. Both sides
  // are even here, so luma divides by 4 exactly.
  pic.assign(luma * 3 / 2, 128);
  for (int32_t y = 0; y < *ph; ++y)
    for (int32_t x = 0; x < *pw; ++x)
      pic[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)] =
          At(f, 0, SourceLine(y, h), static_cast<size_t>(std::min(x, w - 1)));
  if (f.format == STROVEX_STREAM_FORMAT_GRAY8) return pic;
  for (int c = 0; c < 2; ++c)
    for (int32_t y = 0; y < *ph / 2; ++y)
      for (size_t k = 0; k < pitch / 2; ++k) {
        const uint8_t v =
            f.format == STROVEX_STREAM_FORMAT_NV12 ? At(f, 1, y, 2 * k + static_cast<size_t>(c)) : At(f, 1 + c, y, k);
        // For a 6x4 picture luma is 24, so the chroma planes start at 24 and 30, with 3 bytes a
        // line.
        pic[luma + static_cast<size_t>(c) * luma / 4 + static_cast<size_t>(y) * pitch / 2 + k] = v;
      }
  return pic;
}

// `pic` must have the geometry ReferencePicture gives for this frame's format and size. The slack
// of `f` is not written.
void ReferenceCrop(const std::vector<uint8_t>& pic, TestFrame* f) {
  const int32_t w = f->width, h = f->height, pw = w + w % 2;
  const bool pk = IsPacked(f->format);
  const int32_t ph = pk ? h : h + h % 2;
  const size_t pitch = static_cast<size_t>(pw);
  auto set = [&](int p, int32_t y, size_t x, uint8_t v) {
    f->bytes[p][static_cast<size_t>(y) * static_cast<size_t>(f->strides[p]) + x] = v;
  };
  if (pk) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < pw; ++x) {
        const uint8_t luma = pic[static_cast<size_t>(y) * 2 * pitch + 2 * static_cast<size_t>(x)];
        const uint8_t chroma = pic[static_cast<size_t>(y) * 2 * pitch + 2 * static_cast<size_t>(x) + 1];
        const size_t k = static_cast<size_t>(x / 2), odd = static_cast<size_t>(x % 2);
        if (f->format == STROVEX_STREAM_FORMAT_YUY2) {
          set(0, y, 4 * k + 2 * odd, luma);
          set(0, y, 4 * k + 1 + 2 * odd, chroma);
        } else if (f->format == STROVEX_STREAM_FORMAT_UYVY) {
          set(0, y, 4 * k + 1 + 2 * odd, luma);
          set(0, y, 4 * k + 2 * odd, chroma);
        } else {
          // At width 5 the added x 5 has no place in the I422 luma plane, but its chroma is the
          // last sample of plane 2 and is kept.
          if (x < w) set(0, y, static_cast<size_t>(x), luma);
          set(odd == 0 ? 1 : 2, y, k, chroma);
        }
      }
    return;
  }
  const size_t luma = pitch * static_cast<size_t>(ph);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      set(0, y, static_cast<size_t>(x), pic[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)]);
  if (f->format == STROVEX_STREAM_FORMAT_GRAY8) return;
  for (int c = 0; c < 2; ++c)
    for (int32_t y = 0; y < (h + 1) / 2; ++y)
      for (size_t k = 0; k < pitch / 2; ++k) {
        const uint8_t v = pic[luma + static_cast<size_t>(c) * luma / 4 + static_cast<size_t>(y) * pitch / 2 + k];
        if (f->format == STROVEX_STREAM_FORMAT_NV12)
          set(1, y, 2 * k + static_cast<size_t>(c), v);
        else
          set(1 + c, y, k, v);
      }
}

// Looks at picture bytes only, each frame by its own stride, so frames with different slack can be
// equal. `a` must have at least the planes, rows and line bytes of `e`.
std::string CompareFrames(const TestFrame& e, const TestFrame& a) {
  for (int p = 0; p < e.planes; ++p)
    for (int32_t y = 0; y < e.rows[p]; ++y)
      for (size_t x = 0; x < e.line_bytes[p]; ++x) {
        const uint8_t ev = At(e, p, y, x), av = At(a, p, y, x);
        if (ev != av)
          return "plane " + std::to_string(p) + " line " + std::to_string(y) + " byte " + std::to_string(x) +
                 ": expected " + std::to_string(ev) + ", got " + std::to_string(av);
      }
  return "";
}

StrovexStreamConfig Config(int format, int32_t w, int32_t h, const char* method) {
  StrovexStreamConfig c;
  strovex_stream_config_init(&c);
  c.format = format;
  c.width = w;
  c.height = h;
  c.method = strovex_stream_find_method(method);
  return c;
}

StreamPtr Create(const StrovexStreamConfig& c) {
  StrovexStream* s = nullptr;
  char message[256] = "";
  // A failed expectation does not stop the function, so the caller still gets a StreamPtr around
  // whatever `s` holds.
  EXPECT_EQ(strovex_stream_create(&c, &s, message, sizeof(message)), STROVEX_STREAM_OK) << message;
  return StreamPtr(s);
}

std::vector<OutputPtr> PullAll(StrovexStream* s) {
  std::vector<OutputPtr> outs;
  StrovexStreamOutput* o = nullptr;
  while (strovex_stream_pull(s, &o) == STROVEX_STREAM_OK) outs.emplace_back(o);
  // The loop ends on any status but OK. The last pull must also have reset `o`, or it would still
  // hold the previous output, already handed to `outs`.
  EXPECT_EQ(o, nullptr);
  return outs;
}

// `like` supplies format and size only; the result has no slack and starts at zero.
TestFrame Render(StrovexStreamOutput* o, const TestFrame& like) {
  TestFrame got = BlankLike(like, 0, 0);
  uint8_t* planes[3] = {got.Plane(0), got.Plane(1), got.Plane(2)};
  EXPECT_EQ(strovex_stream_render(o, planes, got.strides), STROVEX_STREAM_OK) << strovex_stream_output_error(o);
  return got;
}

}  // namespace strovex_stream_test
