"""One game of a player written in Python, in a process of its own: a class from a file,
whose turn(frame) gives the keys of each frame, played through the module fels from the start
key to the game's end. The game goes to a JSON file in the shape of felsarena's, so that the
workbench reads both alike, here or on a Dask worker.

    python3 pythongame.py --file F --class C --module-dir DIR --seed S [--frames N]
        [--ships N] [--revision R] [--display-delay D] [--name NAME] --json OUT
    python3 pythongame.py --check --file F --class C --module-dir DIR

Exit codes: 0 the game was played, 1 it failed (the JSON says why), 2 the player or the
module cannot be loaded (--check: the message on standard error)."""

import argparse
import importlib.util
import json
import os
import sys
import time
import traceback

EXIT_FAILED = 1
EXIT_UNUSABLE = 2
TRACE_FRAMES = 300  # the arena's: the score at every 300th frame of play
MICROSECONDS = 1e-3  # per nanosecond


class Unusable(Exception):
    """The player or the module cannot be loaded: nothing to play."""


def load_module(module_dir):
    sys.path.insert(0, module_dir)
    try:
        import fels
    except ImportError as error:
        raise Unusable("cannot import the module fels from %s with %s (%s): build it (it needs "
                       "pybind11 and numpy for that python3, tools/setup.sh installs them)"
                       % (module_dir, sys.executable, error))
    return fels


def load_class(path, name):
    if not os.path.isfile(path):
        raise Unusable("no player file %s" % path)
    directory = os.path.dirname(os.path.abspath(path))
    # The player's own modules beside it import as they would from its folder.
    sys.path.insert(0, directory)
    spec = importlib.util.spec_from_file_location("fels_player", path)
    module = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(module)
    except BaseException as error:
        raise Unusable("%s cannot be loaded: %s: %s" % (path, type(error).__name__, error))
    cls = getattr(module, name, None)
    if not isinstance(cls, type):
        raise Unusable("%s has no class %s" % (path, name))
    if not callable(getattr(cls, "turn", None)):
        raise Unusable("%s.%s has no method turn(frame)" % (os.path.basename(path), name))
    return cls


def turn_times(nanoseconds):
    """The arena's figures of the turns: count, median, 99th percentile, worst, in µs."""
    times = sorted(nanoseconds)
    n = len(times)
    if n == 0:
        return {"count": 0, "medianUs": 0, "p99Us": 0, "worstUs": 0}
    return {"count": n, "medianUs": times[n // 2] * MICROSECONDS,
            "p99Us": times[min(n - 1, n * 99 // 100)] * MICROSECONDS,
            "worstUs": times[-1] * MICROSECONDS}


def play(fels, cls, options):
    """The game's JSON object; a player's exception fails the game with what it raised."""
    started = time.monotonic()
    game = fels.Game(seed=options.seed, frames=options.frames, ships=options.ships,
                     revision=options.revision, display_delay=options.display_delay)
    result = {"player": options.name, "seed": options.seed, "failed": False}
    trace = []
    times = []
    error = None
    try:
        player = cls()
        frame = game.reset()
        while not frame.over:
            if frame.frame >= len(trace) * TRACE_FRAMES:
                trace.append(frame.score)
            before = time.perf_counter_ns()
            keys = player.turn(frame)
            times.append(time.perf_counter_ns() - before)
            try:
                frame = game.step(int(keys))
            except (TypeError, ValueError) as bad:
                raise ValueError("turn() gave %r, not the key bits 0-63: %s" % (keys, bad))
    except Exception as raised:
        traceback.print_exc()
        error = "%s: %s" % (type(raised).__name__, raised)
    try:
        result.update(game.record)
    except RuntimeError:  # the player failed before the game began
        result["frames"] = 0
    result["seed"] = options.seed
    if error is not None:
        result["failed"] = True
        result["error"] = "the player raised %s" % error
    result["scoreTrace"] = trace
    result["turnTimes"] = turn_times(times)
    result["wallSeconds"] = round(time.monotonic() - started, 3)
    return result


def parse(argv):
    parser = argparse.ArgumentParser(prog="pythongame.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--file", required=True)
    parser.add_argument("--class", dest="cls", required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--frames", type=int, default=18000)
    parser.add_argument("--ships", type=int, default=3)
    parser.add_argument("--revision", type=int, default=4)
    parser.add_argument("--display-delay", type=int, default=1)
    parser.add_argument("--name")
    parser.add_argument("--json")
    options = parser.parse_args(argv)
    if not options.check and options.json is None:
        parser.error("--json OUT is needed to play")
    if options.name is None:
        options.name = "python:%s:%s" % (options.file, options.cls)
    return options


def main(argv):
    options = parse(argv)
    try:
        fels = load_module(options.module_dir)
        cls = load_class(options.file, options.cls)
    except Unusable as error:
        print("pythongame: %s" % error, file=sys.stderr)
        return EXIT_UNUSABLE
    if options.check:
        return 0
    result = play(fels, cls, options)
    with open(options.json, "w") as f:
        json.dump({"traceFrames": TRACE_FRAMES, "games": [result]}, f)
        f.write("\n")
    return EXIT_FAILED if result["failed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
