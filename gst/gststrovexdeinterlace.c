/*
 * strovexdeinterlace
 *
 * One output frame per field (fields=all, twice the frame rate) or per
 * input frame (top, bottom), each one library call on the input picture,
 * then ChromaCorrection where chroma-fix asks for it; fields=auto is all
 * when downstream accepts the doubled rate, else one frame per frame.
 * Progressive frames of mixed streams pass once, with their own duration.
 *
 * Pictures. Frames whose memory is a library picture (strovexpicture.h)
 * go to the library as they are; others are copied into one first. An
 * output buffer that is a library picture is written by the library
 * directly, once; otherwise the library writes a scratch picture that is
 * then copied into the buffer.
 *
 * The motion method's neighbour is the input frame before, as in the
 * command-line tool; the first frame after a reset compares with the one
 * after it, so it is held back until that arrives (one frame of latency),
 * and a frame that has no other before the stream ends or resets compares
 * with itself. Flushes, segments, stream starts, gaps, discontinuities,
 * caps changes and EOS end the run of neighbours: a held frame is then sent
 * first (except on a flush, which drops it). Serialized events that arrive
 * while a frame is held follow that frame's output.
 *
 * QoS: the QoS events of a late downstream set the earliest running time
 * worth sending; output frames that would start before it are not built
 * (each field on its own at double rate), counted and reported in a QoS
 * message. The input frame still becomes the motion neighbour of the next.
 */
#include "gststrovexdeinterlace.h"

#include <gst/video/video.h>
#include <string.h>

#include "strovex.h"
#include "strovexpicture.h"

GST_DEBUG_CATEGORY_STATIC(strovex_deinterlace_debug);
#define GST_CAT_DEFAULT strovex_deinterlace_debug

#define DEFAULT_METHOD GST_STROVEX_METHOD_MOTION
#define DEFAULT_FIELDS GST_STROVEX_FIELDS_ALL
#define DEFAULT_ORDER GST_STROVEX_ORDER_AUTO
#define DEFAULT_MODE GST_STROVEX_MODE_AUTO
/* chroma-fix, as the command-line tool does by default: ChromaCorrection
 * after the method on 4:2:0 pictures, except after blend (which blends the
 * chroma already). 4:2:2 methods rebuild the chroma with the luma, so it
 * never runs there. */
#define DEFAULT_CHROMA_FIX TRUE
/* The area method's defaults and this element's ranges: within them the
 * library defines every code path (include/strovex.h). */
#define DEFAULT_COMB_THRESHOLD 16
#define MAX_COMB_THRESHOLD 32767
#define DEFAULT_EDGE_WEIGHT 16
#define MAX_EDGE_WEIGHT 65535
#define DEFAULT_QOS TRUE

enum {
  PROP_0,
  PROP_METHOD,
  PROP_FIELDS,
  PROP_TFF,
  PROP_MODE,
  PROP_CHROMA_FIX,
  PROP_COMB_THRESHOLD,
  PROP_EDGE_WEIGHT,
  PROP_QOS
};

/* The interlace modes taken are progressive (also when the caps leave the
 * field out), interleaved and mixed: listed in the templates, so that
 * other modes (fields, alternate) fail at link time. The source pad passes
 * interlaced caps on only with mode=disabled. */
#define STROVEX_VIDEO_CAPS                                    \
  "video/x-raw, format = (string) { I420, YV12, YUY2 }, "     \
  "width = (int) [ 1, 16384 ], height = (int) [ 1, 16384 ], " \
  "framerate = (fraction) [ 0/1, 2147483647/1 ], "            \
  "interlace-mode = (string) { progressive, interleaved, mixed }"

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(STROVEX_VIDEO_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(STROVEX_VIDEO_CAPS));

/* An input frame, mapped for reading (the mapping holds a reference to its
 * buffer), and its library picture: the mapped memory or `copy`. */
typedef struct {
  gboolean mapped;
  GstVideoFrame frame;
  const guint8* picture;
  guint8* copy;
} Input;

/* The properties, read once per buffer. */
typedef struct {
  GstStrovexMethod method;
  GstStrovexFields fields;
  GstStrovexFieldOrder order;
  GstStrovexMode mode;
  gboolean chroma_fix;
  gint comb_threshold;
  gint edge_weight;
  gboolean qos;
} Settings;

struct _GstStrovexDeinterlace {
  GstElement element;
  GstPad* sinkpad;
  GstPad* srcpad;

  /* Object lock. */
  Settings settings;
  gboolean caps_stale;         /* mode or fields changed since negotiation */
  GstClockTime frame_duration; /* of the negotiated stream when it is deinterlaced, else 0 */
  GstClockTime earliest_time;  /* QoS: the running time before which output is late */
  gdouble proportion;          /* QoS: downstream's last proportion */
  GstClockTime out_duration;   /* QoS: of one output frame (0 when unknown) */

  /* Streaming thread. */
  GstCaps* sink_caps;
  GstVideoInfo in_info;
  GstVideoInfo out_info;
  StrovexGeometry geometry;
  gboolean negotiated;  /* the source caps and the pool are set for sink_caps */
  gboolean passthrough; /* the whole stream passes unchanged */
  gboolean double_rate; /* two output frames per input frame */
  GstBufferPool* pool;
  gboolean downstream_meta; /* downstream takes video meta */
  Input held;               /* the first frame, waiting for its neighbour */
  Input prev;               /* the frame before, the neighbour of the next */
  GQueue held_events;       /* serialized events that came after `held` */
  guint8* spare;            /* a picture-sized block for the next copy */
  guint8* scratch;          /* dst when an output buffer is no library picture */
  GstSegment segment;       /* of the input, for running times */
  guint64 processed;        /* QoS: output frames sent */
  guint64 dropped;          /* QoS: output frames not built, being late */
  gboolean discont;         /* the next output frame marks a discontinuity */
  int order_logged;         /* the field order last logged: 1 top first, 0 bottom, -1 none */
};

#define gst_strovex_deinterlace_parent_class parent_class
G_DEFINE_TYPE(GstStrovexDeinterlace, gst_strovex_deinterlace, GST_TYPE_ELEMENT)

/* Enumerations, named after the conventions of GStreamer's deinterlacer. */

static GType method_get_type(void) {
  static gsize type = 0;
  static const GEnumValue values[] = {
      {GST_STROVEX_METHOD_DOUBLE, "Line doubling: the other field rebuilt from the lines above and below", "double"},
      {GST_STROVEX_METHOD_BLEND, "Vertical blending of every line with its neighbours (1/4, 1/2, 1/4)", "blend"},
      {GST_STROVEX_METHOD_SIXTAP, "Six-tap interpolation, keeping woven pixels that agree with it", "sixtap"},
      {GST_STROVEX_METHOD_MOTION, "Motion-adaptive: still areas woven, moving pixels rebuilt along edges", "motion"},
      {GST_STROVEX_METHOD_AREA, "Area-based: rebuilds only pixels whose neighbourhood shows combing", "area"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstStrovexMethod", values));
  return (GType)type;
}

static GType fields_get_type(void) {
  static gsize type = 0;
  static const GEnumValue values[] = {
      {GST_STROVEX_FIELDS_ALL, "All fields: one frame per field, at twice the frame rate", "all"},
      {GST_STROVEX_FIELDS_TOP, "Top fields only: one frame per frame, from its top field", "top"},
      {GST_STROVEX_FIELDS_BOTTOM, "Bottom fields only: one frame per frame, from its bottom field", "bottom"},
      {GST_STROVEX_FIELDS_AUTO,
       "All fields when downstream takes twice the frame rate, else one frame per frame from the field first in time",
       "auto"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstStrovexFields", values));
  return (GType)type;
}

static GType order_get_type(void) {
  static gsize type = 0;
  static const GEnumValue values[] = {
      {GST_STROVEX_ORDER_AUTO, "From the caps' field-order, else each buffer's TFF flag", "auto"},
      {GST_STROVEX_ORDER_TFF, "Top field first", "tff"},
      {GST_STROVEX_ORDER_BFF, "Bottom field first", "bff"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstStrovexFieldOrder", values));
  return (GType)type;
}

static GType mode_get_type(void) {
  static gsize type = 0;
  static const GEnumValue values[] = {
      {GST_STROVEX_MODE_AUTO, "Interlaced caps and buffers flagged interlaced in mixed streams; others pass", "auto"},
      {GST_STROVEX_MODE_INTERLACED, "Deinterlace every frame", "interlaced"},
      {GST_STROVEX_MODE_DISABLED, "Pass everything through", "disabled"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstStrovexMode", values));
  return (GType)type;
}

/* Inputs */

static void input_release(GstStrovexDeinterlace* self, Input* in) {
  if (in->mapped) gst_video_frame_unmap(&in->frame);
  if (in->copy != NULL) {
    if (self->spare == NULL)
      self->spare = in->copy;
    else
      g_free(in->copy);
  }
  memset(in, 0, sizeof(*in));
}

/* Moves `from` into `to`, releasing what `to` held. */
static void input_move(GstStrovexDeinterlace* self, Input* to, Input* from) {
  input_release(self, to);
  *to = *from;
  memset(from, 0, sizeof(*from));
}

static GstFlowReturn input_take(GstStrovexDeinterlace* self, GstBuffer* buf, Input* in) {
  const StrovexGeometry* g = &self->geometry;
  memset(in, 0, sizeof(*in));
  if (!gst_video_frame_map(&in->frame, &self->in_info, buf, GST_MAP_READ)) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot map an input buffer."),
                      ("buffer of %" G_GSIZE_FORMAT " bytes for frames of %" G_GSIZE_FORMAT " bytes",
                       gst_buffer_get_size(buf), GST_VIDEO_INFO_SIZE(&self->in_info)));
    return GST_FLOW_ERROR;
  }
  in->mapped = TRUE;
  if (!strovex_frame_fits(&in->frame, g)) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("An input buffer is too small for its frame."),
                      ("%dx%d frame, buffer of %" G_GSIZE_FORMAT " bytes", g->frame_width, g->frame_height,
                       gst_buffer_get_size(buf)));
    input_release(self, in);
    return GST_FLOW_ERROR;
  }
  in->picture = strovex_frame_picture(&in->frame, g);
  if (in->picture == NULL) {
    in->copy = self->spare != NULL ? self->spare : g_try_malloc(g->bytes);
    self->spare = NULL;
    if (in->copy == NULL) {
      GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("Out of memory."),
                        ("cannot allocate a picture of %" G_GSIZE_FORMAT " bytes", g->bytes));
      input_release(self, in);
      return GST_FLOW_ERROR;
    }
    GST_LOG_OBJECT(self, "input frame is no library picture: copied");
    strovex_frame_to_picture(&in->frame, g, in->copy);
    in->picture = in->copy;
  }
  return GST_FLOW_OK;
}

/* Decisions per buffer */

static void read_settings(GstStrovexDeinterlace* self, Settings* s) {
  GST_OBJECT_LOCK(self);
  *s = self->settings;
  GST_OBJECT_UNLOCK(self);
}

static gboolean buffer_is_interlaced(GstStrovexDeinterlace* self, const Settings* s, GstBuffer* buf) {
  if (s->mode == GST_STROVEX_MODE_INTERLACED) return TRUE;
  switch (GST_VIDEO_INFO_INTERLACE_MODE(&self->in_info)) {
    case GST_VIDEO_INTERLACE_MODE_INTERLEAVED:
      return TRUE;
    case GST_VIDEO_INTERLACE_MODE_MIXED:
      return GST_BUFFER_FLAG_IS_SET(buf, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    default:
      return FALSE;
  }
}

/* Whether the top field (the even lines) comes first in time. A
 * progressive stream deinterlaced with mode=interlaced says nothing about
 * its fields: top first. */
static gboolean top_field_first(GstStrovexDeinterlace* self, const Settings* s, GstBuffer* buf, const char** from) {
  if (s->order != GST_STROVEX_ORDER_AUTO) {
    *from = "the tff property";
    return s->order == GST_STROVEX_ORDER_TFF;
  }
  *from = "the caps' field-order";
  switch (GST_VIDEO_INFO_FIELD_ORDER(&self->in_info)) {
    case GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST:
      return TRUE;
    case GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST:
      return FALSE;
    default:
      break;
  }
  if (GST_VIDEO_INFO_INTERLACE_MODE(&self->in_info) == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE) {
    *from = "progressive caps";
    return TRUE;
  }
  *from = "the buffer's TFF flag";
  return GST_BUFFER_FLAG_IS_SET(buf, GST_VIDEO_BUFFER_FLAG_TFF);
}

/* The frame duration the caps' frame rate gives, or GST_CLOCK_TIME_NONE
 * for a variable or unknown rate. */
static GstClockTime caps_frame_duration(const GstVideoInfo* info) {
  if (GST_VIDEO_INFO_FPS_N(info) <= 0) return GST_CLOCK_TIME_NONE;
  return gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(info), GST_VIDEO_INFO_FPS_N(info));
}

/* Output frames */

static void run_method(const Settings* s, const StrovexGeometry* g, const guint8* src, const guint8* neighbour,
                       guint8* dst, gboolean keep_top) {
  const int32_t top = keep_top ? 1 : 0;
  /* Every method writes each picture byte of pictures of two lines and
   * more; a picture of one line (YUY2 only) passes unchanged. */
  if (g->height < 2) {
    memcpy(dst, src, g->bytes);
    return;
  }
  switch (s->method) {
    case GST_STROVEX_METHOD_DOUBLE:
      DoubleLine_Deinterlace(src, dst, g->width, g->height, g->pitch, top, g->packed);
      break;
    case GST_STROVEX_METHOD_BLEND:
      Blending_Deinterlace(src, dst, g->width, g->height, g->pitch, top, g->packed);
      break;
    case GST_STROVEX_METHOD_SIXTAP:
      Simple_Deinterlace(src, dst, g->width, g->height, g->pitch, top, g->packed);
      break;
    case GST_STROVEX_METHOD_MOTION:
      DeinterlaceBasedMotion(neighbour != NULL ? neighbour : src, src, dst, g->width, g->height, top, g->pitch,
                             g->packed);
      break;
    case GST_STROVEX_METHOD_AREA:
      AreaBasedDeinterlace(src, dst, s->edge_weight, g->width, g->height, s->comb_threshold, g->pitch, top, g->packed);
      break;
  }
  if (s->chroma_fix && g->packed == Planar420 && s->method != GST_STROVEX_METHOD_BLEND)
    ChromaCorrection(dst, dst, g->width, g->height, g->pitch, top, g->packed);
}

static GstFlowReturn output_error(GstStrovexDeinterlace* self, const char* what) {
  GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot write an output buffer."), ("%s", what));
  return GST_FLOW_ERROR;
}

/* A new output buffer holding `in` deinterlaced. */
static GstFlowReturn deinterlace_buffer(GstStrovexDeinterlace* self, const Settings* s, const Input* in,
                                        const guint8* neighbour, gboolean keep_top, GstBuffer** out) {
  const StrovexGeometry* g = &self->geometry;
  GstFlowReturn ret = gst_buffer_pool_acquire_buffer(self->pool, out, NULL);
  if (ret != GST_FLOW_OK) return ret;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &self->out_info, *out, GST_MAP_WRITE)) {
    gst_clear_buffer(out);
    return output_error(self, "cannot map a buffer of the output pool");
  }
  if (!strovex_frame_fits(&frame, g)) {
    gst_video_frame_unmap(&frame);
    gst_clear_buffer(out);
    return output_error(self, "a buffer of the output pool is too small for its frame");
  }
  guint8* dst = strovex_frame_picture(&frame, g);
  const gboolean direct = dst != NULL;
  if (!direct) {
    GST_LOG_OBJECT(self, "output buffer is no library picture: written through a copy");
    if (self->scratch == NULL) self->scratch = g_try_malloc(g->bytes);
    if (self->scratch == NULL) {
      gst_video_frame_unmap(&frame);
      gst_clear_buffer(out);
      return output_error(self, "out of memory");
    }
    dst = self->scratch;
  }
  run_method(s, g, in->picture, neighbour, dst, keep_top);
  if (!direct) strovex_picture_to_frame(dst, g, &frame);
  gst_video_frame_unmap(&frame);
  return GST_FLOW_OK;
}

/* A progressive buffer of a deinterlaced stream, as an output buffer: the
 * same memory, unless it has a layout of its own that downstream cannot
 * be told about. */
static GstFlowReturn pass_buffer(GstStrovexDeinterlace* self, const Input* in, GstBuffer** out) {
  GstBuffer* buf = in->frame.buffer;
  if (gst_buffer_get_video_meta(buf) == NULL || self->downstream_meta) {
    *out = gst_buffer_copy(buf);
    return GST_FLOW_OK;
  }
  GstFlowReturn ret = gst_buffer_pool_acquire_buffer(self->pool, out, NULL);
  if (ret != GST_FLOW_OK) return ret;
  GstVideoFrame frame;
  gboolean ok = gst_video_frame_map(&frame, &self->out_info, *out, GST_MAP_WRITE);
  if (ok) {
    ok = gst_video_frame_copy(&frame, &in->frame);
    gst_video_frame_unmap(&frame);
  }
  if (!ok) {
    gst_clear_buffer(out);
    return output_error(self, "cannot copy a progressive frame into a buffer of the output pool");
  }
  return GST_FLOW_OK;
}

#define INTERLACE_FLAGS                                                                       \
  (GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF | GST_VIDEO_BUFFER_FLAG_RFF | \
   GST_VIDEO_BUFFER_FLAG_ONEFIELD)
/* Flags of an input buffer that its output frames carry. */
#define STREAM_FLAGS \
  (GST_BUFFER_FLAG_DISCONT | GST_BUFFER_FLAG_GAP | GST_BUFFER_FLAG_CORRUPTED | GST_BUFFER_FLAG_DROPPABLE)

/* QoS */

static void qos_reset(GstStrovexDeinterlace* self) {
  GST_OBJECT_LOCK(self);
  self->earliest_time = GST_CLOCK_TIME_NONE;
  self->proportion = 1.0;
  GST_OBJECT_UNLOCK(self);
  self->processed = 0;
  self->dropped = 0;
}

/* A QoS event from downstream: its buffer of running time `timestamp` was
 * `diff` late (early when negative). Late, the next frames worth building
 * start past the lateness twice over and one frame more, so that
 * downstream catches up instead of staying just behind. */
static void qos_update(GstStrovexDeinterlace* self, gdouble proportion, GstClockTimeDiff diff, GstClockTime timestamp) {
  GST_OBJECT_LOCK(self);
  self->proportion = proportion;
  if (!GST_CLOCK_TIME_IS_VALID(timestamp)) {
    self->earliest_time = GST_CLOCK_TIME_NONE;
  } else if (diff > 0) {
    self->earliest_time = timestamp + 2 * (GstClockTime)diff + self->out_duration;
  } else {
    const GstClockTime early = (GstClockTime)(-diff);
    self->earliest_time = early > timestamp ? 0 : timestamp - early;
  }
  GST_LOG_OBJECT(self, "QoS: proportion %g, diff %" G_GINT64_FORMAT ", earliest %" GST_TIME_FORMAT, proportion, diff,
                 GST_TIME_ARGS(self->earliest_time));
  GST_OBJECT_UNLOCK(self);
}

/* Whether an output frame of `pts` is too late to be worth building; if
 * so, counts it and posts a QoS message. */
static gboolean qos_drop(GstStrovexDeinterlace* self, const Settings* s, GstClockTime pts, GstClockTime duration) {
  if (!s->qos || !GST_CLOCK_TIME_IS_VALID(pts) || self->segment.format != GST_FORMAT_TIME) return FALSE;
  const GstClockTime running = gst_segment_to_running_time(&self->segment, GST_FORMAT_TIME, pts);
  GST_OBJECT_LOCK(self);
  const GstClockTime earliest = self->earliest_time;
  const gdouble proportion = self->proportion;
  GST_OBJECT_UNLOCK(self);
  if (!GST_CLOCK_TIME_IS_VALID(running) || !GST_CLOCK_TIME_IS_VALID(earliest) || running > earliest) return FALSE;
  self->dropped++;
  GST_DEBUG_OBJECT(
      self, "QoS: output frame at running time %" GST_TIME_FORMAT " is late (earliest %" GST_TIME_FORMAT "): not built",
      GST_TIME_ARGS(running), GST_TIME_ARGS(earliest));
  const GstClockTime stream_time = gst_segment_to_stream_time(&self->segment, GST_FORMAT_TIME, pts);
  GstMessage* msg = gst_message_new_qos(GST_OBJECT(self), FALSE, running, stream_time, pts, duration);
  gst_message_set_qos_values(msg, (gint64)(running - earliest), proportion, 1000000);
  gst_message_set_qos_stats(msg, GST_FORMAT_BUFFERS, self->processed, self->dropped);
  gst_element_post_message(GST_ELEMENT(self), msg);
  return TRUE;
}

/* Sends the output of input frame `in`: one frame, or at double rate one
 * per field of an interlaced frame, the second at pts + duration/2. A
 * progressive frame of a mixed stream goes out once with its own duration.
 * Output frames that QoS finds late are skipped. */
static GstFlowReturn send_frame(GstStrovexDeinterlace* self, const Settings* s, const Input* in,
                                const guint8* neighbour) {
  GstBuffer* buf = in->frame.buffer;
  const gboolean interlaced = buffer_is_interlaced(self, s, buf);
  const char* order_from;
  const gboolean tff = top_field_first(self, s, buf, &order_from);
  if (interlaced && self->order_logged != (tff ? 1 : 0)) {
    GST_DEBUG_OBJECT(self, "field order: %s first, from %s", tff ? "top" : "bottom", order_from);
    self->order_logged = tff ? 1 : 0;
  }
  if (!interlaced) GST_LOG_OBJECT(self, "progressive buffer %" GST_PTR_FORMAT ": passed", buf);
  const int outputs = self->double_rate && interlaced ? 2 : 1;
  GstClockTime duration = GST_BUFFER_DURATION(buf);
  if (self->double_rate && !GST_CLOCK_TIME_IS_VALID(duration)) duration = caps_frame_duration(&self->in_info);
  const GstClockTime half = GST_CLOCK_TIME_IS_VALID(duration) ? duration / 2 : GST_CLOCK_TIME_NONE;
  if (GST_BUFFER_IS_DISCONT(buf)) self->discont = TRUE;

  for (int i = 0; i < outputs; ++i) {
    GstClockTime pts = GST_BUFFER_PTS(buf), dts = GST_BUFFER_DTS(buf), out_duration = duration;
    if (outputs == 1 && !self->double_rate) {
      out_duration = GST_BUFFER_DURATION(buf);
    } else if (outputs == 2 && i == 0) {
      out_duration = half;
    } else if (outputs == 2) {
      const gboolean known = GST_CLOCK_TIME_IS_VALID(half);
      pts = known && GST_CLOCK_TIME_IS_VALID(pts) ? pts + half : GST_CLOCK_TIME_NONE;
      dts = known && GST_CLOCK_TIME_IS_VALID(dts) ? dts + half : GST_CLOCK_TIME_NONE;
      out_duration = known ? duration - half : GST_CLOCK_TIME_NONE;
    }
    if (qos_drop(self, s, pts, out_duration)) continue;

    gboolean keep_top;
    if (outputs == 2)
      keep_top = (i == 0) == tff;
    else if (s->fields == GST_STROVEX_FIELDS_TOP || s->fields == GST_STROVEX_FIELDS_BOTTOM)
      keep_top = s->fields == GST_STROVEX_FIELDS_TOP;
    else
      keep_top = tff;
    GstBuffer* out = NULL;
    GstFlowReturn ret =
        interlaced ? deinterlace_buffer(self, s, in, neighbour, keep_top, &out) : pass_buffer(self, in, &out);
    if (ret != GST_FLOW_OK) return ret;
    if (out == NULL) return output_error(self, "no output buffer");

    /* A passed buffer keeps its other flags. */
    GST_BUFFER_FLAG_UNSET(out, INTERLACE_FLAGS | STREAM_FLAGS);
    GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAGS(buf) & STREAM_FLAGS & ~GST_BUFFER_FLAG_DISCONT);
    if (self->discont) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
    self->discont = FALSE;
    GST_BUFFER_OFFSET(out) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(out) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_PTS(out) = pts;
    GST_BUFFER_DTS(out) = dts;
    GST_BUFFER_DURATION(out) = out_duration;
    self->processed++;
    ret = gst_pad_push(self->srcpad, out);
    if (ret != GST_FLOW_OK) return ret;
  }
  return GST_FLOW_OK;
}

/* Neighbours */

static void push_held_events(GstStrovexDeinterlace* self) {
  GstEvent* event;
  while ((event = g_queue_pop_head(&self->held_events)) != NULL) gst_pad_push_event(self->srcpad, event);
}

/* Sends the held frame (compared with itself) and the events after it. */
static GstFlowReturn drain(GstStrovexDeinterlace* self) {
  GstFlowReturn ret = GST_FLOW_OK;
  if (self->held.mapped) {
    Settings s;
    read_settings(self, &s);
    ret = send_frame(self, &s, &self->held, self->held.picture);
    input_release(self, &self->held);
  }
  push_held_events(self);
  return ret;
}

/* Ends the run of neighbours: sends what is held, forgets the frame before. */
static GstFlowReturn end_run(GstStrovexDeinterlace* self) {
  const GstFlowReturn ret = drain(self);
  input_release(self, &self->prev);
  return ret;
}

/* Drops everything held, as a flush does. Sticky events stay for after it. */
static void drop_held(GstStrovexDeinterlace* self) {
  input_release(self, &self->held);
  input_release(self, &self->prev);
  GQueue keep = G_QUEUE_INIT;
  GstEvent* event;
  while ((event = g_queue_pop_head(&self->held_events)) != NULL) {
    if (GST_EVENT_IS_STICKY(event) && GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT &&
        GST_EVENT_TYPE(event) != GST_EVENT_EOS)
      g_queue_push_tail(&keep, event);
    else
      gst_event_unref(event);
  }
  self->held_events = keep;
}

/* Negotiation */

static GstCaps* output_caps(const GstCaps* in, gboolean double_rate) {
  GstCaps* out = gst_caps_copy(in);
  GstStructure* st = gst_caps_get_structure(out, 0);
  gst_structure_set(st, "interlace-mode", G_TYPE_STRING, "progressive", NULL);
  gst_structure_remove_field(st, "field-order");
  gint n, d;
  if (double_rate && gst_structure_get_fraction(st, "framerate", &n, &d) && n > 0 &&
      gst_util_fraction_multiply(n, d, 2, 1, &n, &d))
    gst_structure_set(st, "framerate", GST_TYPE_FRACTION, n, d, NULL);
  return out;
}

static gboolean decide_allocation(GstStrovexDeinterlace* self, GstCaps* caps) {
  GstQuery* query = gst_query_new_allocation(caps, TRUE);
  if (!gst_pad_peer_query(self->srcpad, query)) GST_DEBUG_OBJECT(self, "downstream answers no allocation query");
  self->downstream_meta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);

  GstBufferPool* pool = NULL;
  guint size = 0, min = 0, max = 0;
  if (gst_query_get_n_allocation_pools(query) > 0)
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
  GstAllocator* allocator = NULL;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  if (gst_query_get_n_allocation_params(query) > 0) gst_query_parse_nth_allocation_param(query, 0, &allocator, &params);
  gst_query_unref(query);
  /* Lines that start on 64-byte boundaries for the vector paths. */
  params.align |= 63;
  size = MAX(size, (guint)GST_VIDEO_INFO_SIZE(&self->out_info));

  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pool == NULL) {
      pool = gst_video_buffer_pool_new();
      min = 0;
      max = 0;
    }
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, min, max);
    gst_buffer_pool_config_set_allocator(config, allocator, &params);
    if (self->downstream_meta && gst_buffer_pool_has_option(pool, GST_BUFFER_POOL_OPTION_VIDEO_META))
      gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    gboolean ok = gst_buffer_pool_set_config(pool, config);
    if (!ok) {
      /* A pool may answer with a configuration of its own: take it if it
       * still gives the buffers asked for. */
      config = gst_buffer_pool_get_config(pool);
      if (gst_buffer_pool_config_validate_params(config, caps, size, min, max))
        ok = gst_buffer_pool_set_config(pool, config);
      else
        gst_structure_free(config);
    }
    if (ok && gst_buffer_pool_set_active(pool, TRUE)) break;
    GST_DEBUG_OBJECT(self, "pool %" GST_PTR_FORMAT " cannot be used", pool);
    gst_clear_object(&pool);
  }
  if (allocator != NULL) gst_object_unref(allocator);
  if (self->pool != NULL) {
    gst_buffer_pool_set_active(self->pool, FALSE);
    gst_object_unref(self->pool);
  }
  self->pool = pool;
  return pool != NULL;
}

static void release_stream(GstStrovexDeinterlace* self) {
  if (self->pool != NULL) {
    gst_buffer_pool_set_active(self->pool, FALSE);
    gst_clear_object(&self->pool);
  }
  g_clear_pointer(&self->scratch, g_free);
  g_clear_pointer(&self->spare, g_free);
}

/* Sets the source caps for the sink caps and the settings. fields=auto
 * gives every field when downstream accepts the doubled rate, else one
 * frame per frame. Caps equal to those already sent are not sent again;
 * the allocation is decided anew either way (downstream may have asked
 * for it with a reconfigure event). */
static gboolean negotiate(GstStrovexDeinterlace* self) {
  /* This negotiation answers any reconfigure pending, such as the one a
   * pad starts with when it is linked. */
  gst_pad_check_reconfigure(self->srcpad);
  Settings s;
  GST_OBJECT_LOCK(self);
  s = self->settings;
  self->caps_stale = FALSE;
  GST_OBJECT_UNLOCK(self);
  const gboolean progressive = GST_VIDEO_INFO_INTERLACE_MODE(&self->in_info) == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
  const gboolean passthrough = s.mode == GST_STROVEX_MODE_DISABLED || (s.mode == GST_STROVEX_MODE_AUTO && progressive);
  gboolean double_rate = !passthrough && s.fields == GST_STROVEX_FIELDS_ALL;
  GstCaps* caps;
  if (passthrough) {
    GST_INFO_OBJECT(self, "passthrough: %s",
                    s.mode == GST_STROVEX_MODE_DISABLED ? "mode=disabled" : "progressive caps with mode=auto");
    caps = gst_caps_ref(self->sink_caps);
  } else if (s.fields == GST_STROVEX_FIELDS_AUTO) {
    caps = output_caps(self->sink_caps, TRUE);
    double_rate = gst_pad_peer_query_accept_caps(self->srcpad, caps);
    GST_INFO_OBJECT(self, "fields=auto: %s",
                    double_rate ? "downstream takes the doubled rate: every field"
                                : "downstream refuses the doubled rate: one frame per frame");
    if (!double_rate) {
      gst_caps_unref(caps);
      caps = output_caps(self->sink_caps, FALSE);
    }
  } else {
    caps = output_caps(self->sink_caps, double_rate);
  }

  GstCaps* current = gst_pad_get_current_caps(self->srcpad);
  const gboolean same = self->negotiated && current != NULL && gst_caps_is_equal(current, caps) &&
                        passthrough == self->passthrough && double_rate == self->double_rate;
  if (current != NULL) gst_caps_unref(current);
  /* Frames from before go out as they were negotiated. */
  if (!same) end_run(self);
  self->negotiated = FALSE;
  release_stream(self);
  gboolean ok = gst_video_info_from_caps(&self->out_info, caps);
  if (ok && !same) {
    GST_INFO_OBJECT(self, "input caps %" GST_PTR_FORMAT ", output caps %" GST_PTR_FORMAT, self->sink_caps, caps);
    /* The event takes no reference of its own to the caps. */
    ok = gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    if (!ok) GST_DEBUG_OBJECT(self, "downstream refuses the output caps");
  }
  self->passthrough = passthrough;
  self->double_rate = double_rate;
  if (ok && !passthrough) ok = decide_allocation(self, caps);
  gst_caps_unref(caps);
  self->negotiated = ok;

  const GstClockTime frame = caps_frame_duration(&self->in_info);
  GST_OBJECT_LOCK(self);
  self->frame_duration = ok && !passthrough && GST_CLOCK_TIME_IS_VALID(frame) ? frame : 0;
  self->out_duration = !GST_CLOCK_TIME_IS_VALID(frame) ? 0 : double_rate ? frame / 2 : frame;
  GST_OBJECT_UNLOCK(self);
  return ok;
}

/* Whether fixed `caps` describe frames the element takes. */
static gboolean caps_usable(GstCaps* caps, GstVideoInfo* info, StrovexGeometry* g) {
  if (!gst_video_info_from_caps(info, caps) || !strovex_geometry_for(info, g)) return FALSE;
  switch (GST_VIDEO_INFO_INTERLACE_MODE(info)) {
    case GST_VIDEO_INTERLACE_MODE_PROGRESSIVE:
    case GST_VIDEO_INTERLACE_MODE_INTERLEAVED:
    case GST_VIDEO_INTERLACE_MODE_MIXED:
      return TRUE;
    default:
      return FALSE;
  }
}

static gboolean set_sink_caps(GstStrovexDeinterlace* self, GstCaps* caps) {
  GstVideoInfo info;
  StrovexGeometry g;
  if (!caps_usable(caps, &info, &g)) {
    GST_WARNING_OBJECT(self,
                       "cannot take caps %" GST_PTR_FORMAT
                       ": formats I420, YV12, YUY2 up to 16384x16384, interlace-mode progressive, interleaved "
                       "or mixed",
                       caps);
    return FALSE;
  }
  /* The same caps again (as some decoders send them) change nothing. */
  if (self->negotiated && self->sink_caps != NULL && gst_caps_is_equal(caps, self->sink_caps)) return TRUE;
  end_run(self);
  gst_caps_replace(&self->sink_caps, caps);
  self->in_info = info;
  self->geometry = g;
  return negotiate(self);
}

/* Renegotiates after a change of mode or fields, or a reconfigure event
 * from downstream. */
static gboolean check_negotiation(GstStrovexDeinterlace* self) {
  GST_OBJECT_LOCK(self);
  gboolean again = self->caps_stale;
  self->caps_stale = FALSE;
  GST_OBJECT_UNLOCK(self);
  again = gst_pad_check_reconfigure(self->srcpad) || again || !self->negotiated;
  if (self->sink_caps == NULL) return FALSE;
  if (!again) return TRUE;
  if (negotiate(self)) return TRUE;
  gst_pad_mark_reconfigure(self->srcpad);
  return FALSE;
}

/* Pads */

static GstFlowReturn chain(GstPad* pad, GstObject* parent, GstBuffer* buf) {
  (void)pad;
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(parent);
  if (!check_negotiation(self)) {
    gst_buffer_unref(buf);
    return GST_PAD_IS_FLUSHING(self->srcpad) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
  }
  if (self->passthrough) return gst_pad_push(self->srcpad, buf);

  GstFlowReturn ret = GST_FLOW_OK;
  if (GST_BUFFER_IS_DISCONT(buf)) ret = end_run(self);
  Input in;
  if (ret == GST_FLOW_OK) ret = input_take(self, buf, &in);
  gst_buffer_unref(buf);
  if (ret != GST_FLOW_OK) return ret;

  Settings s;
  read_settings(self, &s);
  if (self->held.mapped) {
    ret = send_frame(self, &s, &self->held, in.picture);
    input_move(self, &self->prev, &self->held);
    push_held_events(self);
  }
  if (s.method != GST_STROVEX_METHOD_MOTION) {
    if (ret == GST_FLOW_OK) ret = send_frame(self, &s, &in, NULL);
    input_release(self, &in);
    input_release(self, &self->prev);
    return ret;
  }
  if (ret != GST_FLOW_OK) {
    input_release(self, &in);
    return ret;
  }
  if (!self->prev.mapped && buffer_is_interlaced(self, &s, in.frame.buffer)) {
    input_move(self, &self->held, &in);
    return GST_FLOW_OK;
  }
  ret = send_frame(self, &s, &in, self->prev.mapped ? self->prev.picture : NULL);
  input_move(self, &self->prev, &in);
  return ret;
}

static gboolean sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps;
      gst_event_parse_caps(event, &caps);
      const gboolean ok = set_sink_caps(self, caps);
      gst_event_unref(event);
      return ok;
    }
    case GST_EVENT_FLUSH_STOP: {
      drop_held(self);
      qos_reset(self);
      gst_segment_init(&self->segment, GST_FORMAT_TIME);
      const gboolean ok = gst_pad_push_event(self->srcpad, event);
      push_held_events(self);
      return ok;
    }
    case GST_EVENT_EOS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_STREAM_START:
    case GST_EVENT_GAP: {
      /* No buffer carries the result of sending the held frame back
       * upstream: a refusal downstream stops the stream here. */
      const GstFlowReturn ret = end_run(self);
      if (ret == GST_FLOW_NOT_NEGOTIATED) GST_ELEMENT_FLOW_ERROR(self, ret);
      if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) gst_event_copy_segment(event, &self->segment);
      return gst_pad_push_event(self->srcpad, event);
    }
    default:
      if (GST_EVENT_IS_SERIALIZED(event) && self->held.mapped) {
        g_queue_push_tail(&self->held_events, event);
        return TRUE;
      }
      return gst_pad_event_default(pad, parent, event);
  }
}

static gboolean src_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
    GstQOSType type;
    gdouble proportion;
    GstClockTimeDiff diff;
    GstClockTime timestamp;
    gst_event_parse_qos(event, &type, &proportion, &diff, &timestamp);
    qos_update(self, proportion, diff, timestamp);
  }
  return gst_pad_event_default(pad, parent, event);
}

/* Caps of the other side with what the element changes left open. */
static GstCaps* open_caps(GstCaps* caps, gboolean keep_interlace) {
  GstCaps* open = gst_caps_copy(caps);
  for (guint i = 0; i < gst_caps_get_size(open); ++i) {
    GstStructure* st = gst_caps_get_structure(open, i);
    if (!keep_interlace) gst_structure_remove_fields(st, "interlace-mode", "field-order", NULL);
    gst_structure_remove_field(st, "framerate");
  }
  return open;
}

/* What `pad` can take or give given its peer on the other side. */
static GstCaps* query_caps(GstStrovexDeinterlace* self, GstPad* pad, GstCaps* filter) {
  Settings s;
  read_settings(self, &s);
  const gboolean disabled = s.mode == GST_STROVEX_MODE_DISABLED;
  GstPad* other = pad == self->sinkpad ? self->srcpad : self->sinkpad;
  GstCaps* templ = gst_pad_get_pad_template_caps(pad);
  GstCaps* peer = gst_pad_peer_query_caps(other, NULL);
  GstCaps* result;
  if (disabled) {
    result = gst_caps_intersect(templ, peer);
  } else {
    GstCaps* open = open_caps(peer, FALSE);
    result = gst_caps_intersect(templ, open);
    gst_caps_unref(open);
    if (pad == self->srcpad && !gst_caps_is_empty(result)) {
      result = gst_caps_make_writable(result);
      gst_caps_set_simple(result, "interlace-mode", G_TYPE_STRING, "progressive", NULL);
    }
  }
  gst_caps_unref(peer);
  gst_caps_unref(templ);
  if (filter != NULL) {
    GstCaps* filtered = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(result);
    result = filtered;
  }
  return result;
}

static gboolean sink_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
      GstCaps* filter;
      gst_query_parse_caps(query, &filter);
      GstCaps* caps = query_caps(self, pad, filter);
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    case GST_QUERY_ACCEPT_CAPS: {
      GstCaps* caps;
      gst_query_parse_accept_caps(query, &caps);
      GstVideoInfo info;
      StrovexGeometry g;
      gboolean ok = gst_caps_is_fixed(caps) && caps_usable(caps, &info, &g);
      if (ok) {
        /* Caps that leave interlace-mode out are progressive. */
        GstCaps* given = gst_caps_copy(caps);
        GstStructure* st = gst_caps_get_structure(given, 0);
        if (!gst_structure_has_field(st, "interlace-mode"))
          gst_structure_set(st, "interlace-mode", G_TYPE_STRING, "progressive", NULL);
        GstCaps* possible = query_caps(self, pad, NULL);
        ok = gst_caps_is_subset(given, possible);
        gst_caps_unref(possible);
        gst_caps_unref(given);
      }
      if (!ok) GST_DEBUG_OBJECT(self, "caps not accepted: %" GST_PTR_FORMAT, caps);
      gst_query_set_accept_caps_result(query, ok);
      return TRUE;
    }
    case GST_QUERY_ALLOCATION:
      if (self->passthrough) return gst_pad_peer_query(self->srcpad, query);
      /* Input of any layout is taken (and copied where it is no library
       * picture). */
      gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
      return TRUE;
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

static gboolean src_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
      GstCaps* filter;
      gst_query_parse_caps(query, &filter);
      GstCaps* caps = query_caps(self, pad, filter);
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    case GST_QUERY_LATENCY: {
      if (!gst_pad_peer_query(self->sinkpad, query)) return FALSE;
      gboolean live;
      GstClockTime min, max;
      gst_query_parse_latency(query, &live, &min, &max);
      GST_OBJECT_LOCK(self);
      const GstClockTime held = self->settings.method == GST_STROVEX_METHOD_MOTION ? self->frame_duration : 0;
      GST_OBJECT_UNLOCK(self);
      min += held;
      if (GST_CLOCK_TIME_IS_VALID(max)) max += held;
      gst_query_set_latency(query, live, min, max);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

/* Element */

static GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(element);
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
    drop_held(self);
    g_queue_clear_full(&self->held_events, (GDestroyNotify)gst_event_unref);
    release_stream(self);
    gst_clear_caps(&self->sink_caps);
    self->negotiated = FALSE;
    self->passthrough = FALSE;
    self->double_rate = FALSE;
    self->order_logged = -1;
    self->discont = FALSE;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    qos_reset(self);
    GST_OBJECT_LOCK(self);
    self->frame_duration = 0;
    self->out_duration = 0;
    GST_OBJECT_UNLOCK(self);
  }
  return ret;
}

static void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(object);
  gboolean latency_changed = FALSE;
  GST_OBJECT_LOCK(self);
  Settings* s = &self->settings;
  switch (id) {
    case PROP_METHOD: {
      const GstStrovexMethod method = (GstStrovexMethod)g_value_get_enum(value);
      latency_changed = (method == GST_STROVEX_METHOD_MOTION) != (s->method == GST_STROVEX_METHOD_MOTION);
      s->method = method;
      break;
    }
    case PROP_FIELDS:
      s->fields = (GstStrovexFields)g_value_get_enum(value);
      self->caps_stale = TRUE;
      break;
    case PROP_TFF:
      s->order = (GstStrovexFieldOrder)g_value_get_enum(value);
      break;
    case PROP_MODE:
      s->mode = (GstStrovexMode)g_value_get_enum(value);
      self->caps_stale = TRUE;
      break;
    case PROP_CHROMA_FIX:
      s->chroma_fix = g_value_get_boolean(value);
      break;
    case PROP_COMB_THRESHOLD:
      s->comb_threshold = g_value_get_int(value);
      break;
    case PROP_EDGE_WEIGHT:
      s->edge_weight = g_value_get_int(value);
      break;
    case PROP_QOS:
      s->qos = g_value_get_boolean(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
  if (latency_changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
}

static void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(object);
  GST_OBJECT_LOCK(self);
  const Settings* s = &self->settings;
  switch (id) {
    case PROP_METHOD:
      g_value_set_enum(value, s->method);
      break;
    case PROP_FIELDS:
      g_value_set_enum(value, s->fields);
      break;
    case PROP_TFF:
      g_value_set_enum(value, s->order);
      break;
    case PROP_MODE:
      g_value_set_enum(value, s->mode);
      break;
    case PROP_CHROMA_FIX:
      g_value_set_boolean(value, s->chroma_fix);
      break;
    case PROP_COMB_THRESHOLD:
      g_value_set_int(value, s->comb_threshold);
      break;
    case PROP_EDGE_WEIGHT:
      g_value_set_int(value, s->edge_weight);
      break;
    case PROP_QOS:
      g_value_set_boolean(value, s->qos);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void finalize(GObject* object) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(object);
  drop_held(self);
  g_queue_clear_full(&self->held_events, (GDestroyNotify)gst_event_unref);
  release_stream(self);
  gst_clear_caps(&self->sink_caps);
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_strovex_deinterlace_class_init(GstStrovexDeinterlaceClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  element_class->change_state = GST_DEBUG_FUNCPTR(change_state);

  const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      object_class, PROP_METHOD,
      g_param_spec_enum("method", "Method",
                        "Deinterlacing method. Set it by name: the numbers are this element's own and differ from "
                        "those of GStreamer's deinterlace element",
                        method_get_type(), DEFAULT_METHOD, flags));
  g_object_class_install_property(object_class, PROP_FIELDS,
                                  g_param_spec_enum("fields", "Fields", "Fields to build output frames from",
                                                    fields_get_type(), DEFAULT_FIELDS, flags));
  g_object_class_install_property(object_class, PROP_TFF,
                                  g_param_spec_enum("tff", "Field order", "Which field comes first in time",
                                                    order_get_type(), DEFAULT_ORDER, flags));
  g_object_class_install_property(
      object_class, PROP_MODE,
      g_param_spec_enum("mode", "Mode", "Which frames are deinterlaced", mode_get_type(), DEFAULT_MODE, flags));
  g_object_class_install_property(
      object_class, PROP_CHROMA_FIX,
      g_param_spec_boolean("chroma-fix", "Chroma fix",
                           "Rebuild the chroma to follow the kept field where that improves the picture: I420 and YV12 "
                           "after double, sixtap, motion and area",
                           DEFAULT_CHROMA_FIX, flags));
  g_object_class_install_property(
      object_class, PROP_COMB_THRESHOLD,
      g_param_spec_int("comb-threshold", "Comb threshold", "method=area: combing score above which a pixel is rebuilt",
                       0, MAX_COMB_THRESHOLD, DEFAULT_COMB_THRESHOLD, flags));
  g_object_class_install_property(
      object_class, PROP_EDGE_WEIGHT,
      g_param_spec_int("edge-weight", "Edge weight", "method=area: how strongly a vertical edge lowers the score", 0,
                       MAX_EDGE_WEIGHT, DEFAULT_EDGE_WEIGHT, flags));
  g_object_class_install_property(
      object_class, PROP_QOS,
      g_param_spec_boolean("qos", "QoS",
                           "Skip output frames that a late downstream would only drop (QoS events); false sends every "
                           "frame",
                           DEFAULT_QOS, flags));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Strovex deinterlacer", "Filter/Effect/Video/Deinterlace",
                                        "Deinterlaces raw video with the Strovex library", "The Strovex developers");
  gst_type_mark_as_plugin_api(method_get_type(), 0);
  gst_type_mark_as_plugin_api(fields_get_type(), 0);
  gst_type_mark_as_plugin_api(order_get_type(), 0);
  gst_type_mark_as_plugin_api(mode_get_type(), 0);
  GST_DEBUG_CATEGORY_INIT(strovex_deinterlace_debug, "strovexdeinterlace", 0, "Strovex deinterlacer");
}

static void gst_strovex_deinterlace_init(GstStrovexDeinterlace* self) {
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_chain_function(self->sinkpad, GST_DEBUG_FUNCPTR(chain));
  gst_pad_set_event_function(self->sinkpad, GST_DEBUG_FUNCPTR(sink_event));
  gst_pad_set_query_function(self->sinkpad, GST_DEBUG_FUNCPTR(sink_query));
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_set_query_function(self->srcpad, GST_DEBUG_FUNCPTR(src_query));
  gst_pad_set_event_function(self->srcpad, GST_DEBUG_FUNCPTR(src_event));
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

  self->settings.method = DEFAULT_METHOD;
  self->settings.fields = DEFAULT_FIELDS;
  self->settings.order = DEFAULT_ORDER;
  self->settings.mode = DEFAULT_MODE;
  self->settings.chroma_fix = DEFAULT_CHROMA_FIX;
  self->settings.comb_threshold = DEFAULT_COMB_THRESHOLD;
  self->settings.edge_weight = DEFAULT_EDGE_WEIGHT;
  self->settings.qos = DEFAULT_QOS;
  self->earliest_time = GST_CLOCK_TIME_NONE;
  self->proportion = 1.0;
  self->order_logged = -1;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  g_queue_init(&self->held_events);
}

static gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "strovexdeinterlace", GST_RANK_NONE, GST_TYPE_STROVEX_DEINTERLACE);
}

#define PACKAGE "strovex"
/* The plugin description leaves its reserved fields to zero-initialisation. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, strovex, "Deinterlacing with the Strovex library", plugin_init,
                  STROVEX_VERSION, "BSD", "Strovex", "Strovex")
#pragma GCC diagnostic pop
