#!/usr/bin/env python3
"""The standard workload in Csound (Debian csound, 64-bit samples): one instrument instance per
voice (poscil, or vco2's band-limited saw, -> tone 2000) adding into one global audio sum,
ksmps 64, no sound output (-n); a last instrument measures the sum's RMS level and prints its
peak at the end. Errors Csound reports (init or performance errors) fail the render."""

import os
import sys
import re
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import workload  # noqa: E402

TOOL, PACKAGE = "csound", "csound"
NAME, SAMPLE_TYPE = "Csound (-n)", "64-bit"
WAVES = ("sine", "saw")
# Csound's reports of a failure; its closing "0 errors in performance" is not one.
REFUSALS = re.compile(r"INIT ERROR|PERF ERROR|error:|[1-9][0-9]* errors in performance|"
                      r"overall samples out of range: +[1-9]|failed|not found", re.IGNORECASE)
OSCILLATORS = {"sine": "poscil 1, p4", "saw": "vco2 1, p4"}  # vco2's mode 0: the saw

ORCHESTRA = """sr = {rate}
ksmps = {block}
nchnls = 1
0dbfs = 1
gaSum init 0
instr 1
  aWave {oscillator}
  aLow tone aWave, {cutoff:g}
  gaSum = gaSum + aLow
endin
instr 99
  kPeak init 0
  kRms rms gaSum
  kPeak max kPeak, kRms
  gaSum = 0
  if timeinstk() == p3 * kr - 1 then
    printks "level: %f\\n", 0, kPeak
  endif
endin
"""


def document(n, seconds, wave="sine"):
    orchestra = ORCHESTRA.format(rate=workload.RATE, block=workload.BLOCK, cutoff=workload.CUTOFF,
                                 oscillator=OSCILLATORS[wave])
    score = [f"i1 0 {seconds:g} {f:.6g}" for f in workload.frequencies(n)]
    score.append(f"i99 0 {seconds:g}")
    return ("<CsoundSynthesizer>\n<CsInstruments>\n" + orchestra + "</CsInstruments>\n"
            "<CsScore>\n" + "\n".join(score) + "\n</CsScore>\n</CsoundSynthesizer>\n")


def render(n, seconds, wave="sine"):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "workload.csd")
        with open(path, "w") as out:
            out.write(document(n, seconds, wave))
        wall, text = workload.timed(["csound", "-n", "-d", "-m0", "-+msg_color=0", path], folder,
                                    REFUSALS)
    level = re.findall(r"level: ([0-9.eE+-]+)", text)
    return wall, float(level[-1]) if level else 0.0


if __name__ == "__main__":
    workload.main(sys.modules[__name__])
