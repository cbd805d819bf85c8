"""neqmat against the closed form in m-code, on one thread and on T threads
right after a BLAS-3 product, with the streaming sum as the yardstick.

    neqmat_threads.py <folder> [--rounds R] [--threads 1,2,4] [--cores C,C,...]

<folder> holds neqmat (and neqmat_mex.mex, the plain MEX file, when there)
and neqmat_rates.mex (bench/neqmat_rates.cpp). Each thread count runs in
Octave processes of its own (bench/neqmat_threads.m), with
OPENBLAS_NUM_THREADS=T and CONEKERNELS_THREADS=T, pinned by taskset to the
first T of the chosen cores (by default the least busy ones over a second),
so that neqmat's T threads and the formula's T BLAS threads run on the same
T cores. A round runs one process for each thread count, in alternating
order from round to round; each process times every workload once (each
figure a mean over at least 20 ms of calls). The tables give the medians
over the rounds.

One thread: neqmat over the formula (target at most 1.0), the rates of
reading AAT, and the bound that neqmat's order of operations implies,
max(bytes it must read and write / the streaming rate, operations it must
do / the rate of multiplications and additions), both rates measured in the
same process; target within 1.1 of the bound where neqmat/formula is above
1.0. T threads: the speed-up over the one-thread run, and the time of
reading AAT once at the T-thread streaming rate; target on the dense
workloads a speed-up of at least 0.8*T or at most 1.1 times that time.
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def least_busy(count):
    """The count cores that were idle most over one second."""
    def ticks():
        out = {}
        with open("/proc/stat") as f:
            for line in f:
                if line.startswith("cpu") and line[3].isdigit():
                    v = [int(x) for x in line.split()[1:]]
                    out[int(line.split()[0][3:])] = (sum(v), v[3] + v[4])
        return out
    a = ticks()
    time.sleep(1.0)
    b = ticks()
    idle = {c: (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]) for c in a if c in b}
    return sorted(idle, key=lambda c: -idle[c])[:count]


def run_process(folder, threads, cores, builds, out):
    env = dict(os.environ, OPENBLAS_NUM_THREADS=str(threads), CONEKERNELS_THREADS=str(threads))
    expr = "addpath('%s'); addpath('%s'); neqmat_threads(%d, '%s', 1, {%s})" % (
        folder, os.path.join(ROOT, "bench"), threads, out,
        ", ".join("'%s'" % b for b in builds))
    subprocess.run(["taskset", "-c", ",".join(str(c) for c in cores),
                    os.path.join(ROOT, "scripts", "octave.sh"), "--eval", expr],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    figures = {}
    with open(out) as f:
        for row in csv.DictReader(f):
            figures[(row["what"], row["workload"])] = float(row["value"])
    return figures


def fmt(t):
    return "%.2f ms" % (t * 1e3) if t >= 1e-3 else "%.0f us" % (t * 1e6)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", default="1,2,4")
    parser.add_argument("--cores", default="")
    args = parser.parse_args()
    counts = [int(t) for t in args.threads.split(",")]
    cores = ([int(c) for c in args.cores.split(",")] if args.cores
             else least_busy(max(counts)))
    builds = ["neqmat"]
    if os.path.exists(os.path.join(args.folder, "neqmat_mex.mex")):
        builds.append("neqmat_mex")
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("neqmat against the formula, %d alternating rounds on cores %s (load average %s)"
          % (args.rounds, ",".join(map(str, cores)), load))
    runs = {t: [] for t in counts}
    with tempfile.TemporaryDirectory() as tmp:
        for r in range(args.rounds):
            order = counts if r % 2 == 0 else counts[::-1]
            for t in order:
                runs[t].append(run_process(args.folder, t, cores[:t], builds,
                                           os.path.join(tmp, "t%d.csv" % t)))
            print("  round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

    def median(t, what, workload):
        return statistics.median(f[(what, workload)] for f in runs[t])

    workloads = [w for (what, w) in runs[counts[0]][0] if what == "formula"]
    one = counts[0]
    print("\nOne thread (OPENBLAS_NUM_THREADS=1, CONEKERNELS_THREADS=1), medians; GB/s of AAT read:")
    print("  %-34s %10s %10s %10s %7s %7s %6s %6s %6s %10s %7s" % (
        "workload", "neqmat", "plain MEX", "formula", "neq/for", "MEX/for", "neq", "form",
        "sum", "bound", "neq/bd"))
    arith = median(one, "arith", "-")
    rows = {}
    for w in workloads:
        aat = runs[one][0][("aat_bytes", w)]
        bytes_ = runs[one][0][("bytes", w)]
        ops = runs[one][0][("ops", w)]
        neq, form, s = median(one, "neqmat", w), median(one, "formula", w), median(one, "sum", w)
        mex = median(one, "neqmat_mex", w) if "neqmat_mex" in builds else float("nan")
        bound = max(bytes_ / (aat / s), ops / arith)
        rows[w] = neq
        mark = "" if neq / form <= 1.0 or neq / bound <= 1.1 else " !"
        print("  %-34s %10s %10s %10s %7.2f %7.2f %6.1f %6.1f %6.1f %10s %7.2f%s" % (
            w, fmt(neq), fmt(mex) if mex == mex else "-", fmt(form), neq / form, mex / form,
            aat / neq / 1e9, aat / form / 1e9, aat / s / 1e9, fmt(bound), neq / bound, mark))
    print("  (bound: max(AAT's bytes and the result's / the sum's rate, the operations of the")
    print("  command's order / %.1f G multiplications and additions a second); target: neq/for"
          % (arith / 1e9))
    print("  at most 1.00, or neq/bd at most 1.10; '!' marks a missed target)")
    for t in counts[1:]:
        print("\n%d threads (OPENBLAS_NUM_THREADS=%d, CONEKERNELS_THREADS=%d, cores %s), each call"
              % (t, t, t, ",".join(map(str, cores[:t]))))
        print("right after a BLAS-3 product of order 500, medians:")
        print("  %-34s %10s %10s %10s %7s %7s %10s %7s %7s" % (
            "workload", "neqmat", "plain MEX", "formula", "neq/for", "speedup", "AAT once",
            "neq/once", "target"))
        for w in workloads:
            aat = runs[t][0][("aat_bytes", w)]
            neq, form, s = median(t, "neqmat", w), median(t, "formula", w), median(t, "sum", w)
            mex = median(t, "neqmat_mex", w) if "neqmat_mex" in builds else float("nan")
            speedup = rows[w] / neq
            dense = not w.startswith("sparse")
            met = speedup >= 0.8 * t or neq / s <= 1.1
            target = ("%.1f|1.1" % (0.8 * t)) + ("" if met else " !") if dense else "-"
            print("  %-34s %10s %10s %10s %7.2f %7.2f %10s %7.2f %7s" % (
                w, fmt(neq), fmt(mex) if mex == mex else "-", fmt(form), neq / form, speedup,
                fmt(s), neq / s, target))
        print("  (speedup: over neqmat on one thread; AAT once: the streaming sum over AAT on %d"
              % t)
        print("  threads; target on the dense workloads: speedup at least %.1f or neq/once at most"
              % (0.8 * t))
        print("  1.1; '!' marks a missed target)")
    with open("/proc/loadavg") as f:
        print("load average after: %s" % " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
