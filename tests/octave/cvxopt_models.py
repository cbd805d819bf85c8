#!/usr/bin/python3
"""Solves a model of socp_models.m or sdp_models.m with CVXOPT's conelp in
its own form:

    cvxopt_models.py PROBLEM RESULT [RUNS [SOLUTION]]

minimize c'x s.t. Gx + s = h, Ax = b, s in the cone {'l': l, 'q': sizes,
's': orders}, with abstol = reltol = feastol = 1e-8, at most 100 iterations,
on one thread. PROBLEM holds little-endian doubles: n, rows of G, rows of A,
l, number of cones, stored entries of G and of A, the cone sizes, G's
zero-based rows, columns and values, the same for A, then h, b and c, and
last, when there are semidefinite blocks, their number and their orders (a
block's rows of G and h are its n_k^2 entries in column order). RESULT gets two text
lines: the status ('solved', 'primal infeasible', 'dual infeasible' or
'unknown') and then iterations, primal and dual objective (Inf when primal
infeasible, -Inf when dual infeasible) and the median seconds of conelp
alone over RUNS solves. SOLUTION, when given, gets the last solve's x, s, z
and y as little-endian doubles, one after another (NaN when conelp gave none).

conelp needs rank(A) = rows of A, so the rows of A that depend on the others
are taken out first: dropped when consistent, and otherwise kept as the two
inequalities a'x <= beta, -a'x <= -beta, which leave the problem infeasible.
"""
import array
import os
import statistics
import sys
import time

os.environ['OMP_NUM_THREADS'] = '1'
os.environ['OPENBLAS_NUM_THREADS'] = '1'

from cvxopt import lapack, matrix, solvers, spmatrix  # noqa: E402

STATUS = {'optimal': 'solved', 'primal infeasible': 'primal infeasible',
          'dual infeasible': 'dual infeasible'}


def read_model(path):
    data = array.array('d')
    with open(path, 'rb') as f:
        data.frombytes(f.read())
    if sys.byteorder != 'little':
        data.byteswap()
    n, mg, p, nl, nq, nnzg, nnza = (int(v) for v in data[:7])
    pos = 7
    q = [int(v) for v in data[pos:pos + nq]]
    pos += nq

    def sparse(nnz, rows):
        nonlocal pos
        i = [int(v) for v in data[pos:pos + nnz]]
        j = [int(v) for v in data[pos + nnz:pos + 2 * nnz]]
        v = list(data[pos + 2 * nnz:pos + 3 * nnz])
        pos += 3 * nnz
        return spmatrix(v, i, j, (rows, n))

    G = sparse(nnzg, mg)
    A = sparse(nnza, p)
    h = list(data[pos:pos + mg])
    b = list(data[pos + mg:pos + mg + p])
    c = list(data[pos + mg + p:pos + mg + p + n])
    pos += mg + p + n
    s = []
    if pos < len(data):
        s = [int(v) for v in data[pos + 1:pos + 1 + int(data[pos])]]
    return G, h, A, b, c, nl, q, s


def dependent_rows(A, b):
    """The rows of A in the span of the others, each with b's residual."""
    p, n = A.size
    if p == 0:
        return []
    M = matrix(A.T)
    jpvt = matrix(0, (p, 1))
    tau = matrix(0.0, (min(n, p), 1))
    lapack.geqp3(M, jpvt, tau)
    order = [int(k) - 1 for k in jpvt]
    diag = [abs(M[k, k]) for k in range(min(n, p))]
    rank = sum(1 for d in diag if d > 1e-10 * diag[0])
    if rank == p:
        return []
    # a_d = A_kept' w with R11 w = R12[:, d]; the residual b_d - w'b_kept
    found = []
    for col in range(rank, p):
        w = [M[k, col] for k in range(rank)]
        for k in reversed(range(rank)):
            w[k] = (w[k] - sum(M[k, j] * w[j] for j in range(k + 1, rank))) / M[k, k]
        bd = b[order[col]]
        found.append((order[col], bd - sum(w[k] * b[order[k]] for k in range(rank))))
    return found


def conelp_form(G, h, A, b, nl, q, s):
    p, n = A.size
    scale = max([1.0] + [abs(v) for v in b])
    dropped = dependent_rows(A, b)
    out = set(k for k, _ in dropped)
    moved = [k for k, r in dropped if abs(r) > 1e-9 * scale]
    keep = [k for k in range(p) if k not in out]
    Gl = G[:nl, :] if nl > 0 else spmatrix([], [], [], (0, n))
    rows = [Gl] + [A[k, :] for k in moved] + [-A[k, :] for k in moved]
    hl = h[:nl] + [b[k] for k in moved] + [-b[k] for k in moved]
    Gnew = sparse_stack(rows + [G[nl:, :]], n)
    hnew = matrix(hl + h[nl:], (len(hl) + len(h) - nl, 1), 'd')
    Anew = sparse_stack([A[k, :] for k in keep], n)
    bnew = matrix([b[k] for k in keep], (len(keep), 1), 'd')
    return Gnew, hnew, Anew, bnew, {'l': nl + 2 * len(moved), 'q': q, 's': s}


def sparse_stack(blocks, n):
    vals, rows, cols, m = [], [], [], 0
    for B in blocks:
        vals += list(B.V)
        rows += [m + i for i in B.I]
        cols += list(B.J)
        m += B.size[0]
    return spmatrix(vals, rows, cols, (m, n))


def main():
    problem, result = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    G, h, A, b, c, nl, q, s = read_model(problem)
    G, h, A, b, dims = conelp_form(G, h, A, b, nl, q, s)
    c = matrix(c, (len(c), 1), 'd')
    options = {'abstol': 1e-8, 'reltol': 1e-8, 'feastol': 1e-8,
               'maxiters': 100, 'show_progress': False}
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        try:
            sol = solvers.conelp(c, G, h, dims, A, b, options=options)
        except (ArithmeticError, ValueError) as err:
            sys.stderr.write('conelp failed: %s\n' % err)
            sol = {'status': 'failed', 'iterations': -1,
                   'primal objective': None, 'dual objective': None}
        times.append(time.perf_counter() - start)
    status = STATUS.get(sol['status'], 'unknown')
    pobj, dobj = sol['primal objective'], sol['dual objective']
    if status == 'primal infeasible':
        pobj = dobj = float('inf')
    elif status == 'dual infeasible':
        pobj = dobj = -float('inf')
    nan = float('nan')
    numbers = [sol['iterations'], nan if pobj is None else pobj,
               nan if dobj is None else dobj, statistics.median(times)]
    with open(result, 'w') as f:
        f.write(status + '\n' + ' '.join('%.17g' % v for v in numbers) + '\n')
    if len(sys.argv) > 4:
        sizes = (c.size[0], G.size[0], G.size[0], A.size[0])
        out = array.array('d')
        for key, size in zip(('x', 's', 'z', 'y'), sizes):
            v = sol.get(key)
            out.extend(list(v) if v is not None else [nan] * size)
        if sys.byteorder != 'little':
            out.byteswap()
        with open(sys.argv[4], 'wb') as f:
            f.write(out.tobytes())


if __name__ == '__main__':
    main()
