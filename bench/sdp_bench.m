function sdp_bench (runs, group, solver, record, peers)
  % conesolve (or the solver named, with conesolve's arguments and
  % outputs) on the semidefinite models of tests/octave/sdp_models.m
  % (group 'small', 'large', the default, or 'all') against CVXOPT's conelp
  % (tolerances 1e-8, on the models' own form) and CSDP (Debian's
  % coinor-csdp, its default parameters, on an SDPA file of write_sdpa:
  % the model's dual in standard form, A*u = b solved for u first):
  % per model m (the constraints of the semidefinite program: the
  % variables u of the model, the order of the Schur matrix), the block
  % orders, each solver's status, iterations, median seconds and the
  % ratios, and the objectives' differences from CVXOPT's; then the
  % geometric mean and the worst of the time ratios to CVXOPT over the
  % models with m >= 100, and the geometric mean of those to CSDP over the
  % max-cut, theta and partitioning models. Without conesolve on the path
  % the table has CVXOPT's and CSDP's columns only; without the csdp
  % binary (make bench installs it), no CSDP columns.
  % group 'sdplib', or a cell array of their names, gives the table of the
  % SDPLIB problems instead (sdplib_table below; tests/octave/sdplib_folder
  % finds the files), with a time cap per solve of 120 seconds or those
  % of the environment variable SDP_BENCH_CAP.
  % The runs are interleaved: each of the runs rounds solves every model
  % with each solver, the order of the solvers turned by one from round to
  % round. Every solver runs on one thread: conelp sets
  % OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=1 itself, csdp gets both, and
  % conesolve gets CONEKERNELS_THREADS=1 and the session's BLAS, so start
  % Octave with OPENBLAS_NUM_THREADS=1. Times: conesolve's info.time,
  % conelp's around the call inside Python (no start-up, no data
  % transfer), csdp's the wall time of its process (reading the file
  % included: a few milliseconds on these models). E.g.
  %   OPENBLAS_NUM_THREADS=1 scripts/octave.sh --eval \
  %     "addpath('build/octave'); addpath('bench'); sdp_bench(3, 'large')"
  %   ... sdp_bench(3, 'large', 'socpsolve')    socpsolve in its place
  % When bench/baseline_559a993_sdp.txt is there the table has a column of
  % our time over the baseline's; record names a file to write this run's
  % figures of ours to, in that file's form (solver_baseline.m); peers
  % false (true by default) leaves CVXOPT and CSDP out, e.g. to record:
  %   ... sdp_bench(5, 'all', 'conesolve', 'bench/baseline_559a993_sdp.txt', false)
  %   ... sdp_bench(1, 'sdplib')                the 42 SDPLIB problems
  %   ... sdp_bench(3, {'theta1', 'mcp100'})    two of them
  if (nargin < 1)
    runs = 3;
  end
  if (nargin < 2)
    group = 'large';
  end
  if (nargin < 3)
    solver = 'conesolve';
  end
  if (nargin < 4)
    record = '';
  end
  if (nargin < 5)
    peers = true;
  end
  root = fileparts (fileparts (mfilename ('fullpath')));
  addpath (fullfile (root, 'toolbox'), '-end');
  addpath (fullfile (root, 'tests', 'octave'));
  saved = getenv ('CONEKERNELS_THREADS');
  restore = onCleanup (@() setenv ('CONEKERNELS_THREADS', saved));
  setenv ('CONEKERNELS_THREADS', '1');

  if (iscell (group) || strcmp (group, 'sdplib'))
    limit = str2double (getenv ('SDP_BENCH_CAP'));
    if (~(limit > 0))
      limit = 120;
    end
    sdplib_table (runs, group, solver, limit);
    return;
  end
  M = sdp_models (group);
  nm = numel (M);
  ours_there = ~isempty (which (solver));
  csdp_there = peers && system ('command -v csdp > /dev/null 2>&1') == 0;
  base = solver_baseline ('read', solver_baseline ('file', 'sdp'));
  if (~ours_there)
    fprintf ('%s is not on the path: CVXOPT''s and CSDP''s columns only\n', solver);
  end
  if (~peers)
    fprintf ('peers left out: %s alone\n', solver);
  elseif (~csdp_there)
    fprintf ('no csdp binary (Debian''s coinor-csdp; make bench installs it): no CSDP columns\n');
  end
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove_folder (dir));
  S = cell (1, nm);
  offset = zeros (1, nm);
  files = cell (1, nm);
  for i = 1:nm
    [S{i}.A, S{i}.b, S{i}.c, S{i}.K] = socp_standard_form (M(i));
    if (csdp_there)
      files{i} = fullfile (dir, [M(i).name '.dat-s']);
      offset(i) = model_sdpa (files{i}, M(i));
    end
  end
  if (ours_there)
    % the first call loads conesolve's functions
    small = sdp_models ('small');
    [A, b, c, K] = socp_standard_form (small(4));
    run_ours (solver, struct ('A', A, 'b', b, 'c', c, 'K', K));
  end

  solvers = find ([ours_there, peers, csdp_there]);
  T = nan (3, nm, runs);
  load_start = load_average ();
  R = cell (3, nm);
  for r = 1:runs
    for i = 1:nm
      for s = circshift (solvers, [0, r - 1])
        switch (s)
          case 1
            R{s, i} = run_ours (solver, S{i});
          case 2
            R{s, i} = cvxopt_model (M(i), 1);
          case 3
            R{s, i} = run_csdp (files{i}, offset(i), dir);
        end
        T(s, i, r) = R{s, i}.time;
      end
    end
  end
  t = median (T, 3);

  fprintf ('threads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s CONEKERNELS_THREADS=1 here; conelp sets OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=1, csdp gets both\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'));
  fprintf ('rounds: %d, the solvers in turn first, medians; load average %s at the start, %s at the end\n', ...
           runs, load_start, load_average ());
  if (~isempty (base) && ours_there)
    fprintf ('baseline: %s\n', base.header);
  end
  names = {[solver ' '], 'CVXOPT ', 'CSDP '};
  head = '| model | m | blocks |';
  for s = solvers
    head = [head, sprintf(' %sstatus |', names{s})];
  end
  for s = solvers
    head = [head, sprintf(' %siter |', names{s})];
  end
  for s = solvers
    head = [head, sprintf(' %stime |', names{s})];
  end
  with_base = ours_there && ~isempty (base);
  if (with_base)
    head = [head, ' now / baseline |'];
  end
  if (ours_there && peers)
    head = [head, ' time / CVXOPT |'];
    if (csdp_there)
      head = [head, ' time / CSDP |'];
    end
    head = [head, ' objective rel. diff. |'];
  end
  if (csdp_there)
    head = [head, ' CSDP / CVXOPT time | CSDP objective rel. diff. |'];
  end
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  m = zeros (1, nm);
  bratio = nan (1, nm);
  for i = 1:nm
    m(i) = numel (M(i).c);
    fprintf ('| %s | %d | %s |', M(i).name, m(i), blocks (M(i).dims));
    for s = solvers
      fprintf (' %s |', R{s, i}.status);
    end
    for s = solvers
      fprintf (' %d |', R{s, i}.iter);
    end
    for s = solvers
      fprintf (' %s |', table_entry ('seconds', t(s, i)));
    end
    if (with_base)
      bratio(i) = solver_baseline ('ratio', base, M(i).name, t(1, i));
      fprintf (' %s |', table_entry ('ratio', bratio(i)));
    end
    if (ours_there && peers)
      fprintf (' %s |', table_entry ('ratio', t(1, i) / t(2, i)));
      if (csdp_there)
        fprintf (' %s |', table_entry ('ratio', t(1, i) / t(3, i)));
      end
      fprintf (' %s |', table_entry ('difference', R{1, i}.pobj, R{2, i}.pobj));
    end
    if (csdp_there)
      fprintf (' %s | %s |', table_entry ('ratio', t(3, i) / t(2, i)), table_entry ('difference', R{3, i}.pobj, R{2, i}.pobj));
    end
    fprintf ('\n');
  end
  fprintf ('\n');
  big = m >= 100;
  anchor = ismember ({M.kind}, {'maxcut', 'theta', 'partition'});
  if (with_base)
    fprintf ('now / baseline, geometric mean over the %d models: %s\n', nnz (isfinite (bratio)), ...
             table_entry ('geomean', bratio));
    [w, k] = max (bratio);
    if (isfinite (w))
      fprintf ('worst now / baseline: %.2f (%s)\n', w, M(k).name);
    end
    slow = find (bratio > 1.1);
    list = arrayfun (@(k) sprintf ('%s (%.2f)', M(k).name, bratio(k)), slow, 'UniformOutput', false);
    if (isempty (list))
      list = {'none'};
    end
    fprintf ('more than 10%% slower than the baseline: %s\n', strjoin (list, ', '));
  end
  if (ours_there && ~isempty (record))
    status = cellfun (@(x) x.status, R(1, :), 'UniformOutput', false);
    others = {'none', 'CVXOPT', 'CSDP', 'CVXOPT and CSDP'};
    solver_baseline ('write', record, runs, others{1 + peers + 2 * csdp_there}, {M.name}, t(1, :), cellfun (@(x) x.iter, R(1, :)), ...
                     cellfun (@(x) x.pobj, R(1, :)), status);
    fprintf ('%s''s figures written to %s\n', solver, record);
  end
  if (ours_there && peers)
    tc = t(1, :) ./ t(2, :);
    fprintf ('time ratio %s/CVXOPT, geometric mean over the %d models with m >= 100: %s\n', ...
             solver, nnz (big), table_entry ('geomean', tc(big)));
    w = tc;
    w(~big) = NaN;
    [w, k] = max (w);
    if (isfinite (w))
      fprintf ('worst time ratio %s/CVXOPT, m >= 100: %.2f (%s)\n', solver, w, M(k).name);
    end
    it = cellfun (@(x) x.iter, R(1, :)) ./ cellfun (@(x) x.iter, R(2, :));
    [w, k] = max (it);
    fprintf ('largest iteration ratio %s/CVXOPT: %.2f (%s)\n', solver, w, M(k).name);
    if (csdp_there)
      fprintf ('time ratio %s/CSDP, geometric mean over the %d max-cut, theta and partitioning models: %s\n', ...
               solver, nnz (anchor), table_entry ('geomean', t(1, anchor) ./ t(3, anchor)));
    end
  end
  if (csdp_there)
    fprintf ('time ratio CSDP/CVXOPT, geometric mean over the %d models with m >= 100: %s; over the %d max-cut, theta and partitioning models: %s\n', ...
            nnz (big), table_entry ('geomean', t(3, big) ./ t(2, big)), nnz (anchor), table_entry ('geomean', t(3, anchor) ./ t(2, anchor)));
  end
end

function r = run_ours (solver, S)
  try
    [~, ~, info] = feval (solver, S.A, S.b, S.c, S.K, struct ('verbose', false));
    r = struct ('status', info.status, 'iter', info.iter, 'pobj', info.pobj, 'time', info.time);
  catch err
    r = struct ('status', ['error: ' err.message], 'iter', NaN, 'pobj', NaN, 'time', NaN);
  end
end

function r = run_csdp (file, offset, dir)
  % csdp on one thread in dir (where it would read a param.csdp), its
  % status from the exit code: 0 solved, 1 and 2 its primal (the X side,
  % the models' dual) and its dual (the models' own problem) infeasible,
  % 3 solved to less accuracy, 4 the iteration limit, others failures.
  % The objective is its dual one plus the offset of model_sdpa.
  command = sprintf ('cd %s && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 csdp %s', dir, file);
  start = tic;
  [code, out] = system (command);
  time = toc (start);
  names = {'solved', 'dual infeasible', 'primal infeasible', 'partial success', 'iteration limit'};
  if (code < numel (names))
    status = names{code + 1};
  else
    status = sprintf ('failure %d', code);
  end
  iters = regexp (out, 'Iter:\s*(\d+)', 'tokens');
  iter = NaN;
  if (~isempty (iters))
    iter = str2double (iters{end}{1});
  end
  pobj = NaN;
  value = regexp (out, 'Dual objective value:\s*(\S+)', 'tokens', 'once');
  if (~isempty (value))
    pobj = str2double (value{1}) + offset;
  end
  switch (status)
    case 'primal infeasible'
      pobj = Inf;
    case 'dual infeasible'
      pobj = -Inf;
  end
  r = struct ('status', status, 'iter', iter, 'pobj', pobj, 'time', time);
end

function offset = model_sdpa (file, model)
  % Writes a model (minimize c'*u s.t. G*u + s = h, A*u = b, s in dims) as
  % an SDPA file: the dual, minimize h'*z s.t. G'*z = -c, z in dims, in
  % standard form, so that the file's (P) is the model in -u (its
  % objective -c'*(-u)); CSDP reads the dual as its primal. A*u = b is
  % solved for u = u0 + N*w first (N a basis of the null space of A), and
  % the file's variables are w; offset = c'*u0, so that the model's
  % objective is CSDP's dual objective plus offset.
  G = model.G;
  h = model.h;
  c = model.c;
  offset = 0;
  if (~isempty (model.A))
    A = full (model.A);
    N = null (A);
    u0 = pinv (A) * model.b;
    if (norm (A * u0 - model.b) > 1e-9 * max (1, norm (model.b)))
      error ('sdp_bench: A*u = b has no solution in %s.', model.name);
    end
    h = h - G * u0;
    offset = c' * u0;
    G = sparse (G * N);
    c = N' * c;
  end
  K = struct ('l', model.dims.l, 'q', model.dims.q, 's', model.dims.s);
  write_sdpa (file, G', -c, h, K);
end

function remove_folder (folder)
  % Removes the SDPA files and their folder.
  if (exist (folder, 'dir'))
    if (numel (dir (folder)) > 2)
      delete (fullfile (folder, '*'));
    end
    rmdir (folder);
  end
end

function s = blocks (dims)
  s = mat2str (dims.s);
  if (dims.l > 0)
    s = sprintf ('%s, l %d', s, dims.l);
  end
  if (~isempty (dims.q))
    s = sprintf ('%s, q %s', s, mat2str (dims.q));
  end
end

function sdplib_table (runs, names, solver, limit)
  % The SDPLIB problems (all 42, or those named) as read_sdpa gives them,
  % solved by the solver, by CSDP on the file itself and by CVXOPT's conelp
  % on SDPA's (P), minimize c_F'*u s.t. sum_k u_k*F_k - F_0 psd, as the
  % model G = -A', h = c, c_model = b (no equalities). Every solver's
  % answer is taken to read_sdpa's form (x = Y, y = -u, z the slack:
  % CSDP's X, -y and Z; conelp's z, -x and s) for CSDP's measures
  %   pinf = norm(A*x - b)/(1 + norm(b))
  %   dinf = norm(A'*y + z - c)/(1 + norm(c))
  %   gap  = abs(c'*x - b'*y)/(1 + abs(c'*x) + abs(b'*y))
  % and the objective (-c'*x for the solver, CSDP's primal objective,
  % conelp's c_model'*u) against SDPLIB's value as a relative error.
  % Times: the solver's info.time; conelp's inside Python; csdp's wall
  % time less the median wall time of csdp on a one-variable problem (its
  % start-up, measured before each run of csdp, so over the same load);
  % csdp's times on the smallest problems are within that start-up's
  % noise. CSDP and conelp run under `timeout
  % limit` ('time cap' when stopped); the solver runs in this session and
  % is not stopped, but none of the three runs again on a problem after a
  % run over the cap (the medians then have fewer runs, marked *).
  P = sdplib_problems ();
  if (iscell (names))
    unknown = setdiff (names, {P.name});
    if (~isempty (unknown))
      error ('sdp_bench: no SDPLIB problem %s.', strjoin (unknown, ', '));
    end
    P = P(ismember ({P.name}, names));
  end
  np = numel (P);
  [folder, looked] = sdplib_folder ();
  if (isempty (folder))
    error ('sdp_bench: %s.', looked);
  end
  ours_there = ~isempty (which (solver));
  csdp_there = system ('command -v csdp > /dev/null 2>&1') == 0;
  if (~csdp_there)
    error ('sdp_bench: no csdp binary (Debian''s coinor-csdp; make bench installs it).');
  end
  dir = tempname ();
  mkdir (dir);
  cleanup = onCleanup (@() remove_folder (dir));
  S = cell (1, np);
  for i = 1:np
    gz = fullfile (folder, [P(i).name '.dat-s.gz']);
    [S{i}.A, S{i}.b, S{i}.c, S{i}.K] = read_sdpa (gz);
    S{i}.file = fullfile (dir, [P(i).name '.dat-s']);
    if (system (sprintf ('gzip -dc "%s" > "%s"', gz, S{i}.file)) ~= 0)
      error ('sdp_bench: cannot decompress %s.', gz);
    end
    S{i}.sizes = block_sizes (S{i}.file);
  end
  % csdp's start-up: min x s.t. x = 1, x >= 0
  one = fullfile (dir, 'one.dat-s');
  write_sdpa (one, 1, 1, 1, struct ('l', 1));
  startup = zeros (1, 0);
  if (ours_there)
    % the first call loads the solver's functions and commands
    run_sdplib_ours (solver, S{1});
  end

  solvers = find ([ours_there, true, true]);
  T = nan (3, np, runs);
  R = cell (3, np);
  capped = false (3, np);
  for r = 1:runs
    for i = 1:np
      for s = circshift (solvers, [0, r - 1])
        if (capped(s, i))
          continue;
        end
        switch (s)
          case 1
            R{s, i} = run_sdplib_ours (solver, S{i});
          case 2
            startup(end + 1) = csdp_wall (one, dir, limit);
            R{s, i} = run_sdplib_csdp (S{i}, dir, limit);
          case 3
            R{s, i} = run_sdplib_cvxopt (S{i}, limit);
        end
        T(s, i, r) = R{s, i}.time;
        capped(s, i) = R{s, i}.time > limit || strcmp (R{s, i}.status, 'time cap');
      end
    end
  end
  starts = numel (startup);
  startup = median (startup);
  T(2, :, :) = max (T(2, :, :) - startup, 0);
  t = nan (3, np);
  for s = solvers
    for i = 1:np
      v = T(s, i, :);
      v = v(isfinite (v));
      if (~isempty (v))
        t(s, i) = median (v);
      end
    end
  end
  few = capped & runs > 1;

  fprintf ('threads: OPENBLAS_NUM_THREADS=%s OMP_NUM_THREADS=%s CONEKERNELS_THREADS=1 here; conelp sets OPENBLAS_NUM_THREADS=OMP_NUM_THREADS=1, csdp gets both\n', ...
          getenv ('OPENBLAS_NUM_THREADS'), getenv ('OMP_NUM_THREADS'));
  fprintf ('rounds: %d, the solvers in turn first, medians; time cap %g s; csdp start-up %s (median of %d, taken off its times); load average %s\n', ...
           runs, limit, table_entry ('seconds', startup), starts, load_average ());
  names = {solver, 'CSDP', 'CVXOPT'};
  head = '| problem | m | n |';
  for s = solvers
    head = [head, sprintf(' %s status, iter |', names{s})];
  end
  for s = solvers
    head = [head, sprintf(' %s time |', names{s})];
  end
  if (ours_there)
    head = [head, ' time / CSDP | time / CVXOPT |'];
  end
  for s = solvers
    head = [head, sprintf(' %s obj. error |', names{s})];
  end
  for s = solvers
    head = [head, sprintf(' %s pinf, dinf, gap |', names{s})];
  end
  fprintf ('%s\n%s\n', head, regexprep (head, '[^|]+', '---'));
  for i = 1:np
    fprintf ('| %s | %d | %d |', P(i).name, P(i).m, P(i).n);
    for s = solvers
      fprintf (' %s, %s |', R{s, i}.status, count_text (R{s, i}.iter));
    end
    for s = solvers
      mark = '';
      if (few(s, i))
        mark = '*';
      end
      fprintf (' %s%s |', table_entry ('seconds', t(s, i)), mark);
    end
    if (ours_there)
      fprintf (' %s | %s |', table_entry ('ratio', t(1, i) / t(2, i)), table_entry ('ratio', t(1, i) / t(3, i)));
    end
    for s = solvers
      fprintf (' %s |', objective_error (R{s, i}.obj, P(i).value));
    end
    for s = solvers
      fprintf (' %s |', measures_text (R{s, i}.measures));
    end
    fprintf ('\n');
  end
  fprintf ('\n');
  big = [P.m] >= 100;
  if (ours_there)
    fprintf ('time ratio %s/CSDP, geometric mean over the %d problems with m >= 100: %s; %s/CVXOPT: %s\n', ...
             solver, nnz (big), table_entry ('geomean', t(1, big) ./ t(2, big)), ...
             solver, table_entry ('geomean', t(1, big) ./ t(3, big)));
  end
  fprintf ('time ratio CSDP/CVXOPT, same problems: %s\n', table_entry ('geomean', t(2, big) ./ t(3, big)));
  for s = solvers
    status = cellfun (@(x) x.status, R(s, :), 'UniformOutput', false);
    fprintf ('%s: %d of %d with SDPLIB''s status (solved to SDPLIB''s value within 1e-6 or its stated precision: %d)\n', ...
             names{s}, nnz (strcmp (status, {P.status})), np, ...
             nnz (strcmp (status, 'solved') & abs (cellfun (@(x) x.obj, R(s, :)) - [P.value]) <= [P.tol] .* abs ([P.value])));
  end
end

function r = run_sdplib_ours (solver, S)
  try
    [x, y, info] = feval (solver, S.A, S.b, S.c, S.K, struct ('verbose', false));
    r = struct ('status', info.status, 'iter', info.iter, 'obj', -info.pobj, 'time', info.time, ...
                'measures', measures (S, x, y, info.z, info.status));
  catch err
    r = struct ('status', ['error: ' err.message], 'iter', NaN, 'obj', NaN, 'time', NaN, 'measures', NaN (1, 3));
  end
end

function r = run_sdplib_csdp (S, dir, limit)
  % csdp FILE SOLUTION on one thread: the status from its exit code (its
  % primal is read_sdpa's form), the iterations and the primal objective
  % from its output, X, y and Z from the solution file; time the wall
  % time.
  solution = fullfile (dir, 'solution.sol');
  if (exist (solution, 'file'))
    delete (solution);
  end
  [wall, code, out] = csdp_wall (S.file, dir, limit, solution);
  names = {'solved', 'primal infeasible', 'dual infeasible', 'partial success', 'iteration limit'};
  if (code == 124)
    status = 'time cap';
  elseif (code < numel (names))
    status = names{code + 1};
  else
    status = sprintf ('failure %d', code);
  end
  iters = regexp (out, 'Iter:\s*(\d+)', 'tokens');
  iter = NaN;
  if (~isempty (iters))
    iter = str2double (iters{end}{1});
  end
  obj = NaN;
  value = regexp (out, 'Primal objective value:\s*(\S+)', 'tokens', 'once');
  if (~isempty (value) && any (strcmp (status, {'solved', 'partial success', 'iteration limit'})))
    obj = str2double (value{1});
  end
  m = NaN (1, 3);
  if (exist (solution, 'file') && ~strcmp (status, 'time cap'))
    [x, y, z] = csdp_solution (solution, S);
    m = measures (S, x, y, z, status);
  end
  r = struct ('status', status, 'iter', iter, 'obj', obj, 'time', wall, 'measures', m);
  if (strcmp (status, 'time cap'))
    r.time = NaN;
  end
end

function [wall, code, out] = csdp_wall (file, dir, limit, solution)
  if (nargin < 4)
    solution = '';
  end
  command = sprintf ('cd %s && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 timeout %g csdp %s %s', ...
                     dir, limit, file, solution);
  start = tic;
  [code, out] = system (command);
  wall = toc (start);
end

function [x, y, z] = csdp_solution (solution, S)
  % CSDP's solution file: its y on the first line, then "1 blk i j v" for
  % Z and "2 blk i j v" for X (upper triangles), read through read_sdpa as
  % the rows 1 (Z) and 2 (X) of a problem with the same blocks.
  text = fileread (solution);
  first = find (text == 10, 1);
  y = -sscanf (text(1:first), '%f');
  file = [solution '.dat-s'];
  fid = fopen (file, 'w');
  fprintf (fid, '2\n%d\n%s\n0 0\n', numel (S.sizes), sprintf ('%d ', S.sizes));
  fwrite (fid, text(first + 1:end));
  fclose (fid);
  [F, ~, ~, K] = read_sdpa (file);
  delete (file);
  if (~isequal (K, S.K) || numel (y) ~= numel (S.b))
    error ('sdp_bench: CSDP''s solution file %s does not fit the problem.', solution);
  end
  z = full (F(1, :))';
  x = full (F(2, :))';
end

function r = run_sdplib_cvxopt (S, limit)
  % conelp on SDPA's (P): minimize b'*u s.t. -A'*u + s = c, s in K
  % (u = -y).
  model = struct ('name', 'sdplib', 'G', -S.A', 'h', S.c, 'A', sparse (0, numel (S.b)), ...
                  'b', zeros (0, 1), 'c', S.b, 'dims', struct ('l', S.K.l, 'q', zeros (1, 0), 's', S.K.s));
  [ref, sol] = cvxopt_model (model, 1, limit);
  % its primal is SDPA's (P), read_sdpa's dual
  swap = struct ('primal_infeasible', 'dual infeasible', 'dual_infeasible', 'primal infeasible');
  key = strrep (ref.status, ' ', '_');
  if (isfield (swap, key))
    ref.status = swap.(key);
  end
  m = NaN (1, 3);
  if (~strcmp (ref.status, 'time cap'))
    m = measures (S, sol.z, -sol.x, sol.s, ref.status);
  end
  obj = ref.pobj;
  if (~isfinite (obj))
    obj = NaN;
  end
  time = ref.time;
  if (strcmp (ref.status, 'time cap'))
    time = NaN;
  end
  r = struct ('status', ref.status, 'iter', ref.iter, 'obj', obj, 'time', time, 'measures', m);
end

function m = measures (S, x, y, z, status)
  % CSDP's relative infeasibilities and gap in read_sdpa's form; NaN for
  % the infeasible and failed ones.
  m = NaN (1, 3);
  if (any (strcmp (status, {'solved', 'partial success', 'iteration limit', 'numerical problems', 'unknown'})) ...
      && numel (x) == numel (S.c) && numel (y) == numel (S.b) && all (isfinite ([x; y; z])))
    cx = S.c' * x;
    by = S.b' * y;
    m = [norm(S.A * x - S.b) / (1 + norm (S.b)), norm(S.A' * y + z - S.c) / (1 + norm (S.c)), ...
         abs(cx - by) / (1 + abs (cx) + abs (by))];
  end
end

function sizes = block_sizes (file)
  % The block sizes of an SDPA file as written (the third line after the
  % comments).
  lines = strsplit (fileread (file), sprintf ('\n'));
  lines = lines(~cellfun (@isempty, regexp (lines, '^\s*[^"*\s]', 'once')));
  sizes = str2double (regexp (lines{3}, '[^\s,(){}]+', 'match'));
end

function s = count_text (v)
  s = '-';
  if (isfinite (v) && v >= 0)
    s = sprintf ('%d', v);
  end
end

function s = objective_error (v, value)
  s = '-';
  if (isfinite (v) && isfinite (value))
    s = sprintf ('%.1e', abs (v - value) / abs (value));
  end
end

function s = measures_text (m)
  s = '-';
  if (all (isfinite (m)))
    s = sprintf ('%.0e, %.0e, %.0e', m);
  end
end
