/*
 * strovexdeinterlace
 *
 * A GStreamer front-end of the stream library (strovex_stream.h), which
 * decides everything about the stream: the methods and their parameters,
 * which fields become output frames, field order, timestamps and
 * durations, the motion method's neighbour, chroma, pixel formats and odd
 * sizes. The element only translates:
 *
 * - caps into the library's format and size, the properties into its
 *   configuration (fields=auto: all fields when downstream accepts twice
 *   the frame rate, else the field first in time; mode=auto: interleaved
 *   caps deinterlace every frame, mixed ones the buffers flagged
 *   interlaced, progressive ones pass through the element untouched;
 *   mode=detect: the frames the library's field analysis finds combed,
 *   whatever the caps; tff=detect: the order from the pictures, the tag
 *   where they do not tell);
 * - buffers into frames: their planes as mapped (the library reads them in
 *   place until it releases them), a TFF flag from tff, the caps'
 *   field-order or the buffer's flag, in that order;
 * - events: EOS, segments, stream starts, gaps, discontinuities and caps
 *   changes flush the library (every frame gets its outputs), a flush
 *   resets it (frames waiting are dropped). Serialized events that arrive
 *   while a frame waits for its outputs follow those outputs.
 *
 * Each output the library gives becomes one buffer of the output pool,
 * rendered by the library into the buffer's planes; an output that is the
 * frame's own bytes sends the input buffer itself where downstream can
 * take its layout.
 *
 * QoS: the QoS events of a late downstream set the earliest running time
 * worth sending; outputs that would start before it are not rendered (each
 * field on its own at double rate), counted and reported in a QoS message.
 */
#include "gststrovexdeinterlace.h"

#include <gst/video/video.h>
#include <string.h>

#include "gststrovexfieldanalysis.h"
#include "strovex_stream.h"

GST_DEBUG_CATEGORY_STATIC(strovex_deinterlace_debug);
#define GST_CAT_DEFAULT strovex_deinterlace_debug

#define DEFAULT_FIELDS GST_STROVEX_FIELDS_ALL
#define DEFAULT_ORDER GST_STROVEX_ORDER_AUTO
#define DEFAULT_MODE GST_STROVEX_MODE_AUTO
#define DEFAULT_QOS TRUE

/* The library's parameters follow these properties, numbered in its order. */
enum { PROP_0, PROP_METHOD, PROP_FIELDS, PROP_TFF, PROP_MODE, PROP_CHROMA_FIX, PROP_QOS, PROP_PARAM_0 };

/* The interlace modes taken are progressive (also when the caps leave the
 * field out), interleaved and mixed: listed in the templates, so that
 * other modes (fields, alternate) fail at link time. The source pad passes
 * interlaced caps on only with mode=disabled. The formats are those of the
 * library (format_of below). */
#define STROVEX_VIDEO_CAPS                                                         \
  "video/x-raw, format = (string) { I420, YV12, NV12, YUY2, UYVY, Y42B, GRAY8 }, " \
  "width = (int) [ 1, 16384 ], height = (int) [ 1, 16384 ], "                      \
  "framerate = (fraction) [ 0/1, 2147483647/1 ], "                                 \
  "interlace-mode = (string) { progressive, interleaved, mixed }"

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(STROVEX_VIDEO_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(STROVEX_VIDEO_CAPS));

/* The properties, read once per buffer. */
typedef struct {
  gint method; /* index into the library's method table */
  GstStrovexFields fields;
  GstStrovexFieldOrder order;
  GstStrovexMode mode;
  gint chroma; /* StrovexStreamChroma */
  gboolean qos;
  gint32 params[STROVEX_STREAM_MAX_PARAMS];
} Settings;

/* A frame in the library: its buffer, mapped for reading until the
 * library releases it. */
typedef struct {
  GstVideoFrame frame;
} InFrame;

/* A serialized event that came while frames waited for their outputs: it
 * follows the outputs of the frames pushed before it. */
typedef struct {
  GstEvent* event;
  guint64 after; /* frames pushed when it came */
} HeldEvent;

struct _GstStrovexDeinterlace {
  GstElement element;
  GstPad* sinkpad;
  GstPad* srcpad;

  /* Object lock. */
  Settings settings;
  gboolean caps_stale;         /* mode or fields changed since negotiation */
  gboolean config_stale;       /* a property the library's configuration holds changed */
  GstClockTime frame_duration; /* of the negotiated stream when it is deinterlaced, else 0 */
  gint latency_format;         /* the library's format of the negotiated stream (I420 before) */
  GstClockTime earliest_time;  /* QoS: the running time before which output is late */
  gdouble proportion;          /* QoS: downstream's last proportion */
  GstClockTime out_duration;   /* QoS: of one output frame (0 when unknown) */

  /* Streaming thread. */
  GstCaps* sink_caps;
  GstVideoInfo in_info;
  GstVideoInfo out_info;
  gint format;          /* the library's format of in_info */
  gboolean negotiated;  /* the source caps, the pool and the library are set for sink_caps */
  gboolean passthrough; /* the whole stream passes unchanged */
  gboolean double_rate; /* two output frames per deinterlaced frame */
  GstBufferPool* pool;
  gboolean downstream_meta; /* downstream takes video meta */
  StrovexStream* stream;
  guint64 pushed;     /* frames pushed into `stream` */
  guint64 completed;  /* frames whose outputs are all out (or dropped by a reset) */
  GQueue held_events; /* of HeldEvent */
  GstSegment segment; /* of the input, for running times */
  guint64 processed;  /* QoS: output frames sent */
  guint64 dropped;    /* QoS: output frames not built, being late */
  gboolean discont;   /* the next output frame marks a discontinuity */
  int order_logged;   /* the field order last logged: 1 top first, 0 bottom, -1 none */
};

#define gst_strovex_deinterlace_parent_class parent_class
G_DEFINE_TYPE(GstStrovexDeinterlace, gst_strovex_deinterlace, GST_TYPE_ELEMENT)

/* Enumerations, named after the conventions of GStreamer's deinterlacer.
 * The methods are the library's table, numbered as there. */

#define MAX_METHODS 64

static GType method_get_type(void) {
  static gsize type = 0;
  static GEnumValue values[MAX_METHODS + 1];
  if (g_once_init_enter(&type)) {
    const int n = MIN(strovex_stream_method_count(), MAX_METHODS);
    for (int i = 0; i < n; ++i) {
      const StrovexStreamMethod* m = strovex_stream_method(i);
      values[i].value = i;
      values[i].value_name = m->summary;
      values[i].value_nick = m->name;
    }
    g_once_init_leave(&type, g_enum_register_static("GstStrovexMethod", values));
  }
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
      {GST_STROVEX_ORDER_DETECT, "From the pictures (field analysis), the caps or flags where they do not tell",
       "detect"},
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
      {GST_STROVEX_MODE_DETECT, "The frames the field analysis finds combed, whatever the caps; others pass", "detect"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstStrovexMode", values));
  return (GType)type;
}

/* "blend and mocomp": the methods of the stream library's table that
 * rebuild 4:2:0 chroma themselves (no STROVEX_STREAM_METHOD_WOVEN_CHROMA),
 * after which chroma-fix=auto runs no step (an interned string). */
static const gchar* chroma_rebuilding_methods(void) {
  static const gchar* names = NULL;
  if (g_once_init_enter(&names)) {
    GPtrArray* list = g_ptr_array_new();
    for (int m = 0; m < strovex_stream_method_count(); ++m)
      if ((strovex_stream_method(m)->flags & STROVEX_STREAM_METHOD_WOVEN_CHROMA) == 0)
        g_ptr_array_add(list, (gpointer)strovex_stream_method(m)->name);
    GString* out = g_string_new(NULL);
    for (guint i = 0; i < list->len; ++i)
      g_string_append_printf(out, "%s%s",
                             i == 0               ? ""
                             : i + 1 == list->len ? " and "
                                                  : ", ",
                             (const gchar*)g_ptr_array_index(list, i));
    g_ptr_array_free(list, TRUE);
    const gchar* interned = g_intern_string(out->str);
    g_string_free(out, TRUE);
    g_once_init_leave(&names, interned);
  }
  return names;
}

static GType chroma_get_type(void) {
  static gsize type = 0;
  static GEnumValue values[] = {
      {STROVEX_STREAM_CHROMA_AUTO, NULL, "auto"},
      {STROVEX_STREAM_CHROMA_ON,
       "ChromaCorrection after every method on every format with chroma: the other field's chroma lines rebuilt "
       "everywhere",
       "on"},
      {STROVEX_STREAM_CHROMA_OFF, "Never: the chroma as the method leaves it", "off"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) {
    const gchar* but = chroma_rebuilding_methods();
    gchar* name = g_strdup_printf(
        "4:2:0 after every method%s%s: the chroma rebuilt from the kept field where it moves, kept where it is still",
        but[0] != '\0' ? " but " : "", but);
    values[0].value_name = g_intern_string(name);
    g_free(name);
    g_once_init_leave(&type, g_enum_register_static("GstStrovexChroma", values));
  }
  return (GType)type;
}

/* Formats and frames */

/* The library's format of a GStreamer one, or -1. */
static gint format_of(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_I420:
      return STROVEX_STREAM_FORMAT_I420;
    case GST_VIDEO_FORMAT_YV12:
      return STROVEX_STREAM_FORMAT_YV12;
    case GST_VIDEO_FORMAT_NV12:
      return STROVEX_STREAM_FORMAT_NV12;
    case GST_VIDEO_FORMAT_YUY2:
      return STROVEX_STREAM_FORMAT_YUY2;
    case GST_VIDEO_FORMAT_UYVY:
      return STROVEX_STREAM_FORMAT_UYVY;
    case GST_VIDEO_FORMAT_Y42B:
      return STROVEX_STREAM_FORMAT_I422;
    case GST_VIDEO_FORMAT_GRAY8:
      return STROVEX_STREAM_FORMAT_GRAY8;
    default:
      return -1;
  }
}

static gint64 to_stream_time(GstClockTime t) { return GST_CLOCK_TIME_IS_VALID(t) ? (gint64)t : STROVEX_STREAM_NO_TIME; }
static GstClockTime from_stream_time(gint64 t) { return t < 0 ? GST_CLOCK_TIME_NONE : (GstClockTime)t; }

/* Whether `bytes` bytes from `at` lie inside `map`. */
static gboolean inside(const GstMapInfo* map, const guint8* at, size_t bytes) {
  if (map->data == NULL || at < map->data) return FALSE;
  const size_t skip = (size_t)(at - map->data);
  return skip <= map->size && bytes <= map->size - skip;
}

/* Whether every plane of the mapped `frame` (of library format `format`)
 * lies inside the memory mapped for it, with strides that hold its lines.
 * A video meta can describe planes that do not; such a buffer is too
 * small for its frame. The lines of each plane are those of the library's
 * own layout. */
static gboolean frame_fits(const GstVideoFrame* frame, gint format) {
  size_t offsets[3], bytes;
  int32_t strides[3];
  if (strovex_stream_frame_layout(format, GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame), offsets, strides,
                                  &bytes) != STROVEX_STREAM_OK)
    return FALSE;
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(frame) && p < 3; ++p) {
    if (strides[p] <= 0) continue;
    const size_t end = p + 1 < 3 && strides[p + 1] > 0 ? offsets[p + 1] : bytes;
    const size_t rows = (end - offsets[p]) / (size_t)strides[p];
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, p);
    if (stride < strides[p] || rows == 0) return FALSE;
    const GstMapInfo* map = frame->meta != NULL ? &frame->map[p] : &frame->map[0];
    const size_t span = (rows - 1) * (size_t)stride + (size_t)strides[p];
    if (!inside(map, (const guint8*)GST_VIDEO_FRAME_PLANE_DATA(frame, p), span)) return FALSE;
  }
  return TRUE;
}

static void in_frame_release(void* user) {
  InFrame* in = user;
  gst_video_frame_unmap(&in->frame);
  g_free(in);
}

/* Decisions per buffer */

static void read_settings(GstStrovexDeinterlace* self, Settings* s) {
  GST_OBJECT_LOCK(self);
  *s = self->settings;
  GST_OBJECT_UNLOCK(self);
}

/* Whether the top field (the even lines) comes first in time, by the caps'
 * field-order, else the buffer's flag. A progressive stream deinterlaced
 * with mode=interlaced says nothing about its fields: top first. (A forced
 * order goes to the library as such.) */
static gboolean top_field_first(GstStrovexDeinterlace* self, GstBuffer* buf, const char** from) {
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

/* The library's configuration for the negotiated stream and `s`. */
static void stream_config(GstStrovexDeinterlace* self, const Settings* s, StrovexStreamConfig* c) {
  strovex_stream_config_init(c);
  c->format = self->format;
  c->width = GST_VIDEO_INFO_WIDTH(&self->in_info);
  c->height = GST_VIDEO_INFO_HEIGHT(&self->in_info);
  c->method = s->method;
  if (self->double_rate)
    c->fields = STROVEX_STREAM_FIELDS_ALL;
  else if (s->fields == GST_STROVEX_FIELDS_TOP)
    c->fields = STROVEX_STREAM_FIELDS_TOP;
  else if (s->fields == GST_STROVEX_FIELDS_BOTTOM)
    c->fields = STROVEX_STREAM_FIELDS_BOTTOM;
  else
    c->fields = STROVEX_STREAM_FIELDS_FIRST;
  c->order = s->order == GST_STROVEX_ORDER_TFF      ? STROVEX_STREAM_ORDER_TFF
             : s->order == GST_STROVEX_ORDER_BFF    ? STROVEX_STREAM_ORDER_BFF
             : s->order == GST_STROVEX_ORDER_DETECT ? STROVEX_STREAM_ORDER_DETECT
                                                    : STROVEX_STREAM_ORDER_AUTO;
  const gboolean mixed = GST_VIDEO_INFO_INTERLACE_MODE(&self->in_info) == GST_VIDEO_INTERLACE_MODE_MIXED;
  c->mode = s->mode == GST_STROVEX_MODE_DETECT          ? STROVEX_STREAM_MODE_COMBED
            : s->mode == GST_STROVEX_MODE_AUTO && mixed ? STROVEX_STREAM_MODE_INTERLACED
                                                        : STROVEX_STREAM_MODE_ALL;
  c->chroma = s->chroma;
  const GstClockTime frame = caps_frame_duration(&self->in_info);
  c->frame_duration = GST_CLOCK_TIME_IS_VALID(frame) ? (int64_t)frame : 0;
  memcpy(c->params, s->params, sizeof(c->params));
}

/* The frames the library holds before a frame's outputs, for `s` and the
 * negotiated format: strovex_stream_latency, which counts the method's
 * neighbour, the chroma step's (4:2:0) and the field analysis (mode or tff
 * detect). Object lock held. */
static gint32 latency_frames(const GstStrovexDeinterlace* self, const Settings* s) {
  StrovexStreamConfig c;
  strovex_stream_config_init(&c);
  c.format = self->latency_format;
  c.method = s->method;
  c.mode = s->mode == GST_STROVEX_MODE_DETECT     ? STROVEX_STREAM_MODE_COMBED
           : s->mode == GST_STROVEX_MODE_DISABLED ? STROVEX_STREAM_MODE_NONE
                                                  : STROVEX_STREAM_MODE_ALL;
  c.order = s->order == GST_STROVEX_ORDER_DETECT ? STROVEX_STREAM_ORDER_DETECT : STROVEX_STREAM_ORDER_AUTO;
  c.chroma = s->chroma;
  int32_t frames = 0;
  return strovex_stream_latency(&c, &frames) == STROVEX_STREAM_OK ? frames : 0;
}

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

/* Output frames */

static GstFlowReturn output_error(GstStrovexDeinterlace* self, const char* what) {
  GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot write an output buffer."), ("%s", what));
  return GST_FLOW_ERROR;
}

/* A new buffer of the output pool holding `output`, rendered by the
 * library into its planes. */
static GstFlowReturn render_buffer(GstStrovexDeinterlace* self, StrovexStreamOutput* output, GstBuffer** out) {
  GstFlowReturn ret = gst_buffer_pool_acquire_buffer(self->pool, out, NULL);
  if (ret != GST_FLOW_OK) return ret;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &self->out_info, *out, GST_MAP_WRITE)) {
    gst_clear_buffer(out);
    return output_error(self, "cannot map a buffer of the output pool");
  }
  if (!frame_fits(&frame, self->format)) {
    gst_video_frame_unmap(&frame);
    gst_clear_buffer(out);
    return output_error(self, "a buffer of the output pool is too small for its frame");
  }
  uint8_t* planes[3] = {NULL, NULL, NULL};
  int32_t strides[3] = {0, 0, 0};
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame) && p < 3; ++p) {
    planes[p] = GST_VIDEO_FRAME_PLANE_DATA(&frame, p);
    strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
  }
  const int status = strovex_stream_render(output, planes, strides);
  gst_video_frame_unmap(&frame);
  if (status != STROVEX_STREAM_OK) {
    gst_clear_buffer(out);
    return output_error(self, strovex_stream_output_error(output));
  }
  return GST_FLOW_OK;
}

#define INTERLACE_FLAGS                                                                       \
  (GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF | GST_VIDEO_BUFFER_FLAG_RFF | \
   GST_VIDEO_BUFFER_FLAG_ONEFIELD)
/* Flags of an input buffer that its output frames carry. */
#define STREAM_FLAGS \
  (GST_BUFFER_FLAG_DISCONT | GST_BUFFER_FLAG_GAP | GST_BUFFER_FLAG_CORRUPTED | GST_BUFFER_FLAG_DROPPABLE)

/* Sends one output of the library (taken), unless QoS finds it late. A
 * frame's own bytes go out as its buffer where downstream can take the
 * buffer's layout. */
static GstFlowReturn send_output(GstStrovexDeinterlace* self, const Settings* s, StrovexStreamOutput* output) {
  const StrovexStreamOutputInfo* info = strovex_stream_output_info(output);
  const InFrame* in = info->user;
  GstBuffer* buf = in->frame.buffer;
  const GstClockTime pts = from_stream_time(info->pts);
  const GstClockTime duration = from_stream_time(info->duration);
  GstClockTime dts = GST_BUFFER_DTS(buf);
  if (GST_CLOCK_TIME_IS_VALID(dts) && pts != GST_BUFFER_PTS(buf))
    dts = GST_CLOCK_TIME_IS_VALID(pts) && GST_BUFFER_PTS_IS_VALID(buf) ? dts + (pts - GST_BUFFER_PTS(buf))
                                                                       : GST_CLOCK_TIME_NONE;
  if (info->index == 0 && GST_BUFFER_IS_DISCONT(buf)) self->discont = TRUE;
  if (info->index == info->count - 1) self->completed = (guint64)info->frame_number + 1;
  GstFlowReturn ret = GST_FLOW_OK;
  if (qos_drop(self, s, pts, duration)) {
    strovex_stream_output_free(output);
    return GST_FLOW_OK;
  }

  GstBuffer* out = NULL;
  if (!info->deinterlaced && (gst_buffer_get_video_meta(buf) == NULL || self->downstream_meta)) {
    GST_LOG_OBJECT(self, "progressive buffer %" GST_PTR_FORMAT ": passed", buf);
    out = gst_buffer_copy(buf);
  } else {
    ret = render_buffer(self, output, &out);
  }
  strovex_stream_output_free(output);
  if (ret != GST_FLOW_OK) return ret;

  /* A passed buffer keeps its other flags. */
  GST_BUFFER_FLAG_UNSET(out, INTERLACE_FLAGS | STREAM_FLAGS);
  GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAGS(buf) & STREAM_FLAGS & ~GST_BUFFER_FLAG_DISCONT);
  if (self->discont) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
  self->discont = FALSE;
  GST_BUFFER_OFFSET(out) = GST_BUFFER_OFFSET_NONE;
  GST_BUFFER_OFFSET_END(out) = GST_BUFFER_OFFSET_NONE;
  GST_BUFFER_PTS(out) = pts;
  GST_BUFFER_DTS(out) = dts;
  GST_BUFFER_DURATION(out) = duration;
  self->processed++;
  return gst_pad_push(self->srcpad, out);
}

/* Pushes the held events whose frames have all their outputs out. */
static void push_held_events(GstStrovexDeinterlace* self) {
  HeldEvent* h;
  while ((h = g_queue_peek_head(&self->held_events)) != NULL && h->after <= self->completed) {
    g_queue_pop_head(&self->held_events);
    gst_pad_push_event(self->srcpad, h->event);
    g_free(h);
  }
}

/* Sends every output the library has ready, each followed by the events
 * that waited for it. */
static GstFlowReturn send_ready(GstStrovexDeinterlace* self) {
  Settings s;
  read_settings(self, &s);
  GstFlowReturn ret = GST_FLOW_OK;
  StrovexStreamOutput* output = NULL;
  while (self->stream != NULL && strovex_stream_pull(self->stream, &output) == STROVEX_STREAM_OK) {
    /* After an error the rest are freed unsent. */
    if (ret == GST_FLOW_OK)
      ret = send_output(self, &s, output);
    else
      strovex_stream_output_free(output);
    push_held_events(self);
  }
  return ret;
}

/* Ends the run of frames: every frame pushed gets its outputs, then the
 * events held for them go out. */
static GstFlowReturn end_run(GstStrovexDeinterlace* self) {
  if (self->stream != NULL) strovex_stream_flush(self->stream);
  const GstFlowReturn ret = send_ready(self);
  self->completed = self->pushed;
  push_held_events(self);
  return ret;
}

static void free_held_event(gpointer data) {
  HeldEvent* h = data;
  gst_event_unref(h->event);
  g_free(h);
}

/* Drops everything waiting, as a flush does. Sticky events stay for after
 * it. */
static void drop_held(GstStrovexDeinterlace* self) {
  if (self->stream != NULL) strovex_stream_reset(self->stream);
  self->completed = self->pushed;
  GQueue keep = G_QUEUE_INIT;
  HeldEvent* h;
  while ((h = g_queue_pop_head(&self->held_events)) != NULL) {
    if (GST_EVENT_IS_STICKY(h->event) && GST_EVENT_TYPE(h->event) != GST_EVENT_SEGMENT &&
        GST_EVENT_TYPE(h->event) != GST_EVENT_EOS) {
      h->after = self->completed;
      g_queue_push_tail(&keep, h);
    } else {
      free_held_event(h);
    }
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
  /* Lines that start on 64-byte boundaries suit the vector paths. */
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

static void release_pool(GstStrovexDeinterlace* self) {
  if (self->pool != NULL) {
    gst_buffer_pool_set_active(self->pool, FALSE);
    gst_clear_object(&self->pool);
  }
}

/* Creates the library's stream for the negotiated caps and `s`, or
 * configures the one there is. */
static gboolean setup_stream(GstStrovexDeinterlace* self, const Settings* s) {
  StrovexStreamConfig config;
  stream_config(self, s, &config);
  if (self->stream != NULL) {
    if (strovex_stream_configure(self->stream, &config) == STROVEX_STREAM_OK) return TRUE;
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot configure the deinterlacer."),
                      ("%s", strovex_stream_last_error(self->stream)));
    return FALSE;
  }
  char message[256] = "";
  if (strovex_stream_create(&config, &self->stream, message, sizeof(message)) == STROVEX_STREAM_OK) return TRUE;
  GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Cannot set up the deinterlacer."), ("%s", message));
  return FALSE;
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
  self->config_stale = FALSE;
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
  release_pool(self);
  gboolean ok = gst_video_info_from_caps(&self->out_info, caps);
  if (ok && !same) {
    GST_INFO_OBJECT(self, "input caps %" GST_PTR_FORMAT ", output caps %" GST_PTR_FORMAT, self->sink_caps, caps);
    /* The event takes no reference of its own to the caps. */
    ok = gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    if (!ok) GST_DEBUG_OBJECT(self, "downstream refuses the output caps");
  }
  self->passthrough = passthrough;
  self->double_rate = double_rate;
  if (ok && !passthrough) ok = decide_allocation(self, caps) && setup_stream(self, &s);
  gst_caps_unref(caps);
  self->negotiated = ok;

  const GstClockTime frame = caps_frame_duration(&self->in_info);
  GST_OBJECT_LOCK(self);
  const GstClockTime held = (GstClockTime)latency_frames(self, &self->settings) * self->frame_duration;
  self->latency_format = self->format;
  self->frame_duration = ok && !passthrough && GST_CLOCK_TIME_IS_VALID(frame) ? frame : 0;
  self->out_duration = !GST_CLOCK_TIME_IS_VALID(frame) ? 0 : double_rate ? frame / 2 : frame;
  const gboolean latency_changed = held != (GstClockTime)latency_frames(self, &self->settings) * self->frame_duration;
  GST_OBJECT_UNLOCK(self);
  /* The new format or rate may hold frames for another time. */
  if (latency_changed) gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
  return ok;
}

/* Whether fixed `caps` describe frames the element takes. */
static gboolean caps_usable(GstCaps* caps, GstVideoInfo* info, gint* format) {
  if (!gst_video_info_from_caps(info, caps)) return FALSE;
  *format = format_of(GST_VIDEO_INFO_FORMAT(info));
  size_t offsets[3], bytes;
  int32_t strides[3];
  if (*format < 0 || strovex_stream_frame_layout(*format, GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
                                                 offsets, strides, &bytes) != STROVEX_STREAM_OK)
    return FALSE;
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
  gint format;
  if (!caps_usable(caps, &info, &format)) {
    GST_WARNING_OBJECT(self,
                       "cannot take caps %" GST_PTR_FORMAT
                       ": formats I420, YV12, NV12, YUY2, UYVY, Y42B, GRAY8 up to 16384x16384, interlace-mode "
                       "progressive, interleaved or mixed",
                       caps);
    return FALSE;
  }
  /* The same caps again (as some decoders send them) change nothing. */
  if (self->negotiated && self->sink_caps != NULL && gst_caps_is_equal(caps, self->sink_caps)) return TRUE;
  end_run(self);
  gst_caps_replace(&self->sink_caps, caps);
  self->in_info = info;
  self->format = format;
  return negotiate(self);
}

/* Renegotiates after a change of mode or fields, or a reconfigure event
 * from downstream; applies other changed properties to the library. */
static gboolean check_negotiation(GstStrovexDeinterlace* self) {
  GST_OBJECT_LOCK(self);
  gboolean again = self->caps_stale;
  const gboolean reconfigure = self->config_stale;
  self->caps_stale = FALSE;
  self->config_stale = FALSE;
  Settings s = self->settings;
  GST_OBJECT_UNLOCK(self);
  again = gst_pad_check_reconfigure(self->srcpad) || again || !self->negotiated;
  if (self->sink_caps == NULL) return FALSE;
  if (!again) return !reconfigure || self->passthrough || setup_stream(self, &s);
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
  if (ret != GST_FLOW_OK) {
    gst_buffer_unref(buf);
    return ret;
  }
  InFrame* in = g_new0(InFrame, 1);
  const gboolean mapped = gst_video_frame_map(&in->frame, &self->in_info, buf, GST_MAP_READ);
  const gsize size = gst_buffer_get_size(buf);
  gst_buffer_unref(buf); /* the mapping holds a reference */
  if (!mapped) {
    g_free(in);
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot map an input buffer."),
                      ("buffer of %" G_GSIZE_FORMAT " bytes for frames of %" G_GSIZE_FORMAT " bytes", size,
                       GST_VIDEO_INFO_SIZE(&self->in_info)));
    return GST_FLOW_ERROR;
  }
  if (!frame_fits(&in->frame, self->format)) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("An input buffer is too small for its frame."),
                      ("%dx%d frame, buffer of %" G_GSIZE_FORMAT " bytes", GST_VIDEO_INFO_WIDTH(&self->in_info),
                       GST_VIDEO_INFO_HEIGHT(&self->in_info), size));
    in_frame_release(in);
    return GST_FLOW_ERROR;
  }

  GstBuffer* b = in->frame.buffer;
  StrovexStreamFrame f;
  memset(&f, 0, sizeof(f));
  f.size = sizeof(f);
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&in->frame) && p < 3; ++p) {
    f.planes[p] = GST_VIDEO_FRAME_PLANE_DATA(&in->frame, p);
    f.strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&in->frame, p);
  }
  const char* order_from;
  const gboolean tff = top_field_first(self, b, &order_from);
  GST_OBJECT_LOCK(self);
  const GstStrovexFieldOrder order = self->settings.order;
  GST_OBJECT_UNLOCK(self);
  if (order == GST_STROVEX_ORDER_DETECT)
    order_from = "the pictures (tff=detect), else the tag";
  else if (order != GST_STROVEX_ORDER_AUTO)
    order_from = "the tff property";
  const gboolean first_top = order == GST_STROVEX_ORDER_AUTO ? tff : order == GST_STROVEX_ORDER_TFF;
  if (self->order_logged != (first_top ? 1 : 0)) {
    GST_DEBUG_OBJECT(self, "field order: %s first, from %s", first_top ? "top" : "bottom", order_from);
    self->order_logged = first_top ? 1 : 0;
  }
  /* The stream tags the order through the caps' field-order, or the TFF
   * flag on interlaced caps (no flag is bottom first only by convention). */
  const gboolean tagged = GST_VIDEO_INFO_FIELD_ORDER(&self->in_info) != GST_VIDEO_FIELD_ORDER_UNKNOWN ||
                          (GST_VIDEO_INFO_INTERLACE_MODE(&self->in_info) != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE &&
                           GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_TFF));
  f.flags = (tff ? STROVEX_STREAM_FRAME_TFF : 0u) |
            (GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_INTERLACED) ? STROVEX_STREAM_FRAME_INTERLACED : 0u) |
            (tagged ? 0u : STROVEX_STREAM_FRAME_UNTAGGED);
  f.pts = to_stream_time(GST_BUFFER_PTS(b));
  f.duration = to_stream_time(GST_BUFFER_DURATION(b));
  f.user = in;
  f.release = in_frame_release;
  if (strovex_stream_push(self->stream, &f) != STROVEX_STREAM_OK) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot deinterlace an input buffer."),
                      ("%s", strovex_stream_last_error(self->stream)));
    in_frame_release(in);
    return GST_FLOW_ERROR;
  }
  self->pushed++;
  return send_ready(self);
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
      /* No buffer carries the result of sending the frames held back
       * upstream: a refusal downstream stops the stream here. */
      const GstFlowReturn ret = end_run(self);
      if (ret == GST_FLOW_NOT_NEGOTIATED) GST_ELEMENT_FLOW_ERROR(self, ret);
      if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) gst_event_copy_segment(event, &self->segment);
      return gst_pad_push_event(self->srcpad, event);
    }
    default:
      if (GST_EVENT_IS_SERIALIZED(event) && self->completed < self->pushed) {
        HeldEvent* h = g_new0(HeldEvent, 1);
        h->event = event;
        h->after = self->pushed;
        g_queue_push_tail(&self->held_events, h);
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
      gint format;
      gboolean ok = gst_caps_is_fixed(caps) && caps_usable(caps, &info, &format);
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
      /* Input of any layout is taken. */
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
      /* The frames the library may hold before a frame's outputs. */
      GST_OBJECT_LOCK(self);
      const GstClockTime held = (GstClockTime)latency_frames(self, &self->settings) * self->frame_duration;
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

static void release_all(GstStrovexDeinterlace* self) {
  drop_held(self);
  g_queue_clear_full(&self->held_events, free_held_event);
  g_clear_pointer(&self->stream, strovex_stream_destroy);
  release_pool(self);
  gst_clear_caps(&self->sink_caps);
}

static GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
  GstStrovexDeinterlace* self = GST_STROVEX_DEINTERLACE(element);
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
    release_all(self);
    self->pushed = self->completed = 0;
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
  GST_OBJECT_LOCK(self);
  Settings* s = &self->settings;
  const gint32 held = latency_frames(self, s);
  switch (id) {
    case PROP_METHOD:
      s->method = g_value_get_enum(value);
      self->config_stale = TRUE;
      break;
    case PROP_FIELDS:
      s->fields = (GstStrovexFields)g_value_get_enum(value);
      self->caps_stale = TRUE;
      break;
    case PROP_TFF:
      s->order = (GstStrovexFieldOrder)g_value_get_enum(value);
      self->config_stale = TRUE;
      break;
    case PROP_MODE:
      s->mode = (GstStrovexMode)g_value_get_enum(value);
      self->caps_stale = TRUE;
      break;
    case PROP_CHROMA_FIX:
      s->chroma = g_value_get_enum(value);
      self->config_stale = TRUE;
      break;
    case PROP_QOS:
      s->qos = g_value_get_boolean(value);
      break;
    default:
      if (id >= PROP_PARAM_0 && id < PROP_PARAM_0 + (guint)strovex_stream_param_count()) {
        s->params[id - PROP_PARAM_0] = g_value_get_int(value);
        self->config_stale = TRUE;
      } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      }
      break;
  }
  /* Method, chroma-fix, mode and tff change the frames held. */
  const gboolean latency_changed = latency_frames(self, s) != held;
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
      g_value_set_enum(value, s->chroma);
      break;
    case PROP_QOS:
      g_value_set_boolean(value, s->qos);
      break;
    default:
      if (id >= PROP_PARAM_0 && id < PROP_PARAM_0 + (guint)strovex_stream_param_count())
        g_value_set_int(value, s->params[id - PROP_PARAM_0]);
      else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void finalize(GObject* object) {
  release_all(GST_STROVEX_DEINTERLACE(object));
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

static void gst_strovex_deinterlace_class_init(GstStrovexDeinterlaceClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  element_class->change_state = GST_DEBUG_FUNCPTR(change_state);

  StrovexStreamConfig defaults;
  strovex_stream_config_init(&defaults);
  const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      object_class, PROP_METHOD,
      g_param_spec_enum("method", "Method",
                        "Deinterlacing method. Set it by name: the numbers are this element's own and differ from "
                        "those of GStreamer's deinterlace element",
                        method_get_type(), defaults.method, flags));
  g_object_class_install_property(object_class, PROP_FIELDS,
                                  g_param_spec_enum("fields", "Fields", "Fields to build output frames from",
                                                    fields_get_type(), DEFAULT_FIELDS, flags));
  g_object_class_install_property(object_class, PROP_TFF,
                                  g_param_spec_enum("tff", "Field order", "Which field comes first in time",
                                                    order_get_type(), DEFAULT_ORDER, flags));
  g_object_class_install_property(
      object_class, PROP_MODE,
      g_param_spec_enum("mode", "Mode", "Which frames are deinterlaced", mode_get_type(), DEFAULT_MODE, flags));
  {
    const gchar* but = chroma_rebuilding_methods();
    gchar* blurb = g_strdup_printf(
        "How the chroma follows the kept field: auto rebuilds 4:2:0 chroma where it moves (every method%s%s leaves "
        "it woven), on runs ChromaCorrection everywhere, off leaves it",
        but[0] != '\0' ? " but " : "", but);
    g_object_class_install_property(object_class, PROP_CHROMA_FIX,
                                    g_param_spec_enum("chroma-fix", "Chroma fix", g_intern_string(blurb),
                                                      chroma_get_type(), defaults.chroma, flags));
    g_free(blurb);
  }
  g_object_class_install_property(
      object_class, PROP_QOS,
      g_param_spec_boolean("qos", "QoS",
                           "Skip output frames that a late downstream would only drop (QoS events); false sends every "
                           "frame",
                           DEFAULT_QOS, flags));
  /* One property per parameter of the library's methods, with its range. */
  for (int i = 0; i < strovex_stream_param_count() && i < STROVEX_STREAM_MAX_PARAMS; ++i) {
    const StrovexStreamParam* p = strovex_stream_param(i);
    GString* methods = g_string_new(NULL);
    for (int m = 0; m < strovex_stream_method_count(); ++m)
      if (strovex_stream_method(m)->params & (1u << i))
        g_string_append_printf(methods, "%s%s", methods->len > 0 ? "," : "", strovex_stream_method(m)->name);
    gchar* blurb = g_strdup_printf("method=%s: %s", methods->str, p->description);
    g_string_free(methods, TRUE);
    /* Names and blurbs live as long as the class: static strings. */
    g_object_class_install_property(
        object_class, (guint)(PROP_PARAM_0 + i),
        g_param_spec_int(p->name, p->name, g_intern_string(blurb), p->minimum, p->maximum, p->default_value, flags));
    g_free(blurb);
  }

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Strovex deinterlacer", "Filter/Effect/Video/Deinterlace",
                                        "Deinterlaces raw video with the Strovex library", "The Strovex developers");
  gst_type_mark_as_plugin_api(method_get_type(), 0);
  gst_type_mark_as_plugin_api(fields_get_type(), 0);
  gst_type_mark_as_plugin_api(order_get_type(), 0);
  gst_type_mark_as_plugin_api(mode_get_type(), 0);
  gst_type_mark_as_plugin_api(chroma_get_type(), 0);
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

  StrovexStreamConfig defaults;
  strovex_stream_config_init(&defaults);
  self->settings.method = defaults.method;
  self->settings.fields = DEFAULT_FIELDS;
  self->settings.order = DEFAULT_ORDER;
  self->settings.mode = DEFAULT_MODE;
  self->settings.chroma = defaults.chroma;
  self->settings.qos = DEFAULT_QOS;
  self->latency_format = defaults.format;
  memcpy(self->settings.params, defaults.params, sizeof(self->settings.params));
  self->earliest_time = GST_CLOCK_TIME_NONE;
  self->proportion = 1.0;
  self->order_logged = -1;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  g_queue_init(&self->held_events);
}

static gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "strovexdeinterlace", GST_RANK_NONE, GST_TYPE_STROVEX_DEINTERLACE) &&
         gst_element_register(plugin, "strovexfieldanalysis", GST_RANK_NONE, GST_TYPE_STROVEX_FIELD_ANALYSIS);
}

#define PACKAGE "strovex"
/* The plugin description leaves its reserved fields to zero-initialisation. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, strovex, "Deinterlacing with the Strovex library", plugin_init,
                  STROVEX_VERSION, "BSD", "Strovex", "Strovex")
#pragma GCC diagnostic pop
