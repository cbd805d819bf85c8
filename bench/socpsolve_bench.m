function socpsolve_bench (runs, set, group, record)
  % socpsolve against CVXOPT's conelp (default KKT solver, the same
  % tolerance 1e-8), and on the models against ECOS and SCS too, in three
  % tables:
  %  - the problems of tests/octave/socp_problems.m (set, default 'bench'):
  %    per problem m, n, both statuses, iterations, median seconds and
  %    objectives;
  %  - the models of tests/octave/socp_models.m (group 'small', 'large' or
  %    'all', the default): socpsolve on the standard form, conelp on the
  %    model's own form, ECOS and SCS (bench/ecos_peer.py) on the same
  %    standard form as socpsolve, with the seconds per iteration and those
  %    of the normal matrix (forming, factoring and solving) per iteration;
  %    our iterations against ceil(1.2 * ECOS's) and our time over ECOS's
  %    (a model whose ECOS exit flag is not 0, 1, 2 or 10-12 is named
  %    and left out of those figures; SCS, at 1e-6, is shown only);
  %  - tiny problems (the models with m <= 20 and two written here), each
  %    figure the median of many calls, the whole socpsolve call against
  %    ECOS's solve call.
  % An empty set or group leaves its table out. The runs are interleaved:
  % each round solves every problem with each solver (for the models, the
  % solvers in turn first). The peers' times are taken around the solve
  % call inside Python (no start-up, no data transfer); socpsolve's is its
  % info.time. Without ECOS or SCS (ecos_peer.py --check) their columns
  % are left out with a note. When bench/baseline_559a993.txt is there
  % the tables have a column of socpsolve's time over the baseline's;
  % record names a file to write this run's figures of socpsolve to, in
  % that file's form (solver_baseline.m). Run with the MEX commands on the
  % path, e.g.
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
  if (nargin < 4)
    record = '';
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  addpath (fullfile (root, 'toolbox'), '-end');
  addpath (fullfile (root, 'tests', 'octave'));
  if (~isempty (set))
    problems_table (runs, set);
  end
  if (~isempty (group))
    % neqmat on one thread as well, like the peers
    saved = getenv ('CONEKERNELS_THREADS');
    restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved));
    setenv ('CONEKERNELS_THREADS', '1');
    peers = peer_solvers ();
    cleanup = onCleanup (@() remove_folder (peers.dir));
    base = solver_baseline ('read', solver_baseline ('file', 'socp'));
    M = socp_models (group);
    rows = models_table (runs, M, peers, base);
    tiny = tiny_table (runs, M, 20, peers, base);
    if (~isempty (record))
      solver_baseline ('write', record, runs, peer_list (peers), [rows.name, tiny.name], [rows.time, tiny.time], ...
                       [rows.iter, tiny.iter], [rows.pobj, tiny.pobj], [rows.status, tiny.status]);
      fprintf ('socpsolve''s figures written to %s\n', record);
    end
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
  fprintf ('BLAS threads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s; %d runs, medians\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'), runs);
  fprintf ('| problem | m | n | status | CVXOPT status | iter | CVXOPT iter | iter ratio | time | CVXOPT time | time ratio | objective | CVXOPT objective |\n');
  fprintf ('|---|---|---|---|---|---|---|---|---|---|---|---|---|\n');
  for i = 1:np
    [m, n] = size (P(i).A);
    t = median (ours(i, :));
    tc = median (theirs(i, :));
    fprintf ('| %s | %d | %d | %s | %s | %d | %d | %.2f | %s | %s | %.2f | %s | %s |\n', ...
            P(i).name, m, n, info{i}.status, ref{i}.status, info{i}.iter, ref{i}.iter, ...
            info{i}.iter / ref{i}.iter, table_entry ('seconds', t), table_entry ('seconds', tc), t / tc, ...
            table_entry ('objective', info{i}.pobj), table_entry ('objective', ref{i}.pobj));
  end
end

function rows = models_table (runs, M, peers, base)
  nm = numel (M);
  S = cell (1, nm);
  files = cell (1, nm);
  for i = 1:nm
    [S{i}.A, S{i}.b, S{i}.c, S{i}.K] = socp_standard_form (M(i));
    files{i} = peer_problem (peers, S{i}, i);
  end
  % the first call loads socpsolve's functions
  T = tiny_problems ();
  [A, b, c, K] = socp_standard_form (T(1));
  socpsolve (A, b, c, K, struct ('verbose', false));
  % contenders: 1 socpsolve, 2 CVXOPT, 3 ECOS, 4 SCS, in turn first
  sides = [1, 2, 2 + find([peers.ecos, peers.scs])];
  times = nan (4, nm, runs);
  work = nan (nm, runs);
  R = repmat ({absent()}, 4, nm);
  load_start = load_average ();
  for r = 1:runs
    for i = 1:nm
      for side = circshift (sides, [0, 1 - r])
        switch (side)
          case 1
            R{1, i} = run_socpsolve (S{i});
            work(i, r) = R{1, i}.factor_time + R{1, i}.solve_time;
          case 2
            R{2, i} = cvxopt_model (M(i), 1);
          case 3
            R{3, i} = run_peer (peers, files{i}, 'ecos', 1);
          case 4
            R{4, i} = run_peer (peers, files{i}, 'scs', 1);
        end
        times(side, i, r) = R{side, i}.time;
      end
    end
  end
  t = median (times, 3);
  info = R(1, :);
  fprintf ('\nsocpsolve on the models'' standard form against conelp on their own form');
  if (peers.ecos || peers.scs)
    fprintf (' and %s on the same standard form', peers.names);
  end
  fprintf ('\nthreads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s CONEKERNELS_THREADS=%s here; %s OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=1\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'), getenv ('CONEKERNELS_THREADS'), peer_threads (peers));
  fprintf ('rounds: %d, the solvers in turn first, medians; load average %s at the start, %s at the end\n', ...
          runs, load_start, load_average ());
  fprintf ('per iteration: info.time/iter, normal = (factor_time + solve_time)/iter\n');
  if (peers.ecos || peers.scs)
    fprintf ('ECOS: ecos.solve (its set-up included), tolerances 1e-8; SCS: solver.solve() after its set-up, eps 1e-6, in no target\n');
  end
  if (~isempty (base))
    fprintf ('baseline: %s\n', base.header);
  end
  normal = any (cellfun (@(s) isfield (s, 'normal'), info));
  head = '| model | m | n | K.f | path |';
  if (normal)
    head = [head ' normal |'];
  end
  head = [head ' status | CVXOPT status |' peer_head(peers, ' ECOS status |', ' SCS status |') ...
          ' iter | CVXOPT iter | iter / CVXOPT |' peer_head(peers, ' ECOS iter | ceil(1.2 ECOS iter) |', ' SCS iter |') ...
          ' time | CVXOPT time | time / CVXOPT |' peer_head(peers, ' ECOS time | time / ECOS |', ' SCS time |')];
  if (~isempty (base))
    head = [head ' now / baseline |'];
  end
  head = [head ' objective rel. diff. |' peer_head(peers, ' ECOS objective rel. diff. |', '') ...
          ' per iteration | normal per iteration | ratio |'];
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  m = zeros (1, nm);
  tratio = nan (1, nm);
  iratio = nan (1, nm);
  wratio = nan (1, nm);
  eratio = nan (1, nm);
  bratio = nan (1, nm);
  ecos_ok = false (1, nm);
  over = {};
  for i = 1:nm
    [m(i), n] = size (S{i}.A);
    tw = median (work(i, :));
    it = info{i}.iter;
    tratio(i) = t(1, i) / t(2, i);
    iratio(i) = it / R{2, i}.iter;
    if (it > 0 && tw > 0)
      wratio(i) = t(1, i) / tw;
    end
    bratio(i) = solver_baseline ('ratio', base, M(i).name, t(1, i));
    fprintf ('| %s | %d | %d | %d | %s |', M(i).name, m(i), n, S{i}.K.f, info{i}.path);
    if (normal)
      if (isfield (info{i}, 'normal'))
        fprintf (' %s |', info{i}.normal);
      else
        fprintf (' - |');
      end
    end
    fprintf (' %s | %s |', info{i}.status, R{2, i}.status);
    peer_cells (peers, {R{3, i}.status}, {R{4, i}.status});
    fprintf (' %d | %d | %s |', it, R{2, i}.iter, table_entry ('ratio', iratio(i)));
    bound = '-';
    if (peers.ecos)
      ecos_ok(i) = R{3, i}.accepted;
      if (ecos_ok(i))
        eratio(i) = t(1, i) / t(3, i);
        limit = ceil (1.2 * R{3, i}.iter);
        bound = sprintf ('%d', limit);
        if (it > limit)
          bound = ['!' bound];
          over{end + 1} = sprintf ('%s (%d > %d)', M(i).name, it, limit);
        end
      end
    end
    peer_cells (peers, {sprintf('%d', R{3, i}.iter), bound}, {sprintf('%d', R{4, i}.iter)});
    fprintf (' %s | %s | %s |', table_entry ('seconds', t(1, i)), table_entry ('seconds', t(2, i)), ...
            table_entry ('ratio', tratio(i)));
    peer_cells (peers, {table_entry('seconds', t(3, i)), table_entry('ratio', eratio(i))}, ...
                {table_entry('seconds', t(4, i))});
    if (~isempty (base))
      fprintf (' %s |', table_entry ('ratio', bratio(i)));
    end
    fprintf (' %s |', table_entry ('difference', info{i}.pobj, R{2, i}.pobj));
    peer_cells (peers, {table_entry('difference', info{i}.pobj, R{3, i}.pobj)}, {});
    fprintf (' %s | %s | %s |\n', table_entry ('seconds', t(1, i) / it), table_entry ('seconds', tw / it), ...
            table_entry ('ratio', wratio(i)));
  end
  fprintf ('\n');
  big = m >= 100;
  fprintf ('time / CVXOPT, geometric mean over the %d models with m >= 100: %s\n', ...
          nnz (big), table_entry ('geomean', tratio(big)));
  print_worst ('time / CVXOPT, m >= 100', tratio, big, M);
  [w, k] = max (iratio);
  fprintf ('largest iteration ratio to CVXOPT: %.2f (%s)\n', w, M(k).name);
  large = m >= 1000;
  fprintf ('per-iteration time / normal per-iteration time, geometric mean over the %d models with m >= 1000: %s\n', ...
          nnz (large), table_entry ('geomean', wratio(large)));
  if (peers.ecos)
    left = ~ecos_ok & cellfun (@(r) ~strcmp (r.status, 'skipped'), R(3, :));
    if (any (left))
      list = arrayfun (@(k) sprintf ('%s (%s, exit flag %d)', M(k).name, R{3, k}.status, R{3, k}.flag), ...
                       find (left), 'UniformOutput', false);
      fprintf ('left out of the ECOS figures, its exit flag not 0, 1, 2 or 10-12: %s\n', strjoin (list, ', '));
    end
    fprintf ('time / ECOS, geometric mean over the %d models with m >= 100: %s\n', ...
            nnz (big & ecos_ok), table_entry ('geomean', eratio(big & ecos_ok)));
    print_worst ('time / ECOS, m >= 100', eratio, big & ecos_ok, M);
    if (isempty (over))
      fprintf ('iterations above ceil(1.2 * ECOS''s): none of the %d models\n', nnz (ecos_ok));
    else
      fprintf ('iterations above ceil(1.2 * ECOS''s): %s\n', strjoin (over, ', '));
    end
  end
  if (~isempty (base))
    print_baseline (bratio, M);
  end
  rows = ours_rows ({M.name}, t(1, :), info);
end

function rows = tiny_table (runs, M, reps, peers, base)
  % The models with m <= 20 and the tiny problems: each figure the median
  % of reps calls in a row (the peers' inside one Python process), the
  % solvers in turn first, the median over the rounds. "call" is the
  % whole socpsolve call (tic/toc), against ECOS's solve call.
  keep = false (1, numel (M));
  for i = 1:numel (M)
    keep(i) = size (M(i).G, 1) + size (M(i).A, 1) <= 20;
  end
  T = [tiny_problems(), M(keep)];
  nt = numel (T);
  sides = [1, 2, 2 + find([peers.ecos, peers.scs])];
  times = nan (4, nt, runs);
  call = nan (nt, runs);
  R = repmat ({absent()}, 4, nt);
  for r = 1:runs
    for i = 1:nt
      [S.A, S.b, S.c, S.K] = socp_standard_form (T(i));
      file = peer_problem (peers, S, 0);
      for side = circshift (sides, [0, 1 - r])
        switch (side)
          case 1
            t = zeros (2, reps);
            for k = 1:reps
              start = tic ();
              R{1, i} = run_socpsolve (S);
              t(:, k) = [R{1, i}.time; toc(start)];
            end
            R{1, i}.time = median (t(1, :));
            call(i, r) = median (t(2, :));
          case 2
            R{2, i} = cvxopt_model (T(i), reps);
          case 3
            R{3, i} = run_peer (peers, file, 'ecos', reps);
          case 4
            R{4, i} = run_peer (peers, file, 'scs', reps);
        end
        times(side, i, r) = R{side, i}.time;
      end
    end
  end
  t = median (times, 3);
  tcall = median (call, 2);
  fprintf ('\ntiny problems: the median of %d calls in a row of each; rounds: %d, in turn first, medians\n', ...
          reps, runs);
  fprintf ('call: the whole socpsolve call (tic/toc); time: its info.time; the peers'' the solve call\n');
  head = ['| problem | m | n | status | CVXOPT status |' peer_head(peers, ' ECOS status |', '') ...
          ' iter | CVXOPT iter |' peer_head(peers, ' ECOS iter |', '') ' time | CVXOPT time | time / CVXOPT |' ...
          ' call |' peer_head(peers, ' ECOS time | call / ECOS |', ' SCS time |')];
  if (~isempty (base))
    head = [head ' now / baseline |'];
  end
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  for i = 1:nt
    m = size (T(i).G, 1) + size (T(i).A, 1);
    n = numel (T(i).c) + size (T(i).G, 1);
    fprintf ('| %s | %d | %d | %s | %s |', T(i).name, m, n, R{1, i}.status, R{2, i}.status);
    peer_cells (peers, {R{3, i}.status}, {});
    fprintf (' %d | %d |', R{1, i}.iter, R{2, i}.iter);
    peer_cells (peers, {sprintf('%d', R{3, i}.iter)}, {});
    fprintf (' %s | %s | %s | %s |', table_entry ('seconds', t(1, i)), table_entry ('seconds', t(2, i)), ...
            table_entry ('ratio', t(1, i) / t(2, i)), table_entry ('seconds', tcall(i)));
    ratio = NaN;
    if (peers.ecos && R{3, i}.accepted)
      ratio = tcall(i) / t(3, i);
    end
    peer_cells (peers, {table_entry('seconds', t(3, i)), table_entry('ratio', ratio)}, ...
                {table_entry('seconds', t(4, i))});
    if (~isempty (base))
      fprintf (' %s |', table_entry ('ratio', solver_baseline ('ratio', base, T(i).name, t(1, i))));
    end
    fprintf ('\n');
  end
  info = R(1, :);
  rows = ours_rows ({T.name}, t(1, :), info);
end

function print_worst (what, ratio, keep, M)
  ratio(~keep) = NaN;
  [w, k] = max (ratio);
  if (isfinite (w))
    fprintf ('worst %s: %.2f (%s)\n', what, w, M(k).name);
  end
end

function print_baseline (ratio, M)
  fprintf ('now / baseline, geometric mean over the %d models: %s\n', nnz (isfinite (ratio)), ...
          table_entry ('geomean', ratio));
  print_worst ('now / baseline', ratio, true (size (ratio)), M);
  slow = find (ratio > 1.1);
  if (isempty (slow))
    fprintf ('more than 10%% slower than the baseline: none\n');
  else
    list = arrayfun (@(k) sprintf ('%s (%.2f)', M(k).name, ratio(k)), slow, 'UniformOutput', false);
    fprintf ('more than 10%% slower than the baseline: %s\n', strjoin (list, ', '));
  end
end

function peers = peer_solvers ()
  % Which of ECOS and SCS bench/ecos_peer.py can import (and solves its
  % check problem with); a note for each one missing.
  script = fullfile (fileparts (mfilename ('fullpath')), 'ecos_peer.py');
  [code, out] = system (sprintf ('/usr/bin/python3 %s --check 2>&1', script));
  lines = strsplit (strtrim (out), char (10));
  peers = struct ('script', script, 'ecos', false, 'scs', false, 'names', '', 'also', '', 'dir', '');
  names = {};
  for k = 1:numel (lines)
    words = strsplit (strtrim (lines{k}), ' ');
    if (numel (words) == 2 && any (strcmp (words{1}, {'ecos', 'scs'})))
      peers.(words{1}) = true;
      names{end + 1} = sprintf ('%s %s', upper (words{1}), words{2});
    else
      fprintf ('%s: left out (%s)\n', script, lines{k});
    end
  end
  if (code == 3)
    fprintf ('neither ECOS nor SCS imports: no ECOS or SCS columns\n');
  elseif (code ~= 0)
    fprintf ('ecos_peer.py --check failed (exit %d): no columns for the peers it got wrong\n', code);
  end
  peers.names = strjoin (names, ' and ');
  if (~isempty (names))
    peers.also = [', ' strjoin(regexprep (names, ' .*', ''), ', ')];
    peers.dir = tempname ();
    mkdir (peers.dir);
  end
end

function file = peer_problem (peers, S, k)
  % S written for ecos_peer.py (its PROBLEM format) into the peers'
  % folder as problem k; '' when neither peer is there.
  file = '';
  if (isempty (peers.dir))
    return;
  end
  file = fullfile (peers.dir, sprintf ('problem%d', k));
  [m, n] = size (S.A);
  [i, j, v] = find (sparse (S.A));
  K = S.K;
  s = zeros (0, 1);
  if (isfield (K, 's'))
    s = K.s(:);
  end
  fid = fopen (file, 'w', 'ieee-le');
  fwrite (fid, [m; n; K.f; K.l; numel(K.q); numel(s); numel(v); K.q(:); s; ...
                i(:) - 1; j(:) - 1; v(:); S.b(:); S.c(:)], 'double');
  fclose (fid);
end

function r = run_peer (peers, file, solver, reps)
  % One run of ecos_peer.py: status (ECOS's 'failed (FLAG)' for a flag it
  % has no status for), flag, iter, pobj (+-Inf when infeasible), time
  % (the median of reps solve calls) and accepted (a flag of 0, 1, 2 or
  % 10-12 for ECOS, a status for SCS).
  result = [file '.' solver];
  [code, out] = system (sprintf ('/usr/bin/python3 %s %s %s %s %d', peers.script, file, result, solver, reps));
  if (code ~= 0)
    error ('socpsolve_bench: ecos_peer.py failed:\n%s', out);
  end
  fid = fopen (result, 'r');
  line = fgetl (fid);
  fclose (fid);
  delete (result);
  [status, rest] = strtok (line);
  v = sscanf (rest, '%f');
  status = strrep (status, '_', ' ');
  if (strcmp (status, 'failed'))
    status = sprintf ('failed (%d)', v(1));
  end
  r = struct ('status', status, 'flag', v(1), 'iter', v(2), 'pobj', v(3), 'time', v(4), ...
              'accepted', ~strncmp (status, 'failed', 6) && ~strcmp (status, 'skipped'));
  if (strcmp (solver, 'ecos'))
    r.accepted = any (v(1) == [0, 1, 2, 10, 11, 12]);
  end
  if (strncmp (status, 'primal infeasible', 17))
    r.pobj = Inf;
  elseif (strncmp (status, 'dual infeasible', 15))
    r.pobj = -Inf;
  end
end

function rows = ours_rows (names, t, info)
  % socpsolve's figures of a table, for solver_baseline.
  status = cellfun (@(s) s.status, info, 'UniformOutput', false);
  rows = struct ('name', {names}, 'time', t, 'iter', cellfun (@(s) s.iter, info), ...
                 'pobj', cellfun (@(s) s.pobj, info), 'status', {status});
end

function s = peer_list (peers)
  % The solvers socpsolve's runs are interleaved with.
  s = 'CVXOPT';
  if (~isempty (peers.also))
    s = ['CVXOPT' peers.also];
  end
end

function s = peer_threads (peers)
  % Who sets one thread for itself.
  if (isempty (peers.also))
    s = 'conelp sets';
  else
    s = ['conelp' peers.also ' set'];
  end
end

function r = absent ()
  % The result of a peer that is not there.
  r = struct ('status', '-', 'flag', NaN, 'iter', NaN, 'pobj', NaN, 'time', NaN, 'accepted', false);
end

function s = peer_head (peers, ecos, scs)
  s = '';
  if (peers.ecos)
    s = ecos;
  end
  if (peers.scs)
    s = [s scs];
  end
end

function peer_cells (peers, ecos, scs)
  % The peers' entries of a row, for those there.
  if (peers.ecos && ~isempty (ecos))
    fprintf (' %s |', ecos{:});
  end
  if (peers.scs && ~isempty (scs))
    fprintf (' %s |', scs{:});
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

function remove_folder (folder)
  % Removes the peers' problem files and their folder.
  if (~isempty (folder) && exist (folder, 'dir'))
    if (numel (dir (folder)) > 2)
      delete (fullfile (folder, '*'));
    end
    rmdir (folder);
  end
end
