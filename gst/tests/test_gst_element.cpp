// strovexdeinterlace in pipelines (appsrc ! strovexdeinterlace ! appsink)
// and in a harness: every output frame is compared, byte for byte, with
// the direct library call on the same input and neighbour picture.
#include <gst/app/app.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chroma/adaptive_chroma.h"
#include "gst_test_support.h"
#include "mocomp/mocomp.h"
#include "strovex.h"
#include "strovex_stream.h"

namespace {

using strovex_gst_test::ActiveLeaksTracer;
using strovex_gst_test::LiveObject;
using strovex_gst_test::LiveObjects;

using Bytes = std::vector<uint8_t>;

// A frame as the library sees it: pitch = width (rounded up to even),
// Planar420 planes Y, U, V or Packed422 Y U Y V.
struct Picture {
  GstVideoFormat format;
  int w, h;  // frame size
  int lw, lh;
  int32_t packed;
  Bytes bytes;
};

Picture MakePicture(GstVideoFormat format, int w, int h) {
  Picture p;
  p.format = format;
  p.w = w;
  p.h = h;
  p.lw = (w + 1) & ~1;
  const bool yuy2 = format == GST_VIDEO_FORMAT_YUY2;
  p.lh = yuy2 ? h : (h + 1) & ~1;
  p.packed = yuy2 ? Packed422 : Planar420;
  p.bytes.assign(yuy2 ? size_t(p.lh) * 2 * p.lw : size_t(p.lh) * p.lw * 3 / 2, 0);
  return p;
}

// Component c (0 Y, 1 U, 2 V) of a Planar420 picture: start and pitch.
size_t PlaneStart(const Picture& p, int c, int* pitch) {
  const size_t luma = size_t(p.lh) * p.lw;
  *pitch = c == 0 ? p.lw : p.lw / 2;
  return c == 0 ? 0 : c == 1 ? luma : luma + luma / 4;
}

// Frame size of component c in samples (YUY2: bytes of a line).
void CompSize(const Picture& p, int c, int* cols, int* rows) {
  if (p.packed == Packed422) {
    *cols = 2 * p.lw;
    *rows = p.h;
  } else {
    *cols = c == 0 ? p.w : (p.w + 1) / 2;
    *rows = c == 0 ? p.h : (p.h + 1) / 2;
  }
}

// Test pictures: a still noisy background and a bright block at a place
// that moves with `t` and differs between the two fields (combing); more
// noise where `noise` is set.
Picture TestPicture(GstVideoFormat format, int w, int h, int t, uint32_t seed) {
  Picture p = MakePicture(format, w, h);
  std::mt19937 still(1234), moving(seed + uint32_t(t) * 7919u);
  auto value = [&](int x, int y, int c) {
    const int bx = (t * 6 + (y & 1) * 3) % (p.lw > 8 ? p.lw - 8 : 1);
    const bool block = x >= bx && x < bx + 12 && y >= h / 4 && y < h / 4 + h / 2;
    int v = int(still() % 200) + 20;
    if (block) v = c == 0 ? 235 - int(moving() % 12) : 60 + int(moving() % 8);
    return uint8_t(v);
  };
  if (p.packed == Packed422) {
    for (int y = 0; y < p.lh; ++y)
      for (int x = 0; x < 2 * p.lw; ++x) p.bytes[size_t(y) * 2 * p.lw + x] = value(x / 2, y, x & 1);
  } else {
    for (int c = 0; c < 3; ++c) {
      int pitch;
      const size_t start = PlaneStart(p, c, &pitch);
      const int rows = c == 0 ? p.lh : p.lh / 2;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < pitch; ++x) p.bytes[start + size_t(y) * pitch + x] = value(c ? 2 * x : x, c ? 2 * y : y, c);
    }
  }
  // The library picture of odd sizes: an added column repeats the line's
  // last luma sample (in YUY2 the missing second luma sample of the last
  // pair), an added line continues its field (the line two above, or the
  // one above in a picture of one line).
  if (p.packed == Planar420) {
    for (int y = 0; y < p.lh; ++y)
      if (p.lw > p.w) p.bytes[size_t(y) * p.lw + p.w] = p.bytes[size_t(y) * p.lw + p.w - 1];
    if (p.lh > p.h) memcpy(&p.bytes[size_t(p.h) * p.lw], &p.bytes[size_t(p.h >= 2 ? p.h - 2 : 0) * p.lw], size_t(p.lw));
  } else if (p.lw > p.w) {
    const size_t line = 2 * size_t(p.lw);
    for (size_t y = 0; y < size_t(p.lh); ++y) p.bytes[y * line + line - 2] = p.bytes[y * line + line - 4];
  }
  return p;
}

enum Method { kDouble, kBlend, kSixtap, kMotion, kArea };
const char* const kMethodNames[] = {"double", "blend", "sixtap", "motion", "area"};

struct Settings {
  Method method = kMotion;
  bool chroma_fix = true;  // the element's default (auto); false: off
  int comb_threshold = 16;
  int edge_weight = 16;
};

// Where the frame the chroma step compares with lies (the stream library's
// neighbour window): the frame before; for the first frame of a run the
// one after, which it waits for (none in a run of one frame).
enum class Near { Before, After, None };

// The direct library call, as the element makes it: the method, then on
// 4:2:0 after every method but blend the stream library's adaptive chroma
// step (stream/chroma/adaptive_chroma.h, its bytes checked by its own
// tests). `kept_first`: the kept field is the frame's first in time (-1:
// keep_top, as in a top-field-first stream).
Picture Deinterlace(const Settings& s, const Picture& src, const Picture& neighbour, bool keep_top,
                    Near near = Near::Before, int kept_first = -1) {
  Picture out = src;  // bytes a method leaves alone stay the source's
  const int32_t top = keep_top ? 1 : 0;
  const uint8_t* in = src.bytes.data();
  uint8_t* dst = out.bytes.data();
  if (src.lh < 2) return out;
  switch (s.method) {
    case kDouble:
      DoubleLine_Deinterlace(in, dst, src.lw, src.lh, src.lw, top, src.packed);
      break;
    case kBlend:
      Blending_Deinterlace(in, dst, src.lw, src.lh, src.lw, top, src.packed);
      break;
    case kSixtap:
      Simple_Deinterlace(in, dst, src.lw, src.lh, src.lw, top, src.packed);
      break;
    case kMotion:
      DeinterlaceBasedMotion(neighbour.bytes.data(), in, dst, src.lw, src.lh, top, src.lw, src.packed);
      break;
    case kArea:
      AreaBasedDeinterlace(in, dst, s.edge_weight, src.lw, src.lh, s.comb_threshold, src.lw, top, src.packed);
      break;
  }
  if (s.chroma_fix && src.packed == Planar420 && s.method != kBlend && near != Near::None)
    strovex_stream::AdaptiveChroma(
        {in, neighbour.bytes.data(), dst, src.lw, src.lh, src.lw, keep_top, kept_first < 0 ? keep_top : kept_first != 0,
         near == Near::Before ? strovex_stream::NeighbourTime::Before : strovex_stream::NeighbourTime::After});
  return out;
}

// Frame pointer of component c: YV12 keeps V before U, as GstVideoFrame
// tells.
uint8_t* CompData(GstVideoFrame* f, int c) { return static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(f, c)); }

const char* FormatName(GstVideoFormat f) { return gst_video_format_to_string(f); }

// A buffer holding `p` in the default layout of its caps, or with the
// strides and plane offsets given (a video meta then describes them).
// Interlaced frames of 4:2:0 have chroma planes of an even number of lines
// in GStreamer's layout.
GstBuffer* MakeBuffer(const Picture& p, const std::vector<int>& strides = {}, const std::vector<size_t>& offsets = {},
                      GstVideoInterlaceMode mode = GST_VIDEO_INTERLACE_MODE_INTERLEAVED) {
  GstVideoInfo info;
  gst_video_info_set_interlaced_format(&info, p.format, mode, guint(p.w), guint(p.h));
  GstBuffer* buf;
  if (strides.empty()) {
    buf = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
  } else {
    gsize off[GST_VIDEO_MAX_PLANES] = {};
    gint str[GST_VIDEO_MAX_PLANES] = {};
    size_t end = 0;
    for (size_t i = 0; i < strides.size(); ++i) {
      off[i] = offsets[i];
      str[i] = strides[i];
      const size_t rows = i == 0 || p.packed == Packed422 ? size_t(p.h) : size_t(p.h + 1) / 2;
      end = std::max(end, offsets[i] + rows * size_t(strides[i]));
    }
    buf = gst_buffer_new_allocate(nullptr, end, nullptr);
    gst_buffer_add_video_meta_full(buf, GST_VIDEO_FRAME_FLAG_NONE, p.format, guint(p.w), guint(p.h),
                                   GST_VIDEO_INFO_N_PLANES(&info), off, str);
  }
  GstVideoFrame f;
  EXPECT_TRUE(gst_video_frame_map(&f, &info, buf, GST_MAP_WRITE));
  const int comps = p.packed == Packed422 ? 1 : 3;
  for (int c = 0; c < comps; ++c) {
    int cols, rows, pitch = 2 * p.lw;
    const size_t start = p.packed == Packed422 ? 0 : PlaneStart(p, c, &pitch);
    CompSize(p, c, &cols, &rows);
    for (int y = 0; y < rows; ++y)
      memcpy(CompData(&f, c) + size_t(y) * GST_VIDEO_FRAME_COMP_STRIDE(&f, c), &p.bytes[start + size_t(y) * pitch],
             size_t(cols));
  }
  gst_video_frame_unmap(&f);
  return buf;
}

// The frame in `buf` (of `caps`) compared with the part of picture `want`
// that the frame shows; "" when equal, else where they first differ.
std::string CompareFrame(GstBuffer* buf, GstCaps* caps, const Picture& want) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return "output caps are no video caps";
  if (GST_VIDEO_INFO_FORMAT(&info) != want.format || GST_VIDEO_INFO_WIDTH(&info) != want.w ||
      GST_VIDEO_INFO_HEIGHT(&info) != want.h)
    return "output caps differ from the input's format or size";
  GstVideoFrame f;
  if (!gst_video_frame_map(&f, &info, buf, GST_MAP_READ)) return "cannot map the output";
  std::string diff;
  const int comps = want.packed == Packed422 ? 1 : 3;
  for (int c = 0; c < comps && diff.empty(); ++c) {
    int cols, rows, pitch = 2 * want.lw;
    const size_t start = want.packed == Packed422 ? 0 : PlaneStart(want, c, &pitch);
    CompSize(want, c, &cols, &rows);
    for (int y = 0; y < rows && diff.empty(); ++y)
      for (int x = 0; x < cols; ++x) {
        const uint8_t got = CompData(&f, c)[size_t(y) * GST_VIDEO_FRAME_COMP_STRIDE(&f, c) + x];
        const uint8_t exp = want.bytes[start + size_t(y) * pitch + x];
        if (got != exp) {
          diff = "component " + std::to_string(c) + " line " + std::to_string(y) + " column " + std::to_string(x) +
                 ": " + std::to_string(got) + ", expected " + std::to_string(exp);
          break;
        }
      }
  }
  gst_video_frame_unmap(&f);
  return diff;
}

struct Output {
  GstBuffer* buffer;
  GstCaps* caps;
};

struct PipelineRun {
  std::vector<Output> outputs;
  std::string error;  // of the first error message on the bus
  std::string error_source;
  ~PipelineRun() {
    for (Output& o : outputs) {
      gst_buffer_unref(o.buffer);
      gst_caps_unref(o.caps);
    }
  }
};

// appsrc (caps `src_caps`) ! strovexdeinterlace `props` ! appsink (caps
// `sink_caps`), fed `inputs` (taken) and EOS; collects what comes out.
// `setup` gets the pipeline before it plays.
void RunPipeline(const std::string& src_caps, const std::string& props, const std::vector<GstBuffer*>& inputs,
                 PipelineRun* run, const std::string& sink_caps = "",
                 const std::function<void(GstElement*)>& setup = nullptr) {
  const std::string desc = "appsrc name=src format=time caps=\"" + src_caps + "\" ! strovexdeinterlace name=d " +
                           props + " ! appsink name=sink sync=false wait-on-eos=false";
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
  ASSERT_TRUE(pipeline != nullptr && err == nullptr) << desc << ": " << (err ? err->message : "");
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Set after linking, so that a refusal comes from the caps event.
  if (!sink_caps.empty()) {
    GstCaps* caps = gst_caps_from_string(sink_caps.c_str());
    g_object_set(sink, "caps", caps, NULL);
    gst_caps_unref(caps);
  }
  if (setup) setup(pipeline);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  for (GstBuffer* b : inputs) gst_app_src_push_buffer(GST_APP_SRC(src), b);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg =
      gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (msg == nullptr) {
    run->error = "timeout";
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gchar* dbg = nullptr;
    gst_message_parse_error(msg, &e, &dbg);
    run->error = std::string(e->message) + " | " + (dbg ? dbg : "");
    run->error_source = GST_OBJECT_NAME(GST_MESSAGE_SRC(msg));
    g_error_free(e);
    g_free(dbg);
  }
  if (msg) gst_message_unref(msg);
  GstSample* sample;
  while ((sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) != nullptr) {
    run->outputs.push_back({gst_buffer_ref(gst_sample_get_buffer(sample)), gst_caps_ref(gst_sample_get_caps(sample))});
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

std::string Caps(GstVideoFormat f, int w, int h, const std::string& extra) {
  return std::string("video/x-raw,format=") + FormatName(f) + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=25/1" + extra;
}

constexpr GstClockTime kFrame = GST_SECOND / 25;

GstBuffer* Timed(GstBuffer* b, int i, guint flags = 0) {
  GST_BUFFER_PTS(b) = GstClockTime(i) * kFrame;
  GST_BUFFER_DURATION(b) = kFrame;
  GST_BUFFER_FLAG_SET(b, flags);
  return b;
}

std::string Props(const Settings& s) {
  return std::string("method=") + kMethodNames[s.method] + (s.chroma_fix ? "" : " chroma-fix=off") +
         " comb-threshold=" + std::to_string(s.comb_threshold) + " edge-weight=" + std::to_string(s.edge_weight);
}

// The tool's neighbours: the frame before; the first frame's is the one
// after it (itself in a stream of one frame).
const Picture& Neighbour(const std::vector<Picture>& in, size_t i) {
  if (i > 0) return in[i - 1];
  return in.size() > 1 ? in[1] : in[0];
}

// Expected outputs of interlaced frames `in`: fields "all", "top",
// "bottom" or "auto", `tff` the order.
std::vector<Picture> ExpectedOutputs(const Settings& s, const std::vector<Picture>& in, const std::string& fields,
                                     bool tff) {
  std::vector<Picture> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Picture& nb = Neighbour(in, i);
    const Near near = i > 0 ? Near::Before : in.size() > 1 ? Near::After : Near::None;
    if (fields == "all") {
      out.push_back(Deinterlace(s, in[i], nb, tff, near, 1));
      out.push_back(Deinterlace(s, in[i], nb, !tff, near, 0));
    } else {
      const bool top = fields == "top" ? true : fields == "bottom" ? false : tff;
      out.push_back(Deinterlace(s, in[i], nb, top, near, top == tff ? 1 : 0));
    }
  }
  return out;
}

void ExpectOutputs(const PipelineRun& run, const std::vector<Picture>& want) {
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.outputs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(CompareFrame(run.outputs[i].buffer, run.outputs[i].caps, want[i]), "") << "output frame " << i;
}

// Geometries: library width and pitch multiples of 16 (SSE2 path), of 8
// (MMX), and a frame of I420 whose chroma lines GStreamer pads (copied).
struct Size {
  int w, h;
};
const Size kSizes[] = {{80, 32}, {72, 30}, {50, 18}};

struct DiffCase {
  Method method;
  GstVideoFormat format;
  bool tff;
  const char* fields;
  bool chroma_fix;
};

void PrintTo(const DiffCase& c, std::ostream* os) {
  *os << kMethodNames[c.method] << " " << FormatName(c.format) << (c.tff ? " tff " : " bff ") << c.fields
      << (c.chroma_fix ? " chroma-fix" : "");
}

std::string DiffName(const testing::TestParamInfo<DiffCase>& info) {
  const DiffCase& c = info.param;
  return std::string(kMethodNames[c.method]) + "_" + FormatName(c.format) + (c.tff ? "_tff_" : "_bff_") + c.fields +
         (c.chroma_fix ? "_chromafix" : "");
}

class Differential : public testing::TestWithParam<DiffCase> {};

// A downstream that refuses twice the frame rate: fields=auto then gives
// one frame per frame.
const char* const kSingleRate = "video/x-raw,framerate=25/1";

// TFF from the caps' field-order; BFF from buffers without the TFF flag in
// caps that leave the order open. fields=auto runs against a downstream of
// the input's rate (with an open one it is fields=all, tested below).
TEST_P(Differential, EveryOutputFrameIsTheLibraryCall) {
  const DiffCase& c = GetParam();
  Settings s;
  s.method = c.method;
  s.chroma_fix = c.chroma_fix;
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    std::vector<Picture> in;
    std::vector<GstBuffer*> bufs;
    for (int t = 0; t < 4; ++t) {
      in.push_back(TestPicture(c.format, size.w, size.h, t, 99));
      bufs.push_back(Timed(MakeBuffer(in.back()), t, c.tff ? GST_VIDEO_BUFFER_FLAG_TFF : 0));
    }
    const std::string order = c.tff ? ",field-order=top-field-first" : "";
    PipelineRun run;
    const bool automatic = std::string(c.fields) == "auto";
    RunPipeline(Caps(c.format, size.w, size.h, ",interlace-mode=interleaved" + order), Props(s) + " fields=" + c.fields,
                bufs, &run, automatic ? kSingleRate : "");
    ExpectOutputs(run, ExpectedOutputs(s, in, c.fields, c.tff));
  }
}

std::vector<DiffCase> DiffCases() {
  std::vector<DiffCase> cases;
  for (Method m : {kDouble, kBlend, kSixtap, kMotion, kArea})
    for (GstVideoFormat f : {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YUY2})
      for (bool tff : {true, false})
        for (const char* fields : {"all", "top", "bottom", "auto"})
          for (bool fix : {false, true}) cases.push_back({m, f, tff, fields, fix});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Methods, Differential, testing::ValuesIn(DiffCases()), DiffName);

// method=mocomp is the stream library's call on each frame and its two
// neighbours (none before the first frame, none after the last; chroma is
// its own), for both fields of each frame, in I420 and YUY2.
TEST(Mocomp, EveryOutputFrameIsTheLibraryCall) {
  for (GstVideoFormat f : {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YUY2}) {
    SCOPED_TRACE(FormatName(f));
    const bool tff = f == GST_VIDEO_FORMAT_I420;
    std::vector<Picture> in;
    std::vector<GstBuffer*> bufs;
    for (int t = 0; t < 4; ++t) {
      in.push_back(TestPicture(f, 80, 32, t, 5));
      bufs.push_back(Timed(MakeBuffer(in.back()), t, tff ? GST_VIDEO_BUFFER_FLAG_TFF : 0));
    }
    PipelineRun run;
    RunPipeline(
        Caps(f, 80, 32, std::string(",interlace-mode=interleaved") + (tff ? ",field-order=top-field-first" : "")),
        "method=mocomp fields=all", bufs, &run);
    std::vector<Picture> want;
    strovex_stream::MocompScratch scratch;
    for (size_t i = 0; i < in.size(); ++i)
      for (int k = 0; k < 2; ++k) {
        Picture out = in[i];
        ASSERT_TRUE(strovex_stream::MocompPicture(i > 0 ? in[i - 1].bytes.data() : nullptr, in[i].bytes.data(),
                                                  i + 1 < in.size() ? in[i + 1].bytes.data() : nullptr,
                                                  out.bytes.data(), out.lw, out.lh, out.lw, (k == 0) == tff ? 1 : 0,
                                                  k == 0 ? 1 : 0, out.packed, &scratch));
        EXPECT_NE(out.bytes, in[i].bytes);
        want.push_back(out);
      }
    ExpectOutputs(run, want);
  }
}

// Frames of other layouts give the picture of the library call on the
// library picture of the frame (pitch = width, odd sizes padded).
struct LayoutCase {
  const char* name;
  GstVideoFormat format;
  int w, h;
  std::vector<int> strides;  // empty: the default layout
  std::vector<size_t> offsets;
};

TEST(Layouts, OtherLayoutsGiveTheLibraryPictureOfTheFrame) {
  // Planes apart and with padded lines (Y 80x32 at 16, stride 96; U at
  // 3112, stride 64; V at 4144, stride 48); U behind V; a YUY2 line of 180
  // bytes; odd sizes, padded as the stream library pads them.
  const LayoutCase cases[] = {
      {"I420 video meta strides", GST_VIDEO_FORMAT_I420, 80, 32, {96, 64, 48}, {16, size_t{3112}, size_t{4144}}},
      {"I420 planes swapped", GST_VIDEO_FORMAT_I420, 80, 32, {80, 40, 40}, {0, size_t{3200}, size_t{2560}}},
      {"YUY2 video meta stride", GST_VIDEO_FORMAT_YUY2, 72, 30, {2 * 72 + 36}, {8}},
      {"YV12 default layout", GST_VIDEO_FORMAT_YV12, 80, 32, {}, {}},
      {"YV12 odd size", GST_VIDEO_FORMAT_YV12, 51, 31, {}, {}},
      {"I420 odd size", GST_VIDEO_FORMAT_I420, 67, 33, {}, {}},
      {"YUY2 odd size", GST_VIDEO_FORMAT_YUY2, 67, 33, {}, {}},
      {"I420 one line", GST_VIDEO_FORMAT_I420, 33, 1, {}, {}},
      {"YUY2 one line", GST_VIDEO_FORMAT_YUY2, 33, 1, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    for (Method m : {kDouble, kMotion, kArea}) {
      SCOPED_TRACE(std::string(c.name) + " " + kMethodNames[m]);
      Settings s;
      s.method = m;
      s.chroma_fix = true;
      std::vector<Picture> in;
      std::vector<GstBuffer*> bufs;
      for (int t = 0; t < 3; ++t) {
        in.push_back(TestPicture(c.format, c.w, c.h, t, 7));
        bufs.push_back(Timed(MakeBuffer(in.back(), c.strides, c.offsets), t, GST_VIDEO_BUFFER_FLAG_TFF));
      }
      PipelineRun run;
      RunPipeline(Caps(c.format, c.w, c.h, ",interlace-mode=interleaved"), Props(s) + " fields=all", bufs, &run);
      ExpectOutputs(run, ExpectedOutputs(s, in, "all", true));
    }
  }
}

// Every format the element takes, in GStreamer's layout of its caps, gives
// the stream library's own outputs for the same frames: the element hands
// over each plane with its stride, and the library's pictures come back
// into each plane of the output buffers.
TEST(Formats, EveryFormatGivesTheStreamLibrarysOutputs) {
  const struct {
    GstVideoFormat gst;
    StrovexStreamFormat library;
  } formats[] = {
      {GST_VIDEO_FORMAT_I420, STROVEX_STREAM_FORMAT_I420},  {GST_VIDEO_FORMAT_YV12, STROVEX_STREAM_FORMAT_YV12},
      {GST_VIDEO_FORMAT_NV12, STROVEX_STREAM_FORMAT_NV12},  {GST_VIDEO_FORMAT_YUY2, STROVEX_STREAM_FORMAT_YUY2},
      {GST_VIDEO_FORMAT_UYVY, STROVEX_STREAM_FORMAT_UYVY},  {GST_VIDEO_FORMAT_Y42B, STROVEX_STREAM_FORMAT_I422},
      {GST_VIDEO_FORMAT_GRAY8, STROVEX_STREAM_FORMAT_GRAY8}};
  const Size sizes[] = {{64, 16}, {37, 11}};
  std::mt19937 rng(77);
  for (const auto& f : formats)
    for (const Size& size : sizes)
      for (const char* method : {"motion", "sixtap"}) {
        SCOPED_TRACE(std::string(FormatName(f.gst)) + " " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                     " " + method);
        GstVideoInfo info;
        gst_video_info_set_interlaced_format(&info, f.gst, GST_VIDEO_INTERLACE_MODE_INTERLEAVED, guint(size.w),
                                             guint(size.h));
        size_t offsets[3], bytes;
        int32_t rows_bytes[3];
        ASSERT_EQ(strovex_stream_frame_layout(f.library, size.w, size.h, offsets, rows_bytes, &bytes),
                  STROVEX_STREAM_OK);
        // The library's outputs of the same frames.
        StrovexStreamConfig config;
        strovex_stream_config_init(&config);
        config.format = f.library;
        config.width = size.w;
        config.height = size.h;
        config.method = strovex_stream_find_method(method);
        config.mode = STROVEX_STREAM_MODE_ALL;
        config.frame_duration = int64_t(kFrame);
        StrovexStream* stream = nullptr;
        ASSERT_EQ(strovex_stream_create(&config, &stream, nullptr, 0), STROVEX_STREAM_OK);
        std::vector<GstBuffer*> bufs;
        std::vector<GstBuffer*> want;
        auto collect = [&] {
          StrovexStreamOutput* out = nullptr;
          while (strovex_stream_pull(stream, &out) == STROVEX_STREAM_OK) {
            GstBuffer* b = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
            GstVideoFrame vf;
            EXPECT_TRUE(gst_video_frame_map(&vf, &info, b, GST_MAP_WRITE));
            uint8_t* planes[3] = {};
            int32_t strides[3] = {};
            for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&vf); ++p) {
              planes[p] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p));
              strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p);
            }
            EXPECT_EQ(strovex_stream_render(out, planes, strides), STROVEX_STREAM_OK);
            gst_video_frame_unmap(&vf);
            GST_BUFFER_PTS(b) = GstClockTime(strovex_stream_output_info(out)->pts);
            want.push_back(b);
            strovex_stream_output_free(out);
          }
        };
        for (int t = 0; t < 3; ++t) {
          GstBuffer* b = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
          GstMapInfo map;
          ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_WRITE));
          for (gsize i = 0; i < map.size; ++i) map.data[i] = uint8_t(rng());
          gst_buffer_unmap(b, &map);
          Timed(b, t, t == 1 ? 0 : GST_VIDEO_BUFFER_FLAG_TFF);
          GstVideoFrame vf;
          ASSERT_TRUE(gst_video_frame_map(&vf, &info, b, GST_MAP_READ));
          StrovexStreamFrame frame = {};
          frame.size = sizeof(frame);
          for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&vf); ++p) {
            frame.planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, p));
            frame.strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, p);
          }
          frame.flags = t == 1 ? 0u : STROVEX_STREAM_FRAME_TFF;
          frame.pts = int64_t(GST_BUFFER_PTS(b));
          frame.duration = int64_t(GST_BUFFER_DURATION(b));
          ASSERT_EQ(strovex_stream_push(stream, &frame), STROVEX_STREAM_OK);  // copied: no release
          gst_video_frame_unmap(&vf);
          collect();
          bufs.push_back(b);
        }
        ASSERT_EQ(strovex_stream_flush(stream), STROVEX_STREAM_OK);
        collect();
        strovex_stream_destroy(stream);

        PipelineRun run;
        RunPipeline(std::string("video/x-raw,format=") + FormatName(f.gst) + ",width=" + std::to_string(size.w) +
                        ",height=" + std::to_string(size.h) + ",framerate=25/1,interlace-mode=interleaved",
                    std::string("method=") + method, bufs, &run);
        ASSERT_EQ(run.error, "");
        ASSERT_EQ(run.outputs.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(GST_BUFFER_PTS(run.outputs[i].buffer), GST_BUFFER_PTS(want[i])) << "output " << i;
          GstVideoInfo out_info;
          ASSERT_TRUE(gst_video_info_from_caps(&out_info, run.outputs[i].caps));
          GstVideoFrame got, exp;
          ASSERT_TRUE(gst_video_frame_map(&got, &out_info, run.outputs[i].buffer, GST_MAP_READ));
          ASSERT_TRUE(gst_video_frame_map(&exp, &info, want[i], GST_MAP_READ));
          for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&got); ++p) {
            const size_t end = p + 1 < 3 && rows_bytes[p + 1] > 0 ? offsets[p + 1] : bytes;
            const size_t rows = (end - offsets[p]) / size_t(rows_bytes[p]);
            for (size_t y = 0; y < rows; ++y) {
              const auto* g = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&got, p)) +
                              y * size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&got, p));
              const auto* e = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&exp, p)) +
                              y * size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&exp, p));
              ASSERT_EQ(memcmp(g, e, size_t(rows_bytes[p])), 0) << "output " << i << " plane " << p << " line " << y;
            }
          }
          gst_video_frame_unmap(&got);
          gst_video_frame_unmap(&exp);
        }
        for (GstBuffer* b : want) gst_buffer_unref(b);
      }
}

// The properties are the stream library's: the method table (names and
// numbers), one integer property per parameter with its range and
// default, chroma-fix auto/on/off.
TEST(Properties, TheStreamLibrarysTable) {
  GstElement* e = gst_element_factory_make("strovexdeinterlace", nullptr);
  ASSERT_NE(e, nullptr);
  GObjectClass* klass = G_OBJECT_GET_CLASS(e);
  GParamSpec* method = g_object_class_find_property(klass, "method");
  ASSERT_TRUE(method != nullptr && G_IS_PARAM_SPEC_ENUM(method));
  GEnumClass* methods = G_PARAM_SPEC_ENUM(method)->enum_class;
  ASSERT_EQ(int(methods->n_values), strovex_stream_method_count());
  for (int i = 0; i < strovex_stream_method_count(); ++i) {
    const GEnumValue* v = g_enum_get_value_by_nick(methods, strovex_stream_method(i)->name);
    ASSERT_NE(v, nullptr) << strovex_stream_method(i)->name;
    EXPECT_EQ(v->value, i);
  }
  EXPECT_EQ(G_PARAM_SPEC_ENUM(method)->default_value, strovex_stream_default_method());
  for (int i = 0; i < strovex_stream_param_count(); ++i) {
    const StrovexStreamParam* p = strovex_stream_param(i);
    GParamSpec* property = g_object_class_find_property(klass, p->name);
    ASSERT_TRUE(property != nullptr && G_IS_PARAM_SPEC_INT(property)) << p->name;
    EXPECT_EQ(G_PARAM_SPEC_INT(property)->minimum, p->minimum) << p->name;
    EXPECT_EQ(G_PARAM_SPEC_INT(property)->maximum, p->maximum) << p->name;
    EXPECT_EQ(G_PARAM_SPEC_INT(property)->default_value, p->default_value) << p->name;
  }
  GParamSpec* chroma = g_object_class_find_property(klass, "chroma-fix");
  ASSERT_TRUE(chroma != nullptr && G_IS_PARAM_SPEC_ENUM(chroma));
  for (const char* nick : {"auto", "on", "off"})
    EXPECT_NE(g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(chroma)->enum_class, nick), nullptr) << nick;
  gst_object_unref(e);
}

TEST(Area, CombThresholdAndEdgeWeightReachTheLibrary) {
  Settings s;
  s.method = kArea;
  s.comb_threshold = 40;
  s.edge_weight = 300;
  std::vector<Picture> in;
  std::vector<GstBuffer*> bufs;
  for (int t = 0; t < 2; ++t) {
    in.push_back(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, t, 3));
    bufs.push_back(Timed(MakeBuffer(in.back()), t, GST_VIDEO_BUFFER_FLAG_TFF));
  }
  // The settings change the picture, so the comparison can tell them.
  Settings defaults;
  defaults.method = kArea;
  ASSERT_NE(Deinterlace(s, in[0], in[1], true).bytes, Deinterlace(defaults, in[0], in[1], true).bytes);
  PipelineRun run;
  RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 80, 32, ",interlace-mode=interleaved"), Props(s) + " fields=top", bufs, &run);
  ExpectOutputs(run, ExpectedOutputs(s, in, "top", true));
}

// Timestamps, durations, flags, frame rate.

void ExpectTimes(const Output& o, GstClockTime pts, GstClockTime duration) {
  EXPECT_EQ(GST_BUFFER_PTS(o.buffer), pts);
  EXPECT_EQ(GST_BUFFER_DURATION(o.buffer), duration);
}

std::string CapsField(GstCaps* caps, const char* field) {
  const GstStructure* st = gst_caps_get_structure(caps, 0);
  const GValue* v = gst_structure_get_value(st, field);
  if (v == nullptr) return "";
  gchar* s = gst_value_serialize(v);
  std::string out = s;
  g_free(s);
  return out;
}

TEST(Timing, AllFieldsDoubleTheRate) {
  std::vector<GstBuffer*> bufs;
  bufs.reserve(3);
  for (int t = 0; t < 3; ++t)
    bufs.push_back(
        Timed(MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, t, 1)), t,
              GST_VIDEO_BUFFER_FLAG_TFF | GST_VIDEO_BUFFER_FLAG_INTERLACED | (t == 0 ? GST_BUFFER_FLAG_DISCONT : 0)));
  PipelineRun run;
  RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 64, 16, ",interlace-mode=interleaved"), "method=double fields=all", bufs,
              &run);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.outputs.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    ExpectTimes(run.outputs[i], i * kFrame / 2, kFrame / 2);
    EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(run.outputs[i].buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED));
    EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(run.outputs[i].buffer, GST_VIDEO_BUFFER_FLAG_TFF));
    EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(run.outputs[i].buffer, GST_BUFFER_FLAG_DISCONT), i == 0);
  }
  EXPECT_EQ(CapsField(run.outputs[0].caps, "framerate"), "50/1");
  EXPECT_EQ(CapsField(run.outputs[0].caps, "interlace-mode"), "progressive");
}

TEST(Timing, OneFieldKeepsTheRate) {
  for (const char* fields : {"top", "bottom", "auto"}) {
    SCOPED_TRACE(fields);
    std::vector<GstBuffer*> bufs;
    bufs.reserve(3);
    for (int t = 0; t < 3; ++t) bufs.push_back(Timed(MakeBuffer(TestPicture(GST_VIDEO_FORMAT_YUY2, 64, 16, t, 1)), t));
    PipelineRun run;
    RunPipeline(Caps(GST_VIDEO_FORMAT_YUY2, 64, 16, ",interlace-mode=interleaved"),
                std::string("method=motion fields=") + fields, bufs, &run, kSingleRate);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.outputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) ExpectTimes(run.outputs[i], i * kFrame, kFrame);
    EXPECT_EQ(CapsField(run.outputs[0].caps, "framerate"), "25/1");
  }
}

// Buffers without a duration take the frame's from the caps; an odd
// duration splits into its halves rounded down and the rest.
TEST(Timing, DurationFromTheCapsWhenBuffersHaveNone) {
  const GstClockTime frame = gst_util_uint64_scale_int(GST_SECOND, 1001, 30000);
  std::vector<GstBuffer*> bufs;
  for (int t = 0; t < 2; ++t) {
    GstBuffer* b = MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, t, 1));
    GST_BUFFER_PTS(b) = GstClockTime(t) * frame;
    bufs.push_back(b);
  }
  PipelineRun run;
  RunPipeline("video/x-raw,format=I420,width=64,height=16,framerate=30000/1001,interlace-mode=interleaved",
              "method=blend", bufs, &run);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.outputs.size(), 4u);
  ASSERT_EQ(frame % 2, 0u);
  for (size_t i = 0; i < 4; ++i) ExpectTimes(run.outputs[i], i / 2 * frame + i % 2 * (frame / 2), frame / 2);
  EXPECT_EQ(CapsField(run.outputs[0].caps, "framerate"), "60000/1001");

  std::vector<GstBuffer*> odd = {MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, 0, 1))};
  GST_BUFFER_PTS(odd[0]) = 1000;
  GST_BUFFER_DURATION(odd[0]) = 33;
  PipelineRun run2;
  RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 64, 16, ",interlace-mode=interleaved"), "method=double", odd, &run2);
  ASSERT_EQ(run2.outputs.size(), 2u);
  ExpectTimes(run2.outputs[0], 1000, 16);
  ExpectTimes(run2.outputs[1], 1016, 17);
}

// A variable rate without durations: each frame's duration is the next
// frame's pts minus its own (the last frame keeps the one before), so the
// second field of every frame has its pts.
TEST(Timing, DurationFromTheNextFrameAtAVariableRate) {
  const GstClockTime pts[] = {0, 40 * GST_MSECOND, 100 * GST_MSECOND};
  std::vector<GstBuffer*> bufs;
  bufs.reserve(3);
  for (int t = 0; t < 3; ++t) {
    GstBuffer* b = MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, t, 1));
    GST_BUFFER_PTS(b) = pts[t];
    bufs.push_back(b);
  }
  PipelineRun run;
  RunPipeline("video/x-raw,format=I420,width=64,height=16,framerate=0/1,interlace-mode=interleaved", "method=double",
              bufs, &run);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.outputs.size(), 6u);
  const GstClockTime ms = GST_MSECOND;
  const GstClockTime want[][2] = {{0, 20 * ms},       {20 * ms, 20 * ms},  {40 * ms, 30 * ms},
                                  {70 * ms, 30 * ms}, {100 * ms, 30 * ms}, {130 * ms, 30 * ms}};
  for (size_t i = 0; i < 6; ++i) ExpectTimes(run.outputs[i], want[i][0], want[i][1]);
}

// Mixed streams: progressive buffers pass, once and with their own
// duration also at double rate; the others are deinterlaced in the order
// their flags give; the motion neighbour is the frame before, whatever it
// was. fields=auto is all when downstream takes the doubled rate.
TEST(Mixed, ProgressiveBuffersPassAndInterlacedOnesAreDeinterlaced) {
  const GstVideoFormat fmt = GST_VIDEO_FORMAT_I420;
  const guint kI = GST_VIDEO_BUFFER_FLAG_INTERLACED, kTff = GST_VIDEO_BUFFER_FLAG_TFF;
  const guint flags[] = {0, kI | kTff, kI, 0, kI | kTff};
  const struct {
    const char* fields;
    const char* sink_caps;
    bool all;
  } cases[] = {{"all", "", true}, {"auto", "", true}, {"auto", kSingleRate, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " " + c.sink_caps);
    Settings s;
    std::vector<Picture> in;
    std::vector<GstBuffer*> bufs;
    for (int t = 0; t < 5; ++t) {
      in.push_back(TestPicture(fmt, 80, 32, t, 5));
      bufs.push_back(Timed(MakeBuffer(in.back()), t, flags[t]));
    }
    PipelineRun run;
    RunPipeline(Caps(fmt, 80, 32, ",interlace-mode=mixed"), std::string("method=motion fields=") + c.fields, bufs, &run,
                c.sink_caps);
    ASSERT_EQ(run.error, "");
    std::vector<Picture> want;
    std::vector<std::pair<GstClockTime, GstClockTime>> times;
    for (size_t i = 0; i < in.size(); ++i) {
      const bool interlaced = flags[i] & kI, tff = flags[i] & kTff;
      const int outputs = interlaced && c.all ? 2 : 1;
      for (int k = 0; k < outputs; ++k) {
        want.push_back(interlaced ? Deinterlace(s, in[i], Neighbour(in, i), (k == 0) == tff,
                                                i > 0 ? Near::Before : Near::After, k == 0 ? 1 : 0)
                                  : in[i]);
        const GstClockTime step = kFrame / GstClockTime(outputs);
        times.emplace_back(i * kFrame + GstClockTime(k) * step, step);
      }
    }
    ExpectOutputs(run, want);
    if (run.outputs.size() != want.size()) continue;
    for (size_t i = 0; i < want.size(); ++i) {
      ExpectTimes(run.outputs[i], times[i].first, times[i].second);
      EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(run.outputs[i].buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED));
    }
    EXPECT_EQ(CapsField(run.outputs[0].caps, "framerate"), c.all ? "50/1" : "25/1");
  }
}

// A progressive buffer of a mixed stream whose layout only its video meta
// describes reaches a downstream that takes no video meta (appsink) in the
// default layout of its caps.
TEST(Mixed, ProgressiveBuffersOfOtherLayoutsAreCopied) {
  const Picture p = TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 0, 19);
  std::vector<GstBuffer*> bufs = {
      Timed(MakeBuffer(p, {96, 64, 48}, {16, size_t{3112}, size_t{4144}}, GST_VIDEO_INTERLACE_MODE_MIXED), 0)};
  PipelineRun run;
  RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 80, 32, ",interlace-mode=mixed"), "fields=all", bufs, &run);
  ExpectOutputs(run, {p});
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 80, 32);
  for (const Output& o : run.outputs) {
    const GstVideoMeta* meta = gst_buffer_get_video_meta(o.buffer);
    EXPECT_TRUE(meta == nullptr || (meta->stride[0] == GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) &&
                                    meta->offset[1] == GST_VIDEO_INFO_PLANE_OFFSET(&info, 1)));
    EXPECT_EQ(gst_buffer_get_size(o.buffer), GST_VIDEO_INFO_SIZE(&info));
  }
}

// Modes: auto passes progressive caps unchanged; disabled passes
// everything; interlaced deinterlaces progressive caps too (top first).
TEST(Modes, PassthroughAndForcedDeinterlacing) {
  struct Case {
    const char* caps;
    const char* mode;
    bool deinterlaced;
  } cases[] = {
      {",interlace-mode=progressive", "auto", false},
      {"", "auto", false},
      {",interlace-mode=interleaved", "disabled", false},
      {",interlace-mode=progressive", "interlaced", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caps) + " " + c.mode);
    Settings s;
    s.method = kSixtap;
    std::vector<Picture> in;
    std::vector<GstBuffer*> bufs;
    for (int t = 0; t < 2; ++t) {
      in.push_back(TestPicture(GST_VIDEO_FORMAT_YUY2, 64, 20, t, 2));
      bufs.push_back(Timed(MakeBuffer(in.back(), {}, {}, GST_VIDEO_INTERLACE_MODE_PROGRESSIVE), t));
    }
    const std::string caps = Caps(GST_VIDEO_FORMAT_YUY2, 64, 20, c.caps);
    PipelineRun run;
    RunPipeline(caps, std::string("method=sixtap mode=") + c.mode, bufs, &run);
    if (c.deinterlaced) {
      ExpectOutputs(run, ExpectedOutputs(s, in, "all", true));
    } else {
      ExpectOutputs(run, in);
      if (run.outputs.empty()) continue;
      GstCaps* want = gst_caps_from_string(caps.c_str());
      EXPECT_TRUE(gst_caps_is_equal(run.outputs[0].caps, want));
      gst_caps_unref(want);
    }
  }
}

// Negotiation.

TEST(Negotiation, UnsupportedCapsAreRefused) {
  GstElement* e = gst_element_factory_make("strovexdeinterlace", nullptr);
  ASSERT_NE(e, nullptr);
  GstPad* sink = gst_element_get_static_pad(e, "sink");
  const struct {
    const char* caps;
    bool accepted;
  } cases[] = {
      {"video/x-raw,format=I420,width=720,height=576,framerate=25/1,interlace-mode=interleaved", true},
      {"video/x-raw,format=YV12,width=7,height=5,framerate=0/1,interlace-mode=mixed", true},
      {"video/x-raw,format=YUY2,width=1920,height=1080,framerate=30000/1001", true},
      {"video/x-raw,format=NV12,width=720,height=576,framerate=25/1,interlace-mode=interleaved", true},
      {"video/x-raw,format=UYVY,width=7,height=5,framerate=25/1", true},
      {"video/x-raw,format=Y42B,width=720,height=576,framerate=25/1,interlace-mode=mixed", true},
      {"video/x-raw,format=GRAY8,width=720,height=576,framerate=25/1,interlace-mode=interleaved", true},
      {"video/x-raw,format=I420_10LE,width=720,height=576,framerate=25/1,interlace-mode=interleaved", false},
      {"video/x-raw,format=Y444,width=720,height=576,framerate=25/1", false},
      {"video/x-raw,format=RGB,width=720,height=576,framerate=25/1", false},
      {"video/x-raw,format=I420,width=720,height=288,framerate=50/1,interlace-mode=alternate", false},
      {"video/x-raw(memory:GLMemory),format=I420,width=720,height=576,framerate=25/1", false},
      {"video/x-raw,format=I420,width=20000,height=576,framerate=25/1", false},
      {"video/x-bayer,format=rggb,width=720,height=576,framerate=25/1", false},
  };
  for (const auto& c : cases) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    EXPECT_EQ(gst_pad_query_accept_caps(sink, caps), c.accepted) << c.caps;
    gst_caps_unref(caps);
  }
  gst_object_unref(sink);
  gst_object_unref(e);

  // In a pipeline the refusal stops the stream with an error, no frame out.
  PipelineRun y444;
  RunPipeline("video/x-raw,format=Y444,width=64,height=16,framerate=25/1,interlace-mode=interleaved", "",
              {Timed(gst_buffer_new_allocate(nullptr, gsize{64} * 16 * 3, nullptr), 0)}, &y444);
  EXPECT_NE(y444.error.find("not-negotiated"), std::string::npos) << y444.error;
  EXPECT_TRUE(y444.outputs.empty());

  // Downstream that takes only interlaced frames cannot get progressive ones.
  PipelineRun interlaced;
  RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 64, 16, ",interlace-mode=interleaved"), "",
              {Timed(MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, 0, 1)), 0)}, &interlaced,
              "video/x-raw,interlace-mode=interleaved");
  EXPECT_NE(interlaced.error.find("not-negotiated"), std::string::npos) << "error: " << interlaced.error;
  EXPECT_TRUE(interlaced.outputs.empty());
}

// The templates list the interlace modes taken, so that others fail when
// the pads are linked, before any caps event.
TEST(Negotiation, OtherInterlaceModesFailAtLinkTime) {
  const struct {
    const char* mode;
    bool links;
  } cases[] = {{"progressive", true}, {"interleaved", true}, {"mixed", true}, {"fields", false}, {"alternate", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* d = gst_element_factory_make("strovexdeinterlace", nullptr);
    ASSERT_TRUE(filter != nullptr && d != nullptr);
    GstCaps* caps = gst_caps_from_string(
        (std::string("video/x-raw,format=I420,width=720,height=576,interlace-mode=") + c.mode).c_str());
    g_object_set(filter, "caps", caps, NULL);
    gst_caps_unref(caps);
    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), filter, d, NULL);
    EXPECT_EQ(gst_element_link(filter, d), c.links);
    gst_object_unref(bin);
  }
}

// Counts the caps events and allocation queries that reach a pad.
struct NegotiationCount {
  int caps = 0;
  int allocation = 0;
  std::vector<std::string> caps_seen;
  static GstPadProbeReturn Probe(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<NegotiationCount*>(data);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) &&
        GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS) {
      GstCaps* caps;
      gst_event_parse_caps(GST_PAD_PROBE_INFO_EVENT(info), &caps);
      gchar* text = gst_caps_to_string(caps);
      self->caps_seen.push_back(text);
      g_free(text);
      ++self->caps;
    }
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM) &&
        GST_QUERY_TYPE(GST_PAD_PROBE_INFO_QUERY(info)) == GST_QUERY_ALLOCATION)
      ++self->allocation;
    return GST_PAD_PROBE_OK;
  }
  void Attach(GstElement* pipeline) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
                      Probe, this, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
  }
};

// A stream is negotiated once: one caps event and one allocation query
// downstream, for each way of choosing the output.
TEST(Negotiation, OnceAtTheStart) {
  const struct {
    const char* props;
    const char* sink_caps;
    const char* rate;
  } cases[] = {
      {"fields=all", "", "50/1"},           {"fields=top", "", "25/1"},    {"fields=auto", "", "50/1"},
      {"fields=auto", kSingleRate, "25/1"}, {"method=double", "", "50/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.props) + " " + c.sink_caps);
    std::vector<GstBuffer*> bufs;
    bufs.reserve(3);
    for (int t = 0; t < 3; ++t)
      bufs.push_back(Timed(MakeBuffer(TestPicture(GST_VIDEO_FORMAT_I420, 64, 16, t, 1)), t, GST_VIDEO_BUFFER_FLAG_TFF));
    NegotiationCount count;
    PipelineRun run;
    RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 64, 16, ",interlace-mode=interleaved"), c.props, bufs, &run, c.sink_caps,
                [&](GstElement* pipeline) { count.Attach(pipeline); });
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(count.caps, 1) << testing::PrintToString(count.caps_seen);
    EXPECT_EQ(count.allocation, 1);
    ASSERT_FALSE(run.outputs.empty());
    EXPECT_EQ(CapsField(run.outputs[0].caps, "framerate"), c.rate);
  }
}

// An allocator whose memory never maps.
struct FailAllocator {
  GstAllocator parent;
};
struct FailAllocatorClass {
  GstAllocatorClass parent_class;
};
G_DEFINE_TYPE(FailAllocator, fail_allocator, GST_TYPE_ALLOCATOR)
gpointer FailMap(GstMemory*, gsize, GstMapFlags) { return nullptr; }
void FailUnmap(GstMemory*) {}
void FailFree(GstAllocator*, GstMemory* mem) { g_free(mem); }
void fail_allocator_class_init(FailAllocatorClass* klass) { GST_ALLOCATOR_CLASS(klass)->free = FailFree; }
void fail_allocator_init(FailAllocator* a) {
  a->parent.mem_type = "unmappable";
  a->parent.mem_map = FailMap;
  a->parent.mem_unmap = FailUnmap;
  GST_OBJECT_FLAG_SET(a, GST_ALLOCATOR_FLAG_CUSTOM_ALLOC);
}

GstMemory* UnmappableMemory(gsize size) {
  static GstAllocator* allocator = GST_ALLOCATOR(g_object_ref_sink(g_object_new(fail_allocator_get_type(), nullptr)));
  GstMemory* mem = g_new0(GstMemory, 1);
  gst_memory_init(mem, GstMemoryFlags(0), allocator, nullptr, size, 0, 0, size);
  return mem;
}

// Buffers that cannot be read as their frame post an error from the
// element and stop the stream.
TEST(Errors, BadBuffersPostAnError) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 64, 16);
  struct Case {
    const char* name;
    GstBuffer* buffer;
  };
  std::vector<Case> cases;
  cases.push_back({"too small", gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info) - 1, nullptr)});
  {
    // A video meta whose last plane runs past the end of the memory.
    GstBuffer* b = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    gsize off[3] = {0, 1024, 1280};  // Y 64x16, U 32x8 at stride 32
    gint str[3] = {64, 32, 40};
    gst_buffer_add_video_meta_full(b, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420, 64, 16, 3, off, str);
    cases.push_back({"plane beyond the memory", b});
  }
  {
    GstBuffer* b = gst_buffer_new();
    gst_buffer_append_memory(b, UnmappableMemory(GST_VIDEO_INFO_SIZE(&info)));
    GstMapInfo map;
    ASSERT_FALSE(gst_buffer_map(b, &map, GST_MAP_READ));
    cases.push_back({"memory that cannot be mapped", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* method : {"double", "motion"}) {
      PipelineRun run;
      RunPipeline(Caps(GST_VIDEO_FORMAT_I420, 64, 16, ",interlace-mode=interleaved"), std::string("method=") + method,
                  {Timed(gst_buffer_ref(c.buffer), 0)}, &run);
      EXPECT_EQ(run.error_source, "d") << run.error;
      EXPECT_TRUE(run.outputs.empty());
    }
    gst_buffer_unref(c.buffer);
  }
}

// Harness tests: the neighbour across events, latency, draining.

struct Harness {
  GstHarness* h;
  explicit Harness(const char* props, const std::string& caps) {
    h = gst_harness_new("strovexdeinterlace");
    gst_util_set_object_arg(G_OBJECT(h->element), "method", "motion");
    gchar** kv = g_strsplit(props, " ", -1);
    for (gchar** p = kv; *p; ++p) {
      gchar** pair = g_strsplit(*p, "=", 2);
      if (pair[0] && pair[1]) gst_util_set_object_arg(G_OBJECT(h->element), pair[0], pair[1]);
      g_strfreev(pair);
    }
    g_strfreev(kv);
    gst_harness_set_src_caps_str(h, caps.c_str());
  }
  ~Harness() { gst_harness_teardown(h); }
  GstFlowReturn Push(const Picture& p, int t, guint flags = GST_VIDEO_BUFFER_FLAG_TFF) {
    return gst_harness_push(h, Timed(MakeBuffer(p), t, flags));
  }
  // The output frames so far, compared with `want` in order.
  void Expect(const std::vector<Picture>& want) {
    ASSERT_EQ(gst_harness_buffers_in_queue(h), want.size());
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    for (size_t i = 0; i < want.size(); ++i) {
      GstBuffer* b = gst_harness_pull(h);
      EXPECT_EQ(CompareFrame(b, caps, want[i]), "") << "output frame " << i;
      gst_buffer_unref(b);
    }
    gst_caps_unref(caps);
  }
};

const std::string kHarnessCaps = Caps(GST_VIDEO_FORMAT_I420, 80, 32, ",interlace-mode=interleaved");

// A run of neighbours ends at a discontinuity, a flush, a new segment, a
// new stream, a gap and new caps: the next frame compares with the one
// after it.
TEST(Neighbour, EachRunStartsAfresh) {
  Settings s;
  std::vector<Picture> in;
  in.reserve(4);
  for (int t = 0; t < 4; ++t) in.push_back(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, t, 11));
  auto top = [&](size_t i, size_t nb) {
    return Deinterlace(s, in[i], in[nb], true, nb > i ? Near::After : Near::Before);
  };
  // Within one run: 0 with 1, then each with the one before.
  {
    Harness h("fields=top", kHarnessCaps);
    for (int t = 0; t < 4; ++t) ASSERT_EQ(h.Push(in[t], t), GST_FLOW_OK);
    h.Expect({top(0, 1), top(1, 0), top(2, 1), top(3, 2)});
  }
  const char* breaks[] = {"discont", "flush", "segment", "stream-start", "gap", "caps"};
  for (const char* what : breaks) {
    SCOPED_TRACE(what);
    Harness h("fields=top", kHarnessCaps);
    ASSERT_EQ(h.Push(in[0], 0), GST_FLOW_OK);
    ASSERT_EQ(h.Push(in[1], 1), GST_FLOW_OK);
    const std::string w = what;
    guint flags = GST_VIDEO_BUFFER_FLAG_TFF;
    if (w == "discont") flags |= GST_BUFFER_FLAG_DISCONT;
    if (w == "flush") {
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_start()));
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_stop(TRUE)));
      GstSegment seg;
      gst_segment_init(&seg, GST_FORMAT_TIME);
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_segment(&seg)));
    } else if (w == "segment") {
      GstSegment seg;
      gst_segment_init(&seg, GST_FORMAT_TIME);
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_segment(&seg)));
    } else if (w == "stream-start") {
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_stream_start("second")));
      gst_harness_set_src_caps_str(h.h, kHarnessCaps.c_str());
    } else if (w == "gap") {
      ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_gap(2 * kFrame, kFrame)));
    } else if (w == "caps") {
      gst_harness_set_src_caps_str(h.h, (kHarnessCaps + ",pixel-aspect-ratio=16/15").c_str());
    }
    ASSERT_EQ(h.Push(in[2], 2, flags), GST_FLOW_OK);
    ASSERT_EQ(h.Push(in[3], 3, flags & ~guint(GST_BUFFER_FLAG_DISCONT)), GST_FLOW_OK);
    h.Expect({top(0, 1), top(1, 0), top(2, 3), top(3, 2)});
  }
  // The same caps again are no change.
  Harness h("fields=top", kHarnessCaps);
  ASSERT_EQ(h.Push(in[0], 0), GST_FLOW_OK);
  ASSERT_EQ(h.Push(in[1], 1), GST_FLOW_OK);
  GstCaps* caps = gst_caps_from_string(kHarnessCaps.c_str());
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_caps(caps)));
  gst_caps_unref(caps);
  ASSERT_EQ(h.Push(in[2], 2), GST_FLOW_OK);
  h.Expect({top(0, 1), top(1, 0), top(2, 1)});
}

// A flush drops the held first frame; EOS sends it, compared with itself.
TEST(Neighbour, FlushDropsAndEosDrainsTheHeldFrame) {
  Settings s;
  const Picture a = TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 0, 13);
  const Picture b = TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 1, 13);
  Harness h("fields=all", kHarnessCaps);
  ASSERT_EQ(h.Push(a, 0), GST_FLOW_OK);
  EXPECT_EQ(gst_harness_buffers_in_queue(h.h), 0u);  // held for its neighbour
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_stop(TRUE)));
  EXPECT_EQ(gst_harness_buffers_in_queue(h.h), 0u);
  ASSERT_EQ(h.Push(b, 1), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_eos()));
  h.Expect({Deinterlace(s, b, b, true), Deinterlace(s, b, b, false)});
}

// Serialized events that come while the first frame is held follow its
// output.
TEST(Neighbour, EventsKeepTheirPlaceBehindTheHeldFrame) {
  Harness h("fields=top", kHarnessCaps);
  ASSERT_EQ(h.Push(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 0, 1), 0), GST_FLOW_OK);
  while (GstEvent* e = gst_harness_try_pull_event(h.h)) gst_event_unref(e);
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "x", NULL))));
  EXPECT_EQ(gst_harness_try_pull_event(h.h), nullptr);
  ASSERT_EQ(h.Push(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 1, 1), 1), GST_FLOW_OK);
  GstEvent* tag = gst_harness_try_pull_event(h.h);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(GST_EVENT_TYPE(tag), GST_EVENT_TAG);
  gst_event_unref(tag);
  EXPECT_EQ(gst_harness_buffers_in_queue(h.h), 2u);
}

// fields and mode changed while frames flow renegotiate the output.
TEST(Properties, ChangesWhileStreamingRenegotiate) {
  Settings s;
  s.method = kDouble;
  s.chroma_fix = false;
  const Picture a = TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 0, 17);
  // chroma-fix=off: no frame waits for a neighbour, each push gives its
  // outputs.
  Harness h("method=double fields=all chroma-fix=off", kHarnessCaps);
  auto rate = [&] {
    GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
    std::string r = CapsField(caps, "framerate") + " " + CapsField(caps, "interlace-mode");
    gst_caps_unref(caps);
    return r;
  };
  ASSERT_EQ(h.Push(a, 0), GST_FLOW_OK);
  EXPECT_EQ(rate(), "50/1 progressive");
  h.Expect({Deinterlace(s, a, a, true), Deinterlace(s, a, a, false)});
  gst_util_set_object_arg(G_OBJECT(h.h->element), "fields", "bottom");
  ASSERT_EQ(h.Push(a, 1), GST_FLOW_OK);
  EXPECT_EQ(rate(), "25/1 progressive");
  h.Expect({Deinterlace(s, a, a, false)});
  gst_util_set_object_arg(G_OBJECT(h.h->element), "mode", "disabled");
  ASSERT_EQ(h.Push(a, 2), GST_FLOW_OK);
  EXPECT_EQ(rate(), "25/1 interleaved");
  h.Expect({a});
}

// QoS: after a QoS event from a late downstream the output frames that
// would start no later than the earliest time worth sending (the late
// buffer's running time, twice the lateness and one output frame) are not
// built, each field on its own, and each is reported in a QoS message; the
// event goes on upstream; the frame still is the next one's neighbour.
// qos=false sends every frame; a flush forgets the lateness.
TEST(QoS, LateOutputFramesAreNotBuilt) {
  Settings s;
  std::vector<Picture> in;
  in.reserve(8);
  for (int t = 0; t < 8; ++t) in.push_back(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, t, 23));
  auto field = [&](size_t i, size_t nb, bool top) {
    return Deinterlace(s, in[i], in[nb], top, nb > i ? Near::After : Near::Before);
  };
  Harness h("fields=all", kHarnessCaps);
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h.h->element, bus);
  const GstClockTime field_time = kFrame / 2;  // 20 ms
  ASSERT_EQ(h.Push(in[0], 0), GST_FLOW_OK);
  ASSERT_EQ(h.Push(in[1], 1), GST_FLOW_OK);
  h.Expect({field(0, 1, true), field(0, 1, false), field(1, 0, true), field(1, 0, false)});

  // Downstream got the field of 60 ms 5 ms late: frames up to 90 ms are late.
  while (GstEvent* e = gst_harness_try_pull_upstream_event(h.h)) gst_event_unref(e);
  ASSERT_TRUE(gst_harness_push_upstream_event(
      h.h, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 0.9, GstClockTimeDiff(5 * GST_MSECOND), 3 * field_time)));
  GstEvent* up = gst_harness_try_pull_upstream_event(h.h);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(GST_EVENT_TYPE(up), GST_EVENT_QOS);
  gst_event_unref(up);
  ASSERT_EQ(h.Push(in[2], 2), GST_FLOW_OK);  // fields at 80 ms (late) and 100 ms
  ASSERT_EQ(h.Push(in[3], 3), GST_FLOW_OK);
  ASSERT_EQ(gst_harness_buffers_in_queue(h.h), 3u);
  GstBuffer* first = gst_harness_pull(h.h);
  EXPECT_EQ(GST_BUFFER_PTS(first), 5 * field_time);
  EXPECT_EQ(GST_BUFFER_DURATION(first), field_time);
  GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
  EXPECT_EQ(CompareFrame(first, caps, field(2, 1, false)), "");
  gst_caps_unref(caps);
  gst_buffer_unref(first);
  h.Expect({field(3, 2, true), field(3, 2, false)});

  // Very late: without qos every frame is sent, with it none until a flush.
  ASSERT_TRUE(gst_harness_push_upstream_event(
      h.h, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 0.5, GstClockTimeDiff(GST_SECOND), 7 * field_time)));
  g_object_set(h.h->element, "qos", FALSE, NULL);
  ASSERT_EQ(h.Push(in[4], 4), GST_FLOW_OK);
  h.Expect({field(4, 3, true), field(4, 3, false)});
  g_object_set(h.h->element, "qos", TRUE, NULL);
  ASSERT_EQ(h.Push(in[5], 5), GST_FLOW_OK);
  h.Expect({});
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_flush_stop(TRUE)));
  GstSegment seg;
  gst_segment_init(&seg, GST_FORMAT_TIME);
  ASSERT_TRUE(gst_harness_push_event(h.h, gst_event_new_segment(&seg)));
  ASSERT_EQ(h.Push(in[6], 6), GST_FLOW_OK);
  ASSERT_EQ(h.Push(in[7], 7), GST_FLOW_OK);
  h.Expect({field(6, 7, true), field(6, 7, false), field(7, 6, true), field(7, 6, false)});

  // One QoS message per frame not built, the last counting all three.
  std::vector<guint64> dropped;
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_QOS)) {
    GstFormat format;
    guint64 processed, drops;
    gst_message_parse_qos_stats(m, &format, &processed, &drops);
    EXPECT_EQ(format, GST_FORMAT_BUFFERS);
    dropped.push_back(drops);
    gst_message_unref(m);
  }
  EXPECT_EQ(dropped, (std::vector<guint64>{1, 2, 3}));
  gst_element_set_bus(h.h->element, nullptr);
  gst_object_unref(bus);
}

// fields=auto decides again when downstream asks for a renegotiation:
// every field while it takes twice the rate, one frame per frame (the
// field first in time) once it takes the input's rate only.
TEST(Properties, AutoFieldsFollowDownstream) {
  Settings s;
  s.method = kDouble;
  s.chroma_fix = false;
  const Picture a = TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, 0, 29);
  // chroma-fix=off: no frame waits for a neighbour (see above).
  Harness h("method=double fields=auto chroma-fix=off", kHarnessCaps);
  auto rate = [&] {
    GstCaps* caps = gst_pad_get_current_caps(h.h->sinkpad);
    std::string r = CapsField(caps, "framerate");
    gst_caps_unref(caps);
    return r;
  };
  ASSERT_EQ(h.Push(a, 0), GST_FLOW_OK);
  EXPECT_EQ(rate(), "50/1");
  h.Expect({Deinterlace(s, a, a, true), Deinterlace(s, a, a, false)});
  gst_harness_set_sink_caps_str(h.h, "video/x-raw,framerate=25/1");
  ASSERT_EQ(h.Push(a, 1, 0), GST_FLOW_OK);  // bottom field first
  EXPECT_EQ(rate(), "25/1");
  h.Expect({Deinterlace(s, a, a, false)});
  gst_harness_set_sink_caps_str(h.h, "video/x-raw");
  ASSERT_EQ(h.Push(a, 2), GST_FLOW_OK);
  EXPECT_EQ(rate(), "50/1");
  h.Expect({Deinterlace(s, a, a, true), Deinterlace(s, a, a, false)});
}

// The latency query adds the frames the stream library holds
// (strovex_stream_latency): one where the method needs a neighbour
// (motion) or, on 4:2:0, the adaptive chroma step follows the method (its
// first frame waits for the next), or the field analysis runs; none
// otherwise; none when everything passes. A property that changes it
// posts a latency message.
TEST(Latency, TheStreamLibrarysFramesAreAdded) {
  const std::string yuy2 = Caps(GST_VIDEO_FORMAT_YUY2, 80, 32, ",interlace-mode=interleaved");
  const struct {
    const char* props;
    const std::string& caps;
    int frames;
  } cases[] = {
      {"method=motion", kHarnessCaps, 1},
      {"method=double", kHarnessCaps, 1},
      {"method=area", kHarnessCaps, 1},
      {"method=double chroma-fix=off", kHarnessCaps, 0},
      {"method=blend", kHarnessCaps, 0},
      {"method=double", yuy2, 0},
      {"method=motion", yuy2, 1},
      {"method=blend mode=detect", kHarnessCaps, 1},
      {"method=motion mode=disabled", kHarnessCaps, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.props) + " " + c.caps);
    Harness h(c.props, c.caps);
    gst_harness_set_upstream_latency(h.h, 5 * GST_MSECOND);
    EXPECT_EQ(gst_harness_query_latency(h.h), 5 * GST_MSECOND + GstClockTime(c.frames) * kFrame);
  }
  Harness h("method=double", kHarnessCaps);
  gst_harness_set_upstream_latency(h.h, 0);
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h.h->element, bus);
  auto latency_messages = [&] {
    int n = 0;
    while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_LATENCY)) {
      ++n;
      gst_message_unref(m);
    }
    return n;
  };
  latency_messages();
  gst_util_set_object_arg(G_OBJECT(h.h->element), "chroma-fix", "off");
  EXPECT_EQ(latency_messages(), 1);
  EXPECT_EQ(gst_harness_query_latency(h.h), 0u);
  gst_util_set_object_arg(G_OBJECT(h.h->element), "method", "blend");
  EXPECT_EQ(latency_messages(), 0);
  gst_util_set_object_arg(G_OBJECT(h.h->element), "method", "motion");
  EXPECT_EQ(latency_messages(), 1);
  EXPECT_EQ(gst_harness_query_latency(h.h), kFrame);
  gst_element_set_bus(h.h->element, nullptr);
  gst_object_unref(bus);
}

// No object outlives its stream, however often it renegotiates (the
// output caps were once leaked at every negotiation).
TEST(Leaks, NothingOutlivesAStreamThatRenegotiates) {
  GstTracer* leaks = ActiveLeaksTracer();
  ASSERT_NE(leaks, nullptr) << "GStreamer's leaks tracer is not active";
  auto stream = [](int negotiations) {
    for (const char* method : {"motion", "double"}) {
      Harness h((std::string("method=") + method + " fields=all").c_str(), kHarnessCaps);
      for (int i = 0; i < negotiations; ++i) {
        gst_harness_set_src_caps_str(h.h, (kHarnessCaps + (i % 2 ? ",pixel-aspect-ratio=16/15" : "")).c_str());
        ASSERT_EQ(h.Push(TestPicture(GST_VIDEO_FORMAT_I420, 80, 32, i, 1), i), GST_FLOW_OK);
        while (GstBuffer* b = gst_harness_try_pull(h.h)) gst_buffer_unref(b);
      }
    }
  };
  stream(2);  // what stays from a first use (types, plugins, pools' threads)
  const std::map<const void*, LiveObject> before = LiveObjects(leaks);
  stream(200);
  std::map<std::string, int> left;
  std::string where;
  const auto after = LiveObjects(leaks);
  for (const auto& [object, o] : after)
    if (before.count(object) == 0 && left[o.type]++ == 0) where += o.type + " made at:\n" + o.trace + "\n";
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left) << " objects left after 400 negotiations\n" << where;
  gst_object_unref(leaks);
}

// Every method writes each picture byte of a picture of two lines and
// more, whatever the destination held before: the models above start each
// output from the source picture, and the element's output buffers come
// from a pool holding anything.
TEST(Library, EveryMethodWritesEachPictureByte) {
  Settings s;
  for (GstVideoFormat f : {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YUY2})
    for (int w : {2, 4, 18, 48, 64, 72, 96})
      for (int h : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 20}) {
        Picture src = TestPicture(f, w, h, 1, 4);
        if (src.lh != h) continue;
        const Picture nb = TestPicture(f, w, h, 2, 4);
        for (Method m : {kDouble, kBlend, kSixtap, kMotion, kArea})
          for (bool top : {true, false}) {
            s.method = m;
            Picture a = src, b = src;
            memset(a.bytes.data(), 0x00, a.bytes.size());
            memset(b.bytes.data(), 0xff, b.bytes.size());
            const int32_t tf = top ? 1 : 0;
            for (Picture* d : {&a, &b}) {
              uint8_t* dst = d->bytes.data();
              const uint8_t* in = src.bytes.data();
              switch (m) {
                case kDouble:
                  DoubleLine_Deinterlace(in, dst, w, h, w, tf, src.packed);
                  break;
                case kBlend:
                  Blending_Deinterlace(in, dst, w, h, w, tf, src.packed);
                  break;
                case kSixtap:
                  Simple_Deinterlace(in, dst, w, h, w, tf, src.packed);
                  break;
                case kMotion:
                  DeinterlaceBasedMotion(nb.bytes.data(), in, dst, w, h, tf, w, src.packed);
                  break;
                case kArea:
                  AreaBasedDeinterlace(in, dst, 16, w, h, 16, w, tf, src.packed);
                  break;
              }
            }
            EXPECT_EQ(a.bytes, b.bytes) << kMethodNames[m] << " " << FormatName(f) << " " << w << "x" << h
                                        << (top ? " top" : " bottom");
          }
      }
}

}  // namespace
