"""The figures that decide between players, from scipy: a column's summary with the 95 %
interval of its mean (Student's t), and the paired comparison of two players on the same
seeds. The arena computes the same figures in C++; both agree to every digit they print."""

import math
import statistics

from . import cli

stats = cli.need("scipy.stats", "python3-scipy")

CONFIDENCE = 0.95


def mean_interval(values):
    """The 95 % confidence interval of the mean of values, [lo, hi]; a point for fewer than 2
    values or no spread."""
    mean = statistics.fmean(values)
    if len(values) < 2:
        return [mean, mean]
    sem = stats.sem(values)
    if sem == 0:
        return [mean, mean]
    low, high = stats.t.interval(CONFIDENCE, len(values) - 1, loc=mean, scale=sem)
    return [float(low), float(high)]


def summary(values, interval=True):
    """mean, median, stdev, min, max, count and, with `interval`, ci95; None without values."""
    if not values:
        return None
    result = {
        "mean": statistics.fmean(values),
        "median": statistics.median(values),
        "stdev": statistics.stdev(values) if len(values) > 1 else 0.0,
        "min": min(values),
        "max": max(values),
        "count": len(values),
    }
    if interval:
        result["ci95"] = mean_interval(values)
    return result


def paired(first, second, first_scores, second_scores):
    """first against second on the seeds both have: dicts of seed to score."""
    seeds = [s for s in first_scores if s in second_scores]
    differences = [first_scores[s] - second_scores[s] for s in seeds]
    return {"first": first, "second": second, "count": len(differences),
            "meanDifference": statistics.fmean(differences) if differences else 0.0,
            "ci95": mean_interval(differences) if differences else [0.0, 0.0],
            "firstWins": sum(1 for d in differences if d > 0),
            "secondWins": sum(1 for d in differences if d < 0),
            "ties": sum(1 for d in differences if d == 0)}


def standard_error(values):
    return float(stats.sem(values)) if len(values) > 1 else math.inf
