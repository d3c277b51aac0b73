// The stream with the field analysis: mode COMBED deinterlaces only the
// frames the analysis finds combed and passes the others through
// untouched; order DETECT takes the content's field order, the tag where
// the content says nothing. On small generated clips, with one frame of
// latency and every input's outputs at the flush.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "strovex_stream.h"
#include "support/analysis_clips.h"
#include "support/stream_frames.h"

namespace strovex_stream_test {
namespace {

using strovex_test::Build;
using strovex_test::Content;

constexpr uint32_t kI = STROVEX_STREAM_FRAME_INTERLACED;
constexpr uint32_t kT = STROVEX_STREAM_FRAME_TFF;
constexpr uint32_t kU = STROVEX_STREAM_FRAME_UNTAGGED;
constexpr int kW = 160, kH = 120, kFrames = 20;

// A frame of `format` whose luma is `luma` (chroma a constant 128).
TestFrame FromLuma(int format, const strovex_test::LumaPicture& luma) {
  TestFrame f = BlankLike(MakeFrame(format, kW, kH, 3, 1), 3, 128);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t v = luma[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
      const size_t line = static_cast<size_t>(y) * static_cast<size_t>(f.strides[0]);
      if (format == STROVEX_STREAM_FORMAT_YUY2)
        f.bytes[0][line + 2 * static_cast<size_t>(x)] = v;
      else if (format == STROVEX_STREAM_FORMAT_UYVY)
        f.bytes[0][line + 2 * static_cast<size_t>(x) + 1] = v;
      else
        f.bytes[0][line + static_cast<size_t>(x)] = v;
    }
  return f;
}

std::vector<TestFrame> Clip(int format, Content c, Build b, int frames) {
  std::vector<TestFrame> clip;
  for (const auto& luma : strovex_test::MakeLumaClip(c, b, frames, kW, kH)) clip.push_back(FromLuma(format, luma));
  return clip;
}

StreamPtr Create(int format, const char* method, int mode, int order, int fields) {
  StrovexStreamConfig c = Config(format, kW, kH, method);
  c.mode = mode;
  c.order = order;
  c.fields = fields;
  return strovex_stream_test::Create(c);
}

// Per frame: 'P' passed through, 'T' or 'B' deinterlaced with that field
// first in time.
struct StreamRun {
  std::string frames;
  std::vector<OutputPtr> outputs;
};

// Pushes the clip and flushes; checks that each frame's outputs are ready
// once the next frame is pushed (one frame of latency), that every frame
// gets its outputs in order, and that a frame passed through is its own
// bytes.
StreamRun Push(StrovexStream* s, const std::vector<TestFrame>& clip, const std::vector<uint32_t>& flags) {
  StreamRun run;
  auto take = [&](int64_t ready_below) {
    StrovexStreamOutput* o = nullptr;
    while (strovex_stream_pull(s, &o) == STROVEX_STREAM_OK) run.outputs.emplace_back(o);
    int64_t seen = -1;
    for (const OutputPtr& out : run.outputs) seen = strovex_stream_output_info(out.get())->frame_number;
    EXPECT_GE(seen + 1, ready_below) << "a frame's outputs waited more than one frame";
  };
  for (size_t k = 0; k < clip.size(); ++k) {
    StrovexStreamFrame fr = clip[k].Describe(flags[k], 40 * static_cast<int64_t>(k), 40);
    EXPECT_EQ(strovex_stream_push(s, &fr), STROVEX_STREAM_OK) << strovex_stream_last_error(s);
    take(static_cast<int64_t>(k));
  }
  EXPECT_EQ(strovex_stream_flush(s), STROVEX_STREAM_OK);
  take(static_cast<int64_t>(clip.size()));
  int64_t expected_frame = 0;
  for (size_t i = 0; i < run.outputs.size(); ++i) {
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(run.outputs[i].get());
    if (info->index != 0) continue;
    EXPECT_EQ(info->frame_number, expected_frame++);
    const TestFrame& src = clip[static_cast<size_t>(info->frame_number)];
    if (info->deinterlaced == 0) {
      EXPECT_EQ(info->count, 1);
      TestFrame got = BlankLike(src, 5, 0x5A);
      uint8_t* planes[3] = {got.Plane(0), got.Plane(1), got.Plane(2)};
      EXPECT_EQ(strovex_stream_render(run.outputs[i].get(), planes, got.strides), STROVEX_STREAM_OK);
      EXPECT_EQ(CompareFrames(src, got), "") << "frame " << info->frame_number << " passed through changed";
      run.frames += 'P';
    } else {
      // At fields = ALL the first output keeps the field first in time.
      run.frames += info->top_field != 0 ? 'T' : 'B';
    }
  }
  EXPECT_EQ(expected_frame, static_cast<int64_t>(clip.size())) << "a frame got no outputs";
  return run;
}

constexpr int MCOMBED = STROVEX_STREAM_MODE_COMBED, MINT = STROVEX_STREAM_MODE_INTERLACED,
              MALL = STROVEX_STREAM_MODE_ALL;
constexpr int OAUTO = STROVEX_STREAM_ORDER_AUTO, ODETECT = STROVEX_STREAM_ORDER_DETECT;
constexpr int I420 = STROVEX_STREAM_FORMAT_I420, YUY2 = STROVEX_STREAM_FORMAT_YUY2, UYVY = STROVEX_STREAM_FORMAT_UYVY,
              GRAY8 = STROVEX_STREAM_FORMAT_GRAY8;

struct Case {
  const char* name;
  int format;
  Content content;
  Build build;
  uint32_t flags;  // of every frame
  const char* method;
  int mode, order;
  // The frames' expected letters: a string of kFrames, or "" with the
  // counts below.
  const char* frames;
  int deinterlaced;  // of kFrames, when `frames` is ""
  char settled;      // the order of the last half's deinterlaced frames
};

const Case kCases[] = {
    // Progressive content tagged interlaced: nothing deinterlaced, the
    // vertical pans and the still traps included.
    {"progressive_tagged_tff", I420, Content::Moving, Build::Progressive, kI | kT, "motion", MCOMBED, OAUTO,
     "PPPPPPPPPPPPPPPPPPPP", 0, 0},
    {"pan2_tagged_bff", YUY2, Content::VerticalPan2, Build::Progressive, kI, "area", MCOMBED, ODETECT,
     "PPPPPPPPPPPPPPPPPPPP", 0, 0},
    {"pan4_tagged_tff", GRAY8, Content::VerticalPan4, Build::Progressive, kI | kT, "double", MCOMBED, OAUTO,
     "PPPPPPPPPPPPPPPPPPPP", 0, 0},
    {"still_woven_tff", I420, Content::Still, Build::Tff, kI | kT, "motion", MCOMBED, ODETECT, "PPPPPPPPPPPPPPPPPPPP",
     0, 0},
    {"fine_lines_tff", UYVY, Content::FineLines, Build::Tff, kI | kT, "sixtap", MCOMBED, ODETECT,
     "PPPPPPPPPPPPPPPPPPPP", 0, 0},
    // Interlaced content: every frame, in the content's order.
    {"tff_tagged_tff", I420, Content::Moving, Build::Tff, kI | kT, "motion", MCOMBED, OAUTO, "TTTTTTTTTTTTTTTTTTTT", 0,
     0},
    {"bff_untagged_combed", YUY2, Content::Moving, Build::Bff, 0, "double", MCOMBED, ODETECT, "", kFrames, 'B'},
    {"tff_untagged_detect", I420, Content::Moving, Build::Tff, 0, "blend", MALL, ODETECT, "", kFrames, 'T'},
    // Mis-tagged: bottom first tagged top first; the content wins once it
    // is sure.
    {"bff_tagged_tff_detect", I420, Content::Moving, Build::Bff, kI | kT, "motion", MINT, ODETECT, "", kFrames, 'B'},
    {"bff_tagged_tff_combed_detect", GRAY8, Content::Moving, Build::Bff, kI | kT, "area", MCOMBED, ODETECT, "", kFrames,
     'B'},
    // Flagged untagged (the top-first flag a guess): the content at once.
    {"bff_untagged_guess_tff", I420, Content::Moving, Build::Bff, kI | kT | kU, "double", MINT, ODETECT,
     "BBBBBBBBBBBBBBBBBBBB", 0, 0},
    {"tff_tagged_bff_detect", UYVY, Content::Moving, Build::Tff, kI, "double", MINT, ODETECT, "", kFrames, 'T'},
    // Still content says nothing: the tag stands, and without one bottom
    // first as with AUTO.
    {"still_tagged_tff_detect", I420, Content::Still, Build::Tff, kI | kT, "double", MALL, ODETECT,
     "TTTTTTTTTTTTTTTTTTTT", 0, 0},
    {"still_untagged_detect", I420, Content::Still, Build::Tff, 0, "double", MALL, ODETECT, "BBBBBBBBBBBBBBBBBBBB", 0,
     0},
    // Without analysis the flags decide, as before.
    {"bff_tagged_tff_auto", I420, Content::Moving, Build::Bff, kI | kT, "double", MINT, OAUTO, "TTTTTTTTTTTTTTTTTTTT",
     0, 0},
    // 3:2 telecine: the two woven frames of every five.
    {"telecine_combed", I420, Content::Moving, Build::Telecine, kI, "motion", MCOMBED, OAUTO, "", 8, 0},
};

class Analysed : public ::testing::TestWithParam<Case> {};

TEST_P(Analysed, DeinterlacesWhatTheContentSays) {
  const Case& c = GetParam();
  StreamPtr s = Create(c.format, c.method, c.mode, c.order, STROVEX_STREAM_FIELDS_ALL);
  ASSERT_TRUE(s);
  const std::vector<TestFrame> clip = Clip(c.format, c.content, c.build, kFrames);
  const StreamRun run = Push(s.get(), clip, std::vector<uint32_t>(kFrames, c.flags));
  ASSERT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
  if (c.frames[0] != '\0') {
    EXPECT_EQ(run.frames, c.frames);
    return;
  }
  int deinterlaced = 0;
  for (char f : run.frames) deinterlaced += f != 'P' ? 1 : 0;
  EXPECT_EQ(deinterlaced, c.deinterlaced) << run.frames;
  if (c.settled != 0) {
    EXPECT_EQ(run.frames.substr(kFrames / 2), std::string(kFrames / 2, c.settled)) << run.frames;
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, Analysed, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A mixed stream, every frame tagged top first: progressive, then
// interlaced, then progressive again; only the interlaced segment is
// deinterlaced, a frame at each cut at most aside.
TEST(Analysed, MixedStreamDeinterlacesOnlyItsInterlacedSegment) {
  std::vector<TestFrame> clip = Clip(I420, Content::Moving, Build::Progressive, 8);
  for (TestFrame& f : Clip(I420, Content::Moving, Build::Tff, 8)) clip.push_back(std::move(f));
  for (TestFrame& f : Clip(I420, Content::Moving, Build::Progressive, 8)) clip.push_back(std::move(f));
  StreamPtr s = Create(I420, "motion", MCOMBED, ODETECT, STROVEX_STREAM_FIELDS_ALL);
  ASSERT_TRUE(s);
  const StreamRun run = Push(s.get(), clip, std::vector<uint32_t>(clip.size(), kI | kT));
  EXPECT_EQ(run.frames.substr(0, 7), "PPPPPPP") << run.frames;
  EXPECT_EQ(run.frames.substr(9, 6), "TTTTTT") << run.frames;
  EXPECT_EQ(run.frames.substr(17), "PPPPPPP") << run.frames;
}

// A frame whose bytes cannot be loaded is still taken and gets its
// outputs (which fail to render); the frames around it are judged. (GRAY8:
// no chroma step reads the neighbours.)
TEST(Analysed, UnloadableFrameIsTakenAndTheRestJudged) {
  const std::vector<TestFrame> clip = Clip(GRAY8, Content::Moving, Build::Tff, 12);
  StreamPtr s = Create(GRAY8, "double", MCOMBED, OAUTO, STROVEX_STREAM_FIELDS_FIRST);
  ASSERT_TRUE(s);
  int loads = 0, releases = 0;
  struct User {
    int* loads;
    int* releases;
    bool fail;
  };
  std::vector<User> users;
  users.reserve(clip.size());
  for (size_t k = 0; k < clip.size(); ++k) {
    users.push_back({&loads, &releases, k == 5});
    StrovexStreamFrame fr = clip[k].Describe(kI | kT, STROVEX_STREAM_NO_TIME, STROVEX_STREAM_NO_TIME);
    fr.user = &users.back();
    fr.load = [](void* u) {
      User* user = static_cast<User*>(u);
      ++*user->loads;
      return user->fail ? 1 : 0;
    };
    fr.release = [](void* u) { ++*static_cast<User*>(u)->releases; };
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
  }
  ASSERT_EQ(strovex_stream_flush(s.get()), STROVEX_STREAM_OK);
  std::string frames;
  StrovexStreamOutput* o = nullptr;
  while (strovex_stream_pull(s.get(), &o) == STROVEX_STREAM_OK) {
    OutputPtr out(o);
    const StrovexStreamOutputInfo* info = strovex_stream_output_info(o);
    frames += info->deinterlaced != 0 ? 'T' : 'P';
    TestFrame got = BlankLike(clip[0], 0, 0);
    uint8_t* planes[3] = {got.Plane(0), got.Plane(1), got.Plane(2)};
    EXPECT_EQ(strovex_stream_render(o, planes, got.strides),
              info->frame_number == 5 ? STROVEX_STREAM_ERROR_LOAD : STROVEX_STREAM_OK);
  }
  // The frames just before and after the gap have one neighbour only.
  EXPECT_EQ(frames.size(), clip.size());
  EXPECT_EQ(frames[5], 'P');
  EXPECT_EQ(frames.substr(0, 4), "TTTT") << frames;
  EXPECT_EQ(frames.substr(7), "TTTTT") << frames;
  EXPECT_EQ(loads, 12);
  EXPECT_EQ(releases, 12);
}

// Switching the analysis off and on between frames, and a reset, keep
// every frame's outputs in order; a reset drops the frame waiting.
TEST(Analysed, ConfigureAndResetMidStream) {
  const std::vector<TestFrame> clip = Clip(I420, Content::Moving, Build::Tff, 12);
  StrovexStreamConfig c;
  strovex_stream_config_init(&c);
  c.format = I420;
  c.width = kW;
  c.height = kH;
  c.mode = MCOMBED;
  c.fields = STROVEX_STREAM_FIELDS_FIRST;
  StrovexStream* raw = nullptr;
  ASSERT_EQ(strovex_stream_create(&c, &raw, nullptr, 0), STROVEX_STREAM_OK);
  StreamPtr s(raw);
  std::vector<int64_t> numbers;
  std::string frames;
  auto pull = [&] {
    StrovexStreamOutput* o = nullptr;
    while (strovex_stream_pull(s.get(), &o) == STROVEX_STREAM_OK) {
      OutputPtr out(o);
      numbers.push_back(strovex_stream_output_info(o)->frame_number);
      frames += strovex_stream_output_info(o)->deinterlaced != 0 ? 'D' : 'P';
    }
  };
  for (size_t k = 0; k < clip.size(); ++k) {
    if (k == 4 || k == 8) {
      c.mode = k == 4 ? MINT : MCOMBED;
      ASSERT_EQ(strovex_stream_configure(s.get(), &c), STROVEX_STREAM_OK);
    }
    // Frames 4..7 are pushed untagged with mode INTERLACED: passed.
    StrovexStreamFrame fr = clip[k].Describe(k >= 4 && k < 8 ? 0 : kI | kT, STROVEX_STREAM_NO_TIME, 40);
    ASSERT_EQ(strovex_stream_push(s.get(), &fr), STROVEX_STREAM_OK);
    if (k == 10) {
      ASSERT_EQ(strovex_stream_reset(s.get()), STROVEX_STREAM_OK);
    }
    pull();
  }
  ASSERT_EQ(strovex_stream_flush(s.get()), STROVEX_STREAM_OK);
  pull();
  // The reset after frame 10 drops frame 9's outputs (ready, not pulled)
  // and frame 10 (waiting for its result).
  EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11}));
  // Frame 3, judged with the one before only, is combed; frame 8 starts a
  // run and is judged with the one after; frame 11, alone, tells nothing.
  EXPECT_EQ(frames, "DDDDPPPPDP");
}

}  // namespace
}  // namespace strovex_stream_test
