# GStreamer's development files, tools and plugins, for the GStreamer
# element (gst/), which the release build of stage 10 then builds and tests
# (its tests run pipelines with appsrc, appsink and videotestsrc), and for
# the comparison elements of scripts/bench-gst. Without them the element and
# its tests are not built, which is said here.
ensure_packages libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad ||
  echo "SKIPPED: the GStreamer element and its tests (GStreamer's development packages cannot be installed)"
