"""Embedded oct-files against the same workloads in the substitute host.

    compare_hosts.py <subhost_bench JSON output> <octave_bench CSV output>

Prints, for every workload that both ran, the median of the command in the
substitute host (Google Benchmark, the command's own call) and of the
embedded oct-file in Octave (the Octave call, its argument views and the
copy of the result included), and their ratio.
"""
import csv
import json
import sys


def main(subhost_json, octave_csv):
    with open(subhost_json) as f:
        runs = json.load(f)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    subhost = {}
    for r in runs:
        name = r.get("run_name", r["name"])
        if r.get("aggregate_name") == "median" and name.endswith("/command"):
            subhost[name[: -len("/command")]] = r["real_time"] * scale[r["time_unit"]]
    with open(octave_csv) as f:
        octave = {row["workload"]: float(row["embedded"]) for row in csv.DictReader(f)}
    print("  %-42s %12s %12s %7s" % ("workload", "subst. host", "embedded", "ratio"))
    for name, t in octave.items():
        if name in subhost:
            print("  %-42s %12s %12s %7.2f" % (name, fmt(subhost[name]), fmt(t), t / subhost[name]))
    print("  (ratio: embedded oct-file over the substitute host; target at most 1.15)")


def fmt(t):
    return "%.3f ms" % (t * 1e3) if t >= 1e-3 else "%.1f us" % (t * 1e6)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
