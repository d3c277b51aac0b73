# The GStreamer element (gst/): its build, its tests and the comparison
# elements of scripts/bench-gst need GStreamer's development files, tools
# and plugins. With them the release build of stage 10 has built and tested
# the element already; here they are installed where missing, and the
# element is rebuilt and tested when they were not there before.
if ensure_packages libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad; then
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
  run_ctest build -L gst --no-tests=error
else
  echo "SKIPPED: the GStreamer element and its tests (GStreamer's development packages cannot be installed)"
fi
