# The Python package (python/): its tests against the Release libraries of
# stage 10 (build/: libstrovex and the stream library), with Debian's python3
# and its numpy, PyAV and pip. The tests also import it from the tree,
# install it with pip as the READMEs say (no network), make MPEG-2, DV and
# progressive clips with ffmpeg and run examples/deinterlace.py on them.
python=/usr/bin/python3
if ensure_packages python3 python3-numpy python3-pytest python3-av python3-setuptools python3-wheel python3-pip \
  python3-venv ffmpeg; then
  [ -e "$ROOT/build/libstrovex.so.1" ] && [ -e "$ROOT/build/libstrovex_stream.so.1" ] ||
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
  STROVEX_LIBRARY="$ROOT/build/libstrovex.so.1" PYTHONPATH="$ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -q -p no:cacheprovider "$ROOT/python/tests"
else
  echo "SKIPPED: the Python package tests (Debian's python3 packages cannot be installed)"
fi
