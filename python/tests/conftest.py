"""What the module's tests share: the build and its programs, the module itself, a lockstep
game of felsbot recorded by felshost, and small players."""

import glob
import json
import os
import subprocess
import sys
import time

import pytest

SOURCE_DIR = os.environ.get("FELS_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(
                                os.path.abspath(__file__)))))
BUILD_DIR = os.environ.get("FELS_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
MODULE_DIR = os.path.join(BUILD_DIR, "python")
if MODULE_DIR not in sys.path:
    sys.path.insert(0, MODULE_DIR)

# Loopback addresses of these tests alone: no other suite binds 127.0.9.x.
RECORDING_ADDRESS = "127.0.9.1"
HOST_PORT = 1979


def program(relative):
    path = os.path.join(BUILD_DIR, relative)
    if not os.access(path, os.X_OK):
        pytest.skip("%s is not built" % path)
    return path


@pytest.fixture(scope="session")
def fels():
    if not glob.glob(os.path.join(MODULE_DIR, "fels*.so")):
        pytest.skip("the module fels is not built in %s" % MODULE_DIR)
    import fels as module
    return module


def wait_bound(address, port, host, seconds=5):
    """Until felshost has bound its socket (it is then ready for the first datagram)."""
    import socket
    import struct
    wanted = "%08X:%04X" % (struct.unpack("=I", socket.inet_aton(address))[0], port)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and host.poll() is None:
        with open("/proc/net/udp") as table:
            if any(line.split()[1] == wanted for line in list(table)[1:]):
                return
        time.sleep(0.02)


class Recording:
    """A lockstep game of felsbot, recorded by felshost with these options."""

    SEED = 5
    FRAMES = 600  # short, and still a score that the initials entry asks letters for

    def __init__(self, directory):
        self.path = os.path.join(directory, "bot.rec")
        self.summary_path = os.path.join(directory, "bot.json")
        host = subprocess.Popen(
            [program("felshost"), "--address", RECORDING_ADDRESS, "--lockstep", "--games", "1",
             "--frames", str(self.FRAMES), "--seed", str(self.SEED), "--quiet", "--record",
             self.path, "--json", self.summary_path],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_bound(RECORDING_ADDRESS, HOST_PORT, host)
            subprocess.run([program("felsbot"), RECORDING_ADDRESS, "-n1"], check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            host.wait(timeout=30)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        assert host.returncode == 0, host.stderr.read()
        with open(self.summary_path) as f:
            self.summary = json.load(f)


@pytest.fixture(scope="session")
def recording(tmp_path_factory):
    return Recording(str(tmp_path_factory.mktemp("recording")))


class TurnAndFire:
    """Turns left and fires every other frame, as the baseline does."""

    def __init__(self, fels):
        self.keys = [fels.LEFT, fels.LEFT | fels.FIRE]
        self.turns = 0

    def turn(self, frame):
        self.turns += 1
        return self.keys[self.turns % 2]


def play_whole(fels, game, player, seed=None):
    """Plays a game to its end; every frame in order."""
    frames = [game.reset(seed)]
    while not frames[-1].over:
        frames.append(game.step(player.turn(frames[-1])))
    return frames


def doc_code(page, heading):
    """The first Python block of a manual's page after the heading that starts so: the
    examples in the manuals are run as they are printed."""
    with open(os.path.join(SOURCE_DIR, "docs", page)) as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines)
                 if line.startswith("#") and line.lstrip("#").strip().startswith(heading))
    begin = next(i for i in range(start, len(lines)) if lines[i].strip() == "```python")
    end = next(i for i in range(begin + 1, len(lines)) if lines[i].strip() == "```")
    return "\n".join(lines[begin + 1:end]) + "\n"


def evaluate(*arguments, timeout=280):
    """tools/evaluate on the suite's build; its exit code, output, errors and JSON report."""
    json_path = os.path.join(BUILD_DIR, "tests", "tmp", "python",
                             "evaluate-%d-%d.json" % (os.getpid(), time.monotonic_ns()))
    os.makedirs(os.path.dirname(json_path), exist_ok=True)
    process = subprocess.run(
        [sys.executable, os.path.join(SOURCE_DIR, "tools", "evaluate"), "--build-dir", BUILD_DIR,
         "--no-build", "--json", json_path] + list(arguments),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    report = None
    if os.path.exists(json_path):
        with open(json_path) as f:
            report = json.load(f)
        os.remove(json_path)
    return process.returncode, process.stdout, process.stderr, report
