"""A player's settings: the table felsarena lists, a search space narrowed by a file, and
the settings files that felsarena --settings and felspilot --settings read."""

import re
import subprocess

LISTING_LINE = re.compile(r"^(\S+)\s+(-?\d+)\s+(-?\d+)\.\.(-?\d+)\s+(.*)$")
RANGE = re.compile(r"^(-?\d+)\s*\.\.\s*(-?\d+)$")
INTEGER = re.compile(r"^-?\d+$")


class SettingsError(Exception):
    pass


def read_table(arena_path, player):
    """The player's settings from the arena: a list of dicts with name, default, low, high and
    meaning, in the arena's order."""
    process = subprocess.run([arena_path, "--player", player, "--list-settings"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if process.returncode != 0:
        message = process.stderr.strip().splitlines()
        raise SettingsError(message[0] if message else "felsarena --list-settings failed")
    table = []
    for line in process.stdout.splitlines():
        match = LISTING_LINE.match(line)
        if not match:
            raise SettingsError("felsarena --list-settings printed '%s'" % line)
        name, default, low, high, meaning = match.groups()
        table.append({"name": name, "default": int(default), "low": int(low),
                      "high": int(high), "meaning": meaning})
    return table


def defaults(table):
    return {s["name"]: s["default"] for s in table}


def whole_space(table):
    """Every setting over its whole range: name to ("range", low, high)."""
    return {s["name"]: ("range", s["low"], s["high"]) for s in table}


def read_space(path, table):
    """A search space from a file: one setting a line, "NAME" (its whole range),
    "NAME = LOW..HIGH" or "NAME = A, B, C" (choices), '#' comments. Each within the table's
    range."""
    known = {s["name"]: s for s in table}
    space = {}
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise SettingsError("cannot read %s: %s" % (path, error.strerror))
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        where = "%s line %d: " % (path, number)
        name, _, value = (part.strip() for part in text.partition("="))
        if name not in known:
            raise SettingsError(where + "unknown setting '%s'" % name)
        s = known[name]
        if not value:
            space[name] = ("range", s["low"], s["high"])
            continue
        match = RANGE.match(value)
        if match:
            low, high = int(match.group(1)), int(match.group(2))
            if low >= high:
                raise SettingsError(where + "%s: empty range %s" % (name, value))
            values = [low, high]
            entry = ("range", low, high)
        else:
            items = [v.strip() for v in value.split(",")]
            if not all(INTEGER.match(v) for v in items):
                raise SettingsError(where + "%s: not LOW..HIGH nor whole numbers: '%s'"
                                    % (name, value))
            values = [int(v) for v in items]
            entry = ("choices", list(dict.fromkeys(values)))
        for v in values:
            if not s["low"] <= v <= s["high"]:
                raise SettingsError(where + "%s: %d is outside its range %d..%d"
                                    % (name, v, s["low"], s["high"]))
        space[name] = entry
    if not space:
        raise SettingsError("%s names no setting" % path)
    return space


def settings_text(values, table, comments=()):
    """A settings file: the comment lines, then every setting of the table as NAME = VALUE
    with its meaning (and its default where the value differs)."""
    lines = ["# " + c for c in comments]
    for s in table:
        value = values.get(s["name"], s["default"])
        note = s["meaning"] + ("" if value == s["default"] else "; default %d" % s["default"])
        lines.append("%-17s = %6d  # %s" % (s["name"], value, note))
    return "\n".join(lines) + "\n"
