"""Players written in Python (python:FILE:CLASS): their games through the module fels, one
process a game (pythongame.py beside this file), side by side on this machine or as tasks on
a Dask cluster. Each game's JSON has the shape of the arena's, so the tables, the JSON and
the paired comparison treat both alike."""

import argparse
import concurrent.futures
import glob
import json
import os
import signal
import subprocess
import sys
import threading
import time

from . import build, cli

PREFIX = "python:"
PROGRAM = "fels.Game"  # what plays them, for the tables
TRACE_FRAMES = 300  # pythongame.py's score trace, as the arena's
GAME_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pythongame.py")
TIMEOUT_BASE = 120.0  # wall seconds, as for the games over UDP
SECONDS_PER_FRAME = 0.05
EXIT_UNUSABLE = 2
STOP_WAIT = 5


def is_python(player):
    return player.startswith(PREFIX)


def parse(text):
    """FILE and CLASS of python:FILE:CLASS; the file's path is taken absolute, as the worker
    processes (and a cluster's workers) need it."""
    rest = text[len(PREFIX):]
    path, _, cls = rest.rpartition(":")
    if not path or not cls.isidentifier():
        raise argparse.ArgumentTypeError("a Python player is python:FILE:CLASS, not '%s'" % text)
    return os.path.abspath(path), cls


def module_dir(build_dir):
    return os.path.join(build_dir, "python")


def interpreter(build_dir):
    """The python3 that the build made the module for (the CMake cache says), else this one."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("FELSBOT_PYTHON_EXECUTABLE:"):
                    path = line.split("=", 1)[1].strip()
                    if os.access(path, os.X_OK):
                        return path
    except OSError:
        pass
    return sys.executable


def prepare(build_dir, no_build):
    """Builds the module unless told not to; its folder. Ends the tool where it is missing."""
    directory = module_dir(build_dir)
    if not no_build:
        try:
            build.configure(build_dir)
            if not os.path.isdir(os.path.join(directory, "CMakeFiles", "fels.dir")):
                cli.fail("this build makes no Python module fels (cmake said why when it "
                         "configured %s: pybind11, numpy or python3-dev missing, or a sanitizer "
                         "build); tools/setup.sh installs what it needs" % build_dir)
            cli.progress("building fels in %s" % build_dir)
            subprocess.run(["cmake", "--build", build_dir, "-j%d" % (os.cpu_count() or 1),
                            "--target", "fels"], check=True, stdout=subprocess.DEVNULL)
        except subprocess.CalledProcessError:
            cli.fail("the build failed (see above)")
    if not glob.glob(os.path.join(directory, "fels*.so")):
        cli.fail("no module fels in %s (build it, or drop --no-build)" % directory)
    return directory


def check(python, player, directory):
    """Loads the player's class once before the games; a player that cannot be played ends
    the tool with the reason."""
    path, cls = parse(player)
    process = subprocess.run([python, GAME_SCRIPT, "--check", "--file", path, "--class", cls,
                              "--module-dir", directory], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                             errors="replace")
    if process.returncode != 0:
        lines = process.stderr.strip().splitlines()
        message = lines[-1] if lines else "exit code %d" % process.returncode
        cli.fail_usage("%s: %s" % (player, message.replace("pythongame: ", "")))


def game_args(python, directory, player, seed, spec):
    """The command line of one game (without --json)."""
    path, cls = parse(player)
    return [python, GAME_SCRIPT, "--file", path, "--class", cls, "--module-dir", directory,
            "--name", player, "--seed", str(seed), "--frames", str(spec.frames), "--ships",
            str(spec.ships), "--revision", str(spec.revision), "--display-delay",
            str(spec.display_delay)]


def default_timeout(frames):
    return TIMEOUT_BASE + SECONDS_PER_FRAME * frames


class Pool:
    """The games side by side, each a process in a session of its own (so the terminal's
    Ctrl-C reaches this tool only, which stops them); every process is stopped again."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.lock = threading.Lock()
        self.processes = set()
        self.stopping = False

    def stop_all(self):
        with self.lock:
            self.stopping = True
            processes = list(self.processes)
        for process in processes:
            if process.poll() is None:
                process.kill()

    def play(self, args, player, seed, timeout):
        tag = "%s-seed%d" % ("".join(c if c.isalnum() else "_" for c in player), seed)
        out_path = os.path.join(self.workdir, tag + ".json")
        failed = {"player": player, "seed": seed, "failed": True, "frames": 0}
        with open(os.path.join(self.workdir, tag + ".out"), "w") as out, \
                open(os.path.join(self.workdir, tag + ".err"), "w") as err:
            with self.lock:
                if self.stopping:
                    return None
                process = subprocess.Popen(args + ["--json", out_path], stdout=out, stderr=err,
                                           stdin=subprocess.DEVNULL, start_new_session=True)
                self.processes.add(process)
            try:
                code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                failed["error"] = "time-out after %.0f s" % timeout
                return failed
            finally:
                with self.lock:
                    self.processes.discard(process)
        if self.stopping:
            return None
        try:
            with open(out_path) as f:
                return json.load(f)["games"][0]
        except (OSError, ValueError, KeyError, IndexError):
            failed["error"] = "the game's process ended with code %d and no result (see %s)" % (
                code, os.path.join(self.workdir, tag + ".err"))
            return failed


def play(python, directory, players, seeds, spec, workdir, jobs, quiet):
    """Every Python player on every seed, `jobs` at a time; the games' JSON objects in the
    order of the seeds and players, and whether the run was interrupted (the finished games
    are kept)."""
    tasks = [(player, seed) for seed in seeds for player in players]
    timeout = spec.timeout if spec.timeout is not None else default_timeout(spec.frames)
    pool = Pool(workdir)
    games = {}
    interrupted = False
    started = time.monotonic()

    def terminate(_signum, _frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGTERM, terminate)
    executor = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = {executor.submit(pool.play, game_args(python, directory, p, s, spec), p, s,
                                   timeout): (p, s) for p, s in tasks}
        for future in concurrent.futures.as_completed(futures):
            player, seed = futures[future]
            game = future.result()
            if game is None:
                continue
            games[(player, seed)] = game
            if not quiet:
                what = "FAILED: %s" % game.get("error") if game.get("failed") else \
                    "score %d, %d frames" % (game["score"], game["frames"])
                elapsed = time.monotonic() - started
                cli.progress("%s seed %d: %s (%d done, %d left, %s elapsed)"
                             % (player, seed, what, len(games), len(tasks) - len(games),
                                cli.clock_text(elapsed)))
    except KeyboardInterrupt:
        interrupted = True
        pool.stop_all()
    finally:
        executor.shutdown(wait=True, cancel_futures=True)
        signal.signal(signal.SIGTERM, previous)
    return [games[t] for t in tasks if t in games], interrupted
