"""tools/evaluate with players that are not built in: a class written in Python played
through the module (against a player of the arena, failing, refused) and any program over
UDP with --command (felsbot itself, and the manual's example player)."""

import os
import shlex
import sys

import pytest

from conftest import BUILD_DIR, doc_code, evaluate, program

FIRST_ADDRESS = "127.0.9.10"  # the UDP games' loopback addresses: 127.0.9.10 upwards

FAILING = '''
import fels


class RaisesLater:
    def __init__(self):
        self.frames = 0

    def turn(self, frame):
        self.frames += 1
        if self.frames == 50:
            raise ZeroDivisionError("no more turns")
        return fels.LEFT


class BadKeys:
    def turn(self, frame):
        return "left"
'''


@pytest.fixture
def nearest(tmp_path, fels):
    path = tmp_path / "nearest.py"
    path.write_text(doc_code("python.md", "Players in Python in the workbench"))
    return str(path)


def scores(report, player):
    return [g["score"] for g in report["players"][player]["games"]]


def test_python_player_against_the_pilot(fels, nearest):
    player = "python:%s:Nearest" % nearest
    code, out, err, report = evaluate("--seeds", "1-2", "--frames", "300", "--player",
                                      player + ",pilot", "--jobs", "2")
    assert code == 0, err
    assert report["mode"] == "arena" and report["failed"] == 0
    python_side = report["players"][player]
    assert python_side["program"] == "fels.Game"
    assert [g["seed"] for g in python_side["games"]] == [1, 2]
    assert len(report["players"]["pilot"]["games"]) == 2
    assert report["paired"]["count"] == 2
    # The figures are those of the same class playing the same games through the module.
    spec = {}
    exec(compile(open(nearest).read(), nearest, "exec"), spec)
    for game in python_side["games"]:
        played = fels.Game(seed=game["seed"], frames=300)
        turns = spec["Nearest"]()
        frame = played.reset()
        while not frame.over:
            frame = played.step(turns.turn(frame))
        assert game["score"] == played.record["score"] and game["frames"] == frame.frame
        assert game["scoreTrace"][0] == 0 and game["turnTimes"]["count"] > 0
    assert "%s (fels.Game), arena" % player in out
    assert "pilot, arena" in out
    assert "paired on 2 seed(s): %s - pilot" % player in out
    assert "(2 done, 0 left" in err


def test_python_player_that_fails_is_reported(fels, tmp_path):
    path = tmp_path / "failing.py"
    path.write_text(FAILING)
    for cls, message in [("RaisesLater", "ZeroDivisionError: no more turns"),
                         ("BadKeys", "not the key bits")]:
        player = "python:%s:%s" % (path, cls)
        code, out, err, report = evaluate("--seeds", "3", "--frames", "300", "--player", player)
        assert code == 1, err
        game = report["players"][player]["games"][0]
        assert not game["ok"] and message in game["error"], game
        assert "(1 failed)" in out and "FAILED: " in out


def test_unusable_players_and_commands_are_refused(fels, tmp_path):
    broken = tmp_path / "broken.py"
    broken.write_text("import no_such_module\n")
    plain = tmp_path / "plain.py"
    plain.write_text("class NoTurn:\n    pass\n")
    felsbot = shlex.quote(os.path.join(BUILD_DIR, "felsbot"))
    cases = [
        (["--player", "python:%s/none.py:X" % tmp_path], "no player file"),
        (["--player", "python:%s:Missing" % plain], "has no class Missing"),
        (["--player", "python:%s:NoTurn" % plain], "has no method turn"),
        (["--player", "python:%s:X" % broken], "ModuleNotFoundError"),
        (["--player", "python:nofile"], "python:FILE:CLASS"),
        (["--udp", "--player", "python:%s:NoTurn" % plain], "not over --udp"),
        (["--command", felsbot + " {address}"], "add --udp"),
        (["--udp", "--command", felsbot + " -n1"], "no {address}"),
        (["--udp", "--command", "no-such-program {address}"], "no program 'no-such-program'"),
        (["--udp", "--command", "'unclosed {address}"], "--command"),
        (["--udp", "--player", "command"], "the program of --command"),
        (["--udp", "--command", felsbot + " {address}", "--player", "bot"], "--player command"),
    ]
    for arguments, message in cases:
        code, _out, err, report = evaluate("--frames", "300", *arguments)
        assert code == 2, (arguments, err)
        assert message in err, (arguments, err)
        # One line, with where to look for the options.
        assert err.count("\n") == 1 and "--help" in err, err
        assert report is None


def test_command_plays_the_bots_games(fels):
    felsbot = program("felsbot")
    code, out, err, report = evaluate(
        "--udp", "--seeds", "1-2", "--frames", "300", "--command",
        shlex.quote(felsbot) + " {address} -n1", "--player", "command,bot", "--jobs", "4",
        "--first-address", FIRST_ADDRESS)
    assert code == 0, err
    assert report["players"]["command"]["program"] == "felsbot"
    assert scores(report, "command") == scores(report, "bot")
    assert report["paired"]["ties"] == 2
    assert "command (felsbot), lockstep over UDP" in out


def test_the_protocols_example_player_plays_its_games(fels, tmp_path):
    path = tmp_path / "udpplayer.py"
    path.write_text(doc_code("protocol.md", "An example player over UDP"))
    code, out, err, report = evaluate(
        "--udp", "--seeds", "4,5", "--frames", "300", "--command",
        "%s %s {address}" % (shlex.quote(sys.executable), shlex.quote(str(path))),
        "--first-address", FIRST_ADDRESS)
    assert code == 0, err
    assert report["players"]["command"]["program"] == os.path.basename(sys.executable)
    # Over UDP against felshost the game of fels.Game with the same keys: start in the first
    # datagram, then left, fire on every other frame.
    for game in report["players"]["command"]["games"]:
        played = fels.Game(seed=game["seed"], frames=300)
        frame = played.reset()
        frames = 1
        while not frame.over:
            frame = played.step(fels.LEFT | (fels.FIRE if frames % 2 == 0 else 0))
            frames += 1
        assert game["ok"] and game["score"] == played.record["score"] > 0, game
