/*
 * strovexfieldanalysis
 *
 * Passes every buffer on unchanged but for its flags, which say what the
 * field analysis of the stream library finds in the picture:
 *
 * - GST_VIDEO_BUFFER_FLAG_INTERLACED: the frame is combed (its fields are
 *   of two instants and the picture moved), so a deinterlacer in mixed
 *   mode deinterlaces it; progressive-looking and still frames go without.
 * - GST_VIDEO_BUFFER_FLAG_TFF: the field order to deinterlace with: the
 *   content's order where the stream has no tag, the tag where the content
 *   says nothing, the content's against the tag only on strong evidence
 *   (strovex_field_order_choose with the frame's frame_order: the stream's
 *   order once it is confident, before that a frame's own strong
 *   verdict). The tag is the buffer's TFF flag on
 *   buffers flagged interlaced and on interleaved caps, else the caps'
 *   field-order; progressive buffers carry none.
 * - GST_VIDEO_BUFFER_FLAG_RFF: one of the frame's fields repeats the
 *   previous frame's (telecine); which one is in the summary.
 *
 * The source caps are the sink caps with interlace-mode=mixed. Each
 * buffer is judged with the one after it, so one buffer is held (one frame
 * of latency, added to the latency query); EOS, a caps change and a
 * discontinuity send the held buffer out first, a flush drops it.
 * Serialized events keep their place after the buffers before them.
 * Nothing is lost at EOS: every input buffer goes out, and an element
 * message "strovex-field-analysis" with the summary of the stream is
 * posted before EOS goes downstream: frames, progressive, tff, bff,
 * undetermined, combed, repeated-top, repeated-bottom (gint64), order
 * ("tff", "bff" or "unknown"), order-confidence (0..1), cadence ("none",
 * "3:2" or "2:2") and cadence-phase.
 */
#include "gststrovexfieldanalysis.h"

#include <gst/video/video.h>
#include <string.h>

#include "strovex_analysis.h"

GST_DEBUG_CATEGORY_STATIC(strovex_field_analysis_debug);
#define GST_CAT_DEFAULT strovex_field_analysis_debug

#define ANALYSIS_FORMATS "{ I420, YV12, NV12, YUY2, UYVY, Y42B, GRAY8 }"
#define ANALYSIS_SIZES "width = (int) [ 1, 32768 ], height = (int) [ 1, 32768 ], "

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, format = (string) " ANALYSIS_FORMATS ", " ANALYSIS_SIZES
                                            "interlace-mode = (string) { progressive, interleaved, mixed }"));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, format = (string) " ANALYSIS_FORMATS ", " ANALYSIS_SIZES
                                            "interlace-mode = (string) mixed"));

struct _GstStrovexFieldAnalysis {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  GstVideoInfo info;
  gboolean have_info;
  strovex_analyzer* analyzer;
  /* Buffers given to the analyzer and not yet sent, with the serialized
   * events that came after them, in order. */
  GQueue held;
};

G_DEFINE_TYPE(GstStrovexFieldAnalysis, gst_strovex_field_analysis, GST_TYPE_ELEMENT)

static int analyzer_format(GstVideoFormat f) {
  switch (f) {
    case GST_VIDEO_FORMAT_I420:
      return STROVEX_ANALYZER_I420;
    case GST_VIDEO_FORMAT_YV12:
      return STROVEX_ANALYZER_YV12;
    case GST_VIDEO_FORMAT_NV12:
      return STROVEX_ANALYZER_NV12;
    case GST_VIDEO_FORMAT_YUY2:
      return STROVEX_ANALYZER_YUY2;
    case GST_VIDEO_FORMAT_UYVY:
      return STROVEX_ANALYZER_UYVY;
    case GST_VIDEO_FORMAT_Y42B:
      return STROVEX_ANALYZER_I422;
    case GST_VIDEO_FORMAT_GRAY8:
      return STROVEX_ANALYZER_GRAY8;
    default:
      return 0;
  }
}

/* The stream's tag for a buffer: a strovex_field_order. */
static int buffer_tag(const GstStrovexFieldAnalysis* self, const GstBuffer* buf) {
  const GstVideoInterlaceMode mode = GST_VIDEO_INFO_INTERLACE_MODE(&self->info);
  const gboolean interlaced =
      mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED || GST_BUFFER_FLAG_IS_SET(buf, GST_VIDEO_BUFFER_FLAG_INTERLACED);
  if (GST_BUFFER_FLAG_IS_SET(buf, GST_VIDEO_BUFFER_FLAG_TFF)) return STROVEX_ORDER_TFF;
  switch (GST_VIDEO_INFO_FIELD_ORDER(&self->info)) {
    case GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST:
      return STROVEX_ORDER_TFF;
    case GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST:
      return STROVEX_ORDER_BFF;
    default:
      break;
  }
  return interlaced ? STROVEX_ORDER_BFF : STROVEX_ORDER_UNKNOWN;
}

/* Sends the oldest held buffer with the flags of `r`, then the events
 * that followed it. */
static GstFlowReturn release_one(GstStrovexFieldAnalysis* self, const strovex_frame_analysis* r) {
  GstFlowReturn ret = GST_FLOW_OK;
  gboolean sent = FALSE;
  while (!g_queue_is_empty(&self->held)) {
    GstMiniObject* head = g_queue_peek_head(&self->held);
    if (GST_IS_BUFFER(head)) {
      if (sent) break;
      GstBuffer* buf = gst_buffer_make_writable(GST_BUFFER(g_queue_pop_head(&self->held)));
      const int order = strovex_field_order_choose(r->frame_order, r->frame_order_confidence, buffer_tag(self, buf));
      if (r->combed)
        GST_BUFFER_FLAG_SET(buf, GST_VIDEO_BUFFER_FLAG_INTERLACED);
      else
        GST_BUFFER_FLAG_UNSET(buf, GST_VIDEO_BUFFER_FLAG_INTERLACED);
      if (order == STROVEX_ORDER_TFF) GST_BUFFER_FLAG_SET(buf, GST_VIDEO_BUFFER_FLAG_TFF);
      if (order == STROVEX_ORDER_BFF) GST_BUFFER_FLAG_UNSET(buf, GST_VIDEO_BUFFER_FLAG_TFF);
      if (r->repeated != STROVEX_REPEATED_NONE)
        GST_BUFFER_FLAG_SET(buf, GST_VIDEO_BUFFER_FLAG_RFF);
      else
        GST_BUFFER_FLAG_UNSET(buf, GST_VIDEO_BUFFER_FLAG_RFF);
      GST_LOG_OBJECT(self, "frame %" G_GINT64_FORMAT ": %s, repeated %s, combed %d, order %s", r->frame,
                     strovex_scan_name(r->scan), strovex_repeated_name(r->repeated), r->combed,
                     strovex_field_order_name(order));
      ret = gst_pad_push(self->srcpad, buf);
      sent = TRUE;
    } else {
      gst_pad_push_event(self->srcpad, GST_EVENT(g_queue_pop_head(&self->held)));
    }
  }
  return ret;
}

/* Sends every result the analyzer has ready. */
static GstFlowReturn release_ready(GstStrovexFieldAnalysis* self) {
  GstFlowReturn ret = GST_FLOW_OK;
  strovex_frame_analysis r;
  memset(&r, 0, sizeof r);
  r.size = sizeof r;
  while (strovex_analyzer_next_result(self->analyzer, &r) == 1) {
    const GstFlowReturn one = release_one(self, &r);
    if (ret == GST_FLOW_OK) ret = one;
  }
  return ret;
}

/* The end of a run of frames: the held buffer and the events after it go
 * out. */
static GstFlowReturn drain(GstStrovexFieldAnalysis* self) {
  GstFlowReturn ret = GST_FLOW_OK;
  if (self->analyzer != NULL) {
    strovex_analyzer_flush(self->analyzer);
    ret = release_ready(self);
  }
  while (!g_queue_is_empty(&self->held)) {
    GstMiniObject* o = g_queue_pop_head(&self->held);
    if (GST_IS_BUFFER(o))
      ret = gst_pad_push(self->srcpad, GST_BUFFER(o)); /* not analysed (cannot happen with an analyzer) */
    else
      gst_pad_push_event(self->srcpad, GST_EVENT(o));
  }
  return ret;
}

static void drop_held(GstStrovexFieldAnalysis* self) {
  GstMiniObject* o;
  while ((o = g_queue_pop_head(&self->held)) != NULL) gst_mini_object_unref(o);
}

static void post_summary(GstStrovexFieldAnalysis* self) {
  if (self->analyzer == NULL) return;
  strovex_analysis_summary s;
  memset(&s, 0, sizeof s);
  s.size = sizeof s;
  if (strovex_analyzer_summary(self->analyzer, &s) != STROVEX_ANALYZER_OK) return;
  GstStructure* st = gst_structure_new(
      "strovex-field-analysis", "frames", G_TYPE_INT64, (gint64)s.frames, "progressive", G_TYPE_INT64,
      (gint64)s.progressive, "tff", G_TYPE_INT64, (gint64)s.tff, "bff", G_TYPE_INT64, (gint64)s.bff, "undetermined",
      G_TYPE_INT64, (gint64)s.undetermined, "combed", G_TYPE_INT64, (gint64)s.combed, "repeated-top", G_TYPE_INT64,
      (gint64)s.repeated_top, "repeated-bottom", G_TYPE_INT64, (gint64)s.repeated_bottom, "order", G_TYPE_STRING,
      strovex_field_order_name(s.order), "order-confidence", G_TYPE_DOUBLE, s.order_confidence, "cadence",
      G_TYPE_STRING, strovex_cadence_name(s.cadence), "cadence-phase", G_TYPE_INT, s.cadence_phase, NULL);
  GST_INFO_OBJECT(self, "summary: %" GST_PTR_FORMAT, st);
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), st));
}

static GstFlowReturn chain(GstPad* pad, GstObject* parent, GstBuffer* buf) {
  (void)pad;
  GstStrovexFieldAnalysis* self = GST_STROVEX_FIELD_ANALYSIS(parent);
  if (!self->have_info || self->analyzer == NULL) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (NULL), ("a buffer before the caps"));
    gst_buffer_unref(buf);
    return GST_FLOW_NOT_NEGOTIATED;
  }
  GstFlowReturn ret = GST_FLOW_OK;
  /* A discontinuity starts a new run of frames. */
  if (GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DISCONT) && !g_queue_is_empty(&self->held)) ret = drain(self);
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &self->info, buf, GST_MAP_READ)) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, (NULL), ("a buffer too small for its caps"));
    gst_buffer_unref(buf);
    return GST_FLOW_ERROR;
  }
  const uint8_t* planes[3] = {GST_VIDEO_FRAME_PLANE_DATA(&frame, 0), NULL, NULL};
  const ptrdiff_t pitches[3] = {GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), 0, 0};
  const int status = strovex_analyzer_push(self->analyzer, planes, pitches);
  gst_video_frame_unmap(&frame);
  if (status != STROVEX_ANALYZER_OK) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, (NULL), ("the field analysis failed (%d)", status));
    gst_buffer_unref(buf);
    return GST_FLOW_ERROR;
  }
  g_queue_push_tail(&self->held, buf);
  const GstFlowReturn released = release_ready(self);
  return ret != GST_FLOW_OK ? ret : released;
}

static gboolean set_caps(GstStrovexFieldAnalysis* self, GstCaps* caps) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps) || analyzer_format(GST_VIDEO_INFO_FORMAT(&info)) == 0) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (NULL), ("caps the element does not take: %" GST_PTR_FORMAT, caps));
    return FALSE;
  }
  const gboolean same = self->have_info && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_INFO_FORMAT(&self->info) &&
                        GST_VIDEO_INFO_WIDTH(&info) == GST_VIDEO_INFO_WIDTH(&self->info) &&
                        GST_VIDEO_INFO_HEIGHT(&info) == GST_VIDEO_INFO_HEIGHT(&self->info);
  if (!same) {
    strovex_analyzer* a = NULL;
    if (strovex_analyzer_create(analyzer_format(GST_VIDEO_INFO_FORMAT(&info)), GST_VIDEO_INFO_WIDTH(&info),
                                GST_VIDEO_INFO_HEIGHT(&info), &a) != STROVEX_ANALYZER_OK) {
      GST_ELEMENT_ERROR(self, RESOURCE, FAILED, (NULL), ("no analyzer for %" GST_PTR_FORMAT, caps));
      return FALSE;
    }
    if (self->analyzer != NULL) strovex_analyzer_destroy(self->analyzer);
    self->analyzer = a;
  }
  self->info = info;
  self->have_info = TRUE;
  GstCaps* out = gst_caps_copy(caps);
  gst_caps_set_simple(out, "interlace-mode", G_TYPE_STRING, "mixed", NULL);
  GstStructure* st = gst_caps_get_structure(out, 0);
  gst_structure_remove_field(st, "field-order");
  GST_DEBUG_OBJECT(self, "caps %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, caps, out);
  const gboolean ok = gst_pad_push_event(self->srcpad, gst_event_new_caps(out));
  gst_caps_unref(out);
  return ok;
}

static gboolean sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  GstStrovexFieldAnalysis* self = GST_STROVEX_FIELD_ANALYSIS(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps;
      gst_event_parse_caps(event, &caps);
      drain(self);
      const gboolean ok = set_caps(self, caps);
      gst_event_unref(event);
      return ok;
    }
    case GST_EVENT_EOS:
      drain(self);
      post_summary(self);
      return gst_pad_event_default(pad, parent, event);
    case GST_EVENT_FLUSH_STOP:
      drop_held(self);
      if (self->analyzer != NULL) strovex_analyzer_reset(self->analyzer);
      return gst_pad_event_default(pad, parent, event);
    case GST_EVENT_SEGMENT:
    case GST_EVENT_STREAM_START:
    case GST_EVENT_GAP:
      /* A new run of frames: the held buffer goes out before. */
      drain(self);
      return gst_pad_event_default(pad, parent, event);
    default:
      if (GST_EVENT_IS_SERIALIZED(event) && !g_queue_is_empty(&self->held)) {
        g_queue_push_tail(&self->held, event);
        return TRUE;
      }
      return gst_pad_event_default(pad, parent, event);
  }
}

/* The caps a pad can have: the peer of the other pad's, with any
 * interlace mode on the sink side and mixed on the source side. */
static GstCaps* proxy_caps(GstStrovexFieldAnalysis* self, GstPad* pad, GstCaps* filter) {
  GstPad* other = pad == self->sinkpad ? self->srcpad : self->sinkpad;
  GstCaps* tmpl = gst_pad_get_pad_template_caps(pad);
  GstCaps* peer_filter = NULL;
  if (filter != NULL) {
    peer_filter = gst_caps_copy(filter);
    for (guint i = 0; i < gst_caps_get_size(peer_filter); ++i) {
      GstStructure* st = gst_caps_get_structure(peer_filter, i);
      gst_structure_remove_fields(st, "interlace-mode", "field-order", NULL);
    }
  }
  GstCaps* peer = gst_pad_peer_query_caps(other, peer_filter);
  if (peer_filter != NULL) gst_caps_unref(peer_filter);
  peer = gst_caps_make_writable(peer);
  for (guint i = 0; i < gst_caps_get_size(peer); ++i) {
    GstStructure* st = gst_caps_get_structure(peer, i);
    gst_structure_remove_fields(st, "interlace-mode", "field-order", NULL);
  }
  GstCaps* result = gst_caps_intersect_full(tmpl, peer, GST_CAPS_INTERSECT_FIRST);
  gst_caps_unref(tmpl);
  gst_caps_unref(peer);
  if (filter != NULL) {
    GstCaps* f = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(result);
    result = f;
  }
  return result;
}

static gboolean pad_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  GstStrovexFieldAnalysis* self = GST_STROVEX_FIELD_ANALYSIS(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
      GstCaps* filter;
      gst_query_parse_caps(query, &filter);
      GstCaps* caps = proxy_caps(self, pad, filter);
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    case GST_QUERY_LATENCY: {
      if (pad != self->srcpad || !gst_pad_peer_query(self->sinkpad, query))
        return gst_pad_query_default(pad, parent, query);
      gboolean live;
      GstClockTime min, max;
      gst_query_parse_latency(query, &live, &min, &max);
      /* One frame held. */
      if (self->have_info && GST_VIDEO_INFO_FPS_N(&self->info) > 0) {
        const GstClockTime frame =
            gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&self->info), GST_VIDEO_INFO_FPS_N(&self->info));
        min += frame;
        if (max != GST_CLOCK_TIME_NONE) max += frame;
      }
      gst_query_set_latency(query, live, min, max);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

static GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
  GstStrovexFieldAnalysis* self = GST_STROVEX_FIELD_ANALYSIS(element);
  const GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(gst_strovex_field_analysis_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
    drop_held(self);
    if (self->analyzer != NULL) strovex_analyzer_destroy(self->analyzer);
    self->analyzer = NULL;
    self->have_info = FALSE;
  }
  return ret;
}

static void finalize(GObject* object) {
  GstStrovexFieldAnalysis* self = GST_STROVEX_FIELD_ANALYSIS(object);
  drop_held(self);
  if (self->analyzer != NULL) strovex_analyzer_destroy(self->analyzer);
  G_OBJECT_CLASS(gst_strovex_field_analysis_parent_class)->finalize(object);
}

static void gst_strovex_field_analysis_class_init(GstStrovexFieldAnalysisClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gobject_class->finalize = finalize;
  element_class->change_state = GST_DEBUG_FUNCPTR(change_state);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "Strovex field analysis", "Filter/Analyzer/Video",
      "Flags the combed frames of a video stream as interlaced, with their field order and repeated fields, "
      "from the pictures (interlace-mode=mixed), and posts a summary at the end of the stream",
      "Strovex");
  GST_DEBUG_CATEGORY_INIT(strovex_field_analysis_debug, "strovexfieldanalysis", 0, "Strovex field analysis");
}

static void gst_strovex_field_analysis_init(GstStrovexFieldAnalysis* self) {
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_chain_function(self->sinkpad, GST_DEBUG_FUNCPTR(chain));
  gst_pad_set_event_function(self->sinkpad, GST_DEBUG_FUNCPTR(sink_event));
  gst_pad_set_query_function(self->sinkpad, GST_DEBUG_FUNCPTR(pad_query));
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_set_query_function(self->srcpad, GST_DEBUG_FUNCPTR(pad_query));
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
  g_queue_init(&self->held);
}
