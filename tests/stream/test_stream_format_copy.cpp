// The copies between frames and library pictures (engine/format.h) on
// buffers whose ends touch inaccessible pages: every format at odd and
// even widths against the picture built sample by sample, and the render
// back writing the frame's lines and not one slack byte.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/format.h"
#include "support/guarded_buffer.h"
#include "support/stream_frames.h"

namespace {

using strovex_stream_test::TestFrame;
using strovex_test::Guard;
using strovex_test::GuardedBuffer;

struct CopyCase {
  int format;
  int32_t width, height, extra;
};

class FormatCopy : public ::testing::TestWithParam<CopyCase> {};

// Plane p of `f` in a guarded buffer that ends with its last line's last
// byte (the slack of that line is cut off).
std::unique_ptr<GuardedBuffer> GuardedPlane(const TestFrame& f, int p, Guard guard) {
  const size_t size = static_cast<size_t>(f.strides[p]) * static_cast<size_t>(f.rows[p] - 1) + f.line_bytes[p];
  auto b = std::make_unique<GuardedBuffer>(size, guard);
  memcpy(b->data(), f.Plane(p), size);
  return b;
}

TEST_P(FormatCopy, MatchesTheReferenceOnGuardedBuffers) {
  const CopyCase c = GetParam();
  strovex_stream::Geometry g;
  std::string error;
  ASSERT_EQ(strovex_stream::MakeGeometry(c.format, c.width, c.height, &g, &error), STROVEX_STREAM_OK) << error;
  for (const Guard guard : {Guard::After, Guard::BeforeMisaligned}) {
    SCOPED_TRACE(strovex_test::GuardName(guard));
    const TestFrame frame = strovex_stream_test::MakeFrame(c.format, c.width, c.height, c.extra, 77);
    int32_t packed = 0, pw = 0, ph = 0;
    const std::vector<uint8_t> expected = strovex_stream_test::ReferencePicture(frame, &packed, &pw, &ph);
    ASSERT_EQ(expected.size(), g.bytes);

    std::unique_ptr<GuardedBuffer> in[3];
    const uint8_t* in_planes[3] = {nullptr, nullptr, nullptr};
    for (int p = 0; p < frame.planes; ++p) {
      in[p] = GuardedPlane(frame, p, guard);
      in_planes[p] = in[p]->data();
    }
    GuardedBuffer picture(g.bytes, guard);
    memset(picture.data(), 0xA5, g.bytes);
    strovex_stream::FrameToPicture(g, in_planes, frame.strides, picture.data());
    ASSERT_EQ(0, memcmp(picture.data(), expected.data(), g.bytes)) << "picture differs from the reference";

    // Back: the frame's lines come out as the reference crops them, the
    // slack after each line keeps its canary.
    TestFrame want = strovex_stream_test::BlankLike(frame, c.extra, 0x5A);
    strovex_stream_test::ReferenceCrop(expected, &want);
    std::unique_ptr<GuardedBuffer> out[3];
    uint8_t* out_planes[3] = {nullptr, nullptr, nullptr};
    TestFrame blank = strovex_stream_test::BlankLike(frame, c.extra, 0x5A);
    for (int p = 0; p < frame.planes; ++p) {
      out[p] = GuardedPlane(blank, p, guard);
      out_planes[p] = out[p]->data();
    }
    strovex_stream::PictureToFrame(g, picture.data(), out_planes, frame.strides);
    for (int p = 0; p < frame.planes; ++p)
      ASSERT_EQ(0, memcmp(out[p]->data(), want.Plane(p), out[p]->size())) << "plane " << p << " differs";
  }
}

constexpr int NV12 = STROVEX_STREAM_FORMAT_NV12, YUY2 = STROVEX_STREAM_FORMAT_YUY2, UYVY = STROVEX_STREAM_FORMAT_UYVY,
              I422 = STROVEX_STREAM_FORMAT_I422, I420 = STROVEX_STREAM_FORMAT_I420;

const CopyCase kCopyCases[] = {
    {I422, 1, 3, 0},   {I422, 2, 2, 0},  {I422, 15, 5, 3}, {I422, 33, 4, 0},  {I422, 130, 3, 1}, {I422, 131, 3, 0},
    {UYVY, 1, 2, 0},   {UYVY, 17, 3, 0}, {UYVY, 66, 3, 5}, {UYVY, 129, 2, 0}, {YUY2, 3, 2, 0},   {YUY2, 67, 3, 2},
    {YUY2, 128, 2, 0}, {NV12, 1, 1, 0},  {NV12, 17, 5, 0}, {NV12, 65, 7, 3},  {NV12, 130, 4, 0}, {I420, 33, 5, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatCopy, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           const CopyCase& c = info.param;
                           return std::string(strovex_stream_format_name(c.format)) + "_" + std::to_string(c.width) +
                                  "x" + std::to_string(c.height) + "_" + std::to_string(c.extra);
                         });

}  // namespace
