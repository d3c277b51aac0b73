"""Packaging of the strovex package.

The package is pure Python and finds the shared libraries when imported. To
bundle copies of them into the installed package (they are then found
beside the package, before the system loader), name libstrovex at install
time; the stream library is taken from the same directory:

    STROVEX_BUNDLE_LIBRARY=build/libstrovex.so.1 python3 -m pip install ... ./python

A relative path counts from the directory the command is typed in (the
shell's PWD), not from python/, where pip runs this file. The wheel of a
bundling build is tagged py3-none-<platform>: its Python code runs on every
Python 3, but the libraries are machine code of one platform, so a
py3-none-any tag would let pip install it where they cannot load.
"""

import os
import shutil
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: pip builds no wheel then
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLE = os.environ.get("STROVEX_BUNDLE_LIBRARY", "")
# The names the package looks for beside itself (strovex._library).
if sys.platform == "win32":
    BUNDLED_NAMES = ("strovex.dll", "strovex_stream.dll")
elif sys.platform == "darwin":
    BUNDLED_NAMES = ("libstrovex.1.dylib", "libstrovex_stream.1.dylib")
else:
    BUNDLED_NAMES = ("libstrovex.so.1", "libstrovex_stream.so.1")
LICENSE = os.path.join(os.path.dirname(HERE), "LICENSE")


def bundled_library():
    """The path STROVEX_BUNDLE_LIBRARY names, or SystemExit saying where it looked."""
    if os.path.isabs(BUNDLE):
        tried = [BUNDLE]
    else:
        tried = []
        typed_in = os.environ.get("PWD", "")
        if os.path.isabs(typed_in):
            tried.append(os.path.join(typed_in, BUNDLE))
        tried.append(os.path.abspath(BUNDLE))
    for path in tried:
        if os.path.isfile(path):
            return path
    raise SystemExit("STROVEX_BUNDLE_LIBRARY: no such file: %s (looked for %s)" % (BUNDLE, ", ".join(tried)))


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "strovex")
        targets = [os.path.join(package, name) for name in BUNDLED_NAMES]
        if BUNDLE:
            library = bundled_library()
            stream = os.path.join(os.path.dirname(library), BUNDLED_NAMES[1])
            if not os.path.isfile(stream):
                raise SystemExit("STROVEX_BUNDLE_LIBRARY: no %s beside %s (the build makes both)"
                                 % (BUNDLED_NAMES[1], library))
            for source, target in zip((library, stream), targets):
                shutil.copyfile(os.path.realpath(source), target)
                os.chmod(target, 0o755)
        else:
            for target in targets:
                if os.path.exists(target):
                    os.remove(target)  # left by an earlier bundling build in the same tree
        if os.path.isfile(LICENSE):
            shutil.copyfile(LICENSE, os.path.join(package, "LICENSE"))


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return bool(BUNDLE)


commands = {"build_py": BuildWithLibrary}
if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            python, abi, platform = super().get_tag()
            if BUNDLE:
                return "py3", "none", platform
            return python, abi, platform

    commands["bdist_wheel"] = PlatformWheel

# No public site: the home page names the project, as its other packages do.
setup(cmdclass=commands, distclass=BinaryDistribution, url="Strovex")
