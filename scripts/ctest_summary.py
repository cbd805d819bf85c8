#!/usr/bin/env python3
"""Sums up one ctest run: a line per test group, the output of every test
that did not pass, and last a line "NAME: N passed, N failed".

    scripts/ctest_summary.py NAME BUILD_DIR JUNIT_XML

A test's group is its first label (the unit tests carry "unit"), or else its
name up to the first dot (octave, octave-mex, package, ...).
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

MAX_LINES = 200


def groups_by_name(build_dir):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir,
                             capture_output=True, text=True, check=True).stdout
    groups = {}
    for test in json.loads(listing).get("tests", []):
        labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
        name = test["name"]
        groups[name] = labels[0][0] if labels and labels[0] else name.split(".")[0]
    return groups


def outcome(case):
    if case.find("failure") is not None or case.get("status") == "fail":
        return "failed"
    if case.get("status") == "run":
        return "passed"
    if case.find("skipped") is not None or case.get("status") == "disabled":
        return "skipped"
    return "failed"  # not run: its executable is missing, or it could not start


def main():
    stage, build_dir, junit = sys.argv[1:4]
    groups = groups_by_name(build_dir)
    rows = {}
    failures = []
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
        group = groups.get(name, name.split(".")[0])
        row = rows.setdefault(group, {"passed": 0, "failed": 0, "skipped": 0, "time": 0.0})
        result = outcome(case)
        row[result] += 1
        row["time"] += float(case.get("time") or 0)
        if result == "failed":
            out = case.find("system-out")
            why = case.find("failure")
            why = (why.get("message") if why is not None else "") or case.get("status")
            failures.append((name, why, (out.text or "") if out is not None else ""))

    width = max([len(g) for g in rows] + [5])
    for group in sorted(rows):
        r = rows[group]
        skipped = f", {r['skipped']} skipped" if r["skipped"] else ""
        print(f"{stage}: {group:<{width}}  {r['passed']:4d} passed, {r['failed']} failed{skipped}"
              f"  ({r['time']:.1f} s of test time)")
    for name, why, text in failures:
        lines = text.rstrip("\n").split("\n")
        print(f"---- FAILED ({why}): {name}")
        if len(lines) > MAX_LINES:
            print(f"(last {MAX_LINES} of {len(lines)} lines; all of them in {junit})")
            lines = lines[-MAX_LINES:]
        print("\n".join(lines))
        print("----")
    passed = sum(r["passed"] for r in rows.values())
    failed = sum(r["failed"] for r in rows.values())
    print(f"{stage}: {passed} passed, {failed} failed")


if __name__ == "__main__":
    main()
