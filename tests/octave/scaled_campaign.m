function report = scaled_campaign (budget, seed, opts)
  % Random cone programs whose status is known by construction, scaled,
  % solved by conesolve on every path and judged by check_result:
  %   scaled_campaign (budget, seed, opts)    raises an error on a failure
  %   report = scaled_campaign (...)           returns the counts instead
  %   p = scaled_campaign ('problem', recipe)    the problem of a reproducer
  % budget is seconds (a number) or struct ('count', N) for N random
  % problems; seed (default 1) seeds the choices; opts, any field missing:
  %   scale   false: no scaling (true)
  %   paths   the opts.path values to use ({'auto', 'dense', 'kkt',
  %           'socpdense'}: the compiled solver's; 'sparse' runs the
  %           interpreted sparse normal equations)
  %   fixed   false: skip the known reproducers, otherwise run first (true)
  %   show    at most this many failures printed (Inf)
  % The problems (free, linear, second-order, rotated once conesolve takes
  % K.r, semidefinite cones; A dense or sparse) are feasible (x0 inside K,
  % z0 inside K*, b = A*x0, c = A'*y0 + z0: 'solved'), primal infeasible
  % (-A'*y0 inside K*, b'*y0 = 1, the dual feasible) or dual infeasible (A*x0 = 0, c'*x0 =
  % -1 with x0 inside K, b = A*x1 with x1 inside K). Then up to three
  % factors, log-uniform in [1e-12, 1e12], each on A, b or c, on a row of
  % A with its entry of b, on a free or linear column of A with its entry
  % of c, or on all columns of a cone or block with their entries of c:
  % none of these changes the status. A status the construction
  % contradicts, an error, or a result check_result rejects is a failure;
  % 'numerical problems', 'iteration limit' and statuses '... inaccurate'
  % pass only where check_result accepts the construction's claim at its
  % looser tolerance or the factors (with 1) span more than 1e16. Prints
  % the counts by cone kind, construction, path and decade of the span,
  % and each failure with a line of m-code that repeats it.
  if (ischar (budget) && strcmp (budget, 'problem'))
    report = make_problem (seed);
    return;
  end
  if (nargin < 2 || isempty (seed))
    seed = 1;
  end
  if (nargin < 3)
    opts = struct ();
  end
  o = struct ('scale', true, 'paths', {{'auto', 'dense', 'kkt', 'socpdense'}}, ...
              'fixed', true, 'show', Inf);
  names = fieldnames (opts);
  for k = 1:numel (names)
    if (~isfield (o, names{k}))
      error ('scaled_campaign: unknown option ''%s''.', names{k});
    end
    o.(names{k}) = opts.(names{k});
  end
  seconds = Inf;
  count = Inf;
  if (isstruct (budget))
    count = budget.count;
  else
    seconds = budget;
  end

  rand ('state', seed);
  t0 = tic;
  cones = 'flqs';
  [rotated, note] = takes_rotated ();
  if (rotated)
    cones = 'flqrs';
  end
  fprintf ('scaled_campaign: seed %d, %s, scaling %s; %s\n', seed, budget_text (seconds, count), ...
           on_off (o.scale), note);
  R = struct ('cones', {}, 'type', {}, 'path', {}, 'decade', {}, 'outcome', {}, 'why', {}, 'repro', {});
  refused = {};
  if (o.fixed)
    F = fixed_cases ();
    for k = 1:numel (F)
      [R(end + 1), refused] = run_case (F(k), F(k).path, refused);
    end
  end
  types = {'feasible', 'primal infeasible', 'dual infeasible'};
  k = 0;
  while (k < count && toc (t0) < seconds)
    k = k + 1;
    % the problem's cone kinds: one lead kind, each other at odds 1/4
    have = cones(rand (1, numel (cones)) < 0.25);
    have = cones(ismember (cones, [have, cones(randi (numel (cones)))]));
    % (the generators take states below 2^32: beyond, every state is one)
    recipe = struct ('seed', mod (seed * 1000000 + k, 2^32), 'cones', have, 'type', types{randi(3)}, ...
                   'storage', pick ({'dense', 'sparse'}), 'scale', o.scale);
    p = make_problem (recipe);
    path = pick (o.paths);
    if (isfield (p.K, 's') && any (strcmp (path, refused)))
      % once a path is found not to take K.s, another path instead
      path = pick (setdiff (o.paths, refused));
    end
    [R(end + 1), refused] = run_case (p, path, refused);
  end
  report = summarize (R, refused, o.show, toc (t0));
  if (nargout == 0 && report.failed > 0)
    error ('scaled_campaign: %d of %d problems failed.', report.failed, numel (R));
  end
end

function s = budget_text (seconds, count)
  if (isfinite (count))
    s = sprintf ('%d problems', count);
  else
    s = sprintf ('%g s', seconds);
  end
end

function s = on_off (yes)
  s = 'off';
  if (yes)
    s = 'on';
  end
end

function v = pick (list)
  v = list{randi(numel (list))};
end

function [yes, note] = takes_rotated ()
  % Whether conesolve accepts K.r, by trying a small problem.
  try
    conesolve ([1 1 1], 1, [1; 1; 0], struct ('r', 3), struct ('verbose', false));
    yes = true;
    note = 'rotated cones included';
  catch err
    yes = false;
    note = ['rotated cones skipped (' err.message ')'];
  end
end

function p = make_problem (recipe)
  % The problem of recipe (seed, cones, type, storage, scale): sizes, data
  % and factors all drawn from recipe.seed; the caller's random state kept.
  keep = {rand('state'), randn('state')};
  rand ('state', recipe.seed);
  randn ('state', recipe.seed);
  big = rand () < 0.1;
  K = struct ();
  sz = @(lo, hi) lo + floor ((hi - lo + 1) * rand ());
  if (any (recipe.cones == 'f'))
    K.f = sz (1, 4 + 20 * big);
  end
  if (any (recipe.cones == 'l'))
    K.l = sz (1, 8 + 60 * big);
  end
  if (any (recipe.cones == 'q'))
    K.q = arrayfun (@(k) sz (1, 6 + 30 * big), 1:sz (1, 3));
  end
  if (any (recipe.cones == 'r'))
    K.r = arrayfun (@(k) sz (2, 6 + 30 * big), 1:sz (1, 2));
  end
  if (any (recipe.cones == 's'))
    K.s = arrayfun (@(k) sz (1, 4 + 4 * big), 1:sz (1, 2));
  end
  % at least two entries (else a certificate makes A 0 but for rounding,
  % and so the status)
  one = {'f', 'l'};
  for k = 1:2
    if (isfield (K, one{k}) && K.(one{k}) == 1 && blocks (K).n == 1)
      K.(one{k}) = 2;
    end
  end
  if (isfield (K, 'q') && blocks (K).n == 1)
    K.q = 2;
  elseif (isfield (K, 's') && blocks (K).n == 1)
    K.s = 2;
  end
  C = blocks (K);
  n = C.n;
  % Rows enough for the free entries (z0 = 0 there needs A(:, free)'*y
  % = c(free) to stay solvable, y0 room beside A(:, free)'s range), and
  % fewer than the columns that count (a block's symmetric part), else b
  % = A*x0 would be consistent only up to rounding.
  ne = n - sum (C.s .^ 2) + sum (C.s .* (C.s + 1) / 2);
  switch (recipe.type)
    case 'feasible'
      m = sz (max (1, C.f), max (C.f, ne - 1));
    case 'primal infeasible'
      m = sz (C.f + 1, max (C.f + 1, ne - 1));
    case 'dual infeasible'
      m = sz (1, max (1, ne - 1));
  end
  A = random_matrix (m, n, recipe.storage);
  switch (recipe.type)
    case 'feasible'
      x0 = interior (C, false);
      z0 = interior (C, true);
      b = A * x0;
      c = A' * randn (m, 1) + z0;
    case 'primal infeasible'
      % one row i of A and b(i) made to give A'*y0 = -w, b'*y0 = 1
      y0 = randn (m, 1);
      if (C.f > 0)
        % (by an orthonormal basis: the free columns may be dependent)
        Q = orth (full (A(:, 1:C.f)));
        y0 = y0 - Q * (Q' * y0);
      end
      w = interior (C, true);
      % (row i from the other rows alone, as the column below, and not on
      % the free columns, where y0 has A'*y0 = 0 already: rounding noise
      % in their zeros would be data of their own)
      [~, i] = max (abs (y0));
      others = [1:i-1, i+1:m];
      j = C.f + 1:n;
      A(i, j) = -(reshape (y0(others), 1, []) * A(others, j) + w(j)') / y0(i);
      b = randn (m, 1);
      b(i) = b(i) + (1 - b' * y0) / y0(i);
      % the dual feasible (with free variables c - A'*y0*t is not in K*
      % for every c)
      c = A' * randn (m, 1) + interior (C, true);
    case 'dual infeasible'
      % one column j of A and c(j) made to give A*x0 = 0, c'*x0 = -1
      % (the column from the others alone: A(:, j) - A*x0/x0(j) would leave
      % rounding noise where no other column has an entry, data of its own
      % to a solver that equilibrates)
      x0 = interior (C, false);
      [~, j] = max (abs (x0));
      others = [1:j-1, j+1:n];
      A(:, j) = -(A(:, others) * reshape (x0(others), [], 1)) / x0(j);
      c = randn (n, 1);
      c(j) = c(j) + (-1 - c' * x0) / x0(j);
      b = A * interior (C, false);
  end
  factors = zeros (1, 0);
  what = {};
  if (recipe.scale && rand () >= 0.1)
    for k = 1:sz (1, 3)
      f = 10 ^ (24 * rand () - 12);
      [A, b, c, label] = scale_by (A, b, c, C, f);
      factors(end + 1) = f;
      what{end + 1} = label;
    end
  end
  span = max ([factors, 1]) / min ([factors, 1]);
  p = struct ('name', sprintf ('%s, %s A, %s', cone_names (recipe.cones), recipe.storage, recipe.type), ...
              'A', A, 'b', b, 'c', c, 'K', K, 'expect', claim_of (recipe.type), 'answer', [], ...
              'span', span, 'cones', recipe.cones, 'type', recipe.type, 'path', '', ...
              'scaled', strjoin (what, ', '), 'repro', ...
              sprintf ('p = scaled_campaign (''problem'', %s);', recipe_text (recipe)));
  rand ('state', keep{1});
  randn ('state', keep{2});
end

function s = recipe_text (recipe)
  s = sprintf ('struct (''seed'', %d, ''cones'', ''%s'', ''type'', ''%s'', ''storage'', ''%s'', ''scale'', %s)', ...
               recipe.seed, recipe.cones, recipe.type, recipe.storage, mat2str (recipe.scale));
end

function s = claim_of (type)
  if (strcmp (type, 'feasible'))
    s = 'solved';
  else
    s = type;
  end
end

function A = random_matrix (m, n, storage)
  if (strcmp (storage, 'sparse'))
    % at least one entry in each row
    A = sprandn (m, n, min (1, 3 / n)) + sparse (1:m, randi (n, 1, m), randn (1, m), m, n);
  else
    A = randn (m, n);
  end
end

function C = blocks (K)
  % Offsets of every block of K (order f, l, q, r, s).
  C = struct ('f', 0, 'l', 0, 'q', zeros(1, 0), 'r', zeros(1, 0), 's', zeros(1, 0));
  for name = {'f', 'l', 'q', 'r', 's'}
    if (isfield (K, name{1}))
      C.(name{1}) = K.(name{1});
    end
  end
  C.n = C.f + C.l + sum (C.q) + sum (C.r) + sum (C.s .^ 2);
  % [first, last, kind] of each cone or block after the linear entries
  C.blk = zeros (0, 3);
  o = C.f + C.l;
  for k = C.q
    C.blk(end + 1, :) = [o + 1, o + k, 1];
    o = o + k;
  end
  for k = C.r
    C.blk(end + 1, :) = [o + 1, o + k, 2];
    o = o + k;
  end
  for k = C.s
    C.blk(end + 1, :) = [o + 1, o + k^2, 3];
    o = o + k^2;
  end
end

function u = interior (C, dual)
  % A point well inside K (with dual, inside K*: 0 on the free entries).
  if (dual)
    u = zeros (C.f, 1);
  else
    u = randn (C.f, 1);
  end
  u = [u; 0.5 + rand(C.l, 1)];
  for k = C.q
    v = randn (k - 1, 1);
    u = [u; norm(v) + 0.5 + rand(); v];
  end
  for k = C.r
    v = randn (k - 2, 1);
    a = 0.5 + rand ();
    u = [u; a; (v' * v / 2 + 0.5 + rand ()) / a; v];
  end
  for k = C.s
    G = randn (k);
    X = G * G' + (0.5 + rand ()) * eye (k);
    u = [u; X(:)];
  end
end

function [A, b, c, label] = scale_by (A, b, c, C, f)
  % One factor f on A, b or c, on a row with its entry of b, on a free or
  % linear column with its entry of c, or on a cone's or block's columns.
  [m, n] = size (A);
  kinds = {'A', 'b', 'c', 'row'};
  if (C.f + C.l > 0)
    kinds{end + 1} = 'column';
  end
  if (~isempty (C.blk))
    kinds{end + 1} = 'block';
  end
  kind = kinds{randi(numel (kinds))};
  switch (kind)
    case 'A'
      A = f * A;
      label = sprintf ('A*%.1e', f);
    case 'b'
      b = f * b;
      label = sprintf ('b*%.1e', f);
    case 'c'
      c = f * c;
      label = sprintf ('c*%.1e', f);
    case 'row'
      i = randi (m);
      A(i, :) = f * A(i, :);
      b(i) = f * b(i);
      label = sprintf ('row %d*%.1e', i, f);
    case 'column'
      j = randi (C.f + C.l);
      A(:, j) = f * A(:, j);
      c(j) = f * c(j);
      label = sprintf ('column %d*%.1e', j, f);
    case 'block'
      k = randi (rows (C.blk));
      j = C.blk(k, 1):C.blk(k, 2);
      A(:, j) = f * A(:, j);
      c(j) = f * c(j);
      label = sprintf ('columns %d:%d*%.1e', j(1), j(end), f);
  end
end

function s = cone_names (cones)
  names = {'f', 'free'; 'l', 'linear'; 'q', 'second-order'; 'r', 'rotated'; 's', 'semidefinite'};
  s = strjoin (names(ismember (names(:, 1), num2cell (cones)), 2)', '+');
end

function F = fixed_cases ()
  % The known reproducers: name, A, b, c, K, path, claim, answer x (or
  % []) and the factors' span.
  L = {'c = [1e8; 2e8]', [1 1], 1, [1e8; 2e8], struct('l', 2), 'auto', 'solved', [1; 0], 1e8
       'b = 1e8, c = [1e8; 2e8]', [1 1], 1e8, [1e8; 2e8], struct('l', 2), 'auto', 'solved', [1e8; 0], 1e8
       'a cone, c = 1e8*e1', [0 1 1], 2, 1e8 * [1; 0; 0], struct('q', 3), 'auto', 'solved', [sqrt(2); 1; 1], 1e8
       'a cone, everything by 1e10', 1e10 * [0 1 1], 2e10, 1e18 * [1; 0; 0], struct('q', 3), 'auto', 'solved', [sqrt(2); 1; 1], 1e18
       'A by 1e12', 1e12 * [1 1 0 0; 0 1 1 1], [1; 2], [1; 1; 1; 2], struct('l', 4), 'auto', 'solved', [0; 1e-12; 1e-12; 0], 1e12
       'A = 0, b = 0', zeros(1, 3), 0, [1; 0; 0], struct('q', 3), 'auto', 'solved', [], 1
       'A = 0, b = 1', zeros(1, 3), 1, [1; 0; 0], struct('q', 3), 'auto', 'primal infeasible', [], 1
       'a free variable and a block of order 1', [1 1], 1, [1; 1], struct('f', 1, 's', 1), 'dense', 'solved', [], 1};
  F = struct ([]);
  for k = 1:rows (L)
    [name, A, b, c, K, path, claim, answer, span] = L{k, :};
    cones = '';
    for f = {'f', 'l', 'q', 'r', 's'}
      if (isfield (K, f{1}))
        cones(end + 1) = f{1};
      end
    end
    types = {'feasible', 'primal infeasible', 'dual infeasible'};
    type = types{strcmp (claim, {'solved', 'primal infeasible', 'dual infeasible'})};
    F(k).name = ['known: ' name];
    F(k).A = A;
    F(k).b = b;
    F(k).c = c;
    F(k).K = K;
    F(k).expect = claim;
    F(k).answer = answer;
    F(k).span = span;
    F(k).cones = cones;
    F(k).type = type;
    F(k).path = path;
    F(k).scaled = '';
    F(k).repro = sprintf ('A = %s; b = %s; c = %s; K = %s;', mat2str (A, 17), mat2str (b, 17), ...
                          mat2str (c, 17), struct_text (K));
  end
end

function s = struct_text (K)
  f = fieldnames (K);
  s = 'struct (';
  for k = 1:numel (f)
    v = K.(f{k});
    if (ischar (v))
      v = ['''' v ''''];
    else
      v = mat2str (v);
    end
    s = sprintf ('%s''%s'', %s', s, f{k}, v);
    if (k < numel (f))
      s = [s ', '];
    end
  end
  s = [s ')'];
end

function [r, refused] = run_case (p, path, refused)
  % Solves p on path and judges the result; refused lists the paths found
  % not to take K.s (then such problems are skipped there).
  [strict, loose] = check_result ();
  r = struct ('cones', p.cones, 'type', p.type, 'path', path, ...
              'decade', min (24, floor (log10 (p.span))), 'outcome', 'passed', 'why', '', 'repro', '');
  o = struct ('verbose', false);
  if (~strcmp (path, 'auto'))
    o.path = path;
  end
  solve = sprintf ('[x, y, info] = conesolve (p.A, p.b, p.c, p.K, %s);', struct_text (o));
  if (strncmp (p.repro, 'A = ', 4))
    solve = strrep (solve, 'p.', '');
  end
  check = '[ok, m] = check_result (p.A, p.b, p.c, p.K, info.status, x, y, info.z)';
  if (strncmp (p.repro, 'A = ', 4))
    check = strrep (check, 'p.', '');
  end
  r.repro = [p.repro ' ' solve ' ' check];
  if (isfield (p.K, 's') && any (strcmp (path, refused)))
    r.outcome = 'skipped';
    return;
  end
  try
    [x, y, info] = conesolve (p.A, p.b, p.c, p.K, o);
  catch err
    if (~isempty (strfind (err.message, 'does not take K.s')))
      refused{end + 1} = path;
      r.outcome = 'skipped';
      return;
    end
    r = failed (r, p, ['error: ' err.message]);
    return;
  end
  st = info.status;
  base = regexprep (st, ' inaccurate$', '');
  inaccurate = ~strcmp (base, st);
  settled = {'solved', 'primal infeasible', 'dual infeasible'};
  if (strcmp (base, p.expect) && ~inaccurate)
    [ok, m] = check_result (p.A, p.b, p.c, p.K, st, x, y, info.z, strict);
    if (~ok)
      r = failed (r, p, sprintf ('%s, but check_result %s', st, m.text));
      return;
    end
    if (~isempty (p.answer) && ~(norm (x - p.answer) <= 1e-6 * norm (p.answer)))
      r = failed (r, p, sprintf ('%s, x = %s, not %s', st, mat2str (x', 6), mat2str (p.answer', 6)));
    end
  elseif (any (strcmp (base, settled)) && ~strcmp (base, p.expect))
    r = failed (r, p, sprintf ('%s, the construction''s status is ''%s''', st, p.expect));
  elseif (inaccurate || any (strcmp (st, {'numerical problems', 'iteration limit'})))
    [ok, m] = check_result (p.A, p.b, p.c, p.K, p.expect, x, y, info.z, loose);
    if (ok || p.span > 1e16)
      r.outcome = 'accepted';
      r.why = st;
    else
      r = failed (r, p, sprintf ('%s, and check_result %s', st, m.text));
    end
  else
    r = failed (r, p, sprintf ('unknown status ''%s''', st));
  end
end

function r = failed (r, p, why)
  r.outcome = 'failed';
  r.why = sprintf ('%s [%s; %s path; span %.0e%s]', why, p.name, r.path, p.span, scaled_text (p));
end

function s = scaled_text (p)
  s = '';
  if (~isempty (p.scaled))
    s = ['; ' p.scaled];
  end
end

function report = summarize (R, refused, show, seconds)
  % The counts by cone kind, construction, path and decade; the failures.
  outcomes = {'passed', 'accepted', 'failed', 'skipped'};
  report = struct ('problems', numel (R), 'seconds', seconds, 'failed', 0);
  for k = 1:numel (outcomes)
    report.(outcomes{k}) = sum (strcmp ({R.outcome}, outcomes{k}));
  end
  fprintf ('%d problems in %.1f s: %d passed, %d accepted (%s), %d failed, %d skipped\n', ...
           numel (R), seconds, report.passed, report.accepted, ...
           'numerical problems, iteration limit or inaccurate, by the loose check or a span over 1e16', ...
           report.failed, report.skipped);
  if (~isempty (refused))
    fprintf ('skipped: the paths %s do not take K.s\n', strjoin (unique (refused), ', '));
  end
  kinds = {'f', 'free'; 'l', 'linear'; 'q', 'second-order'; 'r', 'rotated'; 's', 'semidefinite'};
  rowsK = cell (rows (kinds), 1);
  for k = 1:rows (kinds)
    rowsK{k} = arrayfun (@(r) any (r.cones == kinds{k, 1}), R);
  end
  report.by_kind = table_of ('cone kind', kinds(:, 2), rowsK, R, outcomes);
  types = {'feasible', 'primal infeasible', 'dual infeasible'};
  report.by_type = table_of ('construction', types, cellfun (@(t) strcmp ({R.type}, t), types, ...
                                                             'UniformOutput', false), R, outcomes);
  paths = unique ({R.path});
  report.by_path = table_of ('path', paths, cellfun (@(t) strcmp ({R.path}, t), paths, ...
                                                     'UniformOutput', false), R, outcomes);
  decades = unique ([R.decade]);
  report.by_decade = table_of ('span decade', arrayfun (@(d) sprintf ('1e%d', d), decades, ...
                                                        'UniformOutput', false), ...
                               arrayfun (@(d) [R.decade] == d, decades, 'UniformOutput', false), ...
                               R, outcomes);
  bad = find (strcmp ({R.outcome}, 'failed'));
  report.failures = {R(bad).repro};
  report.why = {R(bad).why};
  for k = bad(1:min (end, show))
    fprintf ('FAIL %s\n  %s\n', R(k).why, R(k).repro);
  end
  if (numel (bad) > show)
    fprintf ('(%d more failures not shown)\n', numel (bad) - show);
  end
end

function T = table_of (title, labels, masks, R, outcomes)
  % Prints and returns the counts of each outcome in each row.
  T = zeros (numel (labels), numel (outcomes));
  fprintf ('\n%-18s %8s %8s %8s %8s %8s\n', title, 'problems', outcomes{:});
  for k = 1:numel (labels)
    in = masks{k}(:)';
    if (~any (in))
      continue;
    end
    for j = 1:numel (outcomes)
      T(k, j) = sum (strcmp ({R(in).outcome}, outcomes{j}));
    end
    fprintf ('%-18s %8d %8d %8d %8d %8d\n', labels{k}, sum (in), T(k, :));
  end
end
