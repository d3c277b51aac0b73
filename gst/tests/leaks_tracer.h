// GStreamer's leaks tracer as the element tests read it (each test program
// turns the tracer on in its main).
#ifndef STROVEX_GST_TESTS_LEAKS_TRACER_H
#define STROVEX_GST_TESTS_LEAKS_TRACER_H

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
