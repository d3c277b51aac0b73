// The stream library's policy, once: which frames are deinterlaced, which
// fields become outputs, the pictures the exports are called with (padded,
// at the library's own pitch, whatever the frame's strides), the chroma
// step, the neighbour window, timestamps, flush and reset.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chroma/adaptive_chroma.h"
#include "strovex.h"
#include "strovex_stream.h"
#include "support/stream_frames.h"

namespace strovex_stream_test {
namespace {

constexpr uint32_t kI = STROVEX_STREAM_FRAME_INTERLACED;
constexpr uint32_t kT = STROVEX_STREAM_FRAME_TFF;

// Where the adaptive chroma step of a frame looks: the frame before, for
// the first frame of a run the frame after it (which it waits for).
struct ChromaNeighbour {
  const TestFrame* frame;
  strovex_stream::NeighbourTime time;
};

// The expected output of one deinterlaced picture: the export of `method`
// called directly on the picture the library must build, then the chroma
// rule: AUTO runs the adaptive step (chroma/adaptive_chroma.h, whose bytes
// its own tests check) on 4:2:0 chroma after every method but blend, ON
// ChromaCorrection after every method on every format with chroma, OFF
// nothing.
TestFrame ExpectedDeinterlaced(const TestFrame& src, const TestFrame& neighbour, const char* method, bool keep_top,
                               int chroma, const int32_t params[2], ChromaNeighbour chroma_near, bool kept_first) {
  int32_t packed = 0, w = 0, h = 0;
  const std::vector<uint8_t> pic = ReferencePicture(src, &packed, &w, &h);
  const std::vector<uint8_t> near = ReferencePicture(neighbour, &packed, &w, &h);
  std::vector<uint8_t> out = pic;
  const int32_t top = keep_top ? 1 : 0;
  const std::string m = method;
  if (m == "double") DoubleLine_Deinterlace(pic.data(), out.data(), w, h, w, top, packed);
  if (m == "blend") Blending_Deinterlace(pic.data(), out.data(), w, h, w, top, packed);
  if (m == "sixtap") Simple_Deinterlace(pic.data(), out.data(), w, h, w, top, packed);
  if (m == "motion") DeinterlaceBasedMotion(near.data(), pic.data(), out.data(), w, h, top, w, packed);
  if (m == "area") AreaBasedDeinterlace(pic.data(), out.data(), params[1], w, h, params[0], w, top, packed);
  const bool is420 = src.format == STROVEX_STREAM_FORMAT_I420 || src.format == STROVEX_STREAM_FORMAT_YV12 ||
                     src.format == STROVEX_STREAM_FORMAT_NV12;
  const bool has_chroma = src.format != STROVEX_STREAM_FORMAT_GRAY8;
  if (chroma == STROVEX_STREAM_CHROMA_ON && has_chroma) {
    ChromaCorrection(out.data(), out.data(), w, h, w, top, packed);
  } else if (chroma == STROVEX_STREAM_CHROMA_AUTO && is420 && m != "blend" && chroma_near.frame != nullptr) {
    const std::vector<uint8_t> c = ReferencePicture(*chroma_near.frame, &packed, &w, &h);
    strovex_stream::AdaptiveChroma({pic.data(), c.data(), out.data(), w, h, w, keep_top, kept_first, chroma_near.time});
  }
  TestFrame expected = BlankLike(src, 0, 0);
  ReferenceCrop(out, &expected);
  return expected;
}

struct PolicyCase {
  int format;
  int32_t width, height, extra;  // extra: bytes after each line of the input
  const char* method;
  int fields, order, mode, chroma;
  uint32_t flags;       // of every frame
  bool repeat;          // repeat_progressive
  const char* outputs;  // per frame: T/B deinterlaced keeping that field, P passed
};

std::string Name(int format) { return strovex_stream_format_name(format); }

constexpr int I420 = STROVEX_STREAM_FORMAT_I420, YV12 = STROVEX_STREAM_FORMAT_YV12, NV12 = STROVEX_STREAM_FORMAT_NV12,
              YUY2 = STROVEX_STREAM_FORMAT_YUY2, UYVY = STROVEX_STREAM_FORMAT_UYVY, I422 = STROVEX_STREAM_FORMAT_I422,
              GRAY8 = STROVEX_STREAM_FORMAT_GRAY8;
constexpr int ALL = STROVEX_STREAM_FIELDS_ALL, FIRST = STROVEX_STREAM_FIELDS_FIRST, TOP = STROVEX_STREAM_FIELDS_TOP,
              BOTTOM = STROVEX_STREAM_FIELDS_BOTTOM;
constexpr int OAUTO = STROVEX_STREAM_ORDER_AUTO, TFF = STROVEX_STREAM_ORDER_TFF, BFF = STROVEX_STREAM_ORDER_BFF;
constexpr int MALL = STROVEX_STREAM_MODE_ALL, MINT = STROVEX_STREAM_MODE_INTERLACED, MNONE = STROVEX_STREAM_MODE_NONE;
constexpr int CAUTO = STROVEX_STREAM_CHROMA_AUTO, CON = STROVEX_STREAM_CHROMA_ON, COFF = STROVEX_STREAM_CHROMA_OFF;

class Policy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(Policy, OutputsAreTheExportsOnTheLibrarysPicture) {
  const PolicyCase& c = GetParam();
  StrovexStreamConfig cfg;
  strovex_stream_config_init(&cfg);
  cfg.format = c.format;
  cfg.width = c.width;
  cfg.height = c.height;
  cfg.method = strovex_stream_find_method(c.method);
  ASSERT_GE(cfg.method, 0);
  cfg.fields = c.fields;
  cfg.order = c.order;
  cfg.mode = c.mode;
  cfg.chroma = c.chroma;
  cfg.repeat_progressive = c.repeat ? 1 : 0;
  cfg.params[strovex_stream_find_param("comb-threshold")] = 40;
  cfg.params[strovex_stream_find_param("edge-weight")] = 200;
  const int32_t params[2] = {40, 200};
  StreamPtr s = Create(cfg);
  ASSERT_TRUE(s);
  constexpr int kFrames = 3;
  std::vector<TestFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(MakeFrame(c.format, c.width, c.height, c.extra, 1000 + static_cast<uint64_t>(i)));
    StrovexStreamFrame fr = frames.back().Describe(c.flags, int64_t{40} * i, 40);
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK) << strovex_stream_last_error(s.get());
  }
  ASSERT_EQ(strovex_stream_flush(s.get()), STROVEX_STREAM_OK);
  std::vector<OutputPtr> outs = PullAll(s.get());
  const std::string per_frame = c.outputs;
  ASSERT_EQ(outs.size(), per_frame.size() * kFrames);
  for (size_t k = 0; k < outs.size(); ++k) {
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(outs[k].get());
    const size_t frame = k / per_frame.size();
    const char want = per_frame[k % per_frame.size()];
    SCOPED_TRACE("output " + std::to_string(k) + " (" + want + ")");
    EXPECT_EQ(info->frame_number, static_cast<int64_t>(frame));
    EXPECT_EQ(info->index, static_cast<int32_t>(k % per_frame.size()));
    EXPECT_EQ(info->count, static_cast<int32_t>(per_frame.size()));
    EXPECT_EQ(info->deinterlaced, want != 'P');
    if (want != 'P') {
      EXPECT_EQ(info->top_field, want == 'T');
    }
    // Rendered at strides of its own, prefilled with a canary.
    TestFrame got = BlankLike(frames[frame], 11, 0x5A);
    uint8_t* planes[3] = {got.Plane(0), got.Plane(1), got.Plane(2)};
    ASSERT_EQ(strovex_stream_render(outs[k].get(), planes, got.strides), STROVEX_STREAM_OK)
        << strovex_stream_output_error(outs[k].get());
    // The neighbour: the frame before, the first frame's the one after.
    const TestFrame& near = frames[frame == 0 ? 1 : frame - 1];
    const ChromaNeighbour chroma_near = frame > 0
                                            ? ChromaNeighbour{&frames[frame - 1], strovex_stream::NeighbourTime::Before}
                                            : ChromaNeighbour{&frames[1], strovex_stream::NeighbourTime::After};
    const bool tff = c.order == OAUTO ? (c.flags & kT) != 0 : c.order == TFF;
    const TestFrame expected = want == 'P' ? frames[frame]
                                           : ExpectedDeinterlaced(frames[frame], near, c.method, want == 'T', c.chroma,
                                                                  params, chroma_near, (want == 'T') == tff);
    EXPECT_EQ(CompareFrames(expected, got), "");
    for (int p = 0; p < got.planes; ++p)
      for (int32_t y = 0; y < got.rows[p]; ++y)
        for (size_t x = got.line_bytes[p]; x < static_cast<size_t>(got.strides[p]); ++x)
          ASSERT_EQ(got.bytes[p][static_cast<size_t>(y) * static_cast<size_t>(got.strides[p]) + x], 0x5A)
              << "slack byte written: plane " << p << " line " << y;
  }
}

const PolicyCase kPolicyCases[] = {
    // Field order from the flags, or forced; which fields become outputs.
    {I420, 64, 48, 0, "double", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {I420, 64, 48, 3, "double", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    {YV12, 64, 48, 0, "motion", FIRST, TFF, MINT, CAUTO, kI, false, "T"},
    {NV12, 48, 20, 5, "area", BOTTOM, OAUTO, MINT, CAUTO, kI | kT, false, "B"},
    {I420, 40, 24, 2, "sixtap", TOP, BFF, MINT, CAUTO, kI, false, "T"},
    {YUY2, 32, 16, 0, "motion", ALL, BFF, MINT, CAUTO, kI | kT, false, "BT"},
    {UYVY, 24, 12, 4, "sixtap", FIRST, OAUTO, MINT, CAUTO, kI | kT, false, "T"},
    {I422, 32, 14, 1, "blend", FIRST, OAUTO, MINT, CON, kI, false, "B"},
    // Mode: progressive frames pass through, once or (repeat) as two.
    {I420, 64, 48, 0, "motion", ALL, OAUTO, MINT, CAUTO, 0, false, "P"},
    {I420, 64, 48, 0, "motion", ALL, OAUTO, MINT, CAUTO, kT, true, "PP"},
    {YUY2, 30, 8, 2, "double", FIRST, OAUTO, MNONE, CAUTO, kI | kT, false, "P"},
    {I420, 32, 8, 0, "double", FIRST, OAUTO, MALL, CAUTO, 0, false, "B"},
    {NV12, 31, 9, 3, "motion", TOP, OAUTO, MNONE, CAUTO, kI, true, "P"},
    // Chroma: auto, on, off, on each layout; GRAY8 has none.
    {I420, 64, 32, 0, "blend", FIRST, OAUTO, MINT, CAUTO, kI | kT, false, "T"},
    {I420, 64, 32, 0, "blend", FIRST, OAUTO, MINT, CON, kI | kT, false, "T"},
    {I420, 64, 32, 0, "motion", FIRST, OAUTO, MINT, COFF, kI | kT, false, "T"},
    {YUY2, 64, 32, 0, "motion", ALL, OAUTO, MINT, CON, kI | kT, false, "TB"},
    {YUY2, 64, 32, 0, "area", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    {GRAY8, 21, 5, 2, "double", ALL, OAUTO, MINT, CON, kI | kT, false, "TB"},
    {GRAY8, 48, 16, 0, "motion", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    // Odd sizes: padded and cropped; the added line keeps its field.
    {I420, 7, 5, 0, "double", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {I420, 48, 17, 1, "motion", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {YV12, 33, 17, 6, "area", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    {NV12, 17, 11, 0, "sixtap", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {I420, 1, 1, 0, "double", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {YUY2, 31, 9, 5, "motion", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {YUY2, 33, 7, 0, "area", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    {UYVY, 17, 6, 0, "motion", ALL, OAUTO, MINT, CON, kI | kT, false, "TB"},
    {I422, 15, 7, 2, "double", ALL, OAUTO, MINT, CAUTO, kI, false, "BT"},
    {YUY2, 9, 1, 0, "motion", ALL, OAUTO, MINT, CAUTO, kI | kT, false, "TB"},
    {GRAY8, 7, 5, 1, "blend", FIRST, OAUTO, MINT, CAUTO, kI | kT, false, "T"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Policy, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& i) {
                           const PolicyCase& c = i.param;
                           return Name(c.format) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  "_" + c.method + "_" + std::to_string(i.index);
                         });

// AUTO on still 4:2:0 content: the chroma of every output is the woven
// chroma, in both outputs of every frame (ChromaCorrection would rebuild
// half its lines); after a scene cut the other field's chroma changes.
TEST(PolicyChroma, AutoKeepsTheChromaOfStillContent) {
  for (const char* method : {"double", "sixtap", "motion", "area"}) {
    SCOPED_TRACE(method);
    StrovexStreamConfig cfg;
    strovex_stream_config_init(&cfg);
    cfg.format = I420;
    cfg.width = 64;
    cfg.height = 32;
    cfg.method = strovex_stream_find_method(method);
    cfg.fields = ALL;
    cfg.mode = MALL;
    StreamPtr s = Create(cfg);
    ASSERT_TRUE(s);
    const TestFrame still = MakeFrame(I420, 64, 32, 0, 77);
    const TestFrame cut = MakeFrame(I420, 64, 32, 0, 78);
    const TestFrame* pushed[4] = {&still, &still, &still, &cut};
    for (int i = 0; i < 4; ++i) {
      StrovexStreamFrame f = pushed[i]->Describe(kI | kT, int64_t{40} * i, 40);
      ASSERT_EQ(strovex_stream_push(s.get(), &f), STROVEX_STREAM_OK);
    }
    ASSERT_EQ(strovex_stream_flush(s.get()), STROVEX_STREAM_OK);
    std::vector<OutputPtr> outs = PullAll(s.get());
    ASSERT_EQ(outs.size(), 8u);
    for (size_t k = 0; k < outs.size(); ++k) {
      EXPECT_EQ(strovex_stream_output_info(outs[k].get())->chroma_step, 1);
      TestFrame got = BlankLike(still, 0, 0);
      uint8_t* planes[3] = {got.Plane(0), got.Plane(1), got.Plane(2)};
      ASSERT_EQ(strovex_stream_render(outs[k].get(), planes, got.strides), STROVEX_STREAM_OK);
      const TestFrame& in = *pushed[k / 2];
      const bool same = got.bytes[1] == in.bytes[1] && got.bytes[2] == in.bytes[2];
      EXPECT_EQ(same, k < 6) << "output " << k;
    }
  }
}

}  // namespace
}  // namespace strovex_stream_test
