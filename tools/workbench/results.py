"""Rows of the tables from the games' JSON (the arena's or the host's), and each player's
figures over them."""

from . import stats

# The table's columns: heading, key in a row, format.
COLUMNS = [
    ("score", "score", "{:.0f}"),
    ("frames", "frames", "{:.0f}"),
    ("ships lost", "shipsLost", "{:.1f}"),
    ("waves", "waves", "{:.1f}"),
    ("saucers", "saucers", "{:.1f}"),
    ("hit ratio", "hitRatio", "{:.3f}"),
    ("hyperspace", "hyperspaceJumps", "{:.1f}"),
]
INTEGER_KEYS = {"score", "frames", "shipsLost", "waves", "saucers", "hyperspaceJumps"}


def game_row(player, seed, g):
    """A row of the table from a summary of one game (felshost's or the arena's fields)."""
    shots = g["shotsFired"]
    return {
        "player": player,
        "seed": seed,
        "ok": True,
        "score": g["score"],
        "frames": g["frames"],
        "shipsLost": g["shipsLost"],
        "waves": g["waves"],
        "saucers": g["saucersDestroyed"],
        "hitRatio": round(g["hits"] / shots, 4) if shots > 0 else None,
        "hyperspaceJumps": g["hyperspaceJumps"],
        "asteroids": g["asteroidsDestroyed"],
        "shotsFired": shots,
        "hits": g["hits"],
        "ended": g["ended"],
        "initials": g["initials"],
    }


def arena_row(g):
    """A row from one of the arena's games, failed or not."""
    if g.get("failed"):
        return {"player": g["player"], "seed": g["seed"], "ok": False,
                "error": "%s (after %d frames)" % (g.get("error") or "failed", g.get("frames", 0)),
                "frames": g.get("frames")}
    row = game_row(g["player"], g["seed"], g)
    row["scoreTrace"] = g.get("scoreTrace", [])
    row["virtualSeconds"] = g.get("virtualSeconds")
    if "turnTimes" in g:
        row["turnTimes"] = g["turnTimes"]
    return row


def aggregate(rows, key):
    values = [r[key] for r in rows if r["ok"] and r.get(key) is not None]
    return stats.summary(values, interval=key == "score")


def player_results(players, rows, program):
    results = {}
    for player in players:
        player_rows = [r for r in rows if r["player"] == player]
        aggregates = {key: aggregate(player_rows, key) for _, key, _ in COLUMNS}
        results[player] = {
            "program": program(player),
            "games": player_rows,
            "failed": sum(1 for r in player_rows if not r["ok"]),
            "aggregates": {k: v for k, v in aggregates.items() if v is not None},
        }
    return results


def scores_by_seed(rows):
    return {r["seed"]: r["score"] for r in rows if r["ok"]}


def paired_comparison(first, second, results):
    """first's scores against second's on the seeds where both games finished."""
    return stats.paired(first, second, scores_by_seed(results[first]["games"]),
                        scores_by_seed(results[second]["games"]))
