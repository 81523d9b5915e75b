"""Games over real sockets: felsbot, felsbaseline or any program of --command against
felshost, one process pair a game, each job on a loopback address of its own, in lockstep or
in real time. Every process started is stopped again, also on an interrupt."""

import json
import os
import queue
import re
import shlex
import shutil
import socket
import struct
import subprocess
import threading
import time
import concurrent.futures

from . import cli, results

HOST_PORT = 1979  # the bot always sends to this port
GAME_FPS = 61.5  # the host's default rate in real time
LOCKSTEP_TIMEOUT_BASE = 120.0
LOCKSTEP_SECONDS_PER_FRAME = 0.05  # about six times the run loop's pace
REALTIME_TIMEOUT_FACTOR = 3.0
HOST_EXIT_GRACE = 15.0  # the host leaves at the latest 5 s after its last game
HOST_READY_WAIT = 5.0  # it may wait 3 s for an address still held by another process
POLL_SECONDS = 0.02
POLL_WAIT_SECONDS = 0.2  # while a game runs
HOST_GONE_GRACE = 10.0  # a player still running this long after its host left is stuck
COMMAND_GRACE = 2.0  # a program of --command may play on after its game: stopped then
PER_FRAMES = 10000  # lost frames are given per this many frames
DEFAULT_JOBS = 4

PROGRAMS = {"bot": ("felsbot", "felsbot"), "baseline": ("felsbaseline", "tools/felsbaseline")}
HOST = ("felshost", "felshost")
COMMAND = "command"  # the player that --command names
ADDRESS_FIELD = "{address}"
LATENCY_LINE = re.compile(r"^Latenz (-?\d+)\. (-?\d+) Frames verloren\.$")


def command_words(command):
    """The words of --command, split as a shell would but never run by one, so no address or
    other text can add a command of its own; {address} must be among them."""
    words = shlex.split(command)
    if not words:
        raise ValueError("an empty command")
    if not any(ADDRESS_FIELD in w for w in words):
        raise ValueError("no %s in '%s': the program must be told the job's loopback address"
                         % (ADDRESS_FIELD, command))
    if ADDRESS_FIELD in words[0]:
        raise ValueError("the program is the first word, before %s" % ADDRESS_FIELD)
    if shutil.which(words[0]) is None:
        raise ValueError("no program '%s'" % words[0])
    return words


def program_name(player, options):
    """The program that plays the player, for the tables."""
    if player == COMMAND:
        return os.path.basename(options.command_words[0])
    return PROGRAMS[player][0]


def player_label(player, options):
    name = program_name(player, options)
    return "%s (%s)" % (COMMAND, name) if player == COMMAND else name


def bound_udp(address, port):
    """True once some socket is bound to address:port; None where the table can't be read."""
    wanted = "%08X:%04X" % (struct.unpack("=I", socket.inet_aton(address))[0], port)
    try:
        with open("/proc/net/udp") as table:
            return any(line.split()[1] == wanted for line in list(table)[1:])
    except OSError:
        return None


def wait_host_ready(host, address):
    deadline = time.monotonic() + HOST_READY_WAIT
    while time.monotonic() < deadline and host.poll() is None:
        ready = bound_udp(address, HOST_PORT)
        if ready is None:
            time.sleep(0.3)  # no socket table to look at: give the host a moment
            return
        if ready:
            return
        time.sleep(POLL_SECONDS)


def wait_player(player, host, timeout, plays_on=False):
    """The player's exit code, or None and why it was stopped: hung, or left by the host. A
    player that `plays_on` (a program of --command need not know when to stop) is stopped
    once its host has left, and that is its end: exit code 0."""
    deadline = time.monotonic() + timeout
    host_gone = None
    while True:
        code = player.poll()
        if code is not None:
            return code, None
        now = time.monotonic()
        if now >= deadline:
            return None, "time-out after %.0f s" % timeout
        if host_gone is None and host.poll() is not None:
            host_gone = now
        if plays_on and host_gone is not None and now - host_gone > COMMAND_GRACE:
            stop(player)
            return 0, None
        if host_gone is not None and now - host_gone > HOST_GONE_GRACE:
            return None, "felshost exited (code %d) while the game went on" % host.returncode
        time.sleep(POLL_WAIT_SECONDS)


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def read_text(path, limit=2000):
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return ""
    return text[-limit:]


class Runner:
    """Plays single games; every process it starts is stopped again, also on an interrupt."""

    def __init__(self, options, paths, workdir):
        self.options = options
        self.paths = paths
        self.workdir = workdir
        self.lock = threading.Lock()
        self.processes = set()

    def start(self, args, out, err):
        with self.lock:
            process = subprocess.Popen(args, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
            self.processes.add(process)
        return process

    def forget(self, process):
        with self.lock:
            self.processes.discard(process)

    def stop_all(self):
        with self.lock:
            processes = list(self.processes)
        for process in processes:
            stop(process)

    def play(self, player, seed, address, realtime=False):
        """One game; a dict of the figures, with "ok" False and an "error" when it failed."""
        o = self.options
        base = os.path.join(self.workdir, "%s-seed%d" % (player, seed))
        summary = base + ".json"
        host_args = [self.paths["felshost"], "--address", address, "--games", "1", "--frames",
                     str(o.frames), "--seed", str(seed), "--ships", str(o.ships), "--revision",
                     str(o.revision), "--display-delay", str(o.display_delay), "--quiet",
                     "--json", summary]
        if not realtime:
            host_args.append("--lockstep")
        if o.timeout is not None:
            timeout = o.timeout
        elif realtime:
            timeout = LOCKSTEP_TIMEOUT_BASE + REALTIME_TIMEOUT_FACTOR * o.frames / GAME_FPS
        else:
            timeout = LOCKSTEP_TIMEOUT_BASE + LOCKSTEP_SECONDS_PER_FRAME * o.frames
        row = {"player": player, "seed": seed, "ok": False}
        started = time.monotonic()
        host = bot = None
        with open(base + ".host.out", "w") as host_out, open(base + ".host.err", "w") as host_err, \
                open(base + ".out", "w") as bot_out, open(base + ".err", "w") as bot_err:
            try:
                host = self.start(host_args, host_out, host_err)
                wait_host_ready(host, address)
                if player == COMMAND:
                    args = [w.replace(ADDRESS_FIELD, address) for w in o.command_words]
                else:
                    args = [self.paths[PROGRAMS[player][0]], address, "-n1"]
                bot = self.start(args, bot_out, bot_err)
                bot_code, error = wait_player(bot, host, timeout, plays_on=player == COMMAND)
                if error:
                    host_err = read_text(base + ".host.err", 300).strip()
                    row["error"] = error + (": " + host_err if host_err else "")
                    return row
                try:
                    host_code = host.wait(timeout=HOST_EXIT_GRACE)
                except subprocess.TimeoutExpired:
                    row["error"] = "the host did not exit after the game"
                    return row
            finally:
                stop(bot)
                stop(host)
                self.forget(bot)
                self.forget(host)
        row["wallSeconds"] = round(time.monotonic() - started, 1)
        name = program_name(player, o)
        if bot_code != 0:
            row["error"] = "%s exit code %d: %s" % (name, bot_code,
                                                    read_text(base + ".err", 300).strip())
            return row
        if host_code != 0:
            row["error"] = "felshost exit code %d: %s" % (host_code,
                                                         read_text(base + ".host.err", 300).strip())
            return row
        try:
            with open(summary) as f:
                games = json.load(f)["games"]
        except (OSError, ValueError, KeyError) as error:
            row["error"] = "no summary from the host (%s)" % error
            return row
        if len(games) != 1:
            row["error"] = "the host's summary holds %d games, not one" % len(games)
            return row
        g = games[0]
        if g.get("ended") not in ("ships", "time limit"):
            row["error"] = "the game ended: %s" % g.get("ended")
            return row
        row.update(results.game_row(player, seed, g))
        if realtime:
            gaps = []
            for line in read_text(base + ".out", limit=1 << 30).splitlines():
                match = LATENCY_LINE.match(line.strip())
                if match:
                    gaps.append(int(match.group(2)))
            row["lostFrames"] = sum(gaps)
            row["gaps"] = len(gaps)
            row["worstGap"] = max(gaps) if gaps else 0
            row["lostPer10000"] = round(PER_FRAMES * sum(gaps) / g["frames"], 2) \
                if g["frames"] > 0 else None
        return row


def play_lockstep(options, runner):
    """Every player on every seed in lockstep, side by side on the free addresses; the rows
    in the order of the seeds."""
    tasks = [(player, seed) for seed in options.seeds for player in options.players]
    free = queue.Queue()
    for address in options.addresses:
        free.put(address)
    done = [0]
    done_lock = threading.Lock()

    def run(task):
        player, seed = task
        address = free.get()
        try:
            row = runner.play(player, seed, address)
        finally:
            free.put(address)
        with done_lock:
            done[0] += 1
            left = len(tasks) - done[0]
        what = "score %d, %d frames" % (row["score"], row["frames"]) if row["ok"] else \
            "FAILED: " + row["error"]
        cli.progress("%s seed %d on %s: %s (%d done, %d left)"
                     % (player_label(player, options), seed, address, what, done[0], left))
        return row

    cli.progress("%d game(s) of %d frames in lockstep over UDP, %d side by side"
                 % (len(tasks), options.frames, options.jobs))
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        return list(pool.map(run, tasks))
