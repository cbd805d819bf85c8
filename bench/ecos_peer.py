#!/usr/bin/python3
"""ECOS and SCS on a solver problem min c'x s.t. Ax = b, x in K (K.f free
variables first, then K.l nonnegative ones and second-order cones K.q), for
socpsolve_bench.m:

    ecos_peer.py PROBLEM RESULT SOLVER [RUNS]     SOLVER ecos or scs
    ecos_peer.py --check                          which peers import, and a
                                                  small problem solved by each
                                                  (exit 3: neither imports)

PROBLEM holds little-endian doubles: m, n, f, l, number of cones, number of
semidefinite blocks, stored entries of A, the cone sizes, the block orders,
A's zero-based rows, columns and values, then b and c. With semidefinite
blocks neither peer is run ('skipped'). RESULT gets one text line:
status, the solver's own exit code, iterations, primal objective, the
median seconds of the solve call over RUNS solves (ECOS: ecos.solve, its set-up
included; SCS: solver.solve(), after the constructor, which factors the
constant matrix, whose median seconds follow as the sixth entry).

ECOS takes the equalities as they are and the cone part as G x + s = h with
G = -I on the columns after the free ones and h = 0 (free variables have no
rows in G); tolerances are its defaults (feastol = abstol = reltol = 1e-8,
socpsolve's 1e-8), at most 100 iterations. SCS takes A x + s = b with the
equalities as free rows ('z') and then -x + s = 0 on the 'l' and 'q' rows,
at eps_abs = eps_rel = 1e-6. Both run on one thread.

The peers come from a folder of Python modules built for this python3: the
CONEKERNELS_PEERS variable, else shared/peers/site-packages beside the
source tree or beside the folder holding it.
"""
import array
import os
import statistics
import sys
import time

os.environ['OMP_NUM_THREADS'] = '1'
os.environ['OPENBLAS_NUM_THREADS'] = '1'


def peer_folders():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    found = []
    if os.environ.get('CONEKERNELS_PEERS'):
        found.append(os.environ['CONEKERNELS_PEERS'])
    for up in (os.path.dirname(root), os.path.dirname(os.path.dirname(root))):
        found.append(os.path.join(up, 'shared', 'peers', 'site-packages'))
    return [f for f in found if os.path.isdir(f)]


sys.path[:0] = peer_folders()

# Statuses in socpsolve's words. ECOS: 0, 1, 2 and the same at reduced
# accuracy 10, 11, 12; -1 iteration limit, -2 and -3 numerical trouble,
# -7 a fatal error. SCS: 1 solved, 2 solved inaccurately, -1 unbounded,
# -2 infeasible, -6 and -7 the same inaccurately, -3 either of them
# inaccurately, -4 failed, -5 interrupted, -8 time limit, 0 unfinished.
ECOS_STATUS = {0: 'solved', 1: 'primal infeasible', 2: 'dual infeasible',
               10: 'solved (inaccurate)', 11: 'primal infeasible (inaccurate)',
               12: 'dual infeasible (inaccurate)', -1: 'iteration limit'}
SCS_STATUS = {1: 'solved', 2: 'solved (inaccurate)', -1: 'dual infeasible',
              -2: 'primal infeasible', -6: 'dual infeasible (inaccurate)',
              -7: 'primal infeasible (inaccurate)', -8: 'time limit'}


def parse_problem(raw):
    data = array.array('d')
    data.frombytes(raw)
    if sys.byteorder != 'little':
        data.byteswap()
    m, n, nf, nl, nq, ns, nnz = (int(v) for v in data[:7])
    pos = 7
    q = [int(v) for v in data[pos:pos + nq]]
    s = [int(v) for v in data[pos + nq:pos + nq + ns]]
    pos += nq + ns
    rows = data[pos:pos + nnz]
    cols = data[pos + nnz:pos + 2 * nnz]
    vals = data[pos + 2 * nnz:pos + 3 * nnz]
    pos += 3 * nnz
    b = data[pos:pos + m]
    c = data[pos + m:pos + m + n]
    return {'m': m, 'n': n, 'f': nf, 'l': nl, 'q': q, 's': s,
            'A': (rows, cols, vals), 'b': b, 'c': c}


def sparse_parts(P):
    import numpy as np
    from scipy import sparse
    rows, cols, vals = (np.frombuffer(v, dtype=np.float64) for v in P['A'])
    A = sparse.csc_matrix((vals, (rows.astype(np.int64), cols.astype(np.int64))),
                          shape=(P['m'], P['n']))
    b = np.array(P['b'], dtype=np.float64)
    c = np.array(P['c'], dtype=np.float64)
    k = P['n'] - P['f']
    cone = sparse.hstack([sparse.csc_matrix((k, P['f'])), -sparse.identity(k, format='csc')],
                         format='csc')
    return A, b, c, cone


def run_ecos(P, runs):
    import ecos
    import numpy as np
    A, b, c, G = sparse_parts(P)
    h = np.zeros(G.shape[0])
    dims = {'l': P['l'], 'q': P['q']}
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        sol = ecos.solve(c, G, h, dims, A, b, verbose=False, max_iters=100)
        times.append(time.perf_counter() - start)
    info = sol['info']
    flag = info['exitFlag']
    return (ECOS_STATUS.get(flag, 'failed'), flag, info['iter'], info['pcost'],
            statistics.median(times), float('nan'))


def run_scs(P, runs):
    import numpy as np
    import scs
    from scipy import sparse
    A, b, c, cone_rows = sparse_parts(P)
    data = {'A': sparse.vstack([A, cone_rows], format='csc'),
            'b': np.concatenate([b, np.zeros(cone_rows.shape[0])]), 'c': c}
    cone = {'z': P['m'], 'l': P['l'], 'q': P['q']}
    setups, times = [], []
    for _ in range(runs):
        start = time.perf_counter()
        solver = scs.SCS(data, cone, eps_abs=1e-6, eps_rel=1e-6, verbose=False)
        setups.append(time.perf_counter() - start)
        start = time.perf_counter()
        sol = solver.solve(warm_start=False)
        times.append(time.perf_counter() - start)
    info = sol['info']
    flag = info['status_val']
    return (SCS_STATUS.get(flag, 'failed'), flag, info['iter'], info['pobj'],
            statistics.median(times), statistics.median(setups))


SOLVERS = {'ecos': run_ecos, 'scs': run_scs}


def check():
    """Imports each peer and solves min x1 + x2 s.t. x0 = 1, (x0, x1, x2)
    in a cone of 3 with a free variable x3 = 2 beside it: -sqrt(2) at
    x = (1, -1/sqrt(2), -1/sqrt(2), 2). Prints one line per peer, 'name
    version' or 'name missing: why'; exits 1 when a peer that imports
    gets the problem wrong, 3 when neither imports."""
    import struct
    wrong = False
    found = 0
    # variables [x3; x0; x1; x2]: K.f = 1, K.q = 3
    rows, cols, vals = [0, 1], [1, 0], [1.0, 1.0]
    head = [2, 4, 1, 0, 1, 0, len(vals), 3]
    P = parse_problem(struct.pack('<%dd' % (len(head) + 3 * len(vals) + 6),
                                       *(head + rows + cols + vals + [1.0, 2.0, 0.0, 0.0, 1.0, 1.0])))
    for name, module in (('ecos', 'ecos'), ('scs', 'scs')):
        try:
            mod = __import__(module)
        except ImportError as err:
            print('%s missing: %s' % (name, err))
            continue
        found += 1
        status, flag, _, pobj, _, _ = SOLVERS[name](P, 1)
        tol = 1e-6 if name == 'ecos' else 1e-4
        if status != 'solved' or not abs(pobj + 2 ** 0.5) <= tol:
            print('%s wrong: status %s (%d), objective %r against -sqrt(2)' % (name, status, flag, pobj))
            wrong = True
        else:
            print('%s %s' % (name, mod.__version__))
    if wrong:
        return 1
    return 0 if found else 3


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--check':
        sys.exit(check())
    if len(sys.argv) < 4 or sys.argv[3] not in SOLVERS:
        sys.stderr.write('usage: ecos_peer.py PROBLEM RESULT ecos|scs [RUNS]\n')
        sys.exit(2)
    problem, result, name = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    with open(problem, 'rb') as f:
        P = parse_problem(f.read())
    nan = float('nan')
    if P['s']:
        row = ('skipped', 0, nan, nan, nan, nan)
    else:
        row = SOLVERS[name](P, runs)
    status = row[0].replace(' ', '_')
    with open(result, 'w') as f:
        f.write('%s %d %s\n' % (status, row[1], ' '.join('%.17g' % v for v in row[2:])))


if __name__ == '__main__':
    main()
