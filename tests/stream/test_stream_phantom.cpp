// Odd-width packed frames: the last pair of a YUY2 or UYVY line has no
// second luma sample. The library never reads that byte (it may be
// uninitialised, and UYVY's last one may lie beyond the buffer): the
// picture repeats the sample before it, so the byte cannot change the
// output.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "strovex_stream.h"
#include "support/guarded_buffer.h"
#include "support/stream_frames.h"

namespace strovex_stream_test {
namespace {

// Where the missing luma sample lies in the last pair.
size_t PhantomOffset(int format) { return format == STROVEX_STREAM_FORMAT_YUY2 ? 2 : 3; }

// Every output of `method` for frames at `base`, each line `stride` bytes.
std::vector<TestFrame> RunStream(int format, const char* method, int32_t w, int32_t h, const uint8_t* base,
                                 int32_t stride, bool borrowed) {
  StreamPtr s = Create(Config(format, w, h, method));
  for (int i = 0; i < 2; ++i) {
    StrovexStreamFrame fr{};
    fr.size = sizeof(fr);
    fr.planes[0] = base;
    fr.strides[0] = stride;
    fr.flags = STROVEX_STREAM_FRAME_INTERLACED | (i == 0 ? STROVEX_STREAM_FRAME_TFF : 0);
    fr.pts = fr.duration = STROVEX_STREAM_NO_TIME;
    if (borrowed) fr.release = [](void*) {};
    EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK) << strovex_stream_last_error(s.get());
  }
  strovex_stream_flush(s.get());
  std::vector<TestFrame> outs;
  const TestFrame like = MakeFrame(format, w, h, 0, 0);
  for (const OutputPtr& o : PullAll(s.get())) outs.push_back(Render(o.get(), like));
  return outs;
}

struct PhantomCase {
  int format;
  const char* method;
  int32_t width, height;
};

class Phantom : public ::testing::TestWithParam<PhantomCase> {};

// The frame lies in memory whose phantom bytes are never written (malloc:
// valgrind and MemorySanitizer report any use of them) and, for UYVY,
// ends where the last line's phantom byte would be, against an
// inaccessible page. The outputs equal those of the frame with the
// phantom bytes set to 0 and to 255.
TEST_P(Phantom, NeverReadCannotChangeTheOutput) {
  const PhantomCase& c = GetParam();
  const int32_t pairs = (c.width + 1) / 2, stride = 4 * pairs + 3;
  const TestFrame values = MakeFrame(c.format, c.width, c.height, 3, 77);
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(c.height - 1) + 4 * static_cast<size_t>(pairs);
  const size_t phantom = PhantomOffset(c.format);
  // Only the defined bytes of `values`, at the same place.
  auto copy_defined = [&](uint8_t* dst) {
    for (int32_t y = 0; y < c.height; ++y)
      for (size_t x = 0; x < 4 * static_cast<size_t>(pairs); ++x)
        if (x != 4 * static_cast<size_t>(pairs - 1) + phantom) {
          const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + x;
          dst[at] = values.bytes[0][at];
        }
  };
  std::vector<std::vector<TestFrame>> results;
  for (uint8_t fill : {uint8_t{0}, uint8_t{255}}) {
    std::vector<uint8_t> f(bytes, fill);
    copy_defined(f.data());
    for (bool borrowed : {false, true})
      results.push_back(RunStream(c.format, c.method, c.width, c.height, f.data(), stride, borrowed));
  }
  {
    uint8_t* uninit = static_cast<uint8_t*>(malloc(bytes));
    ASSERT_NE(uninit, nullptr);
    copy_defined(uninit);
    results.push_back(RunStream(c.format, c.method, c.width, c.height, uninit, stride, true));
    free(uninit);
  }
  if (c.format == STROVEX_STREAM_FORMAT_UYVY) {
    strovex_test::GuardedBuffer g(bytes - 1, strovex_test::Guard::After);
    copy_defined(g.data());
    results.push_back(RunStream(c.format, c.method, c.width, c.height, g.data(), stride, false));
  }
  ASSERT_EQ(results[0].size(), 4u);
  for (size_t r = 1; r < results.size(); ++r)
    for (size_t k = 0; k < results[0].size(); ++k)
      EXPECT_EQ(CompareFrames(results[0][k], results[r][k]), "") << "run " << r << " output " << k;
  // The output's last pair carries the repeated sample.
  for (const TestFrame& out : results[0]) {
    const size_t last = 4 * static_cast<size_t>(pairs - 1);
    const size_t y0 = c.format == STROVEX_STREAM_FORMAT_YUY2 ? 0 : 1;
    for (int32_t y = 0; y < c.height; ++y)
      EXPECT_EQ(out.bytes[0][static_cast<size_t>(y) * static_cast<size_t>(out.strides[0]) + last + phantom],
                out.bytes[0][static_cast<size_t>(y) * static_cast<size_t>(out.strides[0]) + last + y0]);
  }
}

const PhantomCase kPhantomCases[] = {
    {STROVEX_STREAM_FORMAT_YUY2, "motion", 33, 9},  {STROVEX_STREAM_FORMAT_YUY2, "area", 65, 12},
    {STROVEX_STREAM_FORMAT_UYVY, "motion", 63, 10}, {STROVEX_STREAM_FORMAT_UYVY, "area", 7, 5},
    {STROVEX_STREAM_FORMAT_YUY2, "sixtap", 1, 14},  {STROVEX_STREAM_FORMAT_YUY2, "double", 37, 12},
    {STROVEX_STREAM_FORMAT_UYVY, "double", 37, 12},
};

INSTANTIATE_TEST_SUITE_P(Cases, Phantom, ::testing::ValuesIn(kPhantomCases),
                         [](const ::testing::TestParamInfo<PhantomCase>& i) {
                           return std::string(strovex_stream_format_name(i.param.format)) + "_" + i.param.method + "_" +
                                  std::to_string(i.param.width);
                         });

}  // namespace
}  // namespace strovex_stream_test
