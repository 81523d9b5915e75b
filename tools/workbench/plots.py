"""Pictures: the players' score distributions and their mean score over a game (evaluate),
and a study's optimisation history and the settings' importances (tune), through
matplotlib without a display."""

import os
import random
import statistics

from . import cli, stats


def pyplot():
    matplotlib = cli.need("matplotlib", "python3-matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def score_traces(rows):
    return [r["scoreTrace"] for r in rows if r["ok"] and r.get("scoreTrace")]


def mean_trace(rows, trace_frames, length):
    """The mean score at each of `length` traced frames over the games, with its 95 % interval;
    a game that ended before a frame counts with its final score there."""
    traces = score_traces(rows)
    if not traces:
        return None
    frames, means, lows, highs = [], [], [], []
    for i in range(length):
        values = [t[i] if i < len(t) else t[-1] for t in traces]
        lo, hi = stats.mean_interval(values)
        frames.append(i * trace_frames)
        means.append(statistics.fmean(values))
        lows.append(lo)
        highs.append(hi)
    return frames, means, lows, highs


def evaluation_plot(path, players, frames, seeds, mode_title, report):
    """Score distributions side by side and, where the games were traced, the mean score
    over the frames of a game."""
    plt = pyplot()

    results = report["players"]
    colours = ["tab:blue", "tab:orange"]
    trace_frames = report.get("traceFrames") or 0
    # Every player's curve runs to the end of the longest game.
    length = max([len(t) for p in players for t in score_traces(results[p]["games"])],
                 default=0)
    traces = {p: mean_trace(results[p]["games"], trace_frames, length) if trace_frames else None
              for p in players}
    with_traces = any(traces.values())
    figure, axes = plt.subplots(1, 2 if with_traces else 1, squeeze=False,
                                figsize=(13 if with_traces else 6.5, 6))
    figure.suptitle("%s, %d frames per game, %d seed(s)"
                    % (mode_title, frames, seeds))

    left = axes[0][0]
    jitter = random.Random(1)  # the same picture for the same games
    for i, player in enumerate(players):
        scores = [r["score"] for r in results[player]["games"] if r["ok"]]
        if not scores:
            continue
        position = i + 1
        colour = colours[i % len(colours)]
        left.boxplot([scores], positions=[position], widths=0.5, showfliers=False,
                     medianprops={"color": "black"})
        left.scatter([position + jitter.uniform(-0.18, 0.18) for _ in scores], scores, s=14,
                     alpha=0.55, color=colour, edgecolors="none", zorder=3)
        score = results[player]["aggregates"]["score"]
        lo, hi = score["ci95"]
        left.errorbar([position + 0.36], [score["mean"]],
                      yerr=[[score["mean"] - lo], [hi - score["mean"]]], fmt="D",
                      color="black", capsize=4, markersize=5, zorder=4)
    left.set_xticks(range(1, len(players) + 1))
    left.set_xticklabels(["%s\n(%d games)" % (p, results[p]["aggregates"]["score"]["count"]
                                               if "score" in results[p]["aggregates"] else 0)
                          for p in players])
    left.set_xlim(0.4, len(players) + 0.8)
    left.set_ylabel("score")
    left.set_title("score per game: box = quartiles and median,\n"
                   "dots = games, diamond = mean with its 95 % interval", fontsize=10)
    left.grid(axis="y", alpha=0.3)
    footer = []
    for player in players:
        score = results[player]["aggregates"].get("score")
        if score:
            footer.append("%s: mean %.0f (95 %% interval %.0f to %.0f), median %.0f"
                          % (player, score["mean"], score["ci95"][0], score["ci95"][1],
                             score["median"]))
    if "paired" in report:
        p = report["paired"]
        footer.append("paired on %d seed(s): %s - %s = %.0f (95 %% interval %.0f to %.0f)"
                      % (p["count"], p["first"], p["second"], p["meanDifference"], p["ci95"][0],
                         p["ci95"][1]))
        footer.append("games won: %s %d, %s %d, ties %d"
                      % (p["first"], p["firstWins"], p["second"], p["secondWins"], p["ties"]))

    if with_traces:
        right = axes[0][1]
        for i, player in enumerate(players):
            if not traces[player]:
                continue
            frames, means, lows, highs = traces[player]
            colour = colours[i % len(colours)]
            right.plot(frames, means, color=colour, label=player)
            right.fill_between(frames, lows, highs, color=colour, alpha=0.2, linewidth=0)
        right.set_xlabel("frame of the game")
        right.set_ylabel("mean score")
        right.set_title("mean score over the game, band = 95 % interval\n"
                        "(a game that ended counts with its final score)", fontsize=10)
        right.set_xlim(left=0)
        right.set_ylim(bottom=0)
        right.grid(alpha=0.3)
        right.legend(loc="upper left")
    figure.tight_layout(rect=(0, 0.035 * len(footer), 1, 1))
    figure.text(0.01, 0.01, "\n".join(footer), fontsize=9, va="bottom", family="monospace")
    figure.savefig(path, dpi=100)
    plt.close(figure)


PICTURES = ("history.png", "importances.png")


def check_study_plots(directory):
    """Why `directory` cannot take the study's pictures, or None; checked before the study."""
    shown = directory
    if os.path.isdir(directory):
        return None if os.access(directory, os.W_OK) else "cannot write in %s" % shown
    if os.path.exists(directory):
        return ("--plot names a directory for %s; %s is a file" % (" and ".join(PICTURES), shown))
    if os.path.splitext(directory.rstrip("/"))[1]:
        return ("--plot takes a directory for %s, not a file name like %s (make the directory "
                "first to use that name)" % (" and ".join(PICTURES), shown))
    parent = os.path.dirname(os.path.abspath(directory.rstrip("/")))
    if not os.path.isdir(parent):
        return ("--plot %s: %s does not exist (only the last part of the path is made)"
                % (shown, parent))
    if not os.access(parent, os.W_OK):
        return "--plot %s: cannot make it in %s" % (shown, parent)
    return None


def study_plots(study, directory):
    """The study's optimisation history and the settings' importances as PNG files in
    `directory`; the paths written, and why a picture was left out."""
    import warnings
    import optuna
    from optuna.visualization import matplotlib as study_matplotlib
    plt = pyplot()
    if not os.path.isdir(directory):
        os.mkdir(directory)  # one level: the command line was checked before the study
    written, skipped = [], []
    pictures = [(PICTURES[0], study_matplotlib.plot_optimization_history),
                (PICTURES[1], study_matplotlib.plot_param_importances)]
    for name, draw in pictures:
        path = os.path.join(directory, name)
        with warnings.catch_warnings():
            # Optuna marks its matplotlib plots experimental.
            warnings.simplefilter("ignore", optuna.exceptions.ExperimentalWarning)
            try:
                axes = draw(study)
            except (ValueError, RuntimeError, ZeroDivisionError) as error:
                skipped.append("%s: %s" % (name, error))
                continue
        figure = axes.figure
        figure.set_size_inches(9, 5.5)
        figure.tight_layout()
        figure.savefig(path, dpi=100)
        plt.close(figure)
        written.append(path)
    return written, skipped
