/*
 * strovex_gst_fps PIPELINE...: runs a gst-launch-1.0 style pipeline whose
 * sink is named "sink" and prints the frames that reached it, the seconds
 * from the first of them to EOS and the input frames per second (the
 * frames at the sink divided by DIVISOR from the environment, default 1:
 * 2 for elements that send one frame per field). Start-up, plugin loading
 * and the first frame's preroll are outside the measured time.
 * Then, for QoS: the frames into an element named "d" (if any), the frames
 * the sink rendered and dropped (its stats), and how far behind the clock
 * the sink got its last frame and at worst (a synchronised sink).
 * Used by scripts/bench-gst and scripts/bench-gst-qos.
 */
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>

static guint64 frames, frames_in;
static gint64 first_us;
static GstClockTimeDiff late_last, late_max;

/* How far behind the clock buffer `buf` reaches `pad` of `sink`. */
static GstClockTimeDiff lateness(GstPad* pad, GstElement* sink, GstBuffer* buf) {
  GstClock* clock = gst_element_get_clock(sink);
  GstEvent* ev = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  GstClockTimeDiff late = 0;
  if (clock != NULL && ev != NULL && GST_BUFFER_PTS_IS_VALID(buf)) {
    const GstSegment* seg;
    gst_event_parse_segment(ev, &seg);
    const GstClockTime running = gst_segment_to_running_time(seg, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(sink);
    if (GST_CLOCK_TIME_IS_VALID(running)) late = GST_CLOCK_DIFF(running, now);
  }
  if (ev != NULL) gst_event_unref(ev);
  if (clock != NULL) gst_object_unref(clock);
  return late;
}

static GstPadProbeReturn count(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  if (frames++ == 0) first_us = g_get_monotonic_time();
  late_last = lateness(pad, GST_ELEMENT(data), GST_PAD_PROBE_INFO_BUFFER(info));
  if (late_last > late_max) late_max = late_last;
  return GST_PAD_PROBE_OK;
}

static GstPadProbeReturn count_in(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  (void)info;
  (void)data;
  frames_in++;
  return GST_PAD_PROBE_OK;
}

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc < 2) {
    fprintf(stderr, "usage: strovex_gst_fps PIPELINE (its sink named \"sink\")\n");
    return 2;
  }
  GError* err = NULL;
  GstElement* pipeline = gst_parse_launchv((const gchar**)&argv[1], &err);
  if (pipeline == NULL || err != NULL) {
    fprintf(stderr, "strovex_gst_fps: %s\n", err != NULL ? err->message : "no pipeline");
    return 1;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  if (sink == NULL) {
    fprintf(stderr, "strovex_gst_fps: no element named sink\n");
    return 1;
  }
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, count, sink, NULL);
  GstElement* d = gst_bin_get_by_name(GST_BIN(pipeline), "d");
  if (d != NULL) {
    GstPad* in = gst_element_get_static_pad(d, "sink");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, count_in, NULL, NULL);
    gst_object_unref(in);
    gst_object_unref(d);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg =
      gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const gint64 end_us = g_get_monotonic_time();
  int status = 0;
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* e = NULL;
    gst_message_parse_error(msg, &e, NULL);
    fprintf(stderr, "strovex_gst_fps: %s\n", e->message);
    g_error_free(e);
    status = 1;
  } else {
    const char* d = g_getenv("DIVISOR");
    const double divisor = d != NULL ? atof(d) : 1.0;
    const double seconds = (double)(end_us - first_us) / 1e6;
    guint64 rendered = 0, dropped = 0;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "stats") != NULL) {
      GstStructure* stats = NULL;
      g_object_get(sink, "stats", &stats, NULL);
      if (stats != NULL) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_get_uint64(stats, "dropped", &dropped);
        gst_structure_free(stats);
      }
    }
    printf("frames %" G_GUINT64_FORMAT " seconds %.3f fps %.1f in %" G_GUINT64_FORMAT " rendered %" G_GUINT64_FORMAT
           " dropped %" G_GUINT64_FORMAT " late-last %.3f late-max %.3f\n",
           frames, seconds, frames > 1 && seconds > 0 ? (double)frames / divisor / seconds : 0.0, frames_in, rendered,
           dropped, (double)late_last / GST_SECOND, (double)late_max / GST_SECOND);
  }
  gst_message_unref(msg);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return status;
}
