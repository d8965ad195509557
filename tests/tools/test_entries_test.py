#!/usr/bin/env python3
"""The ctest entries of a build folder (argument 1): the case that loads every core itself runs
in an entry that ctest runs alone, so no other suite borrows its load."""
import json
import os
import subprocess
import sys
import unittest

build = sys.argv.pop(1) if len(sys.argv) > 1 else os.getcwd()

LOADED_CASES = ["PlaysAgainAfterEachOfManyReturnsOfTheJackServerUnderLoad"]


def entries():
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    return json.loads(listing)["tests"]


def cases(entry):
    """The cases the entry's program runs with the entry's filter."""
    command = entry.get("command") or []
    if not command or not os.path.exists(command[0]):
        return []
    listed = subprocess.run(command + ["--gtest_list_tests"], capture_output=True, text=True,
                            timeout=120).stdout
    return [line.strip() for line in listed.splitlines() if line.startswith("  ")]


def properties(entry):
    return {p["name"]: p["value"] for p in entry.get("properties", [])}


class TestEntries(unittest.TestCase):
    def test_a_loaded_case_runs_alone(self):
        jack = [e for e in entries() if "jack" in e["name"]]
        for case in LOADED_CASES:
            holding = [e for e in jack if case in cases(e)]
            self.assertTrue(holding, case + " is in no entry")
            for entry in holding:
                self.assertTrue(properties(entry).get("RUN_SERIAL"),
                                entry["name"] + " runs beside other entries")


if __name__ == "__main__":
    unittest.main()
