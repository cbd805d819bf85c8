"""Embedded oct-files against the same workloads in the substitute host.

    compare_hosts.py <subhost_bench> <folder of the oct-files> [--rounds R]

The two hosts run in separate processes, so they cannot be interleaved call
by call. Instead each round runs every command workload once in the
substitute host (subhost_bench, the command's own call) and once as an
embedded oct-file in Octave (octave_bench.m in its 'embedded' mode: the
Octave call, its argument views and the result's handover included), the
two in alternating order from round to round, so that a change of load on
the machine reaches both. Prints for every workload that both ran the
median time of each host over the rounds and the median of the rounds'
ratios (embedded over substitute host), beside an Octave builtin that makes
a result of the same size in the same rounds.
"""
import argparse
import csv
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def subhost_round(bench, out):
    subprocess.run(
        [bench, "--benchmark_filter=/command$", "--benchmark_repetitions=1",
         "--benchmark_min_time=0.2", "--benchmark_out=" + out, "--benchmark_out_format=json"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for r in runs:
        name = r.get("run_name", r["name"])
        if name.endswith("/command") and r.get("run_type", "iteration") == "iteration":
            times[name[: -len("/command")]] = r["real_time"] * SCALE[r["time_unit"]]
    return times


def octave_round(octdir, out):
    script = os.path.join(ROOT, "scripts", "octave.sh")
    expr = "addpath('%s'); addpath('%s'); octave_bench(1, '%s', 'embedded')" % (
        octdir, os.path.join(ROOT, "bench"), out)
    subprocess.run([script, "--eval", expr], check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return {row["workload"]: (float(row["embedded"]), float(row["builtin"]))
                for row in csv.DictReader(f)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("octdir")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    subhost, embedded, builtin = {}, {}, {}
    with tempfile.TemporaryDirectory() as tmp:
        for r in range(args.rounds):
            order = [0, 1] if r % 2 == 0 else [1, 0]
            for side in order:
                if side == 0:
                    times, into = subhost_round(args.bench, os.path.join(tmp, "s.json")), subhost
                else:
                    times, into = octave_round(args.octdir, os.path.join(tmp, "o.csv")), embedded
                for name, t in times.items():
                    if side == 1:
                        t, b = t
                        builtin.setdefault(name, []).append(b)
                    into.setdefault(name, []).append(t)
            print("  round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)
    print("Embedded oct-files over the substitute host, %d alternating rounds:" % args.rounds)
    print("  %-42s %12s %12s %7s %13s %12s" % ("workload", "subst. host", "embedded", "ratio",
                                               "rounds' range", "builtin"))
    for name, t in embedded.items():
        s = subhost.get(name)
        if not s or len(s) != len(t):
            continue
        ratios = [e / h for e, h in zip(t, s)]
        b = statistics.median(builtin[name])
        print("  %-42s %12s %12s %7.2f %6.2f-%-6.2f %12s" % (
            name, fmt(statistics.median(s)), fmt(statistics.median(t)),
            statistics.median(ratios), min(ratios), max(ratios), "-" if math.isnan(b) else fmt(b)))
    print("  (times: medians over the rounds; ratio: median of the rounds' ratios, embedded over")
    print("  substitute host, target at most 1.15; builtin: an Octave builtin making a result of")
    print("  the same size in the same session, x .* v for jprod and jquot, A ./ E and A + E for")
    print("  hquot, which pays the same for the session's fresh memory)")


def fmt(t):
    return "%.3f ms" % (t * 1e3) if t >= 1e-3 else "%.1f us" % (t * 1e6)


if __name__ == "__main__":
    main()
