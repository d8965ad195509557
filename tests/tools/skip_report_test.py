#!/usr/bin/env python3
"""tools/skip-report on small ctest logs: the skips it lists with their reasons, and under CI the
run it fails for a skip whose reason is not one of the machine's."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import unittest

here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "..", "..", "tools", "skip-report")
loader = importlib.machinery.SourceFileLoader("skip_report", script)
spec = importlib.util.spec_from_loader("skip_report", loader)
skip_report = importlib.util.module_from_spec(spec)
loader.exec_module(skip_report)

machine = os.path.join(here, "fixtures", "machine_skips.log")
other = os.path.join(here, "fixtures", "other_skips.log")


def run(logs, ci):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = skip_report.report(logs, ci)
    return status, out.getvalue()


class SkipReport(unittest.TestCase):
    def test_skips_are_listed_with_their_reasons(self):
        self.assertEqual(skip_report.skips(machine), [
            ("HIDUinputTest.GamepadMadeThroughUinputReachesTheListener",
             "no /dev/uinput (missing or not writable here): no uinput gamepad to read"),
            # A reason of several lines is joined; the program's log lines are left out.
            ("ArpeggiatorJackTest.NotesLeaveInOrder",
             "JACK counted 2 late cycles at the lost notes' frames: frame 12800"),
        ])
        self.assertEqual(skip_report.skips(other), [
            ("WavRender.SineReachesSox", "sox is missing or did not start; skipped"),
            ("WavRender.Silent", "(no reason given)"),
            ("WavRender.Root", "a reason that mentions JACK counted cycles later in its text"),
        ])

    def test_ci_fails_only_skips_that_are_not_the_machines(self):
        cases = [
            # logs, CI, status, the skips named as not the machine's
            ([machine], False, 0, []),
            ([machine], True, 0, []),
            ([machine, other], False, 0, []),
            ([machine, other], True, 1,
             ["WavRender.SineReachesSox", "WavRender.Silent", "WavRender.Root"]),
        ]
        for logs, ci, status, refused in cases:
            with self.subTest(logs=[os.path.basename(log) for log in logs], ci=ci):
                got, text = run(logs, ci)
                self.assertEqual(got, status, text)
                self.assertIn('"no /dev/uinput...", "JACK counted..."', text)
                named = text.split("(CI fails them):")[1] if refused else ""
                self.assertEqual([line.split(": ")[1] for line in named.strip().splitlines()],
                                 refused)

    def test_a_build_without_a_run_is_said_so(self):
        status, text = run(["no-such-build-folder"], True)
        self.assertEqual(status, 0)
        self.assertIn("== skipped tests (no-such-build-folder): no test run", text)


if __name__ == "__main__":
    unittest.main()
