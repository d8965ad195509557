"""The standard workload as the peer scripts render it, and how they time a render.

N oscillators (a sine, or a band-limited saw where the program has one), each through a one-pole
low pass at 2 kHz, summed; 48 kHz, blocks of 64, offline. Voice i sounds at 110 + 3.7 (i mod
5000) Hz: below 18.7 kHz, under Nyquist, at every N. A figure is ns per module-sample with
2N + 1 modules (the oscillators, the filters and the sum), from the time of a long render minus
that of a short one (the program's start and load, reported beside it), so that start-up and
loading fall out. The long render is some 3e9 module-samples, at least 2 s: seconds of work,
long beside a peer's start. Every render must report a non-zero level of its sum, and a render
whose program reports a refusal or an error on its output or error stream fails.
"""

import os
import subprocess
import sys
import time

RATE = 48000
BLOCK = 64
CUTOFF = 2000.0
SPREAD = 5000  # voices at distinct frequencies, a step of 3.7 Hz apart
SHORT_S = 0.1


def frequencies(n):
    return [110.0 + 3.7 * (i % SPREAD) for i in range(n)]


def durations(n):
    """Seconds of audio of the short and the long render."""
    return SHORT_S, max(2.0, float(round(3e9 / (RATE * (2 * n + 1)))))


def timed(command, cwd, refusals, env=None):
    """Wall seconds and output of one run pinned to the benchmark core (with `env` added to the
    environment). The run fails when it exits with an error or a line of its output matches
    `refusals` (a compiled pattern)."""
    pinned = ["taskset", "-c", os.environ.get("CORE", "5")] + command
    start = time.perf_counter()
    done = subprocess.run(pinned, cwd=cwd, capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})))
    seconds = time.perf_counter() - start
    text = done.stdout + done.stderr
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({done.returncode}): {text[-400:]}")
    refused = [line for line in text.splitlines() if refusals.search(line)]
    if refused:
        more = f" (and {len(refused) - 3} more)" if len(refused) > 3 else ""
        raise RuntimeError(f"{command[0]} reported: {' | '.join(refused[:3])}{more}")
    return seconds, text


def repeats():
    """How often each render runs (REPEATS, default 3); the fastest counts."""
    return int(os.environ.get("REPEATS", "3"))


def measure(n, render, wave="sine", times=None):
    """(ns per module-sample, seconds of the short render); render(n, seconds, wave) runs one
    render and returns (wall s, level)."""
    times = times or repeats()
    short_s, long_s = durations(n)
    best = {}
    for seconds in (short_s, long_s):
        for _ in range(times):
            wall, level = render(n, seconds, wave)
            if not level > 0.0:
                raise RuntimeError(f"silent render (level {level}): the patch is wrong")
            best[seconds] = min(best.get(seconds, wall), wall)
    samples = (long_s - short_s) * RATE
    return 1e9 * (best[long_s] - best[short_s]) / (samples * (2 * n + 1)), best[short_s]


def main(peer):
    """Command line of a peer script: the N values as arguments (default 100 1000)."""
    for n in [int(a) for a in sys.argv[1:]] or [100, 1000]:
        for wave in peer.WAVES:
            ns, start = measure(n, peer.render, wave)
            print(f"{peer.NAME} ({wave})\t{n}\t{ns:.2f}\tstart {start:.2f} s\t{peer.SAMPLE_TYPE}",
                  flush=True)
