#!/usr/bin/env python3
"""The standard workload in SuperCollider's server (Debian supercollider-server), rendered
non-real-time (`scsynth -N`). Without sclang the synth definition (SCgf version 2) and the binary
OSC score are written here: one synth per voice, SinOsc (or the band-limited Saw) -> OnePole
(coefficient exp(-2 pi 2000 / 48000)) -> Out, every Out adding into bus 0, blocks of 64. The
server is given nodes and memory for every voice; what it refuses (FAILURE lines) fails the
render. The score's output file (raw 32-bit floats) gives the level of the sum."""

import math
import os
import re
import struct
import sys
import tempfile
from array import array

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import workload  # noqa: E402

TOOL, PACKAGE = "scsynth", "supercollider-server"
NAME, SAMPLE_TYPE = "SuperCollider (scsynth -N)", "32-bit"
WAVES = ("sine", "saw")
# What the server prints when it refuses a command or runs out of a resource.
REFUSALS = re.compile(r"FAILURE|exceeded|alloc failed|too many|not found|error", re.IGNORECASE)

AR, KR = 2, 1


def pstring(text):
    data = text.encode()
    return struct.pack(">B", len(data)) + data


def synthdef(name, wave):
    """SCgf v2: one def, constants [0, coefficient], parameter freq; Control -> SinOsc (phase 0)
    or Saw -> OnePole -> Out(0)."""
    coef = math.exp(-2.0 * math.pi * workload.CUTOFF / workload.RATE)
    constants = [0.0, coef]
    const = lambda k: (-1, k)

    def ugen(cls, rate, inputs, outputs, special=0):
        spec = pstring(cls) + struct.pack(">bii h", rate, len(inputs), outputs, special)
        for source, index in inputs:
            spec += struct.pack(">ii", source, index)
        return spec + bytes([rate]) * outputs

    ugens = [ugen("Control", KR, [], 1),
             ugen("SinOsc", AR, [(0, 0), const(0)], 1) if wave == "sine"
             else ugen("Saw", AR, [(0, 0)], 1),
             ugen("OnePole", AR, [(1, 0), const(1)], 1),
             ugen("Out", AR, [const(0), (2, 0)], 0)]
    body = pstring(name) + struct.pack(">i", len(constants))
    body += b"".join(struct.pack(">f", c) for c in constants)
    body += struct.pack(">if", 1, 440.0)              # parameters and initial values
    body += struct.pack(">i", 1) + pstring("freq") + struct.pack(">i", 0)
    body += struct.pack(">i", len(ugens)) + b"".join(ugens) + struct.pack(">h", 0)
    return b"SCgf" + struct.pack(">ih", 2, 1) + body


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(address, *args):
    tags, data = ",", b""
    for a in args:
        if isinstance(a, bytes):
            tags += "b"
            data += struct.pack(">i", len(a)) + a + b"\0" * (-len(a) % 4)
        elif isinstance(a, str):
            tags, data = tags + "s", data + osc_string(a)
        elif isinstance(a, float):
            tags, data = tags + "f", data + struct.pack(">f", a)
        else:
            tags, data = tags + "i", data + struct.pack(">i", a)
    return osc_string(address) + osc_string(tags) + data


def bundle(seconds, messages):
    """A score entry: its length, then the bundle at `seconds` (NTP 32.32 fixed point)."""
    tag = int(round(seconds * 2**32))
    body = b"#bundle\0" + struct.pack(">Q", tag)
    body += b"".join(struct.pack(">i", len(m)) + m for m in messages)
    return struct.pack(">i", len(body)) + body


def score(n, seconds, wave):
    start = [message("/d_recv", synthdef("voice", wave))]
    start += [message("/s_new", "voice", 1000 + i, 1, 0, "freq", f)
              for i, f in enumerate(workload.frequencies(n))]
    return bundle(0.0, start) + bundle(seconds, [message("/c_set", 0, 0)])


def server_limits(n):
    """Options giving the server room for n voices: nodes (a power of two) and real-time
    memory in kB."""
    nodes = 1 << (n + 64).bit_length()
    return ["-n", str(nodes), "-m", str(8192 + 8 * n)]


def render(n, seconds, wave="sine"):
    if wave not in WAVES:
        raise RuntimeError(f"no {wave} in scsynth")
    with tempfile.TemporaryDirectory() as folder:
        cmd, out = os.path.join(folder, "score.osc"), os.path.join(folder, "out.raw")
        with open(cmd, "wb") as f:
            f.write(score(n, seconds, wave))
        wall, _ = workload.timed(
            ["scsynth", "-N", cmd, "_", out, str(workload.RATE), "raw", "float",
             "-z", str(workload.BLOCK), "-i", "0", "-o", "1"] + server_limits(n), folder, REFUSALS,
            {"SC_SYNTHDEF_PATH": folder})  # a folder of its own, not the user's definitions
        samples = array("f")
        with open(out, "rb") as f:
            samples.frombytes(f.read())
    if len(samples) < seconds * workload.RATE:
        raise RuntimeError(f"scsynth wrote {len(samples)} samples, not {seconds:g} s")
    tail = samples[-workload.RATE:]
    return wall, math.sqrt(sum(x * x for x in tail) / len(tail)) if tail else 0.0


if __name__ == "__main__":
    workload.main(sys.modules[__name__])
