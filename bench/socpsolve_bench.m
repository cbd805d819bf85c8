function socpsolve_bench (runs, set, group)
  % socpsolve against CVXOPT's conelp (default KKT solver, the same
  % tolerance 1e-8), in three tables:
  %  - the problems of tests/octave/socp_problems.m (set, default 'bench'):
  %    per problem m, n, both statuses, iterations, median seconds and
  %    objectives;
  %  - the models of tests/octave/socp_models.m (group 'small', 'large' or
  %    'all', the default): socpsolve on the standard form, conelp on the
  %    model's own form, with the seconds per iteration and those of the
  %    normal matrix (forming, factoring and solving) per iteration;
  %  - tiny problems (the models with m <= 20 and two written here), each
  %    figure the median of many calls.
  % An empty set or group leaves its table out. The runs are interleaved:
  % each round solves every problem with socpsolve and with conelp (for
  % the models, in turn first and second). conelp's time is taken around
  % the call inside Python (no start-up, no data transfer); socpsolve's is
  % its info.time. Run with the MEX commands on the path, e.g.
  %   OPENBLAS_NUM_THREADS=1 scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); socpsolve_bench(3)"
  %   ... socpsolve_bench(1, '', 'small')    the small models alone
  if (nargin < 1)
    runs = 3;
  end
  if (nargin < 2)
    set = 'bench';
  end
  if (nargin < 3)
    group = 'all';
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  addpath (fullfile (root, 'toolbox'), '-end');
  addpath (fullfile (root, 'tests', 'octave'));
  if (~isempty (set))
    problems_table (runs, set);
  end
  if (~isempty (group))
    % neqmat on one thread as well, like conelp
    saved = getenv ('CONEKERNELS_THREADS');
    restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved));
    setenv ('CONEKERNELS_THREADS', '1');
    M = socp_models (group);
    models_table (runs, M);
    tiny_table (runs, M, 20);
  end
end

function problems_table (runs, set)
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
            info{i}.iter / ref{i}.iter, table_entry ('seconds', t), table_entry ('seconds', tc), t / tc, ...
            table_entry ('objective', info{i}.pobj), table_entry ('objective', ref{i}.pobj));
  end
end

function models_table (runs, M)
  nm = numel (M);
  S = cell (1, nm);
  for i = 1:nm
    [S{i}.A, S{i}.b, S{i}.c, S{i}.K] = socp_standard_form (M(i));
  end
  % the first call loads socpsolve's functions
  T = tiny_problems ();
  [A, b, c, K] = socp_standard_form (T(1));
  socpsolve (A, b, c, K, struct ('verbose', false));
  ours = nan (nm, runs);
  work = nan (nm, runs);
  theirs = nan (nm, runs);
  info = cell (1, nm);
  ref = cell (1, nm);
  for r = 1:runs
    for i = 1:nm
      for side = circshift ([1, 2], mod (r + 1, 2))
        if (side == 1)
          info{i} = run_socpsolve (S{i});
          ours(i, r) = info{i}.time;
          work(i, r) = info{i}.factor_time + info{i}.solve_time;
        else
          ref{i} = cvxopt_model (M(i), 1);
          theirs(i, r) = ref{i}.time;
        end
      end
    end
  end
  printf ('\nsocpsolve on the models'' standard form against conelp on their own form\n');
  printf ('threads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s CONEKERNELS_THREADS=%s; conelp sets OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=1\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'), getenv ('CONEKERNELS_THREADS'));
  printf ('rounds: %d, socpsolve and conelp in turn first, medians; per iteration: info.time/iter, normal = (factor_time + solve_time)/iter\n', runs);
  normal = any (cellfun (@(s) isfield (s, 'normal'), info));
  head = '| model | m | n | K.f | path |';
  if (normal)
    head = [head ' normal |'];
  end
  head = [head ' status | CVXOPT status | iter | CVXOPT iter | iter ratio | time | CVXOPT time | time ratio | objective rel. diff. | per iteration | normal per iteration | ratio |'];
  printf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  m = zeros (1, nm);
  tratio = nan (1, nm);
  iratio = nan (1, nm);
  wratio = nan (1, nm);
  for i = 1:nm
    [m(i), n] = size (S{i}.A);
    t = median (ours(i, :));
    tc = median (theirs(i, :));
    tw = median (work(i, :));
    it = info{i}.iter;
    tratio(i) = t / tc;
    iratio(i) = it / ref{i}.iter;
    if (it > 0 && tw > 0)
      wratio(i) = t / tw;
    end
    printf ('| %s | %d | %d | %d | %s |', M(i).name, m(i), n, S{i}.K.f, info{i}.path);
    if (normal)
      if (isfield (info{i}, 'normal'))
        printf (' %s |', info{i}.normal);
      else
        printf (' - |');
      end
    end
    printf (' %s | %s | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s |\n', ...
            info{i}.status, ref{i}.status, it, ref{i}.iter, table_entry ('ratio', iratio(i)), table_entry ('seconds', t), ...
            table_entry ('seconds', tc), table_entry ('ratio', tratio(i)), table_entry ('difference', info{i}.pobj, ref{i}.pobj), ...
            table_entry ('seconds', t / it), table_entry ('seconds', tw / it), table_entry ('ratio', wratio(i)));
  end
  printf ('\n');
  big = m >= 100;
  printf ('time ratio, geometric mean over the %d models with m >= 100: %s\n', ...
          nnz (big), table_entry ('geomean', tratio(big)));
  w = tratio;
  w(~big) = NaN;
  [w, k] = max (w);
  if (isfinite (w))
    printf ('worst time ratio, m >= 100: %.2f (%s)\n', w, M(k).name);
  end
  [w, k] = max (iratio);
  printf ('largest iteration ratio: %.2f (%s)\n', w, M(k).name);
  large = m >= 1000;
  printf ('per-iteration time / normal per-iteration time, geometric mean over the %d models with m >= 1000: %s\n', ...
          nnz (large), table_entry ('geomean', wratio(large)));
end

function tiny_table (runs, M, reps)
  % The models with m <= 20 and the tiny problems: each figure the median
  % of reps calls in a row (conelp's inside one Python process), the
  % blocks of the two in turn first, the median over the rounds.
  keep = false (1, numel (M));
  for i = 1:numel (M)
    keep(i) = size (M(i).G, 1) + size (M(i).A, 1) <= 20;
  end
  T = [tiny_problems(), M(keep)];
  nt = numel (T);
  ours = nan (nt, runs);
  theirs = nan (nt, runs);
  info = cell (1, nt);
  ref = cell (1, nt);
  for r = 1:runs
    for i = 1:nt
      [S.A, S.b, S.c, S.K] = socp_standard_form (T(i));
      for side = circshift ([1, 2], mod (r + 1, 2))
        if (side == 1)
          t = zeros (1, reps);
          for k = 1:reps
            info{i} = run_socpsolve (S);
            t(k) = info{i}.time;
          end
          ours(i, r) = median (t);
        else
          ref{i} = cvxopt_model (T(i), reps);
          theirs(i, r) = ref{i}.time;
        end
      end
    end
  end
  printf ('\ntiny problems: the median of %d calls in a row of each; rounds: %d, in turn first, medians\n', ...
          reps, runs);
  printf ('| problem | m | n | status | CVXOPT status | iter | CVXOPT iter | time | CVXOPT time | time ratio |\n');
  printf ('|---|---|---|---|---|---|---|---|---|---|\n');
  for i = 1:nt
    m = size (T(i).G, 1) + size (T(i).A, 1);
    n = numel (T(i).c) + size (T(i).G, 1);
    t = median (ours(i, :));
    tc = median (theirs(i, :));
    printf ('| %s | %d | %d | %s | %s | %d | %d | %s | %s | %s |\n', T(i).name, m, n, ...
            info{i}.status, ref{i}.status, info{i}.iter, ref{i}.iter, table_entry ('seconds', t), ...
            table_entry ('seconds', tc), table_entry ('ratio', t / tc));
  end
end

function info = run_socpsolve (S)
  try
    [~, ~, info] = socpsolve (S.A, S.b, S.c, S.K, struct ('verbose', false));
  catch err
    info = struct ('status', ['error: ' err.message], 'iter', NaN, 'pobj', NaN, ...
                   'time', NaN, 'factor_time', NaN, 'solve_time', NaN, 'path', '-');
  end
end

function T = tiny_problems ()
  % In socp_models' form. A point of the unit disc about a, the lowest
  % x1 + 2*x2 with x >= 0: 2 linear rows and a cone of 3.
  a = [0.8; 0.6];
  T = tiny ('disc_5', [-1, 0; 0, -1; 0, 0; -1, 0; 0, -1], [0; 0; 1; -a], [1; 2], 2, 3);
  % The smallest disc holding 5 points: variables [r; x], cones [r; x - p_i].
  pts = [0, 2, 1, -1, 0.5; 0, 0.5, 2, 1, -1];
  T(2) = tiny ('enclosing_disc_15', kron (ones (5, 1), -eye (3)), ...
               reshape ([zeros(1, 5); -pts], [], 1), [1; 0; 0], 0, [3, 3, 3, 3, 3]);
end

function T = tiny (name, G, h, c, l, q)
  n = numel (c);
  T = struct ('name', name, 'kind', name, 'G', sparse (G), 'h', h, 'A', sparse (0, n), ...
              'b', zeros (0, 1), 'c', c, 'dims', struct ('l', l, 'q', q), 'status', 'solved');
end
