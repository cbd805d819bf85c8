function test_batch (~, ~)
  % conesolve_batch: the models of socp_models and sdp_models (every cone
  % kind and status), some on the interpreted sparse path or stopped by a
  % problem's own maxit, solved across worker processes and in a plain
  % loop, each to the bits of conesolve's result for that problem here;
  % a failing problem's error, named by its index, from both engines; the
  % session's thread variables left as they were; and the arguments'
  % errors.
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (fileparts (fileparts (here)), 'toolbox'), '-end');
  t = tally ();
  P = problems ();
  t = same_as_serial (t, P);
  t = failing_problem (t, P(1:6));
  t = session_left_alone (t, P(1:4));
  t = argument_errors (t, P(1));
  if (exist ('parcellfun_set_nproc', 'file'))
    % parcellfun keeps its workers between calls; ended here, since the
    % package's own clean-up at Octave's exit of workers still running
    % reads memory it has freed (the ASan build reports it)
    parcellfun_set_nproc (0);
  end
  tally (t, 'test_batch');
end

function P = problems ()
  M = [socp_models('small'), sdp_models('small')];
  P = struct ('A', {}, 'b', {}, 'c', {}, 'K', {}, 'opts', {});
  for k = 1:numel (M)
    [A, b, c, K] = socp_standard_form (M(k));
    P(end + 1) = struct ('A', A, 'b', b, 'c', c, 'K', K, 'opts', []);
  end
  % socp models again: the interpreted sparse path, and an iteration limit
  P(end + 1) = P(1);
  P(end).opts = struct ('path', 'sparse');
  P(end + 1) = P(13);
  P(end).opts = struct ('path', 'sparse', 'normal', 'dual');
  P(end + 1) = P(9);
  P(end).opts = struct ('maxit', 3);
end

function t = same_as_serial (t, P)
  shared = struct ('tol', 1e-9);
  serial = cell (3, numel (P));
  for k = 1:numel (P)
    o = shared;
    o.verbose = false;
    o.threads = 1;
    if (isstruct (P(k).opts))
      o = merged (o, P(k).opts);
    end
    [serial{1, k}, serial{2, k}, serial{3, k}] = conesolve (P(k).A, P(k).b, P(k).c, P(k).K, o);
  end
  have = ~isempty (pkg ('list', 'parallel'));
  runs = {4, 'parcellfun'; 1, 'loop'};
  for r = 1:rows (runs)
    [x, y, info, engine] = conesolve_batch (P, shared, runs{r, 1});
    if (strcmp (runs{r, 2}, 'parcellfun') && ~have)
      t = tally (t, [], '');
    else
      t = tally (t, strcmp (engine, runs{r, 2}), sprintf ('%d workers ran as %s', runs{r, 1}, engine));
    end
    for k = 1:numel (P)
      why = differences ({x{k}, y{k}, untimed(info{k})}, ...
                         {serial{1, k}, serial{2, k}, untimed(serial{3, k})});
      t = tally (t, isempty (why), sprintf ('%s, problem %d (%s): %s', engine, k, serial{3, k}.status, why));
    end
  end
  % the batch holds a problem of each status
  statuses = cellfun (@(i) i.status, serial(3, :), 'UniformOutput', false);
  t = tally (t, all (ismember ({'solved', 'primal infeasible', 'dual infeasible', 'iteration limit'}, statuses)), ...
             ['statuses of the batch: ' strjoin(unique (statuses), ', ')]);
end

function t = failing_problem (t, P)
  % the fifth problem's K does not fit its A: the batch stops with
  % conesolve's identifier and message, after the problem's index
  P(5).K = struct ('l', 1);
  for workers = [3 1]
    try
      conesolve_batch (P, struct (), workers);
      ok = false;
      why = 'no error';
    catch err
      ok = strcmp (err.identifier, 'conekernels:conesolve:cone') && ...
           strncmp (err.message, 'conesolve_batch: problem 5: conesolve: K.f + K.l', 48);
      why = [err.identifier ' ' err.message];
    end
    t = tally (t, ok, sprintf ('failing problem, %d workers: %s', workers, why));
  end
end

function t = session_left_alone (t, P)
  names = {'CONEKERNELS_THREADS', 'OPENBLAS_NUM_THREADS'};
  saved = cellfun (@getenv, names, 'UniformOutput', false);
  cleanup = onCleanup (@() cellfun (@setenv, names, saved));
  cellfun (@setenv, names, {'3', '2'});
  for workers = [3 1]
    conesolve_batch (P, struct (), workers);
    now = cellfun (@getenv, names, 'UniformOutput', false);
    t = tally (t, isequal (now, {'3', '2'}), sprintf ('%d workers left %s=%s, %s=%s', ...
               workers, names{1}, now{1}, names{2}, now{2}));
  end
end

function t = argument_errors (t, p)
  cases = {{},                          'problems are required';
           {{p}},                       'problems must be a struct array with fields A, b, c and K';
           {rmfield(p, 'K')},           'problems must be a struct array with fields A, b, c and K';
           {p, 3},                      'opts must be a struct';
           {p, struct(), 0},            'workers must be a positive integer';
           {p, struct(), 1.5},          'workers must be a positive integer';
           {p, struct(), Inf},          'workers must be a positive integer';
           {p, struct(), [2 2]},        'workers must be a positive integer'};
  for k = 1:rows (cases)
    try
      conesolve_batch (cases{k, 1}{:});
      msg = 'no error';
    catch err
      msg = err.message;
    end
    t = tally (t, strcmp (msg, ['conesolve_batch: ' cases{k, 2} '.']), sprintf ('arguments %d: %s', k, msg));
  end
end

function o = merged (o, extra)
  names = fieldnames (extra);
  for i = 1:numel (names)
    o.(names{i}) = extra.(names{i});
  end
end

function s = untimed (s)
  s = rmfield (s, intersect (fieldnames (s), {'time', 'factor_time', 'solve_time'}));
end

function why = differences (u, v)
  % '' when u and v hold the same classes, sizes and bits, else where not
  why = '';
  if (~strcmp (class (u), class (v)) || ~isequal (size (u), size (v)))
    why = sprintf ('%s %s against %s %s', class (u), mat2str (size (u)), class (v), mat2str (size (v)));
  elseif (iscell (u))
    for i = 1:numel (u)
      why = differences (u{i}, v{i});
      if (~isempty (why))
        why = sprintf ('{%d} %s', i, why);
        return;
      end
    end
  elseif (isstruct (u))
    names = fieldnames (u);
    if (~isequal (sort (names), sort (fieldnames (v))))
      why = 'fields';
      return;
    end
    for i = 1:numel (names)
      why = differences (u.(names{i}), v.(names{i}));
      if (~isempty (why))
        why = sprintf ('.%s %s', names{i}, why);
        return;
      end
    end
  elseif (isfloat (u))
    if (issparse (u) ~= issparse (v))
      why = 'sparsity';
    elseif (~isequal (typecast (full (u(:)), 'uint64'), typecast (full (v(:)), 'uint64')))
      why = 'bits';
    end
  elseif (~isequal (u, v))
    why = 'values';
  end
end
