#!/usr/bin/python3
"""Solves min c'x s.t. Ax = b, x in K with CVXOPT's conelp, for socpsolve.

    cvxopt_reference.py PROBLEM RESULT [TOL] [RUNS] [KKTSOLVER]

PROBLEM holds little-endian doubles: m, n, l, number of cones, nnz, then the
cone sizes, the zero-based rows, columns and values of A's stored entries,
then b and c. The problem goes to conelp as G = -I, h = 0 (so s = x),
dims = {'l': l, 'q': sizes}, with abstol = reltol = feastol = TOL.
RESULT gets doubles: status (0 optimal, 1 primal infeasible, 2 dual
infeasible, 3 unknown or failed), iterations (-1 when conelp raised an error), primal and dual objective, the median
seconds of conelp over RUNS solves, then x (n), y (m) and z (n) with y in
the sign of max b'y s.t. c - A'y in K; NaN where conelp gives none.
"""
import array
import statistics
import sys
import time

from cvxopt import matrix, solvers, spmatrix

STATUS = {'optimal': 0, 'primal infeasible': 1, 'dual infeasible': 2}


def read_problem(path):
    data = array.array('d')
    with open(path, 'rb') as f:
        data.frombytes(f.read())
    if sys.byteorder != 'little':
        data.byteswap()
    m, n, nl, nq, nnz = (int(v) for v in data[:5])
    pos = 5
    q = [int(v) for v in data[pos:pos + nq]]
    pos += nq
    rows = [int(v) for v in data[pos:pos + nnz]]
    cols = [int(v) for v in data[pos + nnz:pos + 2 * nnz]]
    vals = list(data[pos + 2 * nnz:pos + 3 * nnz])
    pos += 3 * nnz
    b = list(data[pos:pos + m])
    c = list(data[pos + m:pos + m + n])
    A = spmatrix(vals, rows, cols, (m, n))
    return A, matrix(b, (m, 1)), matrix(c, (n, 1)), {'l': nl, 'q': q, 's': []}


def main():
    problem, result = sys.argv[1], sys.argv[2]
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-8
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    kkt = sys.argv[5] if len(sys.argv) > 5 else None
    A, b, c, dims = read_problem(problem)
    m, n = A.size
    G = spmatrix(-1.0, range(n), range(n))
    h = matrix(0.0, (n, 1))
    options = {'abstol': tol, 'reltol': tol, 'feastol': tol,
               'maxiters': 100, 'show_progress': False}
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        try:
            sol = solvers.conelp(c, G, h, dims, A, b, kktsolver=kkt, options=options)
        except (ArithmeticError, ValueError) as err:
            sys.stderr.write('conelp failed: %s\n' % err)
            sol = {'status': 'failed', 'iterations': -1, 'primal objective': None,
                   'dual objective': None, 'x': None, 'y': None, 'z': None}
        times.append(time.perf_counter() - start)
    nan = float('nan')
    status = STATUS.get(sol['status'], 3)
    pobj = sol['primal objective']
    dobj = sol['dual objective']
    x = list(sol['x']) if sol['x'] is not None else [nan] * n
    y = [-v for v in sol['y']] if sol['y'] is not None else [nan] * m
    z = list(sol['z']) if sol['z'] is not None else [nan] * n
    out = array.array('d', [status, sol['iterations'],
                            nan if pobj is None else pobj,
                            nan if dobj is None else dobj,
                            statistics.median(times)] + x + y + z)
    if sys.byteorder != 'little':
        out.byteswap()
    with open(result, 'wb') as f:
        f.write(out.tobytes())


if __name__ == '__main__':
    main()
