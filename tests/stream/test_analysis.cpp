// The field analysis on small generated clips: a table of (content,
// construction, tag) -> verdicts and order, the traps, one result per
// input frame, and the C interface.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "strovex_analysis.h"
#include "support/analysis_clips.h"
#include "support/picture.h"

namespace strovex_stream {
namespace {

constexpr int kW = 160, kH = 120;

using strovex_test::Build;
using strovex_test::Content;
using Picture = strovex_test::LumaPicture;

std::vector<Picture> MakeClip(Content c, Build b, int frames, int w = kW, int h = kH) {
  return strovex_test::MakeLumaClip(c, b, frames, w, h);
}

std::vector<FrameAnalysis> Analyze(const std::vector<Picture>& clip, AnalysisSummary* summary, int w = kW, int h = kH) {
  FieldAnalyzer a(w, h);
  std::vector<FrameAnalysis> out;
  for (const Picture& f : clip) a.Push(LumaPlane{f.data(), w, 1}, &out);
  a.Flush(&out);
  *summary = a.summary();
  return out;
}

struct Case {
  const char* name;
  Content content;
  Build build;
  strovex_field_order tag;     // what the stream says
  int combed;                  // frames called combed (of 20)
  Scan scan;                   // the verdict of every frame not in a repeat's neighbourhood
  Order order;                 // the clip's order
  strovex_field_order chosen;  // the order a front-end uses, content over tag
  Cadence cadence;
  int phase;
  int width = kW, height = kH;
};

// Scan::Undetermined with `combed` < 20 and a cadence: the frames are
// checked by cadence instead of one verdict. Without a cadence, `chosen`
// is also the order of every frame (its frame_order against the tag).
const Case kCases[] = {
    {"moving progressive", Content::Moving, Build::Progressive, STROVEX_ORDER_UNKNOWN, 0, Scan::Progressive,
     Order::Unknown, STROVEX_ORDER_UNKNOWN, Cadence::None, 0},
    {"moving progressive tagged tff", Content::Moving, Build::Progressive, STROVEX_ORDER_TFF, 0, Scan::Progressive,
     Order::Unknown, STROVEX_ORDER_TFF, Cadence::None, 0},
    {"moving tff", Content::Moving, Build::Tff, STROVEX_ORDER_TFF, 20, Scan::Tff, Order::Tff, STROVEX_ORDER_TFF,
     Cadence::None, 0},
    {"moving bff", Content::Moving, Build::Bff, STROVEX_ORDER_BFF, 20, Scan::Bff, Order::Bff, STROVEX_ORDER_BFF,
     Cadence::None, 0},
    {"moving bff tagged tff", Content::Moving, Build::Bff, STROVEX_ORDER_TFF, 20, Scan::Bff, Order::Bff,
     STROVEX_ORDER_BFF, Cadence::None, 0},
    {"moving tff tagged bff", Content::Moving, Build::Tff, STROVEX_ORDER_BFF, 20, Scan::Tff, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::None, 0},
    {"vertical pan 4 progressive tagged bff", Content::VerticalPan4, Build::Progressive, STROVEX_ORDER_BFF, 0,
     Scan::Progressive, Order::Unknown, STROVEX_ORDER_BFF, Cadence::None, 0},
    {"moving tff untagged", Content::Moving, Build::Tff, STROVEX_ORDER_UNKNOWN, 20, Scan::Tff, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::None, 0},
    // Film: the cadence says so; the order is the one that keeps the
    // fields in time order (the shifted frames hold the earlier picture in
    // their bottom field).
    {"moving 2:2 shifted", Content::Moving, Build::Shift22, STROVEX_ORDER_UNKNOWN, 20, Scan::Undetermined, Order::Bff,
     STROVEX_ORDER_BFF, Cadence::Film22, 1},
    {"moving 3:2", Content::Moving, Build::Telecine, STROVEX_ORDER_BFF, 8, Scan::Undetermined, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::Pulldown32, 2},
    {"vertical pan 2 progressive", Content::VerticalPan2, Build::Progressive, STROVEX_ORDER_TFF, 0, Scan::Progressive,
     Order::Unknown, STROVEX_ORDER_TFF, Cadence::None, 0},
    {"vertical pan 4 progressive", Content::VerticalPan4, Build::Progressive, STROVEX_ORDER_UNKNOWN, 0,
     Scan::Progressive, Order::Unknown, STROVEX_ORDER_UNKNOWN, Cadence::None, 0},
    {"vertical pan 2 tff", Content::VerticalPan2, Build::Tff, STROVEX_ORDER_BFF, 20, Scan::Tff, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::None, 0},
    {"still tff", Content::Still, Build::Tff, STROVEX_ORDER_BFF, 0, Scan::Undetermined, Order::Unknown,
     STROVEX_ORDER_BFF, Cadence::None, 0},
    {"still fine lines", Content::FineLines, Build::Progressive, STROVEX_ORDER_TFF, 0, Scan::Undetermined,
     Order::Unknown, STROVEX_ORDER_TFF, Cadence::None, 0},
    {"noise", Content::Noise, Build::Progressive, STROVEX_ORDER_UNKNOWN, 0, Scan::Undetermined, Order::Unknown,
     STROVEX_ORDER_UNKNOWN, Cadence::None, 0},
    // Small pictures, where sharp horizontal edges moving by two lines a
    // frame are much of what moved: they tilt the weaves of progressive
    // frames as an order would (and of interlaced ones, for or against
    // their order).
    {"bands progressive 176x144", Content::Bands, Build::Progressive, STROVEX_ORDER_UNKNOWN, 0, Scan::Progressive,
     Order::Unknown, STROVEX_ORDER_UNKNOWN, Cadence::None, 0, 176, 144},
    {"bands progressive tagged tff 352x288", Content::Bands, Build::Progressive, STROVEX_ORDER_TFF, 0,
     Scan::Progressive, Order::Unknown, STROVEX_ORDER_TFF, Cadence::None, 0, 352, 288},
    {"bands tff 176x144", Content::Bands, Build::Tff, STROVEX_ORDER_UNKNOWN, 20, Scan::Tff, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::None, 0, 176, 144},
    {"bands bff 176x144", Content::Bands, Build::Bff, STROVEX_ORDER_UNKNOWN, 20, Scan::Bff, Order::Bff,
     STROVEX_ORDER_BFF, Cadence::None, 0, 176, 144},
    {"bands bff 352x288", Content::Bands, Build::Bff, STROVEX_ORDER_BFF, 20, Scan::Bff, Order::Bff, STROVEX_ORDER_BFF,
     Cadence::None, 0, 352, 288},
    {"bands 3:2 352x288", Content::Bands, Build::Telecine, STROVEX_ORDER_UNKNOWN, 8, Scan::Undetermined, Order::Tff,
     STROVEX_ORDER_TFF, Cadence::Pulldown32, 2, 352, 288},
};

TEST(FieldAnalysis, ClipTable) {
  const int frames = 20;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AnalysisSummary s;
    const std::vector<FrameAnalysis> r =
        Analyze(MakeClip(c.content, c.build, frames, c.width, c.height), &s, c.width, c.height);
    ASSERT_EQ(r.size(), static_cast<size_t>(frames));
    int combed = 0;
    for (int k = 0; k < frames; ++k) {
      EXPECT_EQ(r[k].frame, k);
      combed += r[k].combed;
      if (c.cadence == Cadence::None) {
        EXPECT_EQ(r[k].scan, c.scan) << "frame " << k;
        // Each frame's order against the tag, from the first frame on.
        EXPECT_EQ(strovex_field_order_choose(static_cast<int>(r[k].frame_order), r[k].frame_order_confidence, c.tag),
                  c.chosen)
            << "frame " << k;
      }
    }
    EXPECT_EQ(combed, c.combed);
    EXPECT_EQ(s.order, c.order);
    EXPECT_EQ(s.cadence, c.cadence);
    EXPECT_EQ(s.cadence_phase, c.phase);
    EXPECT_EQ(strovex_field_order_choose(static_cast<int>(s.order), s.order_confidence, c.tag), c.chosen);
    if (c.build == Build::Telecine) {
      // Frames 2 and 3 of every five weave two film frames, frame 2's top
      // field repeats frame 1's, frame 4's bottom field frame 3's.
      for (int k = 0; k < frames; ++k) {
        EXPECT_EQ(r[k].combed, k % 5 == 2 || k % 5 == 3) << "frame " << k;
        const Repeated want = k % 5 == 2 ? Repeated::Top : k % 5 == 4 ? Repeated::Bottom : Repeated::None;
        EXPECT_EQ(r[k].repeated, want) << "frame " << k;
      }
      EXPECT_EQ(s.repeated_top + s.repeated_bottom, 8);
    } else {
      EXPECT_EQ(s.repeated_top + s.repeated_bottom, 0);
    }
  }
}

// A progressive segment between interlaced ones: only the interlaced
// frames are combed, and the order is that of the interlaced frames.
TEST(FieldAnalysis, MixedSegments) {
  std::vector<Picture> clip;
  clip.reserve(30);
  const std::vector<Picture> tff = MakeClip(Content::Moving, Build::Tff, 30);
  const std::vector<Picture> prog = MakeClip(Content::Moving, Build::Progressive, 30);
  for (int k = 0; k < 30; ++k) clip.push_back(k >= 10 && k < 20 ? prog[k] : tff[k]);
  AnalysisSummary s;
  const std::vector<FrameAnalysis> r = Analyze(clip, &s);
  ASSERT_EQ(r.size(), 30u);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(r[k].combed, k < 10 || k >= 20) << "frame " << k;
  EXPECT_EQ(s.order, Order::Tff);
}

// Undetermined frames weaken the order: after a long still run the
// stream order of the latest frames is unknown again.
TEST(FieldAnalysis, StillRunWeakensTheOrder) {
  std::vector<Picture> clip = MakeClip(Content::Moving, Build::Tff, 12);
  const Picture still = clip.back();
  for (int k = 0; k < 40; ++k) clip.push_back(still);
  AnalysisSummary s;
  const std::vector<FrameAnalysis> r = Analyze(clip, &s);
  EXPECT_EQ(r[10].order, Order::Tff);
  EXPECT_GT(r[10].order_confidence, 0.5);
  EXPECT_EQ(r.back().order, Order::Unknown);
  EXPECT_EQ(r.back().scan, Scan::Undetermined);
  EXPECT_EQ(s.order, Order::Tff);  // the stream as a whole is still top first
}

// One result per input, with one frame of latency, for streams of 0 to
// 3 frames, over a flush and into the next stream.
TEST(FieldAnalysis, EveryInputGetsOneResult) {
  const std::vector<Picture> clip = MakeClip(Content::Moving, Build::Tff, 3);
  FieldAnalyzer a(kW, kH);
  std::vector<FrameAnalysis> out;
  int64_t pushed = 0;
  for (int n = 0; n <= 3; ++n) {
    for (int k = 0; k < n; ++k) {
      const size_t before = out.size();
      a.Push(LumaPlane{clip[k].data(), kW, 1}, &out);
      ++pushed;
      EXPECT_EQ(out.size(), before + (k > 0 ? 1 : 0));
    }
    a.Flush(&out);
    ASSERT_EQ(out.size(), static_cast<size_t>(pushed));
  }
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].frame, static_cast<int64_t>(i));
  a.Flush(&out);  // nothing pending
  EXPECT_EQ(out.size(), static_cast<size_t>(pushed));
}

// Reading the caller's planar luma in place gives what the copy gives,
// also mixed with copies and across a flush; packed luma is copied.
TEST(FieldAnalysis, InPlaceLumaGivesTheSameResults) {
  std::vector<Picture> clip = MakeClip(Content::Moving, Build::Telecine, 12);
  for (const Picture& p : MakeClip(Content::Moving, Build::Bff, 8)) clip.push_back(p);
  FieldAnalyzer copied(kW, kH), in_place(kW, kH);
  std::vector<FrameAnalysis> a, b;
  // In place at a pitch wider than the width, every third frame copied.
  std::vector<std::vector<uint8_t>> wide;
  for (const Picture& f : clip) {
    std::vector<uint8_t> w(static_cast<size_t>(kW + 7) * kH, 0xEE);
    for (int y = 0; y < kH; ++y) memcpy(&w[static_cast<size_t>(y) * (kW + 7)], &f[static_cast<size_t>(y) * kW], kW);
    wide.push_back(std::move(w));
  }
  for (size_t k = 0; k < clip.size(); ++k) {
    copied.Push(LumaPlane{clip[k].data(), kW, 1}, &a);
    const LumaPlane plane{wide[k].data(), kW + 7, 1};
    if (k % 3 == 2)
      in_place.Push(plane, &b);
    else
      in_place.PushRetained(plane, &b);
    if (k == 12) {
      copied.Flush(&a);
      in_place.Flush(&b);
    }
  }
  copied.Flush(&a);
  in_place.Flush(&b);
  ASSERT_EQ(a.size(), clip.size());
  ASSERT_EQ(b.size(), clip.size());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].scan, b[k].scan) << k;
    EXPECT_EQ(a[k].repeated, b[k].repeated) << k;
    EXPECT_EQ(a[k].combed, b[k].combed) << k;
    EXPECT_EQ(a[k].own_prev, b[k].own_prev) << k;
    EXPECT_EQ(a[k].bff_next, b[k].bff_next) << k;
    EXPECT_EQ(a[k].order_confidence, b[k].order_confidence) << k;
  }
}

// The C interface: packed formats read every other byte, errors, sized
// results.
TEST(AnalyzerApi, FormatsGiveTheSameResults) {
  const std::vector<Picture> clip = MakeClip(Content::Moving, Build::Bff, 6);
  std::vector<std::vector<int>> per_format;
  const int formats[] = {STROVEX_ANALYZER_I420, STROVEX_ANALYZER_NV12, STROVEX_ANALYZER_GRAY8, STROVEX_ANALYZER_YUY2,
                         STROVEX_ANALYZER_UYVY, STROVEX_ANALYZER_I422, STROVEX_ANALYZER_YV12};
  for (int format : formats) {
    SCOPED_TRACE(format);
    strovex_analyzer* a = nullptr;
    ASSERT_EQ(strovex_analyzer_create(format, kW, kH, &a), STROVEX_ANALYZER_OK);
    const bool packed = format == STROVEX_ANALYZER_YUY2 || format == STROVEX_ANALYZER_UYVY;
    std::vector<int> verdicts;
    for (const Picture& f : clip) {
      // Packed pictures: luma interleaved with chroma bytes of noise;
      // planar ones: luma with a pitch above the width.
      const ptrdiff_t pitch = packed ? 2 * kW + 6 : kW + 13;
      std::vector<uint8_t> buf(static_cast<size_t>(pitch) * kH);
      strovex_test::Rng rng(format);
      for (auto& b : buf) b = rng.Byte();
      const int luma_at = format == STROVEX_ANALYZER_UYVY ? 1 : 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) buf[y * pitch + (packed ? 2 * x + luma_at : x)] = f[y * kW + x];
      const uint8_t* planes[3] = {buf.data(), buf.data(), buf.data()};
      const ptrdiff_t pitches[3] = {pitch, pitch, pitch};
      ASSERT_EQ(strovex_analyzer_push(a, planes, pitches), STROVEX_ANALYZER_OK);
      strovex_frame_analysis r;
      r.size = sizeof(r);
      while (strovex_analyzer_next_result(a, &r) == 1) {
        verdicts.push_back(r.scan * 10 + r.combed);
        r.size = sizeof(r);
      }
    }
    ASSERT_EQ(strovex_analyzer_flush(a), STROVEX_ANALYZER_OK);
    strovex_frame_analysis r;
    r.size = sizeof(r);
    ASSERT_EQ(strovex_analyzer_next_result(a, &r), 1);
    verdicts.push_back(r.scan * 10 + r.combed);
    EXPECT_EQ(strovex_analyzer_next_result(a, &r), 0);
    strovex_analysis_summary s;
    s.size = sizeof(s);
    ASSERT_EQ(strovex_analyzer_summary(a, &s), STROVEX_ANALYZER_OK);
    EXPECT_EQ(s.frames, 6);
    EXPECT_EQ(s.order, STROVEX_ORDER_BFF);
    strovex_analyzer_destroy(a);
    EXPECT_EQ(verdicts, std::vector<int>(6, STROVEX_SCAN_BFF * 10 + 1));
    per_format.push_back(verdicts);
  }
}

TEST(AnalyzerApi, Errors) {
  strovex_analyzer* a = reinterpret_cast<strovex_analyzer*>(1);
  EXPECT_EQ(strovex_analyzer_create(0, 16, 16, &a), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(strovex_analyzer_create(99, 16, 16, &a), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(strovex_analyzer_create(STROVEX_ANALYZER_I420, 0, 16, &a), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(strovex_analyzer_create(STROVEX_ANALYZER_I420, 16, 32769, &a), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(strovex_analyzer_create(STROVEX_ANALYZER_I420, 16, 16, nullptr), STROVEX_ANALYZER_EINVAL);
  ASSERT_EQ(strovex_analyzer_create(STROVEX_ANALYZER_GRAY8, 1, 1, &a), STROVEX_ANALYZER_OK);
  const uint8_t px = 7;
  const uint8_t* planes[1] = {&px};
  const uint8_t* none[1] = {nullptr};
  const ptrdiff_t pitches[1] = {1};
  EXPECT_EQ(strovex_analyzer_push(nullptr, planes, pitches), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(strovex_analyzer_push(a, none, pitches), STROVEX_ANALYZER_EINVAL);
  EXPECT_EQ(strovex_analyzer_push(a, planes, nullptr), STROVEX_ANALYZER_EINVAL);
  // A 1x1 picture has nothing to weave: undetermined, never combed.
  ASSERT_EQ(strovex_analyzer_push(a, planes, pitches), STROVEX_ANALYZER_OK);
  ASSERT_EQ(strovex_analyzer_push(a, planes, pitches), STROVEX_ANALYZER_OK);
  strovex_frame_analysis r;
  r.size = 2;  // too small to hold its size
  EXPECT_EQ(strovex_analyzer_next_result(a, &r), STROVEX_ANALYZER_EINVAL);
  // An older, shorter struct gets its own bytes only.
  struct {
    strovex_frame_analysis head;
    uint8_t canary[8];
  } small;
  memset(&small, 0xA5, sizeof(small));
  small.head.size = offsetof(strovex_frame_analysis, combed);
  ASSERT_EQ(strovex_analyzer_next_result(a, &small.head), 1);
  EXPECT_EQ(small.head.size, offsetof(strovex_frame_analysis, combed));
  EXPECT_EQ(small.head.frame, 0);
  EXPECT_EQ(small.head.scan, STROVEX_SCAN_UNDETERMINED);
  const uint8_t* tail = reinterpret_cast<const uint8_t*>(&small.head.combed);
  for (size_t i = 0; i < sizeof(strovex_frame_analysis) - offsetof(strovex_frame_analysis, combed); ++i)
    EXPECT_EQ(tail[i], 0xA5);
  EXPECT_EQ(strovex_analyzer_reset(a), STROVEX_ANALYZER_OK);
  r.size = sizeof(r);
  EXPECT_EQ(strovex_analyzer_next_result(a, &r), 0);
  strovex_analysis_summary s;
  s.size = sizeof(s);
  ASSERT_EQ(strovex_analyzer_summary(a, &s), STROVEX_ANALYZER_OK);
  EXPECT_EQ(s.frames, 0);
  strovex_analyzer_destroy(a);
  strovex_analyzer_destroy(nullptr);
  EXPECT_STREQ(strovex_scan_name(STROVEX_SCAN_BFF), "bff");
  EXPECT_STREQ(strovex_scan_name(42), "undetermined");
  EXPECT_STREQ(strovex_repeated_name(STROVEX_REPEATED_TOP), "top");
  EXPECT_STREQ(strovex_field_order_name(-1), "unknown");
  EXPECT_STREQ(strovex_cadence_name(STROVEX_CADENCE_32), "3:2");
}

}  // namespace
}  // namespace strovex_stream
