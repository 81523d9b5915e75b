"""fels.Host against felshost itself: a lockstep game of felsbot recorded by felshost is
answered datagram for datagram, its frames read to the objects felsbot's decoder saw, and
what felshost ignores is ignored."""

import json
import subprocess

import pytest

from conftest import Recording, program


def replay(fels, records, host):
    """Feeds the recording's key datagrams to the host; the frame datagrams it answered, in
    order, with those felshost sent after a silence (the letter entry's repeats)."""
    answers = []
    answered = False
    for kind, _frame, data in records:
        if kind == "keys":
            answers.append(host.exchange(data))
            answered = True
        elif answered:
            answered = False
        else:
            # A frame no key datagram asked for: the player had waited half a second.
            answers.extend(host.wait(0.5))
    return answers


def test_host_answers_a_bot_recording_datagram_for_datagram(fels, recording):
    records = fels.read_recording(recording.path)
    host = fels.Host(seed=Recording.SEED, frames=Recording.FRAMES)
    sent = [data for kind, _frame, data in records if kind == "frame"]
    answers = replay(fels, records, host)
    assert len(answers) == len(sent) > Recording.FRAMES
    mismatches = [i for i, (a, b) in enumerate(zip(answers, sent)) if a != b]
    assert not mismatches, "first differing frame datagram: %d" % mismatches[0]
    repeats = sum(1 for i, r in enumerate(records)
                  if r[0] == "frame" and (i == 0 or records[i - 1][0] != "keys"))
    assert repeats > 0, "the recording holds the letter entry's repeats"
    # The game's figures as felshost's summary gives them.
    assert host.games == recording.summary["games"]


def test_objects_are_what_the_bots_decoder_read(fels, recording):
    dump = subprocess.run([program("tools/felsdump"), "--json", recording.path], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.splitlines()
    frames = [data for kind, _frame, data in fels.read_recording(recording.path)
              if kind == "frame"]
    assert len(dump) == len(frames)
    seen = set()
    for data, line in zip(frames, dump):
        decoded = json.loads(line)
        objects = fels.read_objects(data)

        def rows(kind, *fields):
            return [tuple(int(o[f]) for f in fields) for o in objects[objects["kind"] == kind]]

        at = "frame %d" % decoded["frame"]
        assert rows(fels.ASTEROID, "x", "y", "shape", "scale") == [
            (a["x"], a["y"], a["shape"], a["scale"]) for a in decoded["asteroids"]], at
        assert rows(fels.SHOT, "x", "y") == [(s["x"], s["y"]) for s in decoded["shots"]], at
        assert rows(fels.EXPLOSION, "x", "y", "shape", "scale") == [
            (e["x"], e["y"], e["pattern"], e["scale"]) for e in decoded["explosions"]], at
        ship = decoded["ship"]
        assert rows(fels.SHIP, "x", "y", "dx", "dy") == (
            [(ship["x"], ship["y"], ship["view"][0], ship["view"][1])] if ship["present"] else [])
        saucer = decoded["saucer"]
        assert rows(fels.SAUCER, "x", "y", "scale") == (
            [(saucer["x"], saucer["y"], saucer["size"])] if saucer["size"] > 0 else []), at
        seen.update(int(k) for k in objects["kind"])
    assert seen >= {fels.ASTEROID, fels.SHOT, fels.EXPLOSION, fels.SHIP}


@pytest.mark.parametrize("datagram", [
    b"", b"plovix\x40", b"plovix\x40\x00\x00", b"PLOVIX\x40\x00", b"\x00" * 1026,
], ids=["empty", "short", "long", "signature", "frame"])
def test_what_is_no_key_datagram_is_ignored(fels, datagram):
    host = fels.Host(seed=2)
    assert host.exchange(datagram) == b""
    # The game has not moved: the first key datagram is answered as on a fresh host.
    start = fels.key_datagram(fels.START, 7)
    assert host.exchange(start) == fels.Host(seed=2).exchange(start)


def test_wait_repeats_only_in_the_letter_entry(fels):
    host = fels.Host(seed=2)
    host.exchange(fels.key_datagram(0))
    assert host.wait(3.0) == [], "attract mode: a lockstep host sends nothing unasked"
    with pytest.raises(ValueError):
        host.wait(-1)


def test_key_datagram_layout(fels):
    assert fels.key_datagram(fels.FIRE | fels.LEFT, 200) == b"plovix" + bytes([0x52, 200])
    with pytest.raises(ValueError):
        fels.key_datagram(64)
    with pytest.raises(ValueError):
        fels.key_datagram(0, 256)


def test_a_damaged_recording_is_refused_with_its_place(fels, recording, tmp_path):
    cut = tmp_path / "cut.rec"
    with open(recording.path, "rb") as f:
        cut.write_bytes(f.read()[:20])
    with pytest.raises(ValueError, match="offset"):
        fels.read_recording(str(cut))
    with pytest.raises(ValueError):
        fels.read_recording(str(tmp_path / "missing.rec"))

