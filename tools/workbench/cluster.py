"""The arena's games as tasks on a Dask cluster: one task a game (felsarena with one seed on
a worker, or a Python player's game through pythongame.py, its JSON back). The workers need
the same build at the same path (and a Python player's file at its path). A task whose
worker dies is run again on another by the scheduler, and one that fails with an error is
retried; each game's result is taken once, by its player and seed."""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import uuid

from . import arena, cli

RETRIES = 2  # a game that raises is tried this many more times
ARENA_EXIT_USAGE = 2  # the task uses nothing of the workbench's other modules
CONNECT_SECONDS = 20

try:
    import cloudpickle
    # The workers run the tasks of this module without having the module: they are sent by
    # value, not by name.
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
except (ImportError, AttributeError):
    pass


def play_game_task(args):
    """On a worker: one game of felsarena (or of pythongame.py, which writes the same JSON);
    the game's JSON object. A game that ends badly is a result (failed, with its error); a
    run that leaves no result raises, to be retried."""
    # A Python player's game is a script run by python3: named by the script.
    program = os.path.basename(args[1] if os.path.basename(args[0]).startswith("python")
                               else args[0])
    with tempfile.TemporaryDirectory(prefix="felsbot-game-") as workdir:
        path = os.path.join(workdir, "game.json")
        try:
            process = subprocess.run(args + ["--json", path], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                     text=True, errors="replace")
        except OSError as error:
            raise RuntimeError("%s cannot run %s (%s): the workers need the same build at the "
                               "same path" % (socket.gethostname(), args[0], error))
        if process.returncode == ARENA_EXIT_USAGE:
            raise ValueError("%s refused the command line: %s"
                             % (program, (process.stderr.strip().splitlines() or [""])[0]))
        try:
            with open(path) as f:
                report = json.load(f)
            games = report["games"]
        except (OSError, ValueError, KeyError):
            raise RuntimeError("%s on %s left no result (exit code %d): %s"
                               % (program, socket.gethostname(), process.returncode,
                                  process.stderr.strip()[-300:]))
        if len(games) != 1:
            raise RuntimeError("%s on %s played %d games, not one"
                               % (program, socket.gethostname(), len(games)))
        game = games[0]
        game["traceFrames"] = report.get("traceFrames")
        return game


def connect(address):
    """A client of the scheduler at `address` (tcp://host:port, tls://host:port or a
    scheduler file); security as Dask's configuration gives it."""
    distributed = cli.need("distributed", "python3-distributed")
    try:
        if os.path.isfile(address):
            return distributed.Client(scheduler_file=address, timeout=CONNECT_SECONDS)
        return distributed.Client(address, timeout=CONNECT_SECONDS)
    except Exception as error:  # the client's errors are of many kinds: each is one line
        text = str(error).strip().splitlines()
        cli.fail("cannot reach the Dask scheduler at %s: %s"
                 % (address, text[0] if text else type(error).__name__))


def play(client, arena_path, players, seeds, spec, quiet=False, label="games", task_args=None):
    """Every player on every seed, one task a game; the games' JSON objects in the order of
    the seeds and players, and whether the run was interrupted (Ctrl-C: the finished games
    are kept, the others cancelled). task_args(player, seed) gives a game's command line
    (without --json); by default felsarena's."""
    import distributed
    tasks = [(player, seed) for seed in seeds for player in players]
    run = uuid.uuid4().hex[:8]
    futures = {}
    for player, seed in tasks:
        if task_args is None:
            args = arena.arena_args(arena_path, [player], [seed], spec, jobs=1, quiet=True)
        else:
            args = task_args(player, seed)
        name = re.sub(r"[^A-Za-z0-9_-]", "_", player)
        future = client.submit(play_game_task, args, key="felsarena-%s-%d-%s" % (name, seed, run),
                               retries=RETRIES, pure=False)
        futures[future] = (player, seed)
    games = {}
    started = time.monotonic()
    interrupted = False
    try:
        for future in distributed.as_completed(list(futures)):
            player, seed = futures[future]
            try:
                games[(player, seed)] = future.result()
            except Exception as error:  # the task's own exception, after its retries
                games[(player, seed)] = {"player": player, "seed": seed, "failed": True,
                                         "error": "on the cluster: %s" % error, "frames": 0}
            if not quiet:
                elapsed = time.monotonic() - started
                done = len(games)
                left = elapsed / done * (len(tasks) - done)
                cli.progress("%d/%d %s on the cluster, %s elapsed, %s left"
                             % (done, len(tasks), label, cli.clock_text(elapsed),
                                cli.clock_text(left)))
    except KeyboardInterrupt:
        interrupted = True
        client.cancel(list(futures))
    return [games[t] for t in tasks if t in games], interrupted
