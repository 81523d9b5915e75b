"""fels.Env: Gymnasium's calls over a game, the rewards adding up to the score, the ends of
an episode, frame skip, the seeds of the episodes and the spaces."""

import importlib.util

import numpy
import pytest


def episode(env, actions, seed=None):
    """Plays to the episode's end; the observations, rewards and the last step's result."""
    observation, info = env.reset(seed=seed)
    observations, rewards = [observation], []
    i = 0
    while True:
        observation, reward, terminated, truncated, info = env.step(actions(i))
        observations.append(observation)
        rewards.append(reward)
        i += 1
        if terminated or truncated:
            return observations, rewards, terminated, truncated, info


def turn_and_fire(fels):
    return lambda i: fels.LEFT | (fels.FIRE if i % 2 else 0)


def test_rewards_add_up_to_the_score_and_the_end_says_how(fels):
    cases = [(0, True, False, "ships"), (500, False, True, "time limit")]
    for frames, terminated, truncated, ended in cases:
        env = fels.Env(seed=2, frames=frames)
        observations, rewards, term, trunc, info = episode(env, turn_and_fire(fels))
        assert (term, trunc) == (terminated, truncated), frames
        assert info["game"]["ended"] == ended
        assert sum(rewards) == info["score"] == info["game"]["score"] > 0
        assert all(isinstance(r, float) and r >= 0 for r in rewards)
        assert all(o in env.observation_space for o in observations)
        with pytest.raises(RuntimeError, match="reset"):
            env.step(0)


def test_observation_is_the_frames_objects(fels):
    env = fels.Env(seed=6, max_objects=40)
    game = fels.Game(seed=6)
    observation, info = env.reset()
    frame = game.reset()
    for i in range(300):
        observation, *_ = env.step(fels.LEFT)
        frame = game.step(fels.LEFT)
    assert observation.shape == (40, 7) and observation.dtype == numpy.int16
    objects = frame.objects
    n = len(objects)
    columns = [objects[name] for name in ("kind", "x", "y", "scale", "shape", "dx", "dy")]
    assert numpy.array_equal(observation[:n], numpy.stack(columns, axis=1))
    assert not observation[n:].any(), "rows past the objects are empty (kind 0)"
    raw = fels.Env(seed=6, observation="datagram")
    observation, _ = raw.reset()
    assert observation.dtype == numpy.uint8
    assert observation.tobytes() == fels.Game(seed=6).reset().datagram


def test_frame_skip_holds_the_action_for_its_frames(fels):
    def final(skip, hold):
        env = fels.Env(seed=8, frames=600, frame_skip=skip)
        _, rewards, _, _, info = episode(env, lambda i: turn_and_fire(fels)(i // hold))
        return len(rewards), info["game"]

    steps4, game4 = final(4, 1)
    steps1, game1 = final(1, 4)
    assert game4 == game1, "four frames a step are four steps of the same keys"
    assert steps4 == (steps1 + 3) // 4


def test_episodes_without_a_seed_play_the_next_seeds(fels):
    env = fels.Env(seed=20, frames=200)
    seeds = [env.reset()[1]["seed"], env.reset()[1]["seed"], env.reset(seed=5)[1]["seed"],
             env.reset()[1]["seed"]]
    assert seeds == [20, 21, 5, 6]
    a, _ = fels.Env(seed=5).reset()
    b, _ = env.reset(seed=5)
    assert numpy.array_equal(a, b)


def test_spaces(fels):
    env = fels.Env()
    assert env.action_space.n == 32
    assert env.observation_space.shape == (48, 7)
    assert all(env.action_space.contains(env.action_space.sample()) for _ in range(20))
    assert env.observation_space.contains(env.observation_space.sample())
    assert 32 not in env.action_space and -1 not in env.action_space
    if importlib.util.find_spec("gymnasium") is not None:
        import gymnasium
        assert isinstance(env.action_space, gymnasium.spaces.Discrete)
        assert isinstance(env.observation_space, gymnasium.spaces.Box)
    else:
        assert isinstance(env.action_space, fels.spaces.Discrete)
        assert isinstance(env.observation_space, fels.spaces.Box)


def test_bad_arguments_are_refused(fels):
    for options, message in [({"frame_skip": 0}, "frame_skip"),
                             ({"observation": "pixels"}, "observation"),
                             ({"max_objects": 0}, "max_objects"), ({"ships": 2}, "ships")]:
        with pytest.raises(ValueError, match=message):
            fels.Env(**options)
    env = fels.Env()
    with pytest.raises(RuntimeError, match="reset"):
        env.step(0)
    env.reset()
    for action in (32, -1):
        with pytest.raises(ValueError, match="action"):
            env.step(action)
    env.step(numpy.int64(fels.FIRE))
    with pytest.raises(ValueError, match="options"):
        env.reset(options={"frames": 3})
