// The stream library over sequences of frames: timestamps and durations of
// every output, the neighbour window and its latency, flush, reset,
// configure, borrowed and late-loaded frames, outputs rendered on other
// threads, and every error.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "mocomp/mocomp.h"
#include "strovex.h"
#include "strovex_stream.h"
#include "support/guarded_buffer.h"
#include "support/stream_frames.h"

namespace strovex_stream_test {
namespace {

// Frames are mostly pushed with kI | kT, interlaced with the top field first. Flags of 0 describe
// a progressive frame, and kI alone gives the bottom field first.
constexpr uint32_t kI = STROVEX_STREAM_FRAME_INTERLACED;
constexpr uint32_t kT = STROVEX_STREAM_FRAME_TFF;
constexpr int64_t kNone = STROVEX_STREAM_NO_TIME;

// Timestamps: (pts, duration) in, (pts, duration) of every output out.
struct TimeCase {
  const char* name;
  int fields;
  // Applies only to frames without a duration of their own: with 30 here, a frame at 0 without one
  // gives two outputs of 15, while a frame that brings 10 still gives 5 and 5.
  int64_t frame_duration;  // of the config
  bool repeat;
  // The -7 is a marker for the test and never reaches the stream: such a frame is pushed with
  // flags 0 and pts 700, so the expected outputs count from 700.
  std::vector<std::pair<int64_t, int64_t>> in;  // flags kI|kT, except a pts of -7: progressive
  std::vector<std::pair<int64_t, int64_t>> out;
};

// GoogleTest prints a case by its name (not its bytes, padding included).
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class Timestamps : public ::testing::TestWithParam<TimeCase> {};

// Pushes the frames of one case, flushes so that the last frame stops waiting for a successor, and
// compares the times of all outputs in pull order. Nothing is rendered, so one picture can serve
// every frame of the case.
TEST_P(Timestamps, OfEveryOutput) {
  const TimeCase& c = GetParam();
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I420, 16, 8, "double");
  cfg.fields = c.fields;
  cfg.frame_duration = c.frame_duration;
  cfg.repeat_progressive = c.repeat ? 1 : 0;
  StreamPtr s = Create(cfg);
  const TestFrame f = MakeFrame(STROVEX_STREAM_FORMAT_I420, 16, 8, 0, 1);
  for (const auto& t : c.in) {
    const bool progressive = t.first == -7;
    StrovexStreamFrame fr = f.Describe(progressive ? 0 : kI | kT, progressive ? 700 : t.first, t.second);
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  }
  strovex_stream_flush(s.get());
  std::vector<OutputPtr> outs = PullAll(s.get());
  // This has to stop the test on a mismatch, because the loop below indexes the expected list by
  // output number.
  ASSERT_EQ(outs.size(), c.out.size());
  for (size_t k = 0; k < outs.size(); ++k) {
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(outs[k].get());
    EXPECT_EQ(info->pts, c.out[k].first) << "output " << k;
    EXPECT_EQ(info->duration, c.out[k].second) << "output " << k;
  }
}

constexpr int ALL = STROVEX_STREAM_FIELDS_ALL, FIRST = STROVEX_STREAM_FIELDS_FIRST;

// With two outputs a duration is halved and the second takes the rest: 41 from pts 40 gives 20 at
// 40 and 21 at 60. Without any duration the distance to the next pts is used, and the last frame
// repeats the distance before it: 50 to 80 is 30, so the frame at 80 gives 15 and 15. Two equal
// pts give no distance, so the second output of each frame has no time at all.
const TimeCase kTimeCases[] = {
    {"own_durations", ALL, 0, false, {{0, 40}, {40, 41}}, {{0, 20}, {20, 20}, {40, 20}, {60, 21}}},
    {"one_output_keeps_them", FIRST, 0, false, {{0, 40}, {40, kNone}}, {{0, 40}, {40, kNone}}},
    {"config_duration_without_own", ALL, 30, false, {{0, kNone}, {90, 10}}, {{0, 15}, {15, 15}, {90, 5}, {95, 5}}},
    {"next_pts_gives_it",
     ALL,
     0,
     false,
     {{0, kNone}, {50, kNone}, {80, kNone}},
     {{0, 25}, {25, 25}, {50, 15}, {65, 15}, {80, 15}, {95, 15}}},
    {"no_time_at_all", ALL, 0, false, {{kNone, kNone}}, {{kNone, kNone}, {kNone, kNone}}},
    {"duration_without_pts", ALL, 0, false, {{kNone, 40}}, {{kNone, 20}, {kNone, 20}}},
    {"pts_not_increasing",
     ALL,
     0,
     false,
     {{100, kNone}, {100, kNone}},
     {{100, kNone}, {kNone, kNone}, {100, kNone}, {kNone, kNone}}},
    {"progressive_once", ALL, 0, false, {{-7, 40}, {740, 40}}, {{700, 40}, {740, 20}, {760, 20}}},
    {"progressive_repeated", ALL, 0, true, {{-7, 40}}, {{700, 20}, {720, 20}}},
};

// The case name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, Timestamps, ::testing::ValuesIn(kTimeCases),
                         [](const ::testing::TestParamInfo<TimeCase>& i) { return std::string(i.param.name); });

// Motion compares each frame with the one before it; the first of a run
// waits for the one after it (the method's latency), and a frame still
// waiting at a flush compares with itself.
TEST(NeighbourWindow, LatencyAndNeighbours) {
  const int motion = strovex_stream_find_method("motion");
  ASSERT_EQ(strovex_stream_method(motion)->latency_frames, 1);
  EXPECT_NE(strovex_stream_method(motion)->neighbours & STROVEX_STREAM_NEIGHBOUR_PREVIOUS, 0u);
  const int mocomp = strovex_stream_find_method("mocomp");
  // This is the figure of the method alone. A stream can still hold a frame for a method with 0
  // here, when another setting such as the chroma step needs the next frame.
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    if (m != motion && m != mocomp) {
      EXPECT_EQ(strovex_stream_method(m)->latency_frames, 0) << strovex_stream_method(m)->name;
    }
  // YUY2 keeps the adaptive chroma step out, which acts on 4:2:0 only, so any wait seen here comes
  // from the method. One output per frame lets each check below pull exactly once.
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_YUY2, 64, 16, "motion");
  cfg.fields = FIRST;
  StreamPtr s = Create(cfg);
  std::vector<TestFrame> f;
  f.reserve(4);
  for (int i = 0; i < 4; ++i) f.push_back(MakeFrame(STROVEX_STREAM_FORMAT_YUY2, 64, 16, 0, 50 + i));
  // A failed ASSERT inside this lambda, or in the next one, leaves the lambda only; the test body
  // goes on with its following step.
  auto push = [&](int i) {
    StrovexStreamFrame fr = f[i].Describe(kI | kT, i, 1);
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  };
  // Pulls one output and checks it against the library called directly, with the picture of near
  // in the place of the previous frame. near is simply the frame compared with, which can be the
  // one after, as for frame 0, or the frame itself.
  auto expect = [&](int frame, int near) {
    StrovexStreamOutput* o = nullptr;
    ASSERT_EQ(strovex_stream_pull(s.get(), &o), STROVEX_STREAM_OK) << "no output of frame " << frame;
    // Takes ownership at once, so the output is freed on every way out of the lambda.
    OutputPtr out_ptr(o);
    EXPECT_EQ(strovex_stream_output_info(o)->frame_number, frame);
    TestFrame expected = BlankLike(f[frame], 0, 0);
    int32_t packed = 0, w = 0, h = 0;
    const std::vector<uint8_t> a = ReferencePicture(f[frame], &packed, &w, &h);
    const std::vector<uint8_t> b = ReferencePicture(f[near], &packed, &w, &h);
    std::vector<uint8_t> out(a.size());
    DeinterlaceBasedMotion(b.data(), a.data(), out.data(), w, h, 1, w, packed);
    ReferenceCrop(out, &expected);
    EXPECT_EQ(CompareFrames(expected, Render(o, f[frame])), "") << "frame " << frame;
  };
  push(0);
  StrovexStreamOutput* none = nullptr;
  EXPECT_EQ(strovex_stream_pull(s.get(), &none), STROVEX_STREAM_AGAIN);
  EXPECT_EQ(none, nullptr);
  // Frame 1 completes two frames together: frame 0, which had no predecessor and compares with 1,
  // and frame 1 itself, which already has 0 behind it. From then on a frame comes out at its own
  // push, as frame 2 does.
  push(1);
  expect(0, 1);
  expect(1, 0);
  push(2);
  expect(2, 1);
  // A flush ends the run: the next frame waits again for its successor.
  strovex_stream_flush(s.get());
  // Frame 2 was pushed just before, yet it is no neighbour any more: frame 3 waits as the first of
  // a new run. The second flush then finds it alone, so it is compared with itself.
  push(3);
  EXPECT_EQ(strovex_stream_pull(s.get(), &none), STROVEX_STREAM_AGAIN);
  strovex_stream_flush(s.get());
  expect(3, 3);
}

// The latency a stream reports is what it holds: for each config, the
// most frames pushed whose outputs are not all out yet after a push, over a
// run of frames with durations (the table's figure, and the stream's own
// strovex_stream_latency). With the adaptive chroma step (AUTO, 4:2:0,
// every method but blend and mocomp) the first frame of a run waits for the
// next whatever the method; a run of one frame then keeps its woven
// chroma.
TEST(NeighbourWindow, LatencyIsWhatTheStreamHolds) {
  constexpr int I420 = STROVEX_STREAM_FORMAT_I420, NV12 = STROVEX_STREAM_FORMAT_NV12, YUY2 = STROVEX_STREAM_FORMAT_YUY2,
                GRAY8 = STROVEX_STREAM_FORMAT_GRAY8;
  constexpr int AUTO = STROVEX_STREAM_CHROMA_AUTO, ON = STROVEX_STREAM_CHROMA_ON, OFF = STROVEX_STREAM_CHROMA_OFF;
  constexpr int MALL = STROVEX_STREAM_MODE_ALL, MNONE = STROVEX_STREAM_MODE_NONE, MCOMBED = STROVEX_STREAM_MODE_COMBED;
  constexpr int OAUTO = STROVEX_STREAM_ORDER_AUTO, ODETECT = STROVEX_STREAM_ORDER_DETECT;
  struct LatencyCase {
    const char* method;
    int format, chroma, mode, order;
    int32_t frames;
  };
  // The waits do not add up: motion with the chroma step on I420 needs the same next frame for
  // both and stays at 1. Mode NONE drops the wait of the method and of the chroma step, as the two
  // rows with 0 show, but order DETECT brings a wait of one frame even then. Mode COMBED does the
  // same for blend, which has none by itself.
  const LatencyCase cases[] = {
      {"double", I420, AUTO, MALL, OAUTO, 1},   {"sixtap", NV12, AUTO, MALL, OAUTO, 1},
      {"area", I420, AUTO, MALL, OAUTO, 1},     {"motion", I420, AUTO, MALL, OAUTO, 1},
      {"double", I420, OFF, MALL, OAUTO, 0},    {"double", I420, ON, MALL, OAUTO, 0},
      {"double", YUY2, AUTO, MALL, OAUTO, 0},   {"double", GRAY8, AUTO, MALL, OAUTO, 0},
      {"blend", I420, AUTO, MALL, OAUTO, 0},    {"mocomp", I420, AUTO, MALL, OAUTO, 1},
      {"motion", YUY2, OFF, MALL, OAUTO, 1},    {"double", I420, AUTO, MNONE, OAUTO, 0},
      {"motion", I420, AUTO, MNONE, OAUTO, 0},  {"blend", YUY2, AUTO, MCOMBED, OAUTO, 1},
      {"double", YUY2, OFF, MNONE, ODETECT, 1}, {"double", I420, AUTO, MCOMBED, ODETECT, 1},
  };
  for (const LatencyCase& c : cases) {
    const std::string what = std::string(c.method) + " " + strovex_stream_format_name(c.format) + " chroma " +
                             std::to_string(c.chroma) + " mode " + std::to_string(c.mode) + " order " +
                             std::to_string(c.order);
    SCOPED_TRACE(what);
    StrovexStreamConfig cfg = Config(c.format, 32, 16, c.method);
    cfg.chroma = c.chroma;
    cfg.mode = c.mode;
    cfg.order = c.order;
    // Starts at a value no case expects, so a call that returned OK without writing the figure
    // would show.
    int32_t reported = -1;
    ASSERT_EQ(strovex_stream_latency(&cfg, &reported), STROVEX_STREAM_OK);
    EXPECT_EQ(reported, c.frames);
    StreamPtr s = Create(cfg);
    std::vector<TestFrame> f;
    f.reserve(4);
    for (int i = 0; i < 4; ++i) f.push_back(MakeFrame(c.format, 32, 16, 0, 90 + i));
    // done counts the frames from the start whose outputs have all been pulled, and held keeps the
    // largest backlog seen after a push. For motion, push 0 yields nothing, so the backlog is 1 -
    // 0 = 1; push 1 yields both frames, so done is 2 and the backlog 0. The maximum stays 1.
    int64_t done = 0;
    int32_t held = 0;
    for (int i = 0; i < 4; ++i) {
      // Each frame brings its duration of 2, matching the pts step, because a frame without one
      // may take it from the pts of its successor, which would mix another wait into the
      // measurement.
      StrovexStreamFrame fr = f[i].Describe(kI | kT, int64_t{2} * i, 2);
      ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
      for (const OutputPtr& o : PullAll(s.get())) {
        const StrovexStreamOutputInfo* info = strovex_stream_output_info(o.get());
        // Only the last output of a frame completes it; with two outputs per frame, index 0 leaves
        // done where it was.
        if (info->index + 1 == info->count) done = info->frame_number + 1;
      }
      // Measured after everything available was pulled, so a stream that delivers at the push
      // itself counts as 0, not 1.
      held = std::max(held, static_cast<int32_t>(i + 1 - done));
    }
    EXPECT_EQ(held, c.frames);
  }
  // A run of one frame under the adaptive step: the method's picture, its
  // chroma woven.
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I420, 32, 16, "double");
  cfg.fields = FIRST;
  StreamPtr s = Create(cfg);
  const TestFrame one = MakeFrame(STROVEX_STREAM_FORMAT_I420, 32, 16, 0, 99);
  StrovexStreamFrame fr = one.Describe(kI | kT, 0, 2);
  ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  StrovexStreamOutput* none = nullptr;
  EXPECT_EQ(strovex_stream_pull(s.get(), &none), STROVEX_STREAM_AGAIN);
  ASSERT_EQ(strovex_stream_flush(s.get()), STROVEX_STREAM_OK);
  std::vector<OutputPtr> outs = PullAll(s.get());
  ASSERT_EQ(outs.size(), 1u);
  // The output still reports the chroma step although there was no second frame to adapt to; the
  // field tells which step was chosen, not that the chroma was changed.
  EXPECT_EQ(strovex_stream_output_info(outs[0].get())->chroma_step, 1);
  int32_t packed = 0, w = 0, h = 0;
  const std::vector<uint8_t> pic = ReferencePicture(one, &packed, &w, &h);
  // Starts as a copy of the source picture, so whatever the line doubling leaves untouched keeps
  // its woven bytes. That is the chroma this test is about.
  std::vector<uint8_t> out = pic;
  DoubleLine_Deinterlace(pic.data(), out.data(), w, h, w, 1, packed);
  TestFrame expected = BlankLike(one, 0, 0);
  ReferenceCrop(out, &expected);
  EXPECT_EQ(CompareFrames(expected, Render(outs[0].get(), one)), "");
  // Guards the comparison above: if the expected luma equalled the source, a stream that passed
  // the frame through unchanged would succeed too.
  EXPECT_NE(expected.bytes[0], one.bytes[0]);
}

// Mocomp reads the frames before and after: every frame waits for its
// successor, both fields of each frame are the library call on the frame
// and its two neighbours (one at either end of the stream), in 4:2:0 and
// packed 4:2:2.
TEST(NeighbourWindow, MocompBeforeAndAfter) {
  const int mocomp = strovex_stream_find_method("mocomp");
  ASSERT_GE(mocomp, 0);
  EXPECT_EQ(strovex_stream_method(mocomp)->latency_frames, 1);
  EXPECT_EQ(strovex_stream_method(mocomp)->neighbours,
            STROVEX_STREAM_NEIGHBOUR_PREVIOUS | STROVEX_STREAM_NEIGHBOUR_NEXT);
  for (int format : {STROVEX_STREAM_FORMAT_I420, STROVEX_STREAM_FORMAT_YUY2})
    for (bool tff : {true, false}) {
      StrovexStreamConfig cfg = Config(format, 64, 32, "mocomp");
      cfg.fields = STROVEX_STREAM_FIELDS_ALL;
      StreamPtr s = Create(cfg);
      std::vector<TestFrame> f;
      f.reserve(3);
      // Three frames are the fewest that cover all the neighbour cases: the first without a
      // predecessor, the middle one with both neighbours, and the last without a successor.
      for (int i = 0; i < 3; ++i) f.push_back(MakeFrame(format, 64, 32, 0, 70 + i));
      int32_t packed = 0, w = 0, h = 0;
      // All pictures are prepared before the checks, because the expected bytes of one frame also
      // need the pictures of the frames around it.
      std::vector<std::vector<uint8_t>> pic;
      pic.reserve(f.size());
      for (const TestFrame& t : f) pic.push_back(ReferencePicture(t, &packed, &w, &h));
      StrovexStreamOutput* none = nullptr;
      for (int i = 0; i < 3; ++i) {
        StrovexStreamFrame fr = f[i].Describe(kI | (tff ? kT : 0u), i, 2);
        ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
        if (i == 0) {
          EXPECT_EQ(strovex_stream_pull(s.get(), &none), STROVEX_STREAM_AGAIN);
        }
      }
      strovex_stream_flush(s.get());
      std::vector<OutputPtr> outs = PullAll(s.get());
      ASSERT_EQ(outs.size(), 6u);
      strovex_stream::MocompScratch scratch;
      for (size_t k = 0; k < outs.size(); ++k) {
        // Outputs come in frame order with two per frame, so output 3 is frame 1, second field.
        const int i = static_cast<int>(k / 2), field = static_cast<int>(k % 2);
        // The first output shows the field that comes first in time, so top is 1 for field 0 of a
        // top-first frame and for field 1 of a bottom-first one. For tff the six outputs give 1,
        // 0, 1, 0, 1, 0, and for bff the reverse.
        const int top = (field == 0) == tff ? 1 : 0;
        std::vector<uint8_t> out(pic[i].size());
        // A null pointer stands for the missing neighbour at either end: no previous picture for i
        // = 0, no next one for i = 2. The second-to-last flag before packed and the scratch marks
        // the first output of a frame.
        ASSERT_TRUE(strovex_stream::MocompPicture(i > 0 ? pic[i - 1].data() : nullptr, pic[i].data(),
                                                  i < 2 ? pic[i + 1].data() : nullptr, out.data(), w, h, w, top,
                                                  field == 0 ? 1 : 0, packed, &scratch));
        TestFrame expected = BlankLike(f[i], 0, 0);
        ReferenceCrop(out, &expected);
        EXPECT_EQ(CompareFrames(expected, Render(outs[k].get(), f[i])), "")
            << "format " << format << (tff ? " tff" : " bff") << " output " << k;
      }
    }
}

// Reset drops what waits and what is not pulled; pulled outputs stay valid
// and render after the stream is gone.
TEST(ResetAndFlush, ResetDropsFlushDelivers) {
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I420, 32, 16, "motion");
  StreamPtr s = Create(cfg);
  const TestFrame a = MakeFrame(STROVEX_STREAM_FORMAT_I420, 32, 16, 2, 7),
                  b = MakeFrame(STROVEX_STREAM_FORMAT_I420, 32, 16, 2, 8);
  StrovexStreamFrame fa = a.Describe(kI | kT, 0, 2), fb = b.Describe(kI | kT, 2, 2);
  ASSERT_EQ(strovex_stream_push(s.get(), &fa), STROVEX_STREAM_OK);
  ASSERT_EQ(strovex_stream_push(s.get(), &fb), STROVEX_STREAM_OK);
  StrovexStreamOutput* first = nullptr;
  // Both frames are complete after the second push, two outputs each. One of the four is pulled
  // and kept; the other three are left in the stream for the reset to drop.
  ASSERT_EQ(strovex_stream_pull(s.get(), &first), STROVEX_STREAM_OK);
  OutputPtr kept(first);
  strovex_stream_reset(s.get());
  EXPECT_TRUE(PullAll(s.get()).empty());
  // A flush after the reset must find nothing either, which shows that no frame stayed behind as
  // waiting.
  strovex_stream_flush(s.get());
  EXPECT_TRUE(PullAll(s.get()).empty());
  // After the reset the run starts again: frame b waits for a successor.
  ASSERT_EQ(strovex_stream_push(s.get(), &fb), STROVEX_STREAM_OK);
  EXPECT_TRUE(PullAll(s.get()).empty());
  strovex_stream_flush(s.get());
  EXPECT_EQ(PullAll(s.get()).size(), 2u);
  // Rendered while the stream exists, as the reference for the second render after it is gone.
  const TestFrame before = Render(kept.get(), a);
  // This is the smart pointer's reset, which destroys the stream, not strovex_stream_reset. The
  // kept output must own or share all it needs to render.
  s.reset();
  EXPECT_EQ(CompareFrames(before, Render(kept.get(), a)), "");
}

// A change of size flushes the frames before it; other changes apply to
// the frames pushed after them and keep the neighbour window.
TEST(Configure, SizeChangeFlushesOtherChangesApplyToLaterFrames) {
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I420, 32, 16, "motion");
  StreamPtr s = Create(cfg);
  const TestFrame a = MakeFrame(STROVEX_STREAM_FORMAT_I420, 32, 16, 0, 9);
  StrovexStreamFrame fa = a.Describe(kI | kT, 0, 2);
  ASSERT_EQ(strovex_stream_push(s.get(), &fa), STROVEX_STREAM_OK);
  // Differs in fields only. The frame already waiting keeps the setting it was pushed with and
  // later gives two outputs, while the next frame gives one, hence the three below.
  StrovexStreamConfig other = cfg;
  other.fields = FIRST;
  ASSERT_EQ(strovex_stream_configure(s.get(), &other), STROVEX_STREAM_OK);
  EXPECT_TRUE(PullAll(s.get()).empty());  // still waiting for its neighbour
  // The same picture is pushed again, as only the number of outputs matters. That the first frame
  // comes out now shows that its place in the neighbour window survived the configure.
  ASSERT_EQ(strovex_stream_push(s.get(), &fa), STROVEX_STREAM_OK);
  std::vector<OutputPtr> outs = PullAll(s.get());
  ASSERT_EQ(outs.size(), 3u);  // two of the frame before, one of the new
  StrovexStreamConfig bigger = other;
  bigger.width = 34;
  ASSERT_EQ(strovex_stream_configure(s.get(), &bigger), STROVEX_STREAM_OK);
  // A refused configuration must leave the one before it in force. The pushes below rely on this:
  // the frame of width 34 is taken and the one of width 32 is not.
  StrovexStreamConfig bad = bigger;
  bad.method = 99;
  EXPECT_EQ(strovex_stream_configure(s.get(), &bad), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_NE(std::string(strovex_stream_last_error(s.get())), "");
  // The old frame size is refused now (its stride is too short).
  const TestFrame c = MakeFrame(STROVEX_STREAM_FORMAT_I420, 34, 16, 0, 10);
  StrovexStreamFrame fc = c.Describe(kI | kT, 4, 2);
  EXPECT_EQ(strovex_stream_push(s.get(), &fa), STROVEX_STREAM_ERROR_LAYOUT);
  EXPECT_EQ(strovex_stream_push(s.get(), &fc), STROVEX_STREAM_OK);
}

// A frame with counters for its callbacks. Its address is handed to the stream as the user
// pointer, so it must neither move nor go away before release has been called.
struct Borrowed {
  TestFrame frame;
  int loads = 0, releases = 0;
  bool fail_load = false;
};

void Release(void* user) { ++static_cast<Borrowed*>(user)->releases; }
// The bytes are in place from the start, so this only counts the call. Returning 0 means success;
// anything else makes the renders that need the frame fail.
int Load(void* user) {
  Borrowed* b = static_cast<Borrowed*>(user);
  ++b->loads;
  return b->fail_load ? 1 : 0;
}

// A frame pushed with release is read in place (also when it is the
// library's picture as it stands), loaded once when first needed, and
// released once when its last output is gone.
TEST(BorrowedFrames, LoadedOnceReleasedOnceSameBytes) {
  // With 0 the lines are unpadded and the planes are laid out back to back; with 5 the lines carry
  // padding.
  for (int32_t extra : {0, 5}) {
    SCOPED_TRACE("extra " + std::to_string(extra));
    StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I420, 64, 32, "motion");
    StreamPtr s = Create(cfg);
    // Gets the same frames without callbacks, and its outputs serve as the reference for those of
    // the borrowing stream.
    StreamPtr copying = Create(cfg);
    // Held by pointer, so the address given to the stream stays the same while the vector grows.
    std::vector<std::unique_ptr<Borrowed>> frames;
    for (int i = 0; i < 3; ++i) {
      frames.push_back(std::make_unique<Borrowed>());
      frames.back()->frame = MakeFrame(STROVEX_STREAM_FORMAT_I420, 64, 32, extra, 20 + i);
      // Contiguous planes: the library's picture as it stands.
      if (extra == 0) {
        TestFrame& f = frames.back()->frame;
        // Built in a separate vector because plane 0 is both a source and the destination. Once it
        // is swapped in, bytes[0] holds the whole picture and the chroma pointers are set to match
        // at the push.
        std::vector<uint8_t> all;
        for (int p = 0; p < 3; ++p) all.insert(all.end(), f.bytes[p].begin(), f.bytes[p].end());
        f.bytes[0] = all;
      }
    }
    for (int i = 0; i < 3; ++i) {
      TestFrame& f = frames[i]->frame;
      StrovexStreamFrame fr = f.Describe(kI | kT, i, 1);
      if (extra == 0) {
        // The luma takes 64 * 32 = 2048 bytes, and each chroma plane a quarter of that, 512. Plane
        // 1 therefore starts at 2048 and plane 2 at 2048 * 5 / 4 = 2560.
        fr.planes[1] = f.bytes[0].data() + size_t{64} * 32;
        fr.planes[2] = f.bytes[0].data() + size_t{64} * 32 * 5 / 4;
      }
      // Must be taken before the callbacks are set, so that this description carries no release or
      // load.
      StrovexStreamFrame copy = fr;
      fr.user = frames[i].get();
      fr.release = Release;
      fr.load = Load;
      ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
      ASSERT_EQ(strovex_stream_push(copying.get(), &copy), STROVEX_STREAM_OK);
    }
    strovex_stream_flush(s.get());
    strovex_stream_flush(copying.get());
    std::vector<OutputPtr> outs = PullAll(s.get()), refs = PullAll(copying.get());
    ASSERT_EQ(outs.size(), 6u);
    ASSERT_EQ(refs.size(), 6u);
    const TestFrame like = MakeFrame(STROVEX_STREAM_FORMAT_I420, 64, 32, 0, 0);
    // Push, flush and pull have all run by now without touching the pixels; the first render that
    // needs a frame is what loads it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i]->loads, 0) << "loaded before it was needed";
    for (size_t k = 0; k < outs.size(); ++k) {
      EXPECT_EQ(strovex_stream_output_info(outs[k].get())->user, frames[k / 2].get());
      EXPECT_EQ(CompareFrames(Render(refs[k].get(), like), Render(outs[k].get(), like)), "") << "output " << k;
    }
    // Each frame was rendered twice and also read as a neighbour, the middle one for frame 2 for
    // instance, yet it is loaded a single time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i]->loads, 1);
    // Outputs and stream may both hold a frame, so the releases are counted once both are gone. It
    // also has to happen before the end of the scope, where the frames are destroyed ahead of the
    // stream.
    outs.clear();
    s.reset();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i]->releases, 1);
  }
}

// Outputs rendered on several threads at once, in any order, give the
// bytes rendered one after the other.
TEST(Threads, OutputsRenderAnywhere) {
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_NV12, 48, 24, "motion");
  StreamPtr s = Create(cfg);
  std::vector<TestFrame> frames;
  for (int i = 0; i < 6; ++i) {
    frames.push_back(MakeFrame(STROVEX_STREAM_FORMAT_NV12, 48, 24, 3, 300 + i));
    StrovexStreamFrame fr = frames.back().Describe(kI | kT, i, 1);
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  }
  strovex_stream_flush(s.get());
  std::vector<OutputPtr> outs = PullAll(s.get());
  ASSERT_EQ(outs.size(), 12u);
  // Sized before any thread starts, so each thread writes to an element of its own and the vector
  // never reallocates under them.
  std::vector<TestFrame> parallel(outs.size(), BlankLike(frames[0], 0, 0));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < outs.size(); ++k) {
    // k is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and stays alive until the joins below.
    threads.emplace_back([&, k] {
      // Starts from the last output: k = 0 renders output 11 of 12. Neighbouring outputs share
      // their source frames, so the threads also read the same frames at once.
      const size_t j = outs.size() - 1 - k;
      uint8_t* planes[3] = {parallel[j].Plane(0), parallel[j].Plane(1), parallel[j].Plane(2)};
      strovex_stream_render(outs[j].get(), planes, parallel[j].strides);
    });
  }
  // All writes must be finished before the comparison reads the pictures. The same outputs are
  // then rendered again one by one, which also needs an output to be renderable more than once.
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < outs.size(); ++k)
    EXPECT_EQ(CompareFrames(Render(outs[k].get(), frames[0]), parallel[k]), "") << "output " << k;
}

// Every error: a status, a message, nothing taken.
TEST(Errors, ConfigurationsRefused) {
  struct Bad {
    const char* what;
    void (*change)(StrovexStreamConfig*);
    int status;
  };
  // Each row spoils one field of an otherwise valid configuration, so the status can only come
  // from that field. Several values lie just past an edge: 16385 for the height, 65536 for the
  // edge weight, and the method count as the first index without a method.
  const Bad cases[] = {
      {"format", [](StrovexStreamConfig* c) { c->format = 7; }, STROVEX_STREAM_ERROR_FORMAT},
      {"negative format", [](StrovexStreamConfig* c) { c->format = -1; }, STROVEX_STREAM_ERROR_FORMAT},
      {"width 0", [](StrovexStreamConfig* c) { c->width = 0; }, STROVEX_STREAM_ERROR_SIZE},
      {"height 16385", [](StrovexStreamConfig* c) { c->height = 16385; }, STROVEX_STREAM_ERROR_SIZE},
      {"method", [](StrovexStreamConfig* c) { c->method = strovex_stream_method_count(); },
       STROVEX_STREAM_ERROR_ARGUMENT},
      {"fields", [](StrovexStreamConfig* c) { c->fields = 4; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"order", [](StrovexStreamConfig* c) { c->order = -1; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"mode", [](StrovexStreamConfig* c) { c->mode = 4; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"order 4", [](StrovexStreamConfig* c) { c->order = 4; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"chroma", [](StrovexStreamConfig* c) { c->chroma = 3; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"edge weight", [](StrovexStreamConfig* c) { c->params[1] = 65536; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"comb threshold", [](StrovexStreamConfig* c) { c->params[0] = -1; }, STROVEX_STREAM_ERROR_ARGUMENT},
      {"size field", [](StrovexStreamConfig* c) { c->size = 8; }, STROVEX_STREAM_ERROR_ARGUMENT},
  };
  for (const Bad& b : cases) {
    StrovexStreamConfig c = Config(STROVEX_STREAM_FORMAT_I420, 16, 16, "area");
    b.change(&c);
    // A pointer that is not null and not a stream, so the check for null below proves that a
    // failed create clears it. It is never dereferenced.
    StrovexStream* s = reinterpret_cast<StrovexStream*>(&c);
    // Starts with one character; asking for more than five afterwards shows that a reason was
    // really written.
    char message[128] = "x";
    EXPECT_EQ(strovex_stream_create(&c, &s, message, sizeof(message)), b.status) << b.what;
    EXPECT_EQ(s, nullptr) << b.what;
    EXPECT_GT(strlen(message), 5u) << b.what;
    // The latency refuses the same configs, but for their size.
    int32_t frames = 7;
    // A wrong width or height is no obstacle here, since the latency does not depend on the size.
    // Such a configuration gives OK and 1, the wait of the chroma step on I420, and any other
    // refusal sets the figure to 0 instead of leaving the 7.
    EXPECT_EQ(strovex_stream_latency(&c, &frames), b.status == STROVEX_STREAM_ERROR_SIZE ? STROVEX_STREAM_OK : b.status)
        << b.what;
    EXPECT_EQ(frames, b.status == STROVEX_STREAM_ERROR_SIZE ? 1 : 0) << b.what;
  }
  int32_t frames = 7;
  EXPECT_EQ(strovex_stream_latency(nullptr, &frames), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(frames, 0);
  StrovexStreamConfig area = Config(STROVEX_STREAM_FORMAT_I420, 16, 16, "area");
  EXPECT_EQ(strovex_stream_latency(&area, nullptr), STROVEX_STREAM_ERROR_ARGUMENT);
  // The edges of the ranges are taken.
  StrovexStreamConfig c = Config(STROVEX_STREAM_FORMAT_YUY2, 16384, 1, "area");
  c.params[1] = 65535;
  c.params[0] = 32767;
  // The temporary stream is destroyed at the end of the statement; only its creation matters.
  EXPECT_TRUE(Create(c));
  EXPECT_EQ(strovex_stream_create(nullptr, nullptr, nullptr, 0), STROVEX_STREAM_ERROR_ARGUMENT);
  // A message buffer too small for the reason is cut and terminated.
  c.format = 99;
  StrovexStream* s = nullptr;
  char tiny[4] = "abc";
  EXPECT_EQ(strovex_stream_create(&c, &s, tiny, sizeof(tiny)), STROVEX_STREAM_ERROR_FORMAT);
  EXPECT_EQ(strlen(tiny), 3u);
}

TEST(Errors, FramesAndRendersRefused) {
  // An odd width makes the plane sizes differ in a telling way: 15 bytes for a luma line and 8,
  // rounded up, for a chroma line. This method on 4:2:2 waits for no later frame, so outputs can
  // be pulled without a flush.
  StrovexStreamConfig cfg = Config(STROVEX_STREAM_FORMAT_I422, 15, 8, "double");
  StreamPtr s = Create(cfg);
  const TestFrame f = MakeFrame(STROVEX_STREAM_FORMAT_I422, 15, 8, 0, 3);
  StrovexStreamFrame good = f.Describe(kI | kT, 0, 2);
  // Each check starts again from the good description, so one fault at a time reaches the push.
  StrovexStreamFrame fr = good;
  fr.planes[2] = nullptr;
  EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_ERROR_LAYOUT);
  EXPECT_NE(std::string(strovex_stream_last_error(s.get())).find("plane 2"), std::string::npos);
  fr = good;
  fr.strides[1] = 7;  // the U line holds 8 bytes
  EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_ERROR_LAYOUT);
  fr = good;
  // The amount would be enough for a line; it is the negative sign that is refused.
  fr.strides[0] = -15;
  EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_ERROR_LAYOUT);
  fr = good;
  fr.size = 4;
  EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_ERROR_ARGUMENT);
  fr = good;
  // A load callback without a release is refused.
  fr.load = Load;
  EXPECT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(strovex_stream_push(s.get(), nullptr), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(strovex_stream_push(nullptr, &good), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_TRUE(PullAll(s.get()).empty()) << "a refused frame was taken";
  // A frame whose bytes cannot be loaded fails its renders.
  Borrowed b;
  b.fail_load = true;
  fr = good;
  fr.user = &b;
  fr.release = Release;
  fr.load = Load;
  // The push succeeds although loading will fail, because the bytes are not asked for until a
  // render. Outputs 0 and 1 belong to this frame, 2 and 3 to the good one.
  ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  ASSERT_EQ(strovex_stream_push(s.get(), &good), STROVEX_STREAM_OK);
  std::vector<OutputPtr> outs = PullAll(s.get());
  ASSERT_EQ(outs.size(), 4u);
  TestFrame out = BlankLike(f, 0, 0);
  uint8_t* planes[3] = {out.Plane(0), out.Plane(1), out.Plane(2)};
  EXPECT_EQ(strovex_stream_render(outs[0].get(), planes, out.strides), STROVEX_STREAM_ERROR_LOAD);
  EXPECT_NE(std::string(strovex_stream_output_error(outs[0].get())), "");
  EXPECT_EQ(b.loads, 1);
  // One byte short on plane 1 only. The argument checks use output 2, whose frame has its bytes,
  // so the failure cannot come from loading, and the correct call after them shows that refused
  // renders leave the output usable.
  int32_t short_strides[3] = {out.strides[0], out.strides[1] - 1, out.strides[2]};
  EXPECT_EQ(strovex_stream_render(outs[2].get(), planes, short_strides), STROVEX_STREAM_ERROR_LAYOUT);
  EXPECT_EQ(strovex_stream_render(outs[2].get(), nullptr, out.strides), STROVEX_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(strovex_stream_render(outs[2].get(), planes, out.strides), STROVEX_STREAM_OK);
  EXPECT_EQ(strovex_stream_render(nullptr, planes, out.strides), STROVEX_STREAM_ERROR_ARGUMENT);
  StrovexStreamOutput* o = nullptr;
  EXPECT_EQ(strovex_stream_pull(nullptr, &o), STROVEX_STREAM_ERROR_ARGUMENT);
  // The failed load does not cancel the release: it still comes once, when the last output of the
  // frame is gone. The stream is alive here, so it must not keep this frame itself.
  outs.clear();
  EXPECT_EQ(b.releases, 1);
  for (int st : {0, 1, -1, -2, -3, -4, -5, -6}) EXPECT_STRNE(strovex_stream_status_text(st), "unknown status");
}

TEST(Tables, MethodsParamsFormatsLayouts) {
  ASSERT_EQ(strovex_stream_method_count(), 6);
  EXPECT_STREQ(strovex_stream_method(strovex_stream_default_method())->name, "motion");
  EXPECT_EQ(strovex_stream_method(6), nullptr);
  EXPECT_EQ(strovex_stream_find_method("linear"), -1);
  const int area = strovex_stream_find_method("area");
  EXPECT_STREQ(strovex_stream_method(area)->export_name, "AreaBasedDeinterlace");
  const int edge = strovex_stream_find_param("edge-weight");
  ASSERT_GE(edge, 0);
  // The methods' params field is a bit mask in which the bit number is the index that
  // strovex_stream_find_param returns.
  EXPECT_NE(strovex_stream_method(area)->params & (1u << edge), 0u);
  EXPECT_EQ(strovex_stream_param(edge)->maximum, 65535);
  EXPECT_EQ(strovex_stream_param(edge)->default_value, 16);
  EXPECT_EQ(strovex_stream_param(strovex_stream_find_param("comb-threshold"))->maximum, 32767);
  for (int m = 0; m < strovex_stream_method_count(); ++m)
    if (m != area) {
      EXPECT_EQ(strovex_stream_method(m)->params, 0u);
    }
  size_t offsets[3];
  int32_t strides[3];
  size_t bytes = 0;
  // Odd sizes show the rounding: the chroma planes of 7 x 5 are 4 x 3. That gives 35 + 12 + 12 =
  // 59 bytes in all, with the third plane at 35 + 12 = 47.
  ASSERT_EQ(strovex_stream_frame_layout(STROVEX_STREAM_FORMAT_I420, 7, 5, offsets, strides, &bytes), STROVEX_STREAM_OK);
  EXPECT_EQ(bytes, 7u * 5 + 2 * 4 * 3);
  EXPECT_EQ(offsets[2], 35u + 12);
  EXPECT_EQ(strides[1], 4);
  // Packed 4:2:2 stores pixels in pairs of four bytes, so 7 pixels need four pairs, 16 bytes. A
  // plane the format does not have gets stride 0.
  ASSERT_EQ(strovex_stream_frame_layout(STROVEX_STREAM_FORMAT_UYVY, 7, 5, offsets, strides, &bytes), STROVEX_STREAM_OK);
  EXPECT_EQ(strides[0], 16);
  EXPECT_EQ(strides[1], 0);
  EXPECT_EQ(strovex_stream_frame_layout(8, 7, 5, offsets, strides, &bytes), STROVEX_STREAM_ERROR_FORMAT);
  EXPECT_STREQ(strovex_stream_version(), STROVEX_PROJECT_VERSION);
}

// The table's WOVEN_CHROMA flag is what chroma = AUTO follows on 4:2:0
// (and nothing else on 4:2:2): blend and mocomp rebuild chroma, the others
// get the step.
TEST(Tables, WovenChromaFlagDecidesTheChromaStep) {
  for (int m = 0; m < strovex_stream_method_count(); ++m) {
    const std::string name = strovex_stream_method(m)->name;
    SCOPED_TRACE(name);
    const bool woven = (strovex_stream_method(m)->flags & STROVEX_STREAM_METHOD_WOVEN_CHROMA) != 0;
    // The flag is checked against the names first, so the expectation below, which is built from
    // the flag, rests on a known value.
    EXPECT_EQ(woven, name != "blend" && name != "mocomp");
    for (int format : {STROVEX_STREAM_FORMAT_I420, STROVEX_STREAM_FORMAT_YUY2}) {
      StreamPtr s = Create(Config(format, 16, 8, name.c_str()));
      const TestFrame f = MakeFrame(format, 16, 8, 0, 9);
      // Two frames and a flush let every method deliver, including those that wait for a next
      // frame.
      for (int i = 0; i < 2; ++i) {
        StrovexStreamFrame fr = f.Describe(kI | kT, i, 1);
        ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
      }
      strovex_stream_flush(s.get());
      const std::vector<OutputPtr> outs = PullAll(s.get());
      // Without this an empty list would skip the loop and the test would pass having checked
      // nothing.
      ASSERT_FALSE(outs.empty());
      for (const OutputPtr& o : outs)
        EXPECT_EQ(strovex_stream_output_info(o.get())->chroma_step,
                  woven && format == STROVEX_STREAM_FORMAT_I420 ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace strovex_stream_test
