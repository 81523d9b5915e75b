"""Command-line parts shared by the tools: option types, progress and error messages."""

import argparse
import importlib
import math
import os
import re
import sys

EXIT_FAILED = 1
EXIT_USAGE = 2

_TOOL = {"name": "workbench", "usage": "", "quiet": False}


def setup(name, usage):
    """Names the tool in its messages (tools/NAME) and keeps its usage text."""
    _TOOL["name"] = name
    _TOOL["usage"] = usage


def set_quiet(quiet):
    _TOOL["quiet"] = quiet


def progress(message):
    if not _TOOL["quiet"]:
        print("%s: %s" % (_TOOL["name"], message), file=sys.stderr, flush=True)


def fail(message):
    """An error that ends the run: always shown, also with --quiet."""
    print("%s: %s" % (_TOOL["name"], message), file=sys.stderr, flush=True)
    sys.exit(EXIT_FAILED)


def fail_usage(message):
    """A bad command line: the reason in one line and where the options are told."""
    print("%s: %s (tools/%s --help lists the options)" % (_TOOL["name"], message, _TOOL["name"]),
          file=sys.stderr)
    sys.exit(EXIT_USAGE)


DEBIAN_PYTHON = "/usr/bin/python3"


def need(module, package):
    """The module, which Debian's `package` brings; where it is missing one line says what to
    run instead, and the tool ends."""
    try:
        return importlib.import_module(module)
    except ImportError:
        pass
    tool = os.path.basename(sys.argv[0]) or "tool"
    here = sys.executable or "python3"
    if os.path.realpath(here) != os.path.realpath(DEBIAN_PYTHON):
        how = ("run %s itself, which starts Debian's %s (tools/setup.sh installs %s there)"
               % (sys.argv[0], DEBIAN_PYTHON, package))
    else:
        how = "install Debian's %s (tools/setup.sh does)" % package
    print("%s: %s has no module %s: %s" % (tool, here, module.split(".")[0], how),
          file=sys.stderr, flush=True)
    sys.exit(EXIT_FAILED)


class Parser(argparse.ArgumentParser):
    """argparse with the tool's own one-line message and usage text."""

    def error(self, message):
        fail_usage(message)


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        part = part.strip()
        match = re.fullmatch(r"(\d+)(?:-(\d+))?", part)
        if not match:
            raise argparse.ArgumentTypeError("bad seed list '%s'" % text)
        low = int(match.group(1))
        high = int(match.group(2)) if match.group(2) else low
        if high < low:
            raise argparse.ArgumentTypeError("empty seed range '%s'" % part)
        seeds.extend(range(low, high + 1))
    # Keep the order given, each seed once.
    return list(dict.fromkeys(seeds))


def seeds_text(seeds):
    """The seeds as a list for the arena, consecutive runs as ranges: 1-100,200."""
    parts = []
    i = 0
    while i < len(seeds):
        j = i
        while j + 1 < len(seeds) and seeds[j + 1] == seeds[j] + 1:
            j += 1
        parts.append(str(seeds[i]) if i == j else "%d-%d" % (seeds[i], seeds[j]))
        i = j + 1
    return ",".join(parts)


def positive_int(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("not a number: '%s'" % text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1: '%s'" % text)
    return value


def _finite_float(text, accept, wanted):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("not a number: '%s'" % text)
    if not accept(value) or math.isinf(value):
        raise argparse.ArgumentTypeError("must be %s: '%s'" % (wanted, text))
    return value


def positive_float(text):
    return _finite_float(text, lambda v: v > 0, "above 0")


def non_negative_float(text):
    return _finite_float(text, lambda v: v >= 0, "0 or more")


def int_in(low, high):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError("not a number: '%s'" % text)
        if not low <= value <= high:
            raise argparse.ArgumentTypeError("must be %d to %d: '%s'" % (low, high, text))
        return value
    return parse


def scheduler_address(text):
    """--scheduler: a tcp:// or tls:// address, or a scheduler file that exists."""
    scheme, sep, rest = text.partition("://")
    if sep:
        if scheme not in ("tcp", "tls") or not rest.strip("/"):
            raise argparse.ArgumentTypeError(
                "'%s' is no Dask scheduler's address: tcp://HOST:PORT, tls://HOST:PORT or a "
                "scheduler file" % text)
        return text
    if not os.path.isfile(text):
        raise argparse.ArgumentTypeError(
            "no scheduler file '%s' (and no tcp:// or tls:// address)" % text)
    return text


def clock_text(seconds):
    seconds = int(seconds + 0.5)
    return "%d:%02d" % (seconds // 60, seconds % 60)


def check_writable(path):
    """A file that cannot be written is found before the games."""
    if path is None or path == "-":
        return
    directory = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path) or not os.access(path if os.path.exists(path) else directory, os.W_OK):
        fail_usage("cannot write %s" % path)
