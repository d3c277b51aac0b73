/*
 * Finds GStreamer's running leaks tracer and turns its report of live objects into a map keyed by
 * address, so that two snapshots can be compared.
 */
#include "leaks_tracer.h"

namespace strovex_gst_test {

GstTracer* ActiveLeaksTracer() {
  GstTracer* leaks = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* t = tracers; t != nullptr; t = t->next)
    if (leaks == nullptr && g_str_has_prefix(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer"))
      leaks = GST_TRACER(gst_object_ref(t->data));
  // Drops the list's own references; the match survives through the extra one taken in the loop.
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
    // The key is a bare address that keeps nothing alive, so compare it but don't dereference it.
    // The trace is copied because its text belongs to info, freed below.
    live[g_value_peek_pointer(object)] = {G_VALUE_TYPE_NAME(object), trace != nullptr ? trace : ""};
  }
  gst_structure_free(info);
  return live;
}

}  // namespace strovex_gst_test
