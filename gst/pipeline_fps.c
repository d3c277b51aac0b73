/*
 * strovex_gst_fps PIPELINE...: runs a gst-launch-1.0 style pipeline whose
 * sink is named "sink" and prints the frames that reached it, the seconds
 * from the first of them to EOS and the input frames per second (the
 * frames at the sink divided by DIVISOR from the environment, default 1:
 * 2 for elements that send one frame per field). Start-up, plugin loading
 * and the first frame's preroll are outside the measured time.
 * Used by scripts/bench-gst.
 */
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>

static guint64 frames;
static gint64 first_us;

static GstPadProbeReturn count(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (void)pad;
  (void)info;
  (void)data;
  if (frames++ == 0) first_us = g_get_monotonic_time();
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
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, count, NULL, NULL);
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
    printf("frames %" G_GUINT64_FORMAT " seconds %.3f fps %.1f\n", frames, seconds,
           frames > 1 && seconds > 0 ? (double)frames / divisor / seconds : 0.0);
  }
  gst_message_unref(msg);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return status;
}
