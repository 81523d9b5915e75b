"""fels.Game and its frames: whole games of a simple player, the same games as the lockstep
host's for the same datagrams, the frame's figures and objects, and bad calls refused."""

import hashlib
import threading

import numpy
import pytest

from conftest import TurnAndFire, play_whole


def digest(frames):
    h = hashlib.sha256()
    for f in frames:
        h.update(f.datagram)
    return h.hexdigest()


@pytest.mark.parametrize("seed", [1, 2, 77])
def test_turn_and_fire_plays_whole_games(fels, seed):
    game = fels.Game(seed=seed, frames=0)
    frames = play_whole(fels, game, TurnAndFire(fels))
    last = frames[-1]
    record = game.record
    assert last.over and game.over
    assert record["ended"] == "ships" and record["shipsLost"] == 3
    assert last.ships == 0
    # The frame's figures are the host's record of the game.
    assert last.score == record["score"] > 0
    assert last.frame == record["frames"]
    assert record["shotsFired"] > 0 and 0 < record["hits"] <= record["shotsFired"]
    # Scores only grow, and in the game's steps of 10 points.
    scores = [f.score for f in frames]
    assert scores == sorted(scores) and all(s % 10 == 0 for s in scores)
    assert all(len(f.datagram) == fels.FRAME_SIZE for f in frames)
    with pytest.raises(RuntimeError, match="over"):
        game.step(0)


def test_time_limit_ends_the_game_with_the_last_explosion(fels):
    game = fels.Game(seed=3, frames=400)
    frames = play_whole(fels, game, TurnAndFire(fels))
    assert game.record["ended"] == "time limit"
    assert frames[-1].over and frames[-1].frame >= 400
    assert not any(f.over for f in frames[:-1])


def test_a_game_is_the_hosts_game_for_the_same_datagrams(fels):
    """reset() is the host started with the seed and a first datagram that presses start;
    each step is one key datagram."""
    game = fels.Game(seed=9, frames=500, display_delay=2, revision=2)
    host = fels.Host(seed=9, frames=500, display_delay=2, revision=2)
    player = TurnAndFire(fels)
    frame = game.reset()
    assert frame.datagram == host.exchange(fels.key_datagram(fels.START, 0))
    ping = 1
    while not frame.over:
        keys = player.turn(frame)
        frame = game.step(keys)
        assert frame.datagram == host.exchange(fels.key_datagram(keys, ping % 256)), ping
        ping += 1
    assert host.games == [game.record]


def test_games_repeat_by_seed_and_reset_starts_anew(fels):
    game = fels.Game(seed=4, frames=300)
    first = digest(play_whole(fels, game, TurnAndFire(fels)))
    assert digest(play_whole(fels, game, TurnAndFire(fels))) == first
    assert digest(play_whole(fels, fels.Game(seed=4, frames=300), TurnAndFire(fels))) == first
    other = digest(play_whole(fels, game, TurnAndFire(fels), seed=5))
    assert other != first and game.seed == 5


def test_frame_objects_and_direction(fels):
    game = fels.Game(seed=1)
    frame = game.reset()
    for _ in range(200):  # past the start delay: the ship is on the screen
        frame = game.step(fels.LEFT)
    objects = frame.objects
    assert objects.dtype == fels.OBJECT_DTYPE
    assert set(objects.dtype.names) >= {"kind", "x", "y"}
    assert frame.objects is objects, "read once"
    ships = objects[objects["kind"] == fels.SHIP]
    assert len(ships) == 1
    assert frame.direction == (ships[0]["dx"], ships[0]["dy"]) != (0, 0)
    assert (objects["kind"] == fels.ASTEROID).sum() >= 4
    assert ((objects["x"] >= 0) & (objects["x"] < 1024)).all()
    assert numpy.array_equal(fels.read_objects(frame.datagram), objects)
    # Turning left turns the drawn direction counter-clockwise (y up on the screen).
    dx, dy = frame.direction
    for _ in range(8):
        frame = game.step(fels.LEFT)
    ndx, ndy = frame.direction
    assert dx * ndy - dy * ndx > 0


def test_bad_calls_are_refused(fels):
    with pytest.raises(RuntimeError, match="reset"):
        fels.Game().step(0)
    for options, message in [({"ships": 5}, "ships"), ({"revision": 3}, "revision"),
                             ({"display_delay": 5}, "display_delay"), ({"frames": -1}, "frames")]:
        with pytest.raises(ValueError, match=message):
            fels.Game(**options)
        with pytest.raises(ValueError, match=message):
            fels.Host(**options)
    game = fels.Game(frames=100)
    game.reset()
    for keys in (-1, 64):
        with pytest.raises(ValueError, match="keys"):
            game.step(keys)
    for seed, error in ((-1, ValueError), ("1", TypeError), (1.5, TypeError)):
        with pytest.raises(error, match="seed"):
            game.reset(seed)
    with pytest.raises(ValueError, match="1026"):
        fels.read_objects(b"\0" * 1025)
    with pytest.raises(TypeError):
        fels.read_objects("\0" * 1026)
    assert len(fels.read_objects(b"\0" * 1026)) == 0, "no display list, no objects"


def test_games_in_threads_are_the_games_one_after_the_other(fels):
    """The step runs without the GIL; two games side by side stay apart."""
    seeds = [11, 12, 13, 14]
    alone = [digest(play_whole(fels, fels.Game(seed=s, frames=2000), TurnAndFire(fels)))
             for s in seeds]
    together = [None] * len(seeds)

    def run(i):
        together[i] = digest(play_whole(fels, fels.Game(seed=seeds[i], frames=2000),
                                        TurnAndFire(fels)))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(seeds))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone
