function test_socpsolve (~, ~)
  % socpsolve on the problem set against CVXOPT's conelp (status, at most
  % 1.5 times its iterations, objective) and the closed forms, certificates
  % checked from the returned vectors alone, every solve's result by
  % check_result; cone formats and storages that
  % must give the same answer; options, the iteration table, the help
  % example and every input error.
  addpath (fullfile (fileparts (fileparts (fileparts (mfilename ('fullpath')))), 'toolbox'), '-end');
  quiet = struct ('verbose', false);
  t = tally ();

  for p = socp_problems ('test')
    [x, y, info] = socpsolve (p.A, p.b, p.c, p.K, quiet);
    ref = cvxopt_solve (p.A, p.b, p.c, p.K);
    what = sprintf ('%s: status %s (CVXOPT %s), %d iterations (CVXOPT %d)', p.name, ...
                    info.status, ref.status, info.iter, ref.iter);
    t = tally (t, strcmp (info.status, p.status) && strcmp (ref.status, p.status) ...
                              && info.iter <= 1.5 * ref.iter, what);
    switch (p.status)
      case 'solved'
        [ok, why] = solution_holds (p, x, y, info, ref);
      case 'primal infeasible'
        [ok, why] = primal_certificate (p, x, y, info);
      case 'dual infeasible'
        [ok, why] = dual_certificate (p, x, y, info);
    end
    t = tally (t, ok, [what ': ' why]);
    t = verified (t, p.A, p.b, p.c, p.K, x, y, info, what);
  end

  % The same problem in other storages, cone descriptions and units: A full
  % or sparse, b and c as rows, cones of size 1 in K.q, an empty field s.
  % The cones of size 1 between larger cones are linear variables.
  rand ('state', 5); randn ('state', 5);
  q = [3 1 4 1 1 5];
  n = 2 + sum (q);
  A = randn (6, n);
  b = A * interior_point (2, q);
  c = A' * randn (6, 1) + interior_point (2, q);
  K = struct ('l', 2, 'q', q);
  ref = cvxopt_solve (A, b, c, K);
  % Scaled: the variables x./d (d one number per cone) and the rows by r.
  d = 10 .^ [-4; 3; repelem(linspace (-4, 4, numel (q))', q)];
  r = 10 .^ linspace (-3, 3, 6)';
  forms = {'dense', A, b, c, K, 1, 1;
           'sparse A, row b and c', sparse(A), b', c', K, 1, 1;
           'K.q a column, empty K.s', A, b, c, struct('l', 2, 'q', q', 's', []), 1, 1;
           'rows and variables scaled by 1e-4 to 1e4', r .* A .* d', r .* b, c .* d, K, d, r};
  for f = 1:rows (forms)
    [Af, bf, cf] = forms{f, 2:4};
    [x, y, info] = socpsolve (Af, bf, cf, forms{f, 5}, quiet);
    t = verified (t, Af, bf, cf, forms{f, 5}, x, y, info, forms{f, 1});
    % the residuals in the units of the problem given (the stopping tests
    % hold them relative to ||b|| + ||A||*||x|| after equilibration: a few
    % times tol here)
    pres = norm (Af * x - bf(:)) / max (1, norm (bf));
    dres = norm (Af' * y + info.z - cf(:)) / max (1, norm (cf));
    x = forms{f, 6} .* x;
    y = forms{f, 7} .* y;
    ok = strcmp (info.status, 'solved') && pres <= 1e-7 && dres <= 1e-7 ...
         && abs (info.pobj - ref.pobj) <= 1e-7 * abs (ref.pobj) ...
         && norm (x - ref.x) <= 1e-3 * norm (ref.x) && norm (y - ref.y) <= 1e-5 * norm (ref.y);
    t = tally (t, ok, sprintf ('%s: %s, pres %.1e, dres %.1e, pobj %.10g, CVXOPT %.10g', ...
                              forms{f, 1}, info.status, pres, dres, info.pobj, ref.pobj));
  end
  % Linear variables only, sparse A: a transportation problem.
  supply = [4; 6; 5]; demand = [3; 5; 7];
  cost = [4 6 9; 5 3 8; 7 5 2];
  At = [kron(speye(3), ones(1, 3)); kron(ones(1, 3), speye(3))];
  At = At(1:end-1, :);   % one balance equation is implied by the others
  bt = [supply; demand(1:end-1)];
  [x, y, info] = socpsolve (At, bt, cost(:)', struct ('l', 9), quiet);
  t = verified (t, At, bt, cost(:)', struct ('l', 9), x, y, info, 'linear only');
  ref = cvxopt_solve (At, bt, cost(:), struct ('l', 9));
  t = tally (t, strcmp (info.status, 'solved') && abs (info.pobj - ref.pobj) < 1e-7 * ref.pobj ...
                            && all (x >= -1e-9), ...
                            sprintf ('linear only: %s, %.10g against %.10g', info.status, info.pobj, ref.pobj));

  % Free variables, rows of A that depend on others, and the two paths.
  % Least squares with u free: min norm(F*u - g) is norm(g - F*(F\g)),
  % as x = [u; t; r], (t; r) in a cone, r + F*u = g.
  rand ('state', 9); randn ('state', 9);
  F = sprandn (300, 40, 0.05) + [speye(40); sparse(260, 40)];
  g = randn (300, 1);
  ls = problem_of ('least squares, u free', [F, sparse(300, 1), speye(300)], g, ...
                   [zeros(40, 1); 1; zeros(300, 1)], struct ('f', 40, 'q', 301), 'solved', ...
                   norm (g - F * (F \ g)));
  % u = x1 >= 0 and u = -1 - x2 <= -1: infeasible; min -u with u = x1:
  % unbounded.
  inf_free = problem_of ('infeasible, u free', [1 -1 0; 1 0 1], [0; -1], [0; 0; 0], ...
                         struct ('f', 1, 'l', 2), 'primal infeasible', NaN);
  unb_free = problem_of ('unbounded, u free', [1 -1], 0, [-1; 0], struct ('f', 1, 'l', 1), ...
                         'dual infeasible', NaN);
  % a free variable in no row, with a cost: unbounded along it alone
  idle = problem_of ('unbounded, a free variable in no row', [1 0 1], 1, [0; 1; 1], ...
                     struct ('f', 2, 'l', 1), 'dual infeasible', NaN);
  % A row that is a combination of two others: redundant when b agrees,
  % contradictory when it does not.
  base = socp_problems ('test')(2);
  red = base;
  red.name = 'robust least squares, a redundant row';
  red.A = [base.A; base.A(3, :) - 2 * base.A(7, :)];
  red.b = [base.b; base.b(3) - 2 * base.b(7)];
  bad = red;
  bad.name = 'robust least squares, a contradicting row';
  bad.b(end) = bad.b(end) + 1;
  bad.status = 'primal infeasible';
  [~, ~, binfo] = socpsolve (base.A, base.b, base.c, base.K, quiet);
  red.value = binfo.pobj;
  % problem, path, the rows of which one must be found dependent
  group = [3, 7, rows(red.A)];
  % (the two small ones have the slack form: their certificates come back
  % from the dual's)
  primal = struct ('normal', 'primal');
  dual = struct ('normal', 'dual');
  % (a cone of 601 entries on the kkt path: W explicit beyond small cones)
  mn = socp_problems ('test')(1);
  cases = {ls, struct(), []; ls, struct('path', 'dense'), []; ls, struct('path', 'kkt'), []; ...
           mn, struct('path', 'kkt'), []; ...
           inf_free, struct(), []; inf_free, primal, []; inf_free, dual, []; ...
           inf_free, struct('path', 'sparse', 'normal', 'dual'), []; ...
           unb_free, struct(), []; unb_free, primal, []; unb_free, dual, []; ...
           idle, struct(), []; idle, struct('path', 'dense'), []; idle, primal, []; ...
           red, struct(), group; red, struct('path', 'sparse'), group; bad, struct(), group};
  for k = 1:rows (cases)
    p = cases{k, 1};
    o = cases{k, 2};
    o.verbose = false;
    [x, y, info] = socpsolve (p.A, p.b, p.c, p.K, o);
    what = sprintf ('%s (%s, %s path): %s after %d', p.name, info.normal, info.path, ...
                    info.status, info.iter);
    switch (p.status)
      case 'solved'
        z = p.c - p.A' * y;
        pres = norm (p.A * x - p.b) / max (1, norm (p.b));
        ok = strcmp (info.status, 'solved') && pres <= 1e-8 ...
             && abs (info.pobj - p.value) <= 1e-7 * max (1, abs (p.value)) ...
             && cone_min (x, p.K) >= -1e-9 && norm (info.z - z) <= 1e-8 * max (1, norm (z));
        why = sprintf ('pres %.1e, pobj %.12g against %.12g', pres, info.pobj, p.value);
      case 'primal infeasible'
        [ok, why] = primal_certificate (p, x, y, info);
        ok = ok && strcmp (info.status, p.status);
      case 'dual infeasible'
        [ok, why] = dual_certificate (p, x, y, info);
        ok = ok && strcmp (info.status, p.status);
    end
    dep = cases{k, 3};
    if (! isempty (dep))
      found = info.dependent;
      ok = ok && isscalar (found) && any (found == dep) ...
           && (strcmp (p.status, 'primal infeasible') || y(found) == 0);
      why = sprintf ('%s; dependent rows %s, their y %s', why, mat2str (found), mat2str (y(found)));
    end
    t = tally (t, ok, [what ': ' why]);
    t = verified (t, p.A, p.b, p.c, p.K, x, y, info, what);
  end

  % Options: the iteration limit, a looser tolerance, the table.
  p = socp_problems ('test')(2);
  [~, ~, tight] = socpsolve (p.A, p.b, p.c, p.K, quiet);
  [~, ~, loose] = socpsolve (p.A, p.b, p.c, p.K, struct ('tol', 1e-3, 'verbose', 0));
  [~, ~, cut] = socpsolve (p.A, p.b, p.c, p.K, struct ('maxit', 2, 'verbose', false));
  t = tally (t, strcmp (loose.status, 'solved') && loose.iter < tight.iter ...
                            && loose.gaprel <= 1e-3 && loose.gaprel > 1e-8, ...
                            sprintf ('tol 1e-3: %d iterations, gaprel %g; tol 1e-8: %d', ...
                                     loose.iter, loose.gaprel, tight.iter));
  t = tally (t, strcmp (cut.status, 'iteration limit') && cut.iter == 2, ...
                            sprintf ('maxit 2: %s after %d', cut.status, cut.iter));
  shown = evalc ('[~, ~, info] = socpsolve (p.A, p.b, p.c, p.K);');
  lines = strsplit (strtrim (shown), "\n");
  table = regexp (lines, '^\s*\d+\s+\S+\s+\S+', 'match', 'once');
  t = tally (t, nnz (! cellfun (@isempty, table)) == info.iter + 1 ...
                            && ! isempty (strfind (lines{end}, info.status)), ...
                            ['the default prints one line per iteration and the status:' "\n" shown]);
  silent = evalc ('socpsolve (p.A, p.b, p.c, p.K, quiet);');
  t = tally (t, isempty (silent), ['verbose false printed:' "\n" silent]);
  % Solved by its dual, the table still shows the objectives of the problem
  % given: min u + s0 with s = (t + 1; u - 3) in a cone (value 3), u and t
  % free, s their slack (a cost on the slack, a nonzero right side there).
  Ad = [0 -1 1 0; -1 0 0 1];
  shown = evalc ('[~, ~, info] = socpsolve (Ad, [1; -3], [1; 0; 1; 0], struct (''f'', 2, ''q'', 2), struct (''normal'', ''dual''));');
  lines = strsplit (strtrim (shown), "\n");
  last = sscanf (lines{end-1}, '%f', 3);
  t = tally (t, strcmp (info.normal, 'dual') && numel (last) == 3 && abs (last(2) - 3) < 1e-6 ...
                && abs (last(3) - 3) < 1e-6 && abs (info.pobj - 3) < 1e-7, ...
             ['the table of a solve by the dual shows the objectives of the problem given:' "\n" shown]);

  % The table names the function called and counts every cone kind, on
  % both paths; info holds the same fields on both, NaN where they mean
  % nothing for the status: the certificates' measures under a solution,
  % all but the certificate's own under an infeasibility status.
  heads = {'conesolve', [1 0 0 1], 1, [1; 0; 0; 2], struct('s', 2), struct(), ...
           'conesolve: m = 1, n = 4, 0 free, 0 linear, 0 second-order, 0 rotated, 1 semidefinite (largest order 2), dense path'
           'socpsolve', sparse([0 1 1 1 0]), 2, [1; 0; 0; 0; 1], struct('q', 3, 'r', 2), struct('path', 'sparse'), ...
           'socpsolve: m = 1, n = 5, 0 free, 0 linear, 1 second-order, 1 rotated, 0 semidefinite, sparse path'};
  for k = 1:rows (heads)
    shown = evalc ('feval (heads{k, 1}, heads{k, 2:6});');
    first = strsplit (shown, "\n"){1};
    t = tally (t, strcmp (first, heads{k, 7}), sprintf ('the table of %s begins "%s"', heads{k, 1}, first));
  end
  every = {'prel', 'drel', 'gaprel', 'pres', 'dres', 'gap', 'relgap', 'primal_error', ...
           'dual_error', 'gap_error', 'pinfres', 'dinfres'};
  Ai = [1 -1 0; 1 0 1];  bi = [0; -1];  ci = [0; 0; 0];  Ki = struct ('l', 3);
  Au = [1 -1 0];  bu = 0;  cu = [-1; 0; 1];  Ku = struct ('l', 3);
  p2 = socp_problems ('test')(2);
  kinds = {'solved', p2.A, p2.b, p2.c, p2.K, struct(), {'pinfres', 'dinfres'}
           'iteration limit', p2.A, p2.b, p2.c, p2.K, struct('maxit', 2), {'dinfres'}
           'primal infeasible', Ai, bi, ci, Ki, struct(), setdiff(every, 'pinfres')
           'dual infeasible', Au, bu, cu, Ku, struct(), setdiff(every, 'dinfres')
           'primal infeasible', inf_free.A, inf_free.b, inf_free.c, inf_free.K, dual, setdiff(every, 'pinfres')};
  % (the limit keeps both certificates' measures, dinfres NaN there as c'*x
  % > 0; the sparse path has no prel, drel and gaprel)
  fields = {};
  for k = 1:rows (kinds)
    for path = {'dense', 'sparse'}
      o = kinds{k, 6};
      o.verbose = false;
      o.path = path{1};
      [~, ~, info] = conesolve (sparse (kinds{k, 2}), kinds{k, 3:5}, o);
      nan = every(cellfun (@(f) isnan (info.(f)), every));
      want = kinds{k, 7};
      if (strcmp (path{1}, 'sparse'))
        want = union (want, {'prel', 'drel', 'gaprel'});
      end
      if (isempty (fields))
        fields = fieldnames (info);
      end
      t = tally (t, strcmp (info.status, kinds{k, 1}) && isequal (sort (nan), sort (want)) ...
                    && isequal (fieldnames (info), fields), ...
                 sprintf ('%s path, %s normal, %s (expected %s): NaN %s; fields %s', path{1}, ...
                          info.normal, info.status, kinds{k, 1}, strjoin (nan, ' '), ...
                          strjoin (fieldnames (info)', ' ')));
    end
  end

  % Semidefinite blocks: the Lovasz theta of C5 (sqrt 5) and of the
  % Petersen graph (4), a max-cut relaxation as written and as its dual in
  % slack form (the same value), a problem of every cone kind from strictly
  % feasible points, a bisection (a block whose rows hold one entry and
  % every entry), and both certificates.
  [At, bt, ct, Kt] = theta_problem (5, [1 2; 2 3; 3 4; 4 5; 5 1]);
  [Ap, bp, cp, Kp] = theta_problem (10, [1 2; 2 3; 3 4; 4 5; 5 1; 6 8; 8 10; 10 7; 7 9; 9 6; ...
                                         (1:5)', (6:10)']);
  [Am, bm, cm, Km, As, bs, cs, Ks] = maxcut_problem (12);
  % a bisection-like cut: the max-cut rows and one row of every entry,
  % e'*X*e = 12 (= 0 would leave no interior point)
  Ab = [Am; ones(1, 144)];
  bb = [bm; 12];
  [Ax, bx, cx, Kx] = mixed_problem ();
  sdp = {'theta of C5', At, bt, ct, Kt, 'solved', -sqrt(5)
         'theta of the Petersen graph', Ap, bp, cp, Kp, 'solved', -4
         'max-cut', Am, bm, cm, Km, 'solved', []
         'max-cut by its dual', As, bs, cs, Ks, 'solved', []
         'bisection (rows of one and of every entry)', Ab, bb, -cm, Km, 'solved', []
         'every cone kind', Ax, bx, cx, Kx, 'solved', []
         'trace X = -1', reshape(eye (3), 1, []), -1, zeros(9, 1), struct('s', 3), 'primal infeasible', []
         'X11 = 1, min -2*X12', [1 0 0 0], 1, [0; -1; -1; 0], struct('s', 2), 'dual infeasible', []};
  values = zeros (rows (sdp), 1);
  for k = 1:rows (sdp)
    p = problem_of (sdp{k, 1:7});
    [x, y, info] = socpsolve (p.A, p.b, p.c, p.K, quiet);
    values(k) = info.pobj;
    what = sprintf ('%s: %s after %d', p.name, info.status, info.iter);
    switch (p.status)
      case 'solved'
        z = p.c - p.A' * y;
        ok = strcmp (info.status, 'solved') && norm (p.A * x - p.b) <= 1e-7 * max (1, norm (p.b)) ...
             && cone_min (x, p.K) >= -1e-7 && cone_min (z, p.K) >= -1e-7 ...
             && abs (p.c' * x - p.b' * y) <= 1e-6 * max (1, abs (p.c' * x)) ...
             && (isempty (p.value) || abs (info.pobj - p.value) <= 1e-7 * abs (p.value));
      case 'primal infeasible'
        ok = strcmp (info.status, 'primal infeasible') && abs (p.b' * y - 1) <= 1e-9 ...
             && cone_min (-p.A' * y, p.K) >= -1e-7;
      case 'dual infeasible'
        ok = strcmp (info.status, 'dual infeasible') && abs (p.c' * x + 1) <= 1e-9 ...
             && norm (p.A * x) <= 1e-7 && cone_min (x, p.K) >= -1e-7;
    end
    t = tally (t, ok, what);
    t = verified (t, p.A, p.b, p.c, p.K, x, y, info, what);
  end
  t = tally (t, abs (values(3) + values(4)) <= 1e-7 * abs (values(3)), ...
             sprintf ('max-cut %.10g and its dual form %.10g', values(3), values(4)));

  % The example of the help text runs and gives what it states.
  [ok, why] = help_example ();
  t = tally (t, ok, ['help example: ' why]);

  % Input errors.
  A = [0 1 1]; b = 2; c = [1; 0; 0]; K = struct ('q', 3);
  errors = {
    {A, b, c}, 'A, b, c and K are required'
    {{1}, b, c, K}, 'A must be a real matrix'
    {[0 1i 1], b, c, K}, 'A must be a real matrix'
    {zeros(0, 3), [], c, K}, 'A must have at least one row and one column'
    {A, [2; 3], c, K}, 'b must be a real vector of length size(A, 1)'
    {A, b, [1; 0], K}, 'c must be a real vector of length size(A, 2)'
    {A, b, 'abc', K}, 'c must be a real vector of length size(A, 2)'
    {[0 NaN 1], b, c, K}, 'A, b and c must be finite'
    {A, Inf, c, K}, 'A, b and c must be finite'
    {A, b, c, 3}, 'K must be a struct with fields f, l, q, r and s'
    {A, b, c, struct('q', 3, 't', 2)}, 'K may have only the fields f, l, q, r and s'
    {A, b, c, struct('r', [2 1])}, 'K.r must be a vector of integers of at least 2'
    {A, b, c, struct('f', -1, 'q', 4)}, 'K.f must be a nonnegative integer'
    {A, b, c, struct('l', -1, 'q', 4)}, 'K.l must be a nonnegative integer'
    {A, b, c, struct('l', 1.5)}, 'K.l must be a nonnegative integer'
    {A, b, c, struct('q', [2 0 1])}, 'K.q must be a vector of positive integers'
    {A, b, c, struct('s', [1 0])}, 'K.s must be a vector of positive integers'
    {A, b, c, struct('q', 2)}, 'K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) must equal size(A, 2)'
    {A, b, c, struct('f', 1, 'q', 3)}, 'K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) must equal size(A, 2)'
    {[1 0 0 1], 2, [1; 0; 0; 1], struct('s', 2), struct('path', 'sparse')}, 'opts.path ''sparse'' does not take K.s; use ''auto'' or ''dense'''
    {A, b, c, K, 5}, 'opts must be a struct'
    {A, b, c, K, struct('tol', 0)}, 'opts.tol must be a number between 0 and 1'
    {A, b, c, K, struct('tol', [1e-6 1e-7])}, 'opts.tol must be a number between 0 and 1'
    {A, b, c, K, struct('maxit', 2.5)}, 'opts.maxit must be a nonnegative integer'
    {A, b, c, K, struct('verbose', 'yes')}, 'opts.verbose must be true or false'
    {A, b, c, K, struct('path', 'chol')}, 'opts.path must be ''auto'', ''dense'', ''sparse'', ''kkt'' or ''socpdense'''
    {A, b, c, K, struct('normal', 'both')}, 'opts.normal must be ''auto'', ''primal'' or ''dual'''
    {A, b, c, K, struct('normal', 'dual')}, 'opts.normal ''dual'' needs each column after the free ones to have one nonzero, in a row of its own'
    {A, b, c, K, struct('maxiter', 5)}, 'unknown option ''maxiter'''
    {A, b, c, K, struct('maxit', Inf)}, 'opts.maxit must be a nonnegative integer'
    {A, b, c, struct('l', Inf)}, 'K.l must be a nonnegative integer'
    {A, b, c, K, struct('tol_inaccurate', 2)}, 'opts.tol_inaccurate must be a number between 0 and 1'
    {A, b, c, K, struct('maxtime', 0)}, 'opts.maxtime must be a positive number of seconds'
    {A, b, c, K, struct('threads', -1)}, 'opts.threads must be a nonnegative integer up to 1024'
  };
  for k = 1:rows (errors)
    want = ['socpsolve: ' errors{k, 2} '.'];
    id = '';
    try
      socpsolve (errors{k, 1}{:});
      got = '(no error)';
    catch err
      got = err.message;
      id = err.identifier;
    end
    t = tally (t, strcmp (got, want) && strncmp (id, 'conekernels:socpsolve:', 22), ...
                              sprintf ('error %d: "%s" (%s), expected "%s"', k, got, id, want));
  end

  tally (t, "test_socpsolve");
end

function t = verified (t, A, b, c, K, x, y, info, what)
  % The result by check_result, the claim its status makes.
  [ok, m] = check_result (A, b, c, K, info.status, x, y, info.z);
  t = tally (t, ok, [what ': check_result ' m.text]);
end

function [A, b, c, K] = theta_problem (n, edges)
  % The Lovasz theta of a graph as min <-J, X>, trace X = 1, X = 0 on the
  % edges, X psd (its value is -theta).
  m = 1 + rows (edges);
  A = zeros (m, n * n);
  A(1, :) = reshape (eye (n), 1, []);
  for e = 1:rows (edges)
    E = zeros (n);
    E(edges(e, 1), edges(e, 2)) = 1;
    E(edges(e, 2), edges(e, 1)) = 1;
    A(e + 1, :) = E(:)';
  end
  A = sparse (A);
  b = [1; zeros(rows (edges), 1)];
  c = -ones (n * n, 1);
  K = struct ('s', n);
end

function [A, b, c, K, As, bs, cs, Ks] = maxcut_problem (n)
  % min <-L/4, X>, diag(X) = 1, X psd for a graph's Laplacian L; and its
  % dual max 1'*y, -L/4 - Diag(y) psd written with the slack S:
  % min -1'*y, Diag(y) + S = -L/4, y free.
  rand ('seed', 7);
  W = triu (rand (n) < 0.4, 1);
  W = W + W';
  C = -(diag (sum (W)) - W) / 4;
  A = sparse (1:n, (0:n - 1) * n + (1:n), 1, n, n * n);
  b = ones (n, 1);
  c = C(:);
  K = struct ('s', n);
  As = [A', speye(n * n)];
  bs = C(:);
  cs = [-ones(n, 1); zeros(n * n, 1)];
  Ks = struct ('f', n, 's', n);
end

function [A, b, c, K] = mixed_problem ()
  % Every cone kind, A full and not symmetric on the blocks, b = A*x0 and
  % c = A'*y0 + z0 with x0, z0 inside K: both problems strictly feasible.
  randn ('state', 3);
  K = struct ('f', 2, 'l', 3, 'q', [3 4], 's', [3 4]);
  n = 2 + 3 + 7 + 25;
  A = randn (12, n);
  x0 = [randn(2, 1); 1; 2; 0.5; 2; 0.3; 0.4; 3; 0.1; 0.2; 0.3];
  z0 = [zeros(2, 1); 0.5; 1; 2; 2; -0.5; 0.4; 3; 0.1; -0.2; 0.3];
  for k = K.s
    R = randn (k);
    X = R * R' + eye (k);
    R = randn (k);
    Z = R * R' + eye (k);
    x0 = [x0; X(:)];
    z0 = [z0; Z(:)];
  end
  b = A * x0;
  c = A' * randn (12, 1) + z0;
end

function [ok, why] = solution_holds (p, x, y, info, ref)
  % Feasible within the tolerance, x and z = c - A'*y in K, the duality gap
  % closed, the objective as CVXOPT's and as the closed form.
  z = p.c - p.A' * y;
  pres = norm (p.A * x - p.b) / max (1, norm (p.b));
  depth = min (cone_min (x, p.K) / max (1, norm (x)), cone_min (z, p.K) / max (1, norm (p.c)) + 1e-8);
  gap = abs (p.c' * x - p.b' * y) / max (1, abs (p.c' * x));
  agree = abs (info.pobj - ref.pobj) / max (1, abs (ref.pobj));
  closed = 0;
  if (! isnan (p.value))
    closed = abs (info.pobj - p.value) / max (1, abs (p.value));
  end
  cond = 0;
  if (! isempty (p.check))
    cond = p.check (x, y);
  end
  ok = pres <= 1e-7 && depth >= -1e-12 && gap <= 1e-7 && agree <= 1e-6 && closed <= 1e-6 ...
       && cond <= 1e-3 && norm (info.z - z) <= 1e-7 * max (1, norm (z));
  why = sprintf (['pres %.1e, depth in K %.1e (z by 1e-8), gap %.1e, pobj %.12g against CVXOPT %.12g ' ...
                  '(%.1e) and closed form %.12g (%.1e), optimality %.1e'], pres, depth, gap, ...
                 info.pobj, ref.pobj, agree, p.value, closed, cond);
end

function [ok, why] = primal_certificate (p, x, y, info)
  % b'*y = 1 and -A'*y in K* (zero on free variables): no x in K has A*x = b.
  z = -p.A' * y;
  depth = cone_min (z, p.K, true) / max (norm (z), norm (p.A' * abs (y)));
  ok = info.iter <= 30 && abs (p.b' * y - 1) <= 1e-10 && depth >= -1e-7 && all (isnan (x)) ...
       && norm (info.z - z) <= 1e-7 * max (norm (z), norm (p.A' * abs (y))) && isequal ([info.pobj, info.dobj], [Inf, Inf]);
  why = sprintf ('b''*y %.12g, depth of -A''*y in K %.1e, |z + A''*y| %.1e', p.b' * y, depth, ...
                 norm (info.z - z));
end

function [ok, why] = dual_certificate (p, x, y, info)
  % A*x = 0, c'*x = -1, x in K: the primal falls without bound along x.
  res = norm (p.A * x) / norm (x);
  depth = cone_min (x, p.K) / norm (x);
  ok = info.iter <= 30 && abs (p.c' * x + 1) <= 1e-10 && res <= 1e-7 && depth >= -1e-12 ...
       && all (isnan (y)) && all (isnan (info.z)) && isequal ([info.pobj, info.dobj], [-Inf, -Inf]);
  why = sprintf ('c''*x %.12g, |A*x|/|x| %.1e, depth of x in K %.1e', p.c' * x, res, depth);
end

function p = problem_of (name, A, b, c, K, status, value)
  p = struct ('name', name, 'A', A, 'b', b, 'c', c, 'K', K, 'status', status, 'value', value);
end

function u = interior_point (nl, q)
  u = rand (nl, 1) + 0.5;
  for k = 1:numel (q)
    v = randn (q(k) - 1, 1);
    u = [u; norm(v) + 0.5 + rand(); v];
  end
end

function [ok, why] = help_example ()
  % Runs the lines after "Example" in the help text up to the next blank
  % line; a comment "% NAME = VALUE" states the value NAME has at the end.
  text = strsplit (evalc ('help socpsolve'), "\n", 'CollapseDelimiters', false);
  first = find (! cellfun (@isempty, regexp (text, '^\s+Example', 'once')), 1);
  if (isempty (first))
    ok = false; why = 'no example in the help text';
    return;
  end
  last = first + find (cellfun (@isempty, strtrim (text(first+1:end))), 1) - 1;
  code = regexprep (text(first+1:last), '%.*$', '');
  stated = regexp (text(first+1:last), '%\s*(\w+)\s*=\s*(.+)$', 'tokens', 'once');
  stated = cellfun (@(t) t(:)', stated(! cellfun (@isempty, stated)), 'UniformOutput', false);
  stated = vertcat (stated{:});
  [ok, why] = run_example (strjoin (code, "\n"), stated);
end

function [ok__, why__] = run_example (code__, stated__)
  ok__ = false;
  try
    evalc (code__);
  catch err__
    why__ = err__.message;
    return;
  end
  for k__ = 1:rows (stated__)
    if (! isequal (eval (stated__{k__, 1}), eval (stated__{k__, 2})))
      why__ = sprintf ('%s is %s, not %s', stated__{k__, 1}, disp (eval (stated__{k__, 1})), stated__{k__, 2});
      return;
    end
  end
  ok__ = rows (stated__) > 0;
  why__ = sprintf ('%d stated values', rows (stated__));
end
