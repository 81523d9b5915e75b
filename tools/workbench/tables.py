"""The printed report: a table per player and the comparison of two."""

from .results import COLUMNS, INTEGER_KEYS


def mean_text(name, summary):
    """"mean 440, 95 % confidence interval 420 to 460 (12 games)"; one game has no interval."""
    if summary["count"] < 2:
        return "%s %.0f (1 game: too few for an interval)" % (name, summary["mean"])
    lo, hi = summary["ci95"]
    return "%s %.0f, 95 %% confidence interval %.0f to %.0f (%d games)" % (
        name, summary["mean"], lo, hi, summary["count"])


def cell(value, fmt):
    if value is None:
        return "-"
    return fmt.format(value)


def print_table(title, rows, aggregates, out):
    headings = ["seed"] + [c[0] for c in COLUMNS]
    lines = []
    for r in rows:
        if r["ok"]:
            cells = [str(r["seed"])]
            for _, key, fmt in COLUMNS:
                cells.append(cell(r[key], "{}" if key in INTEGER_KEYS else fmt))
            lines.append(cells)
        else:
            lines.append([str(r["seed"]), "FAILED: " + r["error"]])
    stat_lines = []
    for stat in ("mean", "median", "stdev", "min", "max"):
        cells = [stat]
        for _, key, fmt in COLUMNS:
            a = aggregates.get(key)
            cells.append(cell(a[stat] if a else None,
                              "{}" if stat in ("min", "max") and key in INTEGER_KEYS else fmt))
        stat_lines.append(cells)
    widths = [len(h) for h in headings]
    for cells in lines + stat_lines:
        if len(cells) == len(headings):
            widths = [max(w, len(c)) for w, c in zip(widths, cells)]

    def fmt_row(cells):
        if len(cells) != len(headings):
            return cells[0].rjust(widths[0]) + "  " + cells[1]
        return "  ".join(c.rjust(w) for c, w in zip(cells, widths))

    failed = sum(1 for r in rows if not r["ok"])
    print(title + (" (%d failed)" % failed if failed else ""), file=out)
    print(fmt_row(headings), file=out)
    for cells in lines:
        print(fmt_row(cells), file=out)
    print("-" * (sum(widths) + 2 * (len(widths) - 1)), file=out)
    for cells in stat_lines:
        print(fmt_row(cells), file=out)
    score = aggregates.get("score")
    if score:
        print(mean_text("mean score", score), file=out)
    print(file=out)


def paired_line(paired):
    lo, hi = paired["ci95"]
    interval = ("95 %% confidence interval %.0f to %.0f" % (lo, hi) if paired["count"] > 1
                else "too few seeds for an interval")
    return ("paired on %d seed(s): %s - %s = %.0f points on average, %s; games won: %s %d, "
            "%s %d, ties %d"
            % (paired["count"], paired["first"], paired["second"], paired["meanDifference"],
               interval, paired["first"], paired["firstWins"], paired["second"],
               paired["secondWins"], paired["ties"]))


def print_comparison(players, results, paired, out):
    first, second = players
    a_all, b_all = results[first]["aggregates"], results[second]["aggregates"]
    print("means, %s against %s:" % (first, second), file=out)
    for heading, key, fmt in COLUMNS:
        a, b = a_all.get(key), b_all.get(key)
        ratio = "-"
        if a and b and b["mean"] != 0:
            ratio = "%.2fx" % (a["mean"] / b["mean"])
        print("  %-10s  %12s  %12s  %8s" % (heading, cell(a["mean"] if a else None, fmt),
                                            cell(b["mean"] if b else None, fmt), ratio),
              file=out)
    print(paired_line(paired), file=out)
    print(file=out)


def print_report(players, frames, mode_title, results, paired, out, plain_program=None):
    for player in players:
        program = results[player]["program"]
        name = player if program in (None, plain_program) else "%s (%s)" % (player, program)
        print_table("%s, %s, %d frames per game" % (name, mode_title, frames),
                    results[player]["games"], results[player]["aggregates"], out)
    if paired is not None:
        print_comparison(players, results, paired, out)
    print("stdev: sample standard deviation; hit ratio: hits per shot fired; the 95 % intervals "
          "are Student's t intervals of the mean; aggregates over the games that finished",
          file=out)
