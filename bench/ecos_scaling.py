#!/usr/bin/python3
"""One ECOS solve of a problem file of ecos_peer.py in this fresh process,
for socp_scaling.m:

    ecos_scaling.py PROBLEM RESULT

The problem is read and put in ECOS's form (ecos_peer.sparse_parts) and
ecos imported first; then the resident size (VmRSS) is read, ecos.solve
timed and the peak resident size (VmHWM) read again. RESULT gets one
text line: status, exit flag, iterations, primal objective, seconds,
then VmRSS and VmHWM before the solve and VmHWM after it, in kB.
One thread (ecos_peer sets OMP_NUM_THREADS = OPENBLAS_NUM_THREADS = 1).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ecos_peer  # noqa: E402  (puts the peers' folder on the path)


def status_kb(field):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return -1


def main():
    if len(sys.argv) != 3:
        sys.stderr.write('usage: ecos_scaling.py PROBLEM RESULT\n')
        sys.exit(2)
    import ecos
    import numpy as np
    with open(sys.argv[1], 'rb') as f:
        P = ecos_peer.parse_problem(f.read())
    A, b, c, G = ecos_peer.sparse_parts(P)
    h = np.zeros(G.shape[0])
    dims = {'l': P['l'], 'q': P['q']}
    rss, hwm = status_kb('VmRSS'), status_kb('VmHWM')
    start = time.perf_counter()
    sol = ecos.solve(c, G, h, dims, A, b, verbose=False, max_iters=100)
    seconds = time.perf_counter() - start
    peak = status_kb('VmHWM')
    info = sol['info']
    flag = info['exitFlag']
    status = ecos_peer.ECOS_STATUS.get(flag, 'failed').replace(' ', '_')
    with open(sys.argv[2], 'w') as f:
        f.write('%s %d %d %.17g %.17g %d %d %d\n' % (status, flag, info['iter'], info['pcost'],
                                                     seconds, rss, hwm, peak))


if __name__ == '__main__':
    main()
