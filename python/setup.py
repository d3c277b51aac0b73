"""Packaging of the strovex package.

The package is pure Python and finds the shared library when imported. To
bundle a copy of the library into the installed package (it is then found
beside the package, before the system loader), name it at install time:

    STROVEX_BUNDLE_LIBRARY=build/libstrovex.so.1 pip install ./python

The wheel is then specific to the platform of that library.
"""

import os
import shutil
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

BUNDLE = os.environ.get("STROVEX_BUNDLE_LIBRARY", "")
# The name the package looks for beside itself (strovex._library.LIBRARY_NAME).
BUNDLED_NAME = {"win32": "strovex.dll", "darwin": "libstrovex.1.dylib"}.get(sys.platform, "libstrovex.so.1")


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "strovex", BUNDLED_NAME)
        if BUNDLE:
            if not os.path.isfile(BUNDLE):
                raise SystemExit("STROVEX_BUNDLE_LIBRARY: no such file: %s" % BUNDLE)
            shutil.copyfile(os.path.realpath(BUNDLE), target)
            os.chmod(target, 0o755)
        elif os.path.exists(target):
            os.remove(target)  # left by an earlier bundling build in the same tree


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return bool(BUNDLE)


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
