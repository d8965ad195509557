"""The standard workload as the peer scripts render it, and how they time a render.

N sines at 110 + 3.7 i Hz (i = 0 .. N-1), each through a one-pole low pass at 2 kHz, summed;
48 kHz, blocks of 64, offline. A figure is ns per module-sample with 2N + 1 modules (the
oscillators, the filters and the sum), from the time of a long render minus a short one, so that
start-up and loading fall out. Every render must report a non-zero level of its sum.
"""

import os
import subprocess
import sys
import time

RATE = 48000
BLOCK = 64
CUTOFF = 2000.0


def frequencies(n):
    return [110.0 + 3.7 * i for i in range(n)]


def durations(n):
    """Seconds of audio of the short and the long render (about 1.5e9 module-samples: a few
    seconds of work)."""
    long_s = max(2.0, float(round(1.5e9 / (RATE * (2 * n + 1)))))
    return long_s / 10, long_s


def timed(command, cwd):
    """Wall seconds and output of one run pinned to the benchmark core."""
    pinned = ["taskset", "-c", os.environ.get("CORE", "5")] + command
    start = time.perf_counter()
    done = subprocess.run(pinned, cwd=cwd, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({done.returncode}): {done.stderr[-400:]}")
    return seconds, done.stdout + done.stderr


def repeats():
    """How often each render runs (REPEATS, default 3); the fastest counts."""
    return int(os.environ.get("REPEATS", "3"))


def measure(n, render, times=None):
    """ns per module-sample; render(n, seconds) runs one render and returns (wall s, level)."""
    times = times or repeats()
    short_s, long_s = durations(n)
    best = {}
    for seconds in (short_s, long_s):
        for _ in range(times):
            wall, level = render(n, seconds)
            if not level > 0.0:
                raise RuntimeError(f"silent render (level {level}): the patch is wrong")
            best[seconds] = min(best.get(seconds, wall), wall)
    samples = (long_s - short_s) * RATE
    return 1e9 * (best[long_s] - best[short_s]) / (samples * (2 * n + 1))


def main(peer):
    """Command line of a peer script: the N values as arguments (default 100 1000)."""
    for n in [int(a) for a in sys.argv[1:]] or [100, 1000]:
        print(f"{peer.NAME}\t{n}\t{measure(n, peer.render):.2f}\t{peer.SAMPLE_TYPE}", flush=True)
