#!/usr/bin/env python3
"""The standard workload in Pure Data (Debian puredata-core): osc~ -> lop~ 2000, run by
`pd -batch`; the patch quits itself after the render and prints the last RMS level (dB, 0 for
silence) of the sum. The voices sit in subpatches of GROUP voices, every lop~ of one into its
outlet~ and every outlet~ into one inlet (Pd sums a fan-in), as a user lays out a big patch: Pd
checks each new connection against every connection of its canvas, so one canvas of N voices
takes time in N squared to load (38 s at N = 10000), while the subpatches' few hundred extra
additions a block are a small part of the render."""

import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import workload  # noqa: E402

TOOL, PACKAGE = "pd", "puredata-core"
NAME, SAMPLE_TYPE = "Pure Data (pd -batch)", "32-bit"
WAVES = ("sine",)  # Pd has no band-limited saw of its own
GROUP = 100  # voices per subpatch
# What Pd prints when it refuses part of a patch.
REFUSALS = re.compile(r"error|couldn't create|can't connect|bad arguments", re.IGNORECASE)


def patch(n, seconds):
    lines = ["#N canvas 0 0 400 300 10;",
             "#X obj 10 10 loadbang;",
             "#X msg 10 30 \\; pd dsp 1;",
             f"#X obj 10 50 delay {seconds * 1000.0:.0f};",
             "#X obj 10 70 env~ 8192;",
             "#X obj 10 90 f;",
             "#X obj 10 110 print level;",
             "#X msg 10 130 \\; pd quit;",
             "#X obj 10 150 t b b;"]
    links = [(0, 0, 1, 0), (0, 0, 2, 0), (2, 0, 7, 0), (7, 1, 4, 0), (7, 0, 6, 0),
             (3, 0, 4, 1), (4, 0, 5, 0)]
    voices = workload.frequencies(n)
    for g, first in enumerate(range(0, n, GROUP)):
        lines += subpatch(voices[first:first + GROUP], g)
        links.append((8 + g, 0, 3, 0))
    lines += connections(links)
    return "\n".join(lines) + "\n"


def connections(links):
    return [f"#X connect {a} {b} {c} {d};" for a, b, c, d in links]


def subpatch(frequencies, g):
    """A subpatch of one group's voices (object 0 its outlet~), placed as object g + 8."""
    lines = [f"#N canvas 0 0 400 300 voices{g} 0;", "#X obj 10 10 outlet~;"]
    links = []
    for i, f in enumerate(frequencies):
        osc, lop = 1 + 2 * i, 2 + 2 * i
        lines += [f"#X obj 100 {10 + i} osc~ {f:.6g};", f"#X obj 200 {10 + i} lop~ 2000;"]
        links += [(osc, 0, lop, 0), (lop, 0, 0, 0)]
    return lines + connections(links) + [f"#X restore 300 {10 + g} pd voices{g};"]


def render(n, seconds, wave="sine"):
    if wave not in WAVES:
        raise RuntimeError(f"no {wave} in Pd")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "workload.pd")
        with open(path, "w") as out:
            out.write(patch(n, seconds))
        wall, text = workload.timed(
            ["pd", "-batch", "-nogui", "-noaudio", "-stderr", "-r", str(workload.RATE),
             "-open", path], folder, REFUSALS)
    level = [float(l.split(":")[1]) for l in text.splitlines() if l.startswith("level:")]
    return wall, level[-1] if level else 0.0


if __name__ == "__main__":
    workload.main(sys.modules[__name__])
