// 4:2:2 frames between the stream's planes and the library's Packed422
// layout: the byte order of a packed line, and the round trip.
#include <gtest/gtest.h>

#include <vector>

#include "cli/convert.h"
#include "support/picture.h"

namespace strovex_cli {
namespace {

TEST(CliConvert, PackedLinesAreLumaUThenLumaV) {
  // 4x2 picture: Y 1..8, U 11..14, V 21..24.
  const std::vector<uint8_t> planar = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 21, 22, 23, 24};
  std::vector<uint8_t> packed(16, 0xEE);
  Planar422ToPacked(planar.data(), packed.data(), 4, 2);
  const std::vector<uint8_t> expected = {1, 11, 2, 21, 3, 12, 4, 22, 5, 13, 6, 23, 7, 14, 8, 24};
  EXPECT_EQ(packed, expected);
}

TEST(CliConvert, RoundTripOfPlanar422ThroughPacked) {
  const struct { int32_t width, height; } sizes[] = {{2, 1}, {720, 576}, {720, 487}, {34, 3}, {1920, 9}};
  strovex_test::Rng rng(7);
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const PictureGeometry g = GeometryFor(Chroma::k422, s.width, s.height);
    ASSERT_EQ(g.bytes, static_cast<size_t>(s.width) * s.height * 2);
    EXPECT_EQ(g.packed, 1);
    EXPECT_EQ(g.pitch, s.width);
    std::vector<uint8_t> planar(g.bytes);
    for (uint8_t& b : planar) b = rng.Byte();
    std::vector<uint8_t> packed(g.bytes, 0), back(g.bytes, 0);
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
  EXPECT_EQ(g.bytes, 24u * 8 * 3 / 2);
  EXPECT_EQ(g.packed, 0);
  std::vector<uint8_t> frame(g.bytes), picture(g.bytes), back(g.bytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  FrameToPicture(g, frame.data(), picture.data());
  EXPECT_EQ(picture, frame);
  PictureToFrame(g, picture.data(), back.data());
  EXPECT_EQ(back, frame);
}

}  // namespace
}  // namespace strovex_cli
