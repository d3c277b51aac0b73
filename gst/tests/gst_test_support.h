// What the element test programs share: their main, which starts
// GStreamer only when tests run (listing them loads no plugin), with the
// plugin of this build, a registry of the program's own and the leaks
// tracer on; and the leaks tracer as the tests read it.
#ifndef STROVEX_GST_TESTS_GST_TEST_SUPPORT_H
#define STROVEX_GST_TESTS_GST_TEST_SUPPORT_H

#include <gst/gst.h>

#include <map>
#include <string>

namespace strovex_gst_test {

// An object alive, with its type name and, where the tracer keeps stack
// traces (GST_LEAKS_TRACER_STACK_TRACE=1), where it was made.
struct LiveObject {
  std::string type, trace;
};

// The active leaks tracer (a reference the caller drops), or null.
GstTracer* ActiveLeaksTracer();

// The objects alive now, by address.
std::map<const void*, LiveObject> LiveObjects(GstTracer* leaks);

}  // namespace strovex_gst_test

#endif
