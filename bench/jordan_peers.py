#!/usr/bin/python3
"""The embedded jprod and jquot in Octave against the fastest of the m-code
forms a user would write (bench/jordan_mcode.m, timed by bench/jordan_round.m),
the builtin x .* v (one fresh output of the same size) and against CVXOPT's C kernels sprod and
sinv in this process of their own, in alternating rounds: an Octave session
times the commands and the m-code, then this process times CVXOPT on the
same data (written by the first round and checked against the commands'
results), and so on. Prints the medians over the rounds.

    /usr/bin/python3 bench/jordan_peers.py OCT_DIR [--rounds N] [--runs N]

OCT_DIR holds the embedded oct-files. BLAS on one thread in both processes.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"

from cvxopt import blas, matrix  # noqa: E402
from cvxopt import misc_solvers  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = [(1, 1000000), (1, 10000000), (1000, 100), (100000, 3)]
TARGET_MCODE = 1.0
TARGET_CVXOPT = 2.0


def fail(text):
    print("jordan_peers: " + text, file=sys.stderr)
    sys.exit(1)


def octave_round(oct_dir, runs, datadir):
    code = "addpath('%s'); addpath('%s'); jordan_round(%d, '%s')" % (oct_dir, HERE, runs, datadir)
    out = subprocess.run([os.path.join(HERE, "..", "scripts", "octave.sh"), "--eval", code],
                         capture_output=True, text=True)
    times = {}
    for line in out.stdout.splitlines():
        if line.startswith("TIME "):
            name, cmd, emb, fastest, form, general, builtin = line[5:].split(",")
            times[(name, cmd)] = (float(emb), float(fastest), float(general), float(builtin), form)
    if len(times) != 2 * len(WORKLOADS):
        fail("the Octave round failed:\n" + out.stdout + out.stderr)
    return times


def read_doubles(path):
    return numpy.fromfile(path, dtype=numpy.float64)


def seconds_per_call(run):
    calls = 0
    start = time.perf_counter()
    while True:
        run()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= 0.02:
            return elapsed / calls


def cvxopt_round(datadir, runs, checked):
    """Seconds per call of sprod and sinv, each less the copy that restores
    its in-place argument, medians of runs."""
    times = {}
    for blocks, size in WORKLOADS:
        name = "%d x %d" % (blocks, size)
        x = matrix(read_doubles(os.path.join(datadir, "x_%d_%d.bin" % (blocks, size))))
        v = matrix(read_doubles(os.path.join(datadir, "v_%d_%d.bin" % (blocks, size))))
        dims = {"l": 0, "q": [size] * blocks, "s": []}
        work = matrix(0.0, (blocks * size, 1))
        for cmd, kernel in (("jprod", misc_solvers.sprod), ("jquot", misc_solvers.sinv)):
            if not checked:
                # sprod(a, b) sets a := b o a, sinv(a, b) a := b o\ a: with
                # a = v and b = x, the command's L(x) v and L(x) \ v.
                blas.copy(v, work)
                kernel(work, x, dims)
                ours = read_doubles(os.path.join(datadir, "%s_%d_%d.bin" % (cmd, blocks, size)))
                scale = max(float(numpy.max(numpy.abs(ours))), 1.0)
                worst = float(numpy.max(numpy.abs(ours - numpy.array(work).ravel())))
                if not worst <= 1e-9 * scale:
                    fail("%s and CVXOPT differ on %s by %.3g" % (cmd, name, worst))

            def theirs(kernel=kernel):
                blas.copy(v, work)
                kernel(work, x, dims)

            def copy():
                blas.copy(v, work)

            t = []
            c = []
            for _ in range(runs):
                t.append(seconds_per_call(theirs))
                c.append(seconds_per_call(copy))
            times[(name, cmd)] = max(statistics.median(t) - statistics.median(c), 1e-12)
    return times


def fmt(seconds):
    if seconds >= 1e-3:
        return "%.3f ms" % (seconds * 1e3)
    return "%.1f us" % (seconds * 1e6)


def main():
    if len(sys.argv) < 2:
        fail("usage: jordan_peers.py OCT_DIR [--rounds N] [--runs N]")
    oct_dir = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 5
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
    octave = []
    peer = []
    with tempfile.TemporaryDirectory() as datadir:
        for r in range(rounds):
            octave.append(octave_round(oct_dir, runs, datadir))
            peer.append(cvxopt_round(datadir, runs, r > 0))
    print("Embedded jprod and jquot against the fastest m-code and CVXOPT (medians of %d alternating"
          % rounds)
    print("rounds, each the median of %d interleaved runs; one BLAS thread):" % runs)
    print("  %-6s %-14s %11s %11s %-15s %11s %11s %11s %9s %9s %9s %9s" % (
        "", "workload", "embedded", "fastest m", "(form)", "accumarray", "x .* v", "CVXOPT",
        "emb/fast", "emb/acc", "emb/x.*v", "emb/CVX"))
    for blocks, size in WORKLOADS:
        name = "%d x %d" % (blocks, size)
        for cmd in ("jprod", "jquot"):
            emb = statistics.median(o[(name, cmd)][0] for o in octave)
            fast = statistics.median(o[(name, cmd)][1] for o in octave)
            general = statistics.median(o[(name, cmd)][2] for o in octave)
            builtin = statistics.median(o[(name, cmd)][3] for o in octave)
            forms = sorted(set(o[(name, cmd)][4] for o in octave))
            cvx = statistics.median(p[(name, cmd)] for p in peer)
            # Each ratio as the median of the rounds' ratios.
            r_fast = statistics.median(o[(name, cmd)][0] / o[(name, cmd)][1] for o in octave)
            r_gen = statistics.median(o[(name, cmd)][0] / o[(name, cmd)][2] for o in octave)
            r_builtin = statistics.median(o[(name, cmd)][0] / o[(name, cmd)][3] for o in octave)
            r_cvx = statistics.median(o[(name, cmd)][0] / p[(name, cmd)]
                                      for o, p in zip(octave, peer))
            print("  %-6s %-14s %11s %11s %-15s %11s %11s %11s %8s%.2f %9.2f %9.2f %8s%.2f" % (
                cmd, name, fmt(emb), fmt(fast), "/".join(forms), fmt(general), fmt(builtin),
                fmt(cvx), "!" if r_fast > TARGET_MCODE else "", r_fast, r_gen, r_builtin,
                "!" if r_cvx > TARGET_CVXOPT else "", r_cvx))
    print("  (fastest m: the quickest of bench/jordan_mcode.m's forms for the block structure,")
    print("  (form) the one that was, in each round; accumarray: block ids by cumsum, sums by")
    print("  accumarray, for any block structure; x .* v: the builtin making one fresh output")
    print("  of the same size. CVXOPT: sprod/sinv less the copy restoring their argument, in")
    print("  place.")
    print("  '!' marks a ratio above its target: %.1f against the fastest m-code, %.1f against"
          % (TARGET_MCODE, TARGET_CVXOPT))
    print("  CVXOPT.)")


if __name__ == "__main__":
    main()
