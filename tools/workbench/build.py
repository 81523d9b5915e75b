"""The programs the tools run, built in the build directory unless told not to."""

import os
import subprocess

from . import cli

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_BUILD_DIR = os.path.join(SOURCE_DIR, "build")
ARENA = ("felsarena", "tools/felsarena")


def configure(build_dir):
    """Configures the build directory where it is not yet (a CalledProcessError if cmake
    fails)."""
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build_dir,
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True,
                       stdout=subprocess.DEVNULL)


def build(build_dir, programs, no_build):
    """Builds the (target, path in the build) programs and returns their paths by target."""
    if not no_build:
        try:
            configure(build_dir)
            cli.progress("building %s in %s" % (", ".join(t for t, _ in programs), build_dir))
            subprocess.run(["cmake", "--build", build_dir, "-j%d" % (os.cpu_count() or 1),
                            "--target"] + [t for t, _ in programs], check=True,
                           stdout=subprocess.DEVNULL)
        except subprocess.CalledProcessError:
            cli.fail("the build failed (see above)")
    paths = {}
    for target, relative in programs:
        path = os.path.join(build_dir, relative)
        if not os.access(path, os.X_OK):
            cli.fail("missing program %s (build it, or drop --no-build)" % path)
        paths[target] = path
    return paths
