#include "gst_test_support.h"

#include <gtest/gtest.h>

namespace strovex_gst_test {

GstTracer* ActiveLeaksTracer() {
  GstTracer* leaks = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* t = tracers; t != nullptr; t = t->next)
    if (leaks == nullptr && g_str_has_prefix(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer"))
      leaks = GST_TRACER(gst_object_ref(t->data));
  g_list_free_full(tracers, gst_object_unref);
  return leaks;
}

std::map<const void*, LiveObject> LiveObjects(GstTracer* leaks) {
  GstStructure* info = nullptr;
  g_signal_emit_by_name(leaks, "get-live-objects", &info);
  std::map<const void*, LiveObject> live;
  if (info == nullptr) return live;
  const GValue* list = gst_structure_get_value(info, "live-objects-list");
  for (guint i = 0; list != nullptr && i < gst_value_list_get_size(list); ++i) {
    const GstStructure* o = gst_value_get_structure(gst_value_list_get_value(list, i));
    const GValue* object = gst_structure_get_value(o, "object");
    if (object == nullptr) continue;
    const gchar* trace = gst_structure_get_string(o, "trace");
    live[g_value_peek_pointer(object)] = {G_VALUE_TYPE_NAME(object), trace != nullptr ? trace : ""};
  }
  gst_structure_free(info);
  return live;
}

}  // namespace strovex_gst_test

namespace {

// GStreamer starts only when tests run, with the plugin of this build and
// a registry of the program's own (STROVEX_GST_PLUGIN_DIR and
// STROVEX_GST_REGISTRY, defined per test program).
class GstEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    g_setenv("GST_PLUGIN_PATH", STROVEX_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", STROVEX_GST_REGISTRY, FALSE);
    // GStreamer's leaks tracer, for the leaks tests (it only counts).
    g_setenv("GST_TRACERS", "leaks", FALSE);
    gst_init(nullptr, nullptr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new GstEnvironment);
  return RUN_ALL_TESTS();
}
