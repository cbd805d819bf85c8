function socpsolve_bench (runs, set)
  % socpsolve against CVXOPT's conelp (default KKT solver, the same
  % tolerance 1e-8) on the benchmark problems of tests/octave/socp_problems.m:
  % per problem m, n, both statuses, iterations, median seconds and
  % objectives. The runs are interleaved: each round solves every problem
  % with socpsolve and then with conelp. conelp's time is taken around the
  % call inside Python (no start-up, no data transfer); socpsolve's is its
  % info.time. Run with the MEX commands on the path, e.g.
  %   OPENBLAS_NUM_THREADS=1 scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); socpsolve_bench(3)"
  if (nargin < 1)
    runs = 3;
  end
  if (nargin < 2)
    set = 'bench';
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  addpath (fullfile (root, 'toolbox'), '-end');
  addpath (fullfile (root, 'tests', 'octave'));
  P = socp_problems (set);
  np = numel (P);
  ours = zeros (np, runs);
  theirs = zeros (np, runs);
  info = cell (1, np);
  ref = cell (1, np);
  quiet = struct ('verbose', false);
  for r = 1:runs
    for i = 1:np
      [~, ~, info{i}] = socpsolve (P(i).A, P(i).b, P(i).c, P(i).K, quiet);
      ours(i, r) = info{i}.time;
      ref{i} = cvxopt_solve (P(i).A, P(i).b, P(i).c, P(i).K, 1e-8, 1);
      theirs(i, r) = ref{i}.time;
    end
  end
  printf ('BLAS threads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s; %d runs, medians\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'), runs);
  printf ('| problem | m | n | status | CVXOPT status | iter | CVXOPT iter | iter ratio | time | CVXOPT time | time ratio | objective | CVXOPT objective |\n');
  printf ('|---|---|---|---|---|---|---|---|---|---|---|---|---|\n');
  for i = 1:np
    [m, n] = size (P(i).A);
    t = median (ours(i, :));
    tc = median (theirs(i, :));
    printf ('| %s | %d | %d | %s | %s | %d | %d | %.2f | %s | %s | %.2f | %s | %s |\n', ...
            P(i).name, m, n, info{i}.status, ref{i}.status, info{i}.iter, ref{i}.iter, ...
            info{i}.iter / ref{i}.iter, seconds (t), seconds (tc), t / tc, ...
            objective (info{i}.pobj), objective (ref{i}.pobj));
  end
end

function s = seconds (t)
  if (t < 1)
    s = sprintf ('%.1f ms', 1000 * t);
  else
    s = sprintf ('%.2f s', t);
  end
end

function s = objective (v)
  if (isnan (v))
    s = '-';
  else
    s = sprintf ('%.9g', v);
  end
end
