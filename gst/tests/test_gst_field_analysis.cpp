// strovexfieldanalysis in a harness and in front of GStreamer's own
// deinterlacer: which buffers it flags interlaced, their field order and
// repeated fields, on small generated clips; every buffer out unchanged
// but for its flags, nothing lost at EOS; the summary message; caps,
// events and flushes. And strovexdeinterlace's mode=detect and tff=detect
// on the same clips.
#include <gst/app/app.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "gst_test_support.h"
#include "support/analysis_clips.h"

namespace {

using strovex_gst_test::ActiveLeaksTracer;
using strovex_gst_test::LiveObjects;

using strovex_test::Build;
using strovex_test::Content;

// Caps() spells the size out as literal text, so kW and kH can't change without it. The `expected`
// strings and the counts 20 and 8 in kCases likewise assume kFrames is 20.
constexpr int kW = 160, kH = 120, kFrames = 20;

// An I420 or YUY2 buffer whose luma is `luma` (chroma 128), at the
// format's default strides.
GstBuffer* MakeBuffer(GstVideoFormat format, const strovex_test::LumaPicture& luma, int k, guint flags) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, format, kW, kH);
  // The buffer carries no video meta, so its layout is the format's default: 28800 bytes for I420
  // (19200 luma plus two planes of 4800) and 38400 for YUY2.
  GstBuffer* buf = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
  GstVideoFrame frame;
  EXPECT_TRUE(gst_video_frame_map(&frame, &info, buf, GST_MAP_WRITE));
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
    auto* d = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p);
    // Fills whole strides, so the byte comparisons in the tests never depend on uninitialised
    // memory. In YUY2 the single plane also holds the luma, which the loop below then overwrites.
    memset(d, 128, size_t(stride) * size_t(rows));
  }
  auto* y = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  // YUY2 stores luma in every second byte, with chroma between: pixel 3 of a row is at byte 6,
  // against byte 3 in I420.
  const int step = format == GST_VIDEO_FORMAT_YUY2 ? 2 : 1;
  for (int r = 0; r < kH; ++r)
    for (int x = 0; x < kW; ++x) y[size_t(r) * size_t(stride) + size_t(x * step)] = luma[size_t(r) * kW + size_t(x)];
  gst_video_frame_unmap(&frame);
  // The timestamp doubles as the buffer's identity: tests recompute it from k to tell which buffer
  // came out. At 25 frames a second k = 2 gives 80 ms. Multiplying before dividing keeps the
  // integer result exact.
  GST_BUFFER_PTS(buf) = GST_SECOND * guint64(k) / 25;
  GST_BUFFER_DURATION(buf) = GST_SECOND / 25;
  GST_BUFFER_FLAG_SET(buf, flags);
  // The caller owns the returned reference. Pushing it into a harness or an appsrc gives it away;
  // otherwise it has to be unreffed.
  return buf;
}

// `interlace` is appended as it stands, so it may hold several comma-separated fields. The frame
// rate has to agree with the timestamps MakeBuffer sets.
std::string Caps(GstVideoFormat format, const char* interlace) {
  return std::string("video/x-raw, format=") + gst_video_format_to_string(format) +
         ", width=160, height=120, framerate=25/1, " + interlace;
}

struct Summary {
  // -1 is no possible count, so it stays behind as a mismatch if no summary message arrives.
  gint64 frames = -1, combed = -1, repeated = -1;
  std::string order, cadence;
};

// What came out of a harness run: per buffer 'P' (not flagged
// interlaced), 'T' or 'B' (interlaced, that field first); the summary.
struct Result {
  std::string flags;
  std::string rff;  // per buffer 'R' with a repeated field, '.' without
  Summary summary;
  // The caps negotiated on the element's output, as text; empty if there were none.
  std::string src_caps;
};

// Runs the clip through the element in the calling thread, so the number of buffers received can
// be checked right after each push. Checks common to all clips are made here; what depends on the
// clip goes back in the Result.
Result RunHarness(GstVideoFormat format, const char* interlace, const std::vector<strovex_test::LumaPicture>& clip,
                  guint flags) {
  Result res;
  GstHarness* h = gst_harness_new("strovexfieldanalysis");
  // A harnessed element has no bus of its own to post on. Without this one the summary message
  // would be lost.
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, Caps(format, interlace).c_str());
  std::vector<std::vector<uint8_t>> sent;
  for (size_t k = 0; k < clip.size(); ++k) {
    GstBuffer* buf = MakeBuffer(format, clip[k], int(k), flags);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_READ);
    // The bytes are copied before the push because the push takes ownership of the buffer, and it
    // may be freed or altered from then on.
    sent.emplace_back(map.data, map.data + map.size);
    gst_buffer_unmap(buf, &map);
    EXPECT_EQ(gst_harness_push(h, buf), GST_FLOW_OK);
    // One buffer held at most.
    EXPECT_GE(gst_harness_buffers_received(h) + 1, guint(k + 1)) << "more than one buffer held";
  }
  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  // The harness counts every buffer that ever arrived, including those already pulled, so this
  // total must equal the clip's length once EOS has released the held one.
  EXPECT_EQ(gst_harness_buffers_received(h), guint(clip.size())) << "buffers lost at EOS";
  for (size_t k = 0; k < clip.size(); ++k) {
    GstBuffer* out = gst_harness_pull(h);
    // A missing buffer ends the loop and leaves `flags` short, which the caller detects by its
    // length.
    if (out == nullptr) break;
    EXPECT_EQ(GST_BUFFER_PTS(out), GST_SECOND * guint64(k) / 25);
    GstMapInfo map;
    gst_buffer_map(out, &map, GST_MAP_READ);
    EXPECT_TRUE(map.size == sent[k].size() && memcmp(map.data, sent[k].data(), map.size) == 0)
        << "buffer " << k << " changed";
    gst_buffer_unmap(out, &map);
    const bool interlaced = GST_BUFFER_FLAG_IS_SET(out, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    const bool tff = GST_BUFFER_FLAG_IS_SET(out, GST_VIDEO_BUFFER_FLAG_TFF);
    // The field order counts only on a buffer flagged interlaced. With TFF alone the letter is
    // 'P', with INTERLACED alone it is 'B', with both it is 'T'.
    res.flags += !interlaced ? 'P' : tff ? 'T' : 'B';
    res.rff += GST_BUFFER_FLAG_IS_SET(out, GST_VIDEO_BUFFER_FLAG_RFF) ? 'R' : '.';
    gst_buffer_unref(out);
  }
  GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
  if (caps != nullptr) {
    gchar* s = gst_caps_to_string(caps);
    res.src_caps = s;
    g_free(s);
    gst_caps_unref(caps);
  }
  // Doesn't wait: the message has to be on the bus by the time the EOS push has returned. Messages
  // of other types queued before it are discarded.
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT);
  if (msg != nullptr) {
    const GstStructure* st = gst_message_get_structure(msg);
    EXPECT_TRUE(gst_structure_has_name(st, "strovex-field-analysis"));
    gint64 top = 0, bottom = 0;
    // A getter leaves its variable untouched when the field is absent or of another type, so
    // `frames` and `combed` then keep their -1.
    gst_structure_get_int64(st, "frames", &res.summary.frames);
    gst_structure_get_int64(st, "combed", &res.summary.combed);
    gst_structure_get_int64(st, "repeated-top", &top);
    gst_structure_get_int64(st, "repeated-bottom", &bottom);
    res.summary.repeated = top + bottom;
    const gchar* order = gst_structure_get_string(st, "order");
    const gchar* cadence = gst_structure_get_string(st, "cadence");
    // The strings belong to the message, so they are copied before it is released.
    res.summary.order = order != nullptr ? order : "";
    res.summary.cadence = cadence != nullptr ? cadence : "";
    gst_message_unref(msg);
  }
  // The element holds its own reference to the bus; detaching drops that one, and the unref below
  // drops the test's.
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
  return res;
}

struct Case {
  const char* name;
  GstVideoFormat format;
  Content content;
  Build build;
  guint flags;            // of every buffer
  const char* interlace;  // the caps' interlace fields
  // When set, it must be kFrames letters in the alphabet of Result::flags.
  const char* expected;   // flags of the 20 buffers, or "" with the counts below
  // Also the `combed` count expected in the summary, so it has to be right even in rows that give
  // `expected`.
  int interlaced;         // buffers flagged interlaced
  // 0 skips the check, as for telecine, where progressive and interlaced frames alternate to the
  // end.
  char settled;           // the order of the last ten
  const char* order;      // the summary's
  const char* cadence;
};

constexpr guint kI = GST_VIDEO_BUFFER_FLAG_INTERLACED, kT = GST_VIDEO_BUFFER_FLAG_TFF;
constexpr GstVideoFormat I420 = GST_VIDEO_FORMAT_I420, YUY2 = GST_VIDEO_FORMAT_YUY2;

// In the telecine row two of every five frames are interlaced, so 20 frames give 20 / 5 * 2 = 8.
// Clips without an interlaced frame expect the order "unknown", even when their caps or flags name
// one.
const Case kCases[] = {
    {"progressive_tagged_interleaved_tff", I420, Content::Moving, Build::Progressive, 0,
     "interlace-mode=interleaved, field-order=top-field-first", "PPPPPPPPPPPPPPPPPPPP", 0, 0, "unknown", "none"},
    {"pan2_mixed_flagged", YUY2, Content::VerticalPan2, Build::Progressive, kI | kT, "interlace-mode=mixed",
     "PPPPPPPPPPPPPPPPPPPP", 0, 0, "unknown", "none"},
    {"pan4_progressive", I420, Content::VerticalPan4, Build::Progressive, 0, "interlace-mode=progressive",
     "PPPPPPPPPPPPPPPPPPPP", 0, 0, "unknown", "none"},
    {"still_interleaved_tff", I420, Content::Still, Build::Tff, kT, "interlace-mode=interleaved",
     "PPPPPPPPPPPPPPPPPPPP", 0, 0, "unknown", "none"},
    {"tff_interleaved_tagged_tff", I420, Content::Moving, Build::Tff, 0,
     "interlace-mode=interleaved, field-order=top-field-first", "TTTTTTTTTTTTTTTTTTTT", 20, 'T', "tff", "none"},
    // Progressive caps (y4m without its field order): the content's order.
    {"bff_progressive_caps", YUY2, Content::Moving, Build::Bff, 0, "interlace-mode=progressive", "", 20, 'B', "bff",
     "none"},
    // Mis-tagged: the content wins from the first frame (each frame's own
    // evidence, then the stream's order).
    {"bff_tagged_tff", I420, Content::Moving, Build::Bff, kI | kT, "interlace-mode=mixed", "BBBBBBBBBBBBBBBBBBBB", 20,
     'B', "bff", "none"},
    {"telecine", I420, Content::Moving, Build::Telecine, 0, "interlace-mode=progressive", "", 8, 0, "tff", "3:2"},
};

class FieldAnalysisElement : public ::testing::TestWithParam<Case> {};

TEST_P(FieldAnalysisElement, FlagsWhatTheContentSays) {
  const Case& c = GetParam();
  const Result r =
      RunHarness(c.format, c.interlace, strovex_test::MakeLumaClip(c.content, c.build, kFrames, kW, kH), c.flags);
  // Has to stop the test here: substr() below throws if the string has fewer than ten letters.
  ASSERT_EQ(r.flags.size(), size_t(kFrames));
  if (c.expected[0] != '\0') {
    EXPECT_EQ(r.flags, c.expected);
  } else {
    int interlaced = 0;
    for (char f : r.flags) interlaced += f != 'P' ? 1 : 0;
    EXPECT_EQ(interlaced, c.interlaced) << r.flags;
    if (c.settled != 0) {
      // Only the second half must agree on the order. In a row with 20 interlaced buffers the
      // first ten may be 'T' or 'B', but none may be 'P'.
      EXPECT_EQ(r.flags.substr(kFrames / 2), std::string(kFrames / 2, c.settled)) << r.flags;
    }
  }
  // The output is mixed whatever the input caps said, which leaves the decision to each buffer's
  // flags. A field-order left in the caps would contradict buffers flagged the other way.
  EXPECT_NE(r.src_caps.find("interlace-mode=(string)mixed"), std::string::npos) << r.src_caps;
  EXPECT_EQ(r.src_caps.find("field-order"), std::string::npos) << r.src_caps;
  EXPECT_EQ(r.summary.frames, kFrames);
  EXPECT_EQ(r.summary.combed, c.interlaced);
  EXPECT_EQ(r.summary.order, c.order);
  EXPECT_EQ(r.summary.cadence, c.cadence);
  // Repeated fields: 3:2 has two in every five frames, nothing else any.
  int rff = 0;
  for (char f : r.rff) rff += f == 'R' ? 1 : 0;
  EXPECT_EQ(rff, c.build == Build::Telecine ? 8 : 0) << r.rff;
  // The summary's top and bottom repeats together must match the flags actually set on the
  // buffers.
  EXPECT_EQ(r.summary.repeated, rff);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Clips, FieldAnalysisElement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A serialized event keeps its place after the buffer before it; a flush
// drops the held buffer; a caps change sends it out first.
TEST(FieldAnalysisEvents, OrderFlushAndCapsChange) {
  const auto clip = strovex_test::MakeLumaClip(Content::Moving, Build::Tff, 6, kW, kH);
  GstHarness* h = gst_harness_new("strovexfieldanalysis");
  gst_harness_set_src_caps_str(h, Caps(I420, "interlace-mode=interleaved").c_str());
  ASSERT_EQ(gst_harness_push(h, MakeBuffer(I420, clip[0], 0, kT)), GST_FLOW_OK);
  // The first buffer is held until something after it arrives, so nothing is out yet.
  EXPECT_EQ(gst_harness_buffers_received(h), 0u);
  GstStructure* marker = gst_structure_new_empty("marker");
  // A custom downstream event is serialized, so it may not overtake the held buffer. The event
  // owns `marker` from here on.
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, marker)));
  // Buffer 1 pushes buffer 0 out and is now the one held.
  ASSERT_EQ(gst_harness_push(h, MakeBuffer(I420, clip[1], 1, kT)), GST_FLOW_OK);
  // Buffer 0, then the marker (after the events of the start).
  GstBuffer* b = gst_harness_pull(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GST_BUFFER_PTS(b), 0u);
  gst_buffer_unref(b);
  bool marker_seen = false;
  // The harness queues events apart from buffers. The loop drains that queue, past the stream's
  // opening events, until it is empty.
  for (GstEvent* e; (e = gst_harness_try_pull_event(h)) != nullptr;) {
    if (GST_EVENT_TYPE(e) == GST_EVENT_CUSTOM_DOWNSTREAM) marker_seen = true;
    gst_event_unref(e);
  }
  EXPECT_TRUE(marker_seen);
  // A flush drops buffer 1 (held).
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
  gst_harness_set_src_caps_str(h, Caps(I420, "interlace-mode=interleaved").c_str());
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  // A flush-stop clears the segment stored on the pads, so a new one has to precede the next
  // buffer.
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment)));
  ASSERT_EQ(gst_harness_push(h, MakeBuffer(I420, clip[2], 2, kT)), GST_FLOW_OK);
  // New caps: buffer 2 goes out under the old ones.
  gst_harness_set_src_caps_str(h, Caps(YUY2, "interlace-mode=progressive").c_str());
  // Two in total, buffers 0 and 2. A count of 3 would mean that buffer 1 survived the flush.
  EXPECT_EQ(gst_harness_buffers_received(h), 2u);
  b = gst_harness_pull(h);
  ASSERT_NE(b, nullptr);
  // 80 ms identifies buffer 2; buffer 1 would show 40 ms.
  EXPECT_EQ(GST_BUFFER_PTS(b), GST_SECOND * 2 / 25);
  gst_buffer_unref(b);
  ASSERT_EQ(gst_harness_push(h, MakeBuffer(YUY2, clip[3], 3, 0)), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  // Buffers 0, 2 and 3: EOS released the last one, which went in under the new format.
  EXPECT_EQ(gst_harness_buffers_received(h), 3u);
  gst_harness_teardown(h);
}

// In front of GStreamer's deinterlace in mixed mode: it deinterlaces the
// buffers flagged, every buffer arrives.
TEST(FieldAnalysisPipeline, InFrontOfDeinterlace) {
  // Created only to find out whether the plugin is installed; without it the test is skipped, not
  // failed.
  GstElement* deinterlace = gst_element_factory_make("deinterlace", nullptr);
  if (deinterlace == nullptr) GTEST_SKIP() << "GStreamer's deinterlace is not installed";
  gst_object_unref(deinterlace);
  GError* err = nullptr;
  // The caps are quoted because they contain commas and spaces. fields=top gives one output per
  // frame, so the output count can be compared with the input's, and sync=false keeps the sink
  // from waiting for the clock.
  const std::string desc = "appsrc name=src format=time caps=\"" + Caps(I420, "interlace-mode=progressive") +
                           "\" ! strovexfieldanalysis ! deinterlace fields=top ! appsink name=sink sync=false";
  GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
  ASSERT_NE(pipeline, nullptr) << (err != nullptr ? err->message : "");
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // The change can't complete yet: the sink needs a first buffer to preroll, and none has been
  // pushed.
  ASSERT_EQ(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
  std::vector<strovex_test::LumaPicture> clip =
      strovex_test::MakeLumaClip(Content::Moving, Build::Progressive, 6, kW, kH);
  // Six progressive frames, then six bottom-first ones. The index runs on across the join, so
  // timestamps keep rising from 0 to 11 frames.
  for (const auto& f : strovex_test::MakeLumaClip(Content::Moving, Build::Bff, 6, kW, kH)) clip.push_back(f);
  for (size_t k = 0; k < clip.size(); ++k)
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), MakeBuffer(I420, clip[k], int(k), 0)), GST_FLOW_OK);
  // Without this the pull loop below would block forever after the last buffer, since it ends only
  // when a pull returns null at EOS.
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  int received = 0;
  for (GstSample* s; (s = gst_app_sink_pull_sample(GST_APP_SINK(sink))) != nullptr; ++received) gst_sample_unref(s);
  EXPECT_EQ(received, int(clip.size()));
  GstBus* bus = gst_element_get_bus(pipeline);
  // The EOS message may reach the bus slightly after the sink's last pull returns, hence the
  // bounded wait. Errors are accepted too, so that one is reported as the wrong type.
  GstMessage* msg =
      gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
  gst_message_unref(msg);
  gst_object_unref(bus);
  // Elements must be in the NULL state before their last reference goes. `src` and `sink` are
  // references of their own, apart from the pipeline's.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

// The output buffers' bytes of appsrc (caps of `interlace`, buffers with
// `flags`) ! strovexdeinterlace `props` ! appsink.
std::vector<std::string> Deinterlace(const char* interlace, const std::vector<strovex_test::LumaPicture>& clip,
                                     guint flags, const std::string& props) {
  std::vector<std::string> out;
  GError* err = nullptr;
  const std::string desc = "appsrc name=src format=time caps=\"" + Caps(I420, interlace) + "\" ! strovexdeinterlace " +
                           props + " ! appsink name=sink sync=false";
  GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
  EXPECT_NE(pipeline, nullptr) << (err != nullptr ? err->message : "");
  // The failure is already recorded, so an empty result is returned in place of using a null
  // pipeline.
  if (pipeline == nullptr) return out;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  for (size_t k = 0; k < clip.size(); ++k)
    EXPECT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), MakeBuffer(I420, clip[k], int(k), flags)), GST_FLOW_OK);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  for (GstSample* sample; (sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) != nullptr;) {
    GstMapInfo map;
    GstBuffer* b = gst_sample_get_buffer(sample);
    gst_buffer_map(b, &map, GST_MAP_READ);
    // Copies the bytes, because the buffer is only borrowed from the sample and goes with it.
    out.emplace_back(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(b, &map);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return out;
}

// mode=detect: progressive content (a vertical pan among them) passes
// byte for byte whatever the caps say, interlaced content is
// deinterlaced; tff=detect: bottom-first content comes out as with
// tff=bff from the first frame on, without a tag and against one.
TEST(DeinterlaceDetect, ModeAndOrderFromThePictures) {
  struct Row {
    const char* name;
    Content content;
    Build build;
    const char* interlace;
    guint flags;
    const char* props;
    const char* reference;  // the pipeline whose outputs they must be; "" for the input itself
  };
  // A reference differs from its row's properties only in naming the mode or order outright where
  // the row detects it. Method and fields stay the same, so any difference in the output comes
  // from the detection.
  const Row rows[] = {
      {"progressive interleaved tff", Content::Moving, Build::Progressive,
       "interlace-mode=interleaved, field-order=top-field-first", 0, "mode=detect fields=top", ""},
      {"pan mixed flagged", Content::VerticalPan2, Build::Progressive, "interlace-mode=mixed", kI | kT,
       "mode=detect method=double", ""},
      {"bff progressive caps", Content::Moving, Build::Bff, "interlace-mode=progressive", 0,
       "mode=detect tff=detect method=double fields=all", "mode=interlaced tff=bff method=double fields=all"},
      {"bff interleaved untagged", Content::Moving, Build::Bff, "interlace-mode=interleaved", 0,
       "tff=detect fields=top", "tff=bff fields=top"},
      {"bff tagged tff", Content::Moving, Build::Bff, "interlace-mode=interleaved, field-order=top-field-first", 0,
       "tff=detect fields=all method=sixtap", "tff=bff fields=all method=sixtap"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto clip = strovex_test::MakeLumaClip(r.content, r.build, 12, kW, kH);
    const std::vector<std::string> got = Deinterlace(r.interlace, clip, r.flags, r.props);
    std::vector<std::string> want;
    if (r.reference[0] != '\0') {
      // Same clip, caps and flags as the run under test, so a misleading tag is present in both.
      want = Deinterlace(r.interlace, clip, r.flags, r.reference);
    } else {
      for (size_t k = 0; k < clip.size(); ++k) {
        // Rebuilds the input, chroma included. The flags can be 0 because only bytes are compared.
        GstBuffer* b = MakeBuffer(I420, clip[k], int(k), 0);
        GstMapInfo map;
        gst_buffer_map(b, &map, GST_MAP_READ);
        want.emplace_back(reinterpret_cast<const char*>(map.data), map.size);
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
      }
    }
    // Guards the indexing of `want` below. The comparison there is a plain ==, so a mismatch
    // prints the output's number and not the whole frame.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << "output " << k;
  }
}

// No object outlives its stream: buffers held at caps changes, flushes and
// EOS, events queued behind them, the summary message.
TEST(FieldAnalysisLeaks, NothingOutlivesAStream) {
  GstTracer* leaks = ActiveLeaksTracer();
  ASSERT_NE(leaks, nullptr) << "GStreamer's leaks tracer is not active";
  const auto clip = strovex_test::MakeLumaClip(Content::Moving, Build::Tff, 4, kW, kH);
  auto stream = [&](int runs) {
    for (int i = 0; i < runs; ++i) {
      GstHarness* h = gst_harness_new("strovexfieldanalysis");
      GstBus* bus = gst_bus_new();
      gst_element_set_bus(h->element, bus);
      gst_harness_set_src_caps_str(h, Caps(I420, "interlace-mode=interleaved").c_str());
      for (int k = 0; k < 4; ++k) {
        gst_harness_push(h, MakeBuffer(I420, clip[size_t(k)], k, kT));
        gst_harness_push_event(h, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty("m")));
        // Changes the caps while buffer 1 is held with an event queued behind it.
        if (k == 1) gst_harness_set_src_caps_str(h, Caps(I420, "interlace-mode=progressive").c_str());
      }
      // Every second stream ends without EOS, so teardown also meets an element still holding its
      // last buffer and event.
      if (i % 2 == 0) gst_harness_push_event(h, gst_event_new_eos());
      gst_harness_teardown(h);
      // Drops messages left on the bus; each holds a reference to the element that posted it.
      gst_bus_set_flushing(bus, TRUE);
      gst_object_unref(bus);
    }
  };
  // A warm-up, so that objects created once and kept for the whole process are already in
  // `before`. Two runs cover both endings, with EOS and without.
  stream(2);
  const auto before = LiveObjects(leaks);
  stream(40);
  std::map<std::string, int> left;
  // Compares objects, not totals, and counts the new ones by type. One object leaked per stream
  // would show as 40, one leaked only at EOS as 20.
  for (const auto& [object, o] : LiveObjects(leaks))
    if (before.count(object) == 0) ++left[o.type];
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left) << " objects left after 40 streams";
  gst_object_unref(leaks);
}

}  // namespace
