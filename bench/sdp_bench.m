function sdp_bench (runs, group, solver, record, peers)
  % conesolve (or the solver named, with conesolve's arguments and
  % outputs) on the semidefinite models of tests/octave/sdp_models.m
  % (group 'small', 'large', the default, or 'all') against CVXOPT's conelp
  % (tolerances 1e-8, on the models' own form) and CSDP (Debian's
  % coinor-csdp, its default parameters, on an SDPA file of sdpa_write.m):
  % per model m (the constraints of the semidefinite program: the
  % variables u of the model, the order of the Schur matrix), the block
  % orders, each solver's status, iterations, median seconds and the
  % ratios, and the objectives' differences from CVXOPT's; then the
  % geometric mean and the worst of the time ratios to CVXOPT over the
  % models with m >= 100, and the geometric mean of those to CSDP over the
  % max-cut, theta and partitioning models. Without conesolve on the path
  % the table has CVXOPT's and CSDP's columns only; without the csdp
  % binary (make bench installs it), no CSDP columns.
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
      offset(i) = sdpa_write (files{i}, M(i));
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
  % The objective is its dual one plus the offset of sdpa_write.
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
