#!/usr/bin/python3
"""Usage: PYTHONPATH=build/python /usr/bin/python3 bench/fels_step.py [options]

Times what a Python loop of the module fels reaches, in frames a second on one core: whole
games of a player that turns left and fires every other frame, each frame one call of
fels.Game.step() from Python, the objects of each frame read or not, and fels.Env.step()
with its observations. Prints the median of the runs (and the slowest and fastest).

  --games N       games a run (default 10, seeds 1 to N)
  --frames N      time limit of a game (default 18000)
  --runs N        runs of each case (default 5)
  -h, --help      this text
"""

import argparse
import statistics
import sys
import time

try:
    import fels
except ImportError as error:
    sys.exit("fels_step.py: cannot import fels (%s): build it (cmake --build build --target "
             "fels) and run with PYTHONPATH=build/python /usr/bin/python3" % error)

KEYS = (fels.LEFT, fels.LEFT | fels.FIRE)


def games_of_steps(seeds, frames):
    steps = 0
    elapsed = 0.0
    for seed in seeds:
        game = fels.Game(seed=seed, frames=frames)
        frame = game.reset()  # the host's start (its seed's attract passes) is not timed
        step = game.step
        n = 0
        started = time.perf_counter()
        while not frame.over:
            n += 1
            frame = step(KEYS[n & 1])
        elapsed += time.perf_counter() - started
        steps += n
    return steps, elapsed


def games_of_steps_with_objects(seeds, frames):
    steps = 0
    elapsed = 0.0
    for seed in seeds:
        game = fels.Game(seed=seed, frames=frames)
        frame = game.reset()
        step = game.step
        n = 0
        started = time.perf_counter()
        while not frame.over:
            n += 1
            frame.objects
            frame = step(KEYS[n & 1])
        elapsed += time.perf_counter() - started
        steps += n
    return steps, elapsed


def episodes_of_env_steps(seeds, frames):
    steps = 0
    elapsed = 0.0
    for seed in seeds:
        env = fels.Env(seed=seed, frames=frames)
        env.reset()
        step = env.step
        n = 0
        started = time.perf_counter()
        while True:
            n += 1
            _, _, terminated, truncated, _ = step(KEYS[n & 1])
            if terminated or truncated:
                break
        elapsed += time.perf_counter() - started
        steps += n
    return steps, elapsed


CASES = [
    ("Game.step()", games_of_steps),
    ("Game.step() + frame.objects", games_of_steps_with_objects),
    ("Env.step() (objects observed)", episodes_of_env_steps),
]


def main(argv):
    parser = argparse.ArgumentParser(prog="bench/fels_step.py", add_help=False)
    parser.add_argument("--games", type=int, default=10)
    parser.add_argument("--frames", type=int, default=18000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("-h", "--help", action="store_true")
    options = parser.parse_args(argv)
    if options.help:
        print(__doc__, end="")
        return 0
    if options.games < 1 or options.runs < 1 or options.frames < 0:
        parser.error("--games and --runs 1 or more, --frames 0 or more")
    seeds = range(1, options.games + 1)
    print("fels %s, %d games of at most %d frames a run, %d runs; frames per second:"
          % (fels.__file__, options.games, options.frames, options.runs))
    for name, case in CASES:
        rates = []
        for _ in range(options.runs):
            steps, elapsed = case(seeds, options.frames)
            rates.append(steps / elapsed)
        print("  %-32s %9.0f  (%.0f to %.0f; %d frames a run)"
              % (name, statistics.median(rates), min(rates), max(rates), steps), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
