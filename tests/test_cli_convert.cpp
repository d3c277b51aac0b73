// Frames between the stream's planes and the library's pictures: the byte
// order of a packed line, the round trip, and frames of odd size extended
// to the even picture the library takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/convert.h"
#include "support/picture.h"

namespace strovex_cli {
namespace {

// The two rows differ in both luma and chroma, so taking chroma from the wrong line shows up: Y 5
// at offset 8 must be followed by 13, the first U of the second line, not by 11.
TEST(CliConvert, PackedLinesAreLumaUThenLumaV) {
  // 4x2 picture: Y 1..8, U 11..14, V 21..24.
  const std::vector<uint8_t> planar = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 21, 22, 23, 24};
  // 0xEE occurs nowhere in the expected bytes, so a position left unwritten fails the comparison.
  std::vector<uint8_t> packed(16, 0xEE);
  Planar422ToPacked(planar.data(), packed.data(), GeometryFor(Chroma::k422, 4, 2));
  const std::vector<uint8_t> expected = {1, 11, 2, 21, 3, 12, 4, 22, 5, 13, 6, 23, 7, 14, 8, 24};
  EXPECT_EQ(packed, expected);
}

TEST(CliConvert, RoundTripOfPlanar422ThroughPacked) {
  // Widths are all even, but heights may be odd: 4:2:2 has a chroma line for each luma line, so an
  // odd height needs no extension here.
  const struct { int32_t width, height; } sizes[] = {{2, 1}, {720, 576}, {720, 487}, {34, 3}, {1920, 9}};
  strovex_test::Rng rng(7);
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const PictureGeometry g = GeometryFor(Chroma::k422, s.width, s.height);
    // The buffers below are sized from g.bytes and indexed by width and height, so a mismatch has
    // to end the test before they are used.
    ASSERT_EQ(g.bytes, static_cast<size_t>(s.width) * s.height * 2);
    EXPECT_EQ(g.packed, 1);
    // Pitch counts luma samples, not bytes: a packed line of 720 samples takes 1440 bytes and
    // still has pitch 720.
    EXPECT_EQ(g.pitch, s.width);
    std::vector<uint8_t> planar(g.bytes);
    for (uint8_t& b : planar) b = rng.Byte();
    std::vector<uint8_t> packed(g.bytes, 0), back(g.bytes, 0);
    // The packed bytes are checked as well as the round trip, because two conversions sharing the
    // same wrong order would still cancel out.
    FrameToPicture(g, planar.data(), packed.data());
    // Every luma byte of the packed picture sits at an even offset.
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        ASSERT_EQ(packed[(static_cast<size_t>(y) * s.width + x) * 2], planar[static_cast<size_t>(y) * s.width + x]);
    PictureToFrame(g, packed.data(), back.data());
    EXPECT_EQ(back, planar);
  }
}

TEST(CliConvert, Planar420IsTheFrameAsItStands) {
  const PictureGeometry g = GeometryFor(Chroma::k420, 24, 8);
  // 192 luma bytes plus two chroma planes of 12x4, 288 in all.
  EXPECT_EQ(g.bytes, 24u * 8 * 3 / 2);
  EXPECT_EQ(g.packed, 0);
  std::vector<uint8_t> frame(g.bytes), picture(g.bytes), back(g.bytes);
  // The cast wraps modulo 256, and neighbouring bytes always differ, so a copy shifted by one byte
  // fails.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  FrameToPicture(g, frame.data(), picture.data());
  EXPECT_EQ(picture, frame);
  PictureToFrame(g, picture.data(), back.data());
  EXPECT_EQ(back, frame);
}

// An odd width or height: the picture repeats the last luma column and
// line, takes the chroma planes (already rounded up) as they are, and the
// way back gives the frame again.
TEST(CliConvert, OddSizesExtendToAnEvenPicture) {
  const struct {
    Chroma chroma;
    int32_t width, height;
  } sizes[] = {{Chroma::k420, 5, 3}, {Chroma::k420, 6, 3}, {Chroma::k420, 5, 4},
               {Chroma::k420, 1, 1}, {Chroma::k422, 5, 3}, {Chroma::k422, 1, 2}};
  strovex_test::Rng rng(11);
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const PictureGeometry g = GeometryFor(s.chroma, s.width, s.height);
    // Only 4:2:0 halves chroma vertically, so only there is the height rounded up: 5x3 becomes 6x4
    // in 4:2:0 but 6x3 in 4:2:2.
    const int32_t w = s.width + s.width % 2, h = s.chroma == Chroma::k420 ? s.height + s.height % 2 : s.height;
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    EXPECT_EQ(g.pitch, w);
    EXPECT_TRUE(g.Extended());
    const size_t cw = static_cast<size_t>(w / 2), ch = static_cast<size_t>(s.chroma == Chroma::k420 ? h / 2 : h);
    const size_t frame_luma = static_cast<size_t>(s.width) * s.height, luma = static_cast<size_t>(w) * h;
    // For 5x3 in 4:2:0 the frame is 15 + 2 * 3 * 2 = 27 bytes and the picture 24 + 12 = 36; only
    // luma grows.
    ASSERT_EQ(g.frame_bytes, frame_luma + 2 * cw * ch);
    ASSERT_EQ(g.bytes, luma + 2 * cw * ch);
    std::vector<uint8_t> frame(g.frame_bytes);
    for (uint8_t& b : frame) b = rng.Byte();
    std::vector<uint8_t> picture(g.bytes, 0xEE), back(g.frame_bytes, 0xEE);
    FrameToPicture(g, frame.data(), picture.data());
    auto luma_at = [&](int32_t x, int32_t y) {
      return frame[static_cast<size_t>(std::min(y, s.height - 1)) * s.width + std::min(x, s.width - 1)];
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const size_t c = static_cast<size_t>(y) * cw + static_cast<size_t>(x / 2);
        if (s.chroma == Chroma::k420) {
          ASSERT_EQ(picture[static_cast<size_t>(y) * w + x], luma_at(x, y));
        } else {
          const size_t at = (static_cast<size_t>(y) * w + x) * 2;
          ASSERT_EQ(picture[at], luma_at(x, y));
          // Odd x skips one chroma plane to reach V. For 5x3, x = 3, y = 1: c = 4, so picture[19]
          // must equal frame[15 + 9 + 4].
          ASSERT_EQ(picture[at + 1], frame[frame_luma + (x % 2) * cw * ch + c]);
        }
      }
    if (s.chroma == Chroma::k420) {
      // Chroma is identical but starts later in the picture, after the extended luma: at 24
      // instead of 15 for 5x3.
      EXPECT_TRUE(std::equal(frame.begin() + static_cast<std::ptrdiff_t>(frame_luma), frame.end(),
                             picture.begin() + static_cast<std::ptrdiff_t>(luma)));
    }
    PictureToFrame(g, picture.data(), back.data());
    EXPECT_EQ(back, frame);
  }
}

}  // namespace
}  // namespace strovex_cli
