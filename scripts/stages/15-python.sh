# The Python package (python/): its tests against the Release library of
# stage 10 (build/), with Debian's python3 and its numpy, PyAV and pip. The
# tests also import it from the tree, install it with pip (no network) and
# run examples/deinterlace.py on a generated clip.
python=/usr/bin/python3
if ensure_packages python3 python3-numpy python3-pytest python3-av python3-setuptools python3-wheel python3-pip \
  python3-venv; then
  [ -e "$ROOT/build/libstrovex.so.1" ] || configure_and_build build -DCMAKE_BUILD_TYPE=Release
  STROVEX_LIBRARY="$ROOT/build/libstrovex.so.1" PYTHONPATH="$ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -q -p no:cacheprovider "$ROOT/python/tests"
else
  echo "SKIPPED: the Python package tests (Debian's python3 packages cannot be installed)"
fi
