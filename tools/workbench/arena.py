"""felsarena's games on this machine: its command line for a set of games, and a run of it
whose progress goes on to standard error and whose JSON holds the games."""

import json
import math
import os
import signal
import subprocess
import sys

from . import cli


class GameSpec:
    """What every game of a run shares: the host's options and the player's settings."""

    def __init__(self, frames=18000, ships=3, revision=4, display_delay=1, timeout=None,
                 settings=None):
        self.frames = frames
        self.ships = ships
        self.revision = revision
        self.display_delay = display_delay
        self.timeout = timeout  # virtual seconds before a game counts as stuck; None: default
        self.settings = settings or {}  # name: value, for the players that take settings


def arena_args(arena_path, players, seeds, spec, jobs=None, quiet=False, extra=()):
    """felsarena's command line for the players on the seeds (without --json); `extra` are
    more of the arena's options (its clock, the link's faults)."""
    args = [arena_path, "--player", ",".join(players), "--seeds", cli.seeds_text(seeds),
            "--frames", str(spec.frames), "--ships", str(spec.ships), "--revision",
            str(spec.revision), "--display-delay", str(spec.display_delay)]
    if spec.settings:
        args += ["--set", ",".join("%s=%s" % item for item in spec.settings.items())]
    if jobs is not None:
        args += ["--jobs", str(jobs)]
    if spec.timeout is not None:
        args += ["--timeout", str(max(1, math.ceil(spec.timeout)))]
    if quiet:
        args.append("--quiet")
    return args + list(extra)


class ArenaRun:
    """felsarena as a child process; it reports what it finished before it stops. Attached, an
    interrupt is passed on to it; detached (in a session of its own), the terminal's Ctrl-C
    does not reach it and the caller decides."""

    def __init__(self, args, stdout, detached=False):
        self.process = subprocess.Popen(args, stdout=stdout, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True, errors="replace",
                                        start_new_session=detached)
        self.interrupted = False

    def interrupt(self, signum=signal.SIGINT, _frame=None):
        self.interrupted = True
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)

    def forward_errors(self):
        """Passes the arena's progress and messages on; drops the arena's usage text, which
        the tool replaces with its own."""
        in_usage = False
        for line in self.process.stderr:
            in_usage = in_usage or line.startswith("Usage: felsarena")
            if not in_usage:
                sys.stderr.write(line)
                sys.stderr.flush()
        return self.process.wait()


def play(arena_path, players, seeds, spec, workdir, jobs=None, quiet=False, detached=False,
         tag="arena", extra=()):
    """Plays the games in felsarena; its JSON report and whether the run was interrupted.
    A command line the arena refuses ends the tool with its usage."""
    summary = os.path.join(workdir, tag + ".json")
    args = arena_args(arena_path, players, seeds, spec, jobs, quiet, extra) + ["--json", summary]
    with open(os.path.join(workdir, tag + ".out"), "w") as out:
        run = ArenaRun(args, out, detached)
        previous = {}
        if not detached:
            previous = {s: signal.signal(s, run.interrupt) for s in (signal.SIGINT, signal.SIGTERM)}
        try:
            code = run.forward_errors()
        except BaseException:
            # Stopped at once (a detached arena does not see the terminal's Ctrl-C).
            if run.process.poll() is None:
                run.process.kill()
                run.process.wait()
            raise
        finally:
            for s, handler in previous.items():
                signal.signal(s, handler)
    if code == cli.EXIT_USAGE:
        # The arena named what it did not take (an unknown player, say) on the line above.
        cli.fail_usage("felsarena refused the command line")
    try:
        with open(summary) as f:
            report = json.load(f)
        report["games"]
    except (OSError, ValueError, KeyError) as error:
        cli.fail("felsarena exited with code %d and left no results (%s); its output is in %s"
                 % (code, error, workdir))
    return report, report.get("interrupted", False) or run.interrupted
