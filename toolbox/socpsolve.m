function [x, y, info] = socpsolve (A, b, c, K, opts, name)
% SOCPSOLVE  Solve a cone program (the cone solver under its former name).
%
%   [x, y, info] = socpsolve(A, b, c, K)
%   [x, y, info] = socpsolve(A, b, c, K, opts)
%
%   The same solver as conesolve (help conesolve: the problem, the cones
%   K.f, K.l, K.q, K.r and K.s, the options, the statuses and the fields
%   of info), whose messages and printed table name socpsolve. It makes
%   one call of the compiled coneipm; problems with sparse A whose sparse
%   normal equations cost far less, and opts.path 'sparse', are solved by
%   the interpreted method below (sparse normal equations with a
%   fill-reducing order, cones meeting many rows by the Woodbury formula;
%   the Lagrange dual of a problem in slack form), which uses neqmat,
%   jprod, jquot and hquot.
%
%   Example: the least x(1) >= norm(x(2:3)) with x(2) + x(3) = 2
%     A = [0 1 1];  b = 2;  c = [1; 0; 0];  K.q = 3;
%     [x, y, info] = socpsolve(A, b, c, K, struct('verbose', false));
%     status = info.status                   % status = 'solved'
%     err = norm(x - [sqrt(2); 1; 1]) < 1e-6    % err = 1
%
%   See also CONESOLVE, CONEIPM, NEQMAT, JPROD, JQUOT.

  if (nargin < 6)
    name = 'socpsolve';
  end
  if (nargin < 4)
    error (['conekernels:' name ':arguments'], '%s: A, b, c and K are required.', name);
  end
  if (nargin < 5)
    opts = struct ();
  end
  if (~isa (A, 'double') || ~isa (b, 'double') || ~isa (c, 'double'))
    [A, b, c] = as_double (A, b, c);
  end
  [x, y, z, info] = solve_compiled (A, b, c, K, opts, name);
  if (strcmp (info.status, 'not solved'))
    % the sparse normal equations and the slack-form dual, interpreted
    [x, y, z, info] = solve_interpreted (A, b, c, K, opts, name);
  end
  info.z = z;
end

function [x, y, z, info] = solve_compiled (A, b, c, K, opts, name)
  % The compiled method; its errors as the caller's own (the plain MEX
  % build puts the command's name before the message).
  try
    [x, y, z, info] = coneipm (A, b, c, K, opts, name);
  catch err
    message = err.message;
    if (strncmp (message, 'coneipm: ', 9))
      message = message(10:end);
    end
    rethrow (struct ('message', message, 'identifier', err.identifier, 'stack', err.stack));
  end
end

function varargout = as_double (varargin)
  % Logical and other numeric data as double (the command takes double).
  varargout = varargin;
  for k = 1:nargin
    v = varargin{k};
    if ((islogical (v) || isnumeric (v)) && ~isa (v, 'double'))
      varargout{k} = double (v);
    end
  end
end

function [x, y, z, info] = solve_interpreted (A, b, c, K, opts, name)
  t0 = tic;
  [A, b, c, nf, nl, q, ns] = check_problem (A, b, c, K);
  [tol, maxit, verbose, path, normal] = check_options (opts);
  A0 = A;
  c0 = c;
  % rotated cones (2*x0*x1 >= norm(x2)^2) as second-order cones of
  % T*x, T mixing x0 and x1 by (x0 + x1, x0 - x1)/sqrt(2), its own inverse
  [A, c, rot] = rotated_as_cones (A, c, nf, nl, q, K);
  q = [q; rot.sizes];
  % Late iterations solve with nearly singular factors by design (the
  % refinement and the step length take care of them): no warnings (the
  % method calls no code of the caller's).
  state = warning ();
  restore = onCleanup (@() warning (state));
  warning ('off', 'all');
  D = [];
  if (~strcmp (normal, 'primal'))
    D = slack_form (A, b, c, nf);
    if (isempty (D) && strcmp (normal, 'dual'))
      error (['conekernels:' name ':option'], '%s: opts.normal ''dual'' needs each column after the free ones to have one nonzero, in a row of its own.', name);
    end
    if (~isempty (D) && strcmp (normal, 'auto') && ~dual_is_smaller (A, D.A))
      D = [];
    end
  end
  if (isempty (D))
    show = struct ('dual', false, 'offset', 0, 'name', name, 'rotated', numel (rot.sizes));
    [x, y, z, info] = solve_core (A, b, c, nf, nl, q, ns, tol, maxit, verbose, path, show);
    info.normal = 'primal';
  else
    show = struct ('dual', true, 'offset', D.offset, 'name', name, 'rotated', numel (rot.sizes));
    [xd, yd, zd, info] = solve_core (D.A, D.b, D.c, D.nf, nl, q, ns, tol, maxit, verbose, path, show);
    [x, y, z, info] = from_dual (D, xd, yd, zd, info, A, b, c, nf);
    info.normal = 'dual';
  end
  x(rot.cols) = mix_pairs (x(rot.cols));
  z(rot.cols) = mix_pairs (z(rot.cols));
  info = given_measures (info, A0, b, c0, x, y, z);
  info.time = toc (t0);
  if (verbose)
    fprintf ('%s: %s after %d iterations, %.3g s\n', name, info.status, info.iter, info.time);
  end
end

function info = given_measures (info, A, b, c, x, y, z)
  % The errors on the data given, the fields of the compiled path in its
  % order; prel, drel and gaprel are NaN here (this path's tests are pres,
  % dres and the gap). What means nothing for the status is NaN: the
  % certificates' measures under a solution, all but the certificate's own
  % under an infeasibility status.
  info.prel = NaN;
  info.drel = NaN;
  info.gaprel = NaN;
  cx = c' * x;
  by = b' * y;
  info.primal_error = norm (A * x - b) / (1 + norm (b));
  info.dual_error = norm (A' * y + z - c) / (1 + norm (c));
  info.gap_error = abs (cx - by) / (1 + abs (cx) + abs (by));
  switch (info.status)
    case {'solved', 'solved inaccurate'}
      info.pinfres = NaN;
      info.dinfres = NaN;
    case {'primal infeasible', 'primal infeasible inaccurate'}
      info = blank (info, 'dinfres');
    case {'dual infeasible', 'dual infeasible inaccurate'}
      info = blank (info, 'pinfres');
  end
  order = {'status', 'iter', 'pobj', 'dobj', 'pres', 'dres', 'gap', 'relgap', 'pinfres', ...
           'dinfres', 'prel', 'drel', 'gaprel', 'primal_error', 'dual_error', 'gap_error', ...
           'time', 'path', 'normal', 'dependent', 'factor_time', 'solve_time', 'z'};
  info = orderfields (info, order);
end

function info = blank (info, other)
  % An infeasibility status: the measures of a solution and the other
  % certificate's mean nothing.
  names = {'pres', 'dres', 'gap', 'relgap', 'prel', 'drel', 'gaprel', 'primal_error', ...
           'dual_error', 'gap_error', other};
  for k = 1:numel (names)
    info.(names{k}) = NaN;
  end
end

function [A, c, rot] = rotated_as_cones (A, c, nf, nl, q, K)
  rot = struct ('sizes', zeros (0, 1), 'cols', zeros (0, 1));
  if (~isfield (K, 'r') || isempty (K.r))
    return;
  end
  rot.sizes = double (K.r(:));
  first = nf + nl + sum (q) + cumsum ([1; rot.sizes(1:end-1)]);
  rot.cols = [first, first + 1]';
  rot.cols = rot.cols(:);
  A(:, rot.cols) = mix_pairs (A(:, rot.cols)')';
  c(rot.cols) = mix_pairs (c(rot.cols));
end

function U = mix_pairs (U)
  % Rows 2k-1 and 2k of U to their sum and difference over sqrt(2).
  P = U(1:2:end, :);
  Q = U(2:2:end, :);
  U(1:2:end, :) = (P + Q) / sqrt (2);
  U(2:2:end, :) = (P - Q) / sqrt (2);
end

function [x, y, z, info] = solve_core (A, b, c, nf, nl, q, ns, tol, maxit, verbose, path, show)
  % The method on min c'*x, A*x = b, x in K(nf, nl, q, ns); x, y, z in the
  % given order and units (certificates as described in the help text).
  t0 = tic;
  [m, n] = size (A);
  if (issparse (A) && nnz (A) > 0.25 * m * n)
    A = full (A);
  end

  % Internally the variables are ordered free, linear (with the cones of
  % size 1), cones of size 2 or more; perm maps back.
  counts = [nf, nl, numel(q) - show.rotated, show.rotated, numel(ns)];
  [perm, nl, blk] = internal_order (nf, nl, q, sum (ns .^ 2));
  A = A(:, perm);
  c = c(perm);
  if (~isempty (ns))
    % only the symmetric parts of A's rows and of c meet a semidefinite
    % block; the normal matrix is dense then
    js = n - sum (ns .^ 2) + transposed_order (ns);
    jd = n - sum (ns .^ 2) + 1:n;
    A(:, jd) = (A(:, jd) + A(:, js)) / 2;
    c(jd) = (c(jd) + c(js)) / 2;
  end

  if (~isempty (ns))
    path = 'dense';
    if (exist ('svd_driver') == 5)
      % Octave: divide and conquer for the scalings' SVDs, the session's
      % driver back when the solve ends
      driver = svd_driver ('gesdd');
      restore = onCleanup (@() svd_driver (driver));
    end
  end
  N = cone_data (nf, nl, blk, ns);
  nc = n - nf;

  nrmb = max (1, norm (b));
  nrmc = max (1, norm (c));
  % Equilibration: the iterations run on diag(dr)*A*diag(ds) with ds one
  % number per cone; residuals are measured in the given units.
  [dr, ds] = equilibrate (A, N);
  b0 = b;
  c0 = c;
  if (issparse (A))
    A = spdiag (dr) * A * spdiag (ds);
  else
    A = (dr .* A) .* ds';
  end
  b = dr .* b;
  c = ds .* c;

  info = struct ('status', 'numerical problems', 'iter', 0, 'pobj', NaN, ...
                 'dobj', NaN, 'pres', NaN, 'dres', NaN, 'gap', NaN, ...
                 'relgap', NaN, 'pinfres', NaN, 'dinfres', NaN, 'time', 0, ...
                 'z', [], 'path', '', 'dependent', zeros (0, 1), ...
                 'factor_time', 0, 'solve_time', 0);

  % The normal matrix's path, and the start: the weighted least-norm x
  % with A*x = b and the least-squares z = c - A'*y, the cone parts
  % shifted into the interior of K.
  % Small problems: the whole Newton system as one dense matrix, factored
  % by LU, with W explicit (far fewer operations an iteration).
  full_kkt = strcmp (path, 'kkt') || (strcmp (path, 'auto') && 2 * n + m <= 300);
  if (full_kkt)
    path = 'kkt';
  end
  L = normal_setup (A, N, path);
  S = unit_scaling (N);
  [F, L] = factor_normal (L, A, S);
  info.path = L.kind;
  if (isempty (F) || F.weak)
    [keep, cert] = independent_rows (A, b, tol);
    if (~isempty (cert))
      info.dependent = find (~keep);
      % a certificate of primal infeasibility: A'*y = 0, b'*y = 1
      info.status = 'primal infeasible';
      info.pobj = Inf;
      info.dobj = Inf;
      info.pinfres = 0;
      x = NaN (n, 1);
      y = dr .* cert;
      z = zeros (n, 1);
      info.z = z;
      info.time = toc (t0);
      return;
    end
    if (~all (keep))
      info.dependent = find (~keep);
      A = A(keep, :);
      b = b(keep);
      dr = dr(keep);
      L = normal_setup (A, N, path);
      [F, L] = factor_normal (L, A, S);
    end
  end
  if (isempty (F))
    F = factor_normal (L, A, S, 1e-13);
  end
  if (isempty (F))
    error (['conekernels:' show.name ':numerical'], '%s: the normal matrix of A could not be factored.', show.name);
  end
  if (full_kkt)
    % (entry, entry, position in the cone part's matrix) of every pair of
    % entries of one cone, for the explicit W
    [jj, ii] = find (N.C.sum' * N.C.sum);
    N.pairs = [ii, jj, (nl + jj - 1) * nc + nl + ii];
    L.kind = 'kkt';
    T = kkt_template (A, b, c, N);
  end
  info.path = L.kind;
  if (verbose)
    print_heading (m, n, counts, ns, L.kind, show, numel (info.dependent));
  end

  x = scale_all (S, A' * normal_solve (F, b), 'W2', N);
  y = normal_solve (F, A * scale_all (S, c, 'W2', N));
  z = c - A' * y;
  z(1:nf) = 0;
  x = shift_interior (x, N);
  z = shift_interior (z, N);
  tau = 1;
  kappa = 1;
  e = N.e;
  % mu: the mean complementarity over the entries of the cone part (a
  % semidefinite block counts by its order) and tau
  degree = N.degree + 1;
  step = NaN;
  jc = nf + 1:n;
  for it = 0:maxit
    rp = A * x - b * tau;
    hd = A' * y + z;
    rd = hd - c * tau;
    cx = c' * x;
    by = b' * y;
    rg = kappa + cx - by;
    xz = x' * z;
    gap = xz / tau^2;
    pobj = cx / tau;
    dobj = by / tau;
    pres = norm (rp ./ dr) / tau / nrmb;
    dres = norm (rd ./ ds) / tau / nrmc;
    if (pobj < 0)
      relgap = gap / -pobj;
    elseif (dobj > 0)
      relgap = gap / dobj;
    else
      relgap = NaN;
    end
    pinfres = NaN;
    dinfres = NaN;
    if (by > 0)
      pinfres = norm (hd ./ ds) / nrmc / by;
    end
    if (cx < 0)
      dinfres = norm ((A * x) ./ dr) / nrmb / -cx;
    end
    if (verbose)
      print_rows ([it, pobj, dobj, gap, pres, dres, kappa / tau, step], show);
    end
    info.iter = it;
    if (~all (isfinite ([pobj, dobj, gap, pres, dres])))
      info.status = 'numerical problems';
      break;
    end
    if (pres <= tol && dres <= tol && (gap <= tol || relgap <= tol))
      info.status = 'solved';
      break;
    elseif (pinfres <= tol)
      info.status = 'primal infeasible';
      break;
    elseif (dinfres <= tol)
      info.status = 'dual infeasible';
      break;
    elseif (it == maxit)
      info.status = 'iteration limit';
      break;
    end

    % Scaling, normal matrix and the direction of tau (the column of b, c).
    S = nt_scaling (x(jc), z(jc), N);
    if (full_kkt && ~isempty (S))
      S = explicit_scaling (S, N);
    end
    if (isempty (S))
      info.status = 'numerical problems';
      break;
    end
    t1 = tic;
    if (full_kkt)
      F = kkt_factor (T, S, tau, kappa);
    else
      [F, L] = factor_normal (L, A, S);
      if (isempty (F))
        % Nearly singular: a small shift of the diagonal, which the
        % refinement on the unshifted system makes up for.
        F = factor_normal (L, A, S, 1e-13);
      end
    end
    info.factor_time = info.factor_time + toc (t1);
    if (isempty (F))
      info.status = 'numerical problems';
      break;
    end
    t1 = tic;
    if (N.S.p > 0)
      % W*z is diagonal on a semidefinite block: exactly its lambda, so
      % only the other parts are scaled
      Nc = N;
      Nc.S.p = 0;
      lam = scale (S, z(jc), 'W', Nc);
      lam(N.iS) = S.sd.lamvec;
    else
      lam = scale (S, z(jc), 'W', N);
    end
    lamsq = jordan (lam, lam, N, 'lam');
    sys = struct ('A', A, 'b', b, 'c', c, 'F', F, 'S', S, 'lam', lam, ...
                  'tau', tau, 'kappa', kappa, 'N', N);
    if (~full_kkt)
      W2c = scale_all (S, c, 'W2', N);
      sys.dy1 = normal_solve (F, b + A * W2c);
      dz1 = c - A' * sys.dy1;
      sys.dx1 = -scale_all (S, dz1, 'W2', N);
      % dz of the tau column is zero on the free variables
      dz1(1:nf) = 0;
      sys.dz1 = dz1;
    end
    mu = (xz + tau * kappa) / degree;

    % Predictor: the affine direction; its step sets the centring sigma.
    [dx, dy, dz, dtau, dkappa, wx, wz] = newton (sys, -rp, -rd, -rg, -lamsq, -tau * kappa);
    alpha = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, N, S);
    sigma = (1 - min (1, alpha))^3;

    % Corrector: centring plus the second-order term of the predictor
    % (its W'\dx and W*dz as the solve's residual made them).
    if (isempty (wx))
      wx = scale (S, dx(jc), 'Wi', N);
      wz = scale (S, dz(jc), 'W', N);
    elseif (N.S.p > 0)
      % on the blocks the residual took W'\dx + W*dz = lam\rc = -lam, as
      % the solve makes it: W*dz here, and W'\dx from it
      wz(N.iS) = sdp_scale (S.sd, dz(nf + N.iS), 'W', N.S);
      wx(N.iS) = -lam(N.iS) - wz(N.iS);
    end
    corr = jordan (wx, wz, N, 'prod');
    rc = -lamsq + sigma * mu * e - corr;
    rk = -tau * kappa + sigma * mu - dtau * dkappa;
    f = 1 - sigma;
    [dx, dy, dz, dtau, dkappa] = newton (sys, -f * rp, -f * rd, -f * rg, rc, rk);
    info.solve_time = info.solve_time + toc (t1);
    alpha = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, N, S);
    step = min (1, 0.99 * alpha);
    if (~(step > 0) || ~all (isfinite ([dx; dy; dz; dtau; dkappa])))
      info.status = 'numerical problems';
      break;
    end
    x = x + step * dx;
    y = y + step * dy;
    z = z + step * dz;
    tau = tau + step * dtau;
    kappa = kappa + step * dkappa;
  end

  info.pres = pres;
  info.dres = dres;
  info.gap = gap;
  info.relgap = relgap;
  info.pinfres = pinfres;
  info.dinfres = dinfres;
  keep = true (m, 1);
  keep(info.dependent) = false;
  yk = y;
  y = zeros (m, 1);
  switch (info.status)
    case 'primal infeasible'
      y(keep) = dr .* yk / by;
      z = z ./ ds / by;
      x = NaN (n, 1);
      info.pobj = Inf;
      info.dobj = Inf;
    case 'dual infeasible'
      x = ds .* x / -cx;
      y = NaN (m, 1);
      z = NaN (n, 1);
      info.pobj = -Inf;
      info.dobj = -Inf;
    otherwise
      x = ds .* x / tau;
      y(keep) = dr .* yk / tau;
      z = z ./ ds / tau;
      info.pobj = c0' * x;
      info.dobj = b0' * y;
  end
  x(perm) = x;
  z(perm) = z;
  info.z = z;
end

function print_heading (m, n, counts, ns, kind, show, dependent)
  % The solve's line of the iteration table and the column headings, as
  % the compiled path prints them.
  fprintf (['%s: m = %d, n = %d, %d free, %d linear, %d second-order, %d rotated, ' ...
            '%d semidefinite'], show.name, m, n, counts);
  if (~isempty (ns))
    fprintf (' (largest order %d)', max (ns));
  end
  fprintf (', %s path', kind);
  if (show.dual)
    fprintf (' (the dual problem: its normal matrix has %d rows)', m);
  end
  if (dependent > 0)
    fprintf (', %d dependent rows removed', dependent);
  end
  fprintf ('\n%4s %14s %14s %9s %9s %9s %9s %7s\n', 'iter', 'pobj', 'dobj', ...
           'pres', 'dres', 'gap', 'k/t', 'step');
end

function print_rows (H, show)
  % Rows [iteration, pobj, dobj, gap, pres, dres, kappa/tau, step] of the
  % problem solved, shown as those of the problem given: when its dual was
  % solved, the objectives mapped back and the residuals swapped.
  if (show.dual)
    H(:, 2:6) = [show.offset - H(:, 3), show.offset - H(:, 2), H(:, 4), H(:, 6), H(:, 5)];
  end
  % the columns in the compiled table's order: pres, dres, then the gap
  fprintf ('%4d %14.7e %14.7e %9.2e %9.2e %9.2e %9.2e %7.4f\n', H(:, [1 2 3 5 6 4 7 8])');
end

function D = slack_form (A, b, c, nf)
  % When every column after the free ones has a single nonzero, each in a
  % row of its own, A*x = b reads G*u + diag(g)*s = h, E*u = f for the
  % free u and the cone part s, and the problem is the Lagrange dual of
  %   max -h2'*s' - f'*v  s.t.  G2'*s' + E'*v = -c2,  s' in K, v free,
  % with G2 = diag(g)\G, h2 = h./g, c2 = c_u - G2'*c_s. D is that dual in
  % standard form (v first, as free variables), or empty.
  [m, n] = size (A);
  D = [];
  nc = n - nf;
  if (nf == 0 || nc == 0)
    return;
  end
  [r, j, g] = find (A(:, nf + 1:n));
  if (numel (j) ~= nc || any (j(:) ~= (1:nc)'))
    return;
  end
  r = r(:);
  own = false (m, 1);
  own(r) = true;
  if (nnz (own) ~= nc)
    return;
  end
  g = g(:);
  % columns of the transpose, cheaper to pick than rows of A
  At = A(:, 1:nf)';
  G2t = At(:, r) * spdiag (1 ./ g);
  h2 = b(r) ./ g;
  cs = c(nf + 1:n);
  c2 = c(1:nf) - G2t * cs;
  D.rows = r;
  D.eq = find (~own);
  D.g = g;
  D.nf = numel (D.eq);
  D.A = [At(:, D.eq), G2t];
  if (~issparse (A))
    D.A = full (D.A);
  end
  D.b = -c2;
  D.c = [b(~own); h2];
  D.offset = cs' * h2;
end

function yes = dual_is_smaller (A, AD)
  % The dual's normal matrix costs less to form and factor than the
  % primal's, by estimates from the counts of nonzeros: forming costs the
  % sum over columns of their squared counts, k, which also bounds the
  % entries of the matrix, and a factorization with e entries of r rows
  % about e^2/r.
  yes = normal_cost (AD) < normal_cost (A);
end

function w = normal_cost (A)
  r = size (A, 1);
  k = product_count (A);
  e = min (k, r^2);
  w = k + e^2 / r;
end

function k = product_count (A)
  k = sum (full (sum (A ~= 0, 1)) .^ 2);
end

function [x, y, z, info] = from_dual (D, xd, yd, zd, info, A, b, c, nf)
  % The solution or certificate of the problem given, from the dual's:
  % u = y', s = z'_s; y_s = (c_s - s')./g, y_E = -v; z = (0, s').
  [m, n] = size (A);
  nv = D.nf;
  x = NaN (n, 1);
  y = NaN (m, 1);
  z = NaN (n, 1);
  switch (info.status)
    case 'primal infeasible'
      % -A'*y' in K* with -c2'*y' = 1: a ray of the given problem
      info.status = 'dual infeasible';
      x = [yd; zd(nv + 1:end)];
      info.pobj = -Inf;
      info.dobj = -Inf;
      info.dinfres = info.pinfres;
      info.pinfres = NaN;
    case 'dual infeasible'
      % A'*x' = 0, c'*x' = -1: a certificate that the given problem is
      % infeasible
      info.status = 'primal infeasible';
      sd = xd(nv + 1:end);
      y = zeros (m, 1);
      y(D.rows) = -sd ./ D.g;
      y(D.eq) = -xd(1:nv);
      z = [zeros(nf, 1); sd];
      info.pobj = Inf;
      info.dobj = Inf;
      info.pinfres = info.dinfres;
      info.dinfres = NaN;
    otherwise
      sd = xd(nv + 1:end);
      x = [yd; zd(nv + 1:end)];
      y = zeros (m, 1);
      y(D.rows) = (c(nf + 1:end) - sd) ./ D.g;
      y(D.eq) = -xd(1:nv);
      z = [zeros(nf, 1); sd];
      info.pobj = c' * x;
      info.dobj = b' * y;
      [info.pres, info.dres] = deal (info.dres, info.pres);
  end
  info.dependent = zeros (0, 1);
end

function [A, b, c, nf, nl, q, ns] = check_problem (A, b, c, K)
  % The problem as the method takes it (the command has checked it).
  b = full (b(:));
  c = full (c(:));
  nf = count_field (K, 'f');
  nl = count_field (K, 'l');
  q = vector_field (K, 'q');
  ns = vector_field (K, 's');
end

function v = count_field (K, name)
  v = 0;
  if (isfield (K, name) && ~isempty (K.(name)))
    v = double (K.(name));
  end
end

function v = vector_field (K, name)
  v = zeros (0, 1);
  if (isfield (K, name) && ~isempty (K.(name)))
    v = double (K.(name)(:));
  end
end

function [tol, maxit, verbose, path, normal] = check_options (opts)
  % The options as the method takes them (the command has checked them).
  tol = 1e-8;
  maxit = 100;
  verbose = true;
  path = 'auto';
  normal = 'auto';
  if (isempty (opts))
    return;
  end
  if (isfield (opts, 'tol'))
    tol = double (opts.tol);
  end
  if (isfield (opts, 'maxit'))
    maxit = double (opts.maxit);
  end
  if (isfield (opts, 'verbose'))
    verbose = logical (opts.verbose);
  end
  if (isfield (opts, 'path'))
    path = opts.path;
  end
  if (isfield (opts, 'normal'))
    normal = opts.normal;
  end
end

function [perm, nl, blk] = internal_order (nf, nl, q, nsd)
  % Columns in the order free, linear, cones of size 1, larger cones, the
  % nsd entries of the semidefinite blocks.
  nq = sum (q);
  first = cumsum ([1; q(1:end-1)]);
  single = false (nq, 1);
  single(first(q == 1)) = true;
  pos = (1:nq)';
  perm = [(1:nf + nl)'; nf + nl + pos(single); nf + nl + pos(~single); nf + nl + nq + (1:nsd)'];
  nl = nl + nnz (q == 1);
  blk = q(q >= 2);
end

function N = cone_data (nf, nl, blk, ns)
  % Sizes and index tables of the variables: nf free, nl linear, then the
  % second-order cones C, with the block of each entry, the first
  % entries, and sparse block-sum matrices over whole blocks and tails.
  % Vectors of the cone part (everything but the free variables) have the
  % linear entries first.
  N.nf = nf;
  N.nl = nl;
  C.blk = blk(:)';
  C.p = numel (blk);
  C.n = sum (blk);
  C.start = cumsum ([1, C.blk(1:end-1)]);
  C.start = C.start(1:C.p)';
  C.bid = zeros (C.n, 1);
  C.bid(C.start) = 1;
  C.bid = cumsum (C.bid);
  C.isfirst = false (C.n, 1);
  C.isfirst(C.start) = true;
  C.sum = sparse (C.bid, 1:C.n, 1, C.p, C.n);
  C.tail = sparse (C.bid(~C.isfirst), find (~C.isfirst), 1, C.p, C.n);
  C.jsg = ones (C.n, 1) - 2 * ~C.isfirst;
  N.C = C;
  N.iL = 1:nl;
  N.iQ = nl + 1:nl + C.n;
  % semidefinite blocks after the cones, each the column-major vector of
  % its matrix; E(k) the positions of block k within them
  S.n = ns(:)';
  S.p = numel (ns);
  S.len = S.n .^ 2;
  last = cumsum (S.len);
  S.first = last - S.len + 1;
  S.last = last;
  N.S = S;
  N.iS = nl + C.n + (1:sum (S.len));
  eyes = cell (S.p, 1);
  for k = 1:S.p
    eyes{k} = reshape (eye (S.n(k)), [], 1);
  end
  N.e = [ones(nl, 1); double(C.isfirst); vertcat(zeros(0, 1), eyes{:})];
  N.degree = nl + C.n + sum (S.n);
  % Free variables enter the normal matrix with the weight gf, a
  % regularization whose error the refinement on the exact system removes.
  N.gf = 1e8;
end

function [dr, ds] = equilibrate (A, N)
  % Row and column scales that bring the largest entry of every row and
  % column of diag(dr)*A*diag(ds) near 1 (a few passes of Ruiz's method);
  % the columns of a cone share one scale, so that K stays K.
  [m, n] = size (A);
  C = N.C;
  S = N.S;
  nsd = sum (S.len);
  iq = n - nsd - C.n + 1:n - nsd;
  is = n - nsd + 1:n;
  sid = zeros (nsd, 1);
  sid(S.first) = 1;
  sid = cumsum (sid);
  dr = ones (m, 1);
  ds = ones (n, 1);
  B = abs (A);
  for pass = 1:10
    rmax = full (max (B, [], 2));
    cmax = full (max (B, [], 1))';
    if (C.p > 0)
      bmax = full (max (C.sum * spdiag (cmax(iq)), [], 2));
      cmax(iq) = bmax(C.bid);
    end
    if (S.p > 0)
      smax = accumarray (sid, cmax(is), [S.p, 1], @max);
      cmax(is) = smax(sid);
    end
    rmax(rmax == 0) = 1;
    cmax(cmax == 0) = 1;
    if (max (abs (log ([rmax; cmax]))) < log (2))
      break;
    end
    dr = dr ./ sqrt (rmax);
    ds = ds ./ sqrt (cmax);
    B = spdiag (1 ./ sqrt (rmax)) * B * spdiag (1 ./ sqrt (cmax));
  end
end

function L = normal_setup (A, N, path)
  % The path of the normal matrix A*W^2*A' for this A, fixed for the solve.
  % dense: a full matrix and dense Cholesky; the cones through neqmat
  %   (with A_k*A_k' formed once) or through BLAS-3 products of the
  %   expanded scaling, whichever costs less. The kkt path starts from it.
  % sparse: a sparse matrix with a fill-reducing order computed here once
  %   (none when the matrix is nearly full); a cone whose columns meet few
  %   rows enters it whole, a cone that meets many rows by a diagonal in it
  %   and a rank-two correction outside it, solved by the Woodbury formula.
  [m, n] = size (A);
  nf = N.nf;
  nl = N.nl;
  C = N.C;
  L.m = m;
  L.iF = 1:nf;
  L.iL = nf + 1:nf + nl;
  L.iQ = nf + nl + 1:nf + nl + C.n;
  L.AF = A(:, L.iF);
  L.AL = A(:, L.iL);
  L.AQ = A(:, L.iQ);
  L.S = N.S;
  L.sdp = sdp_pattern (A(:, nf + nl + C.n + 1:n), N.S);
  % rows met by each cone (the kkt path needs only the start's matrix)
  if (C.p > 0 && ~strcmp (path, 'kkt'))
    rowsk = full (sum (abs (L.AQ) * C.sum' > 0, 1))';
  else
    rowsk = zeros (C.p, 1);
  end
  big = rowsk > max (40, sqrt (m));
  products = product_count (A);
  if (strcmp (path, 'auto'))
    % sparse products and a sparse factorization unless BLAS-3 products on
    % full storage cost less (about 200 times the rate), or cones over many
    % rows would need a large Woodbury correction
    path = 'dense';
    if (issparse (A) && m > 100 && nnz (big) <= 100 && 200 * products < m^2 * n)
      path = 'sparse';
    end
  end
  kkt = strcmp (path, 'kkt');
  if (kkt)
    path = 'dense';
  end
  L.kind = path;
  L.C = C;
  L.gf = N.gf;
  L.AFF = L.AF * L.AF';
  if (strcmp (path, 'dense'))
    L.AF = full (L.AF);
    L.AL = full (L.AL);
    L.AQ = full (L.AQ);
    L.AFF = full (L.AFF);
    % neqmat costs about m^2 per block, the BLAS-3 form about m^2 per cone
    % column at some 25 times the rate (measured on one thread); neqmat
    % also keeps p blocks of m^2.
    L.useneq = C.p > 0 && C.p <= C.n / 25 && 8 * m^2 * C.p <= 2^28 && ~kkt;
    if (L.useneq)
      AAT = cell (1, C.p);
      for k = 1:C.p
        Ak = L.AQ(:, C.start(k):C.start(k) + C.blk(k) - 1);
        AAT{k} = Ak * Ak';
      end
      L.AAT = [AAT{:}];
    end
  else
    L.AF = sparse (L.AF);
    L.AL = sparse (L.AL);
    L.AQ = sparse (L.AQ);
    % big cones: their entries, first entries and block sums
    L.big = big;
    L.inbig = big(C.bid);
    L.nbig = nnz (big);
    L.headbig = C.start(big);
    L.sumE = C.sum(~big, ~L.inbig);
    L.sumB = C.sum(big, L.inbig);
    L.AE = L.AQ(:, ~L.inbig);
    L.AB = L.AQ(:, L.inbig);
    L.Aall = [L.AF, L.AL, L.AE, L.AB];
    % a fill-reducing order, unless the matrix is nearly full anyway
    L.order = 1:m;
    if (products <= m^2)
      pat = sparse_pattern (A, L, C, ~big);
      if (nnz (pat) <= 0.1 * m^2)
        L.order = amd (pat);
      end
    end
  end
end

function pat = sparse_pattern (A, L, C, expanded)
  % The pattern of the sparse normal matrix: A*A' and a full block over
  % the rows of each expanded cone.
  P = double (A ~= 0);
  inE = expanded(C.bid);
  U = double (L.AQ(:, inE) ~= 0) * C.sum(expanded, inE)';
  pat = P * P' + U * U';
end

function S = unit_scaling (N)
  % The scaling W = I (z = x = e), for the start.
  C = N.C;
  S.d = ones (N.nl, 1);
  S.wl = S.d;
  S.wb = double (C.isfirst);
  S.rho2 = ones (C.p, 1);
  S.rho = S.rho2;
  S.v = S.wb;
  S.jv = S.wb;
  S.sd = sdp_unit (N.S);
end

function D = sdp_unit (B)
  % R = I on every semidefinite block.
  D.R = cell (1, B.p);
  for k = 1:B.p
    D.R{k} = eye (B.n(k));
  end
  D.Rti = D.R;
  D.G = D.R;
  D.lam = cell (1, B.p);
  for k = 1:B.p
    D.lam{k} = ones (B.n(k), 1);
  end
  D.lamvec = lambda_vector (D.lam, B);
end

function v = lambda_vector (lam, B)
  % The blocks diag(lam{k}) as one vector.
  parts = cell (B.p, 1);
  for k = 1:B.p
    parts{k} = reshape (diag (lam{k}), [], 1);
  end
  v = vertcat (zeros (0, 1), parts{:});
end

function j = transposed_order (ns)
  % Positions of the transposes' entries: u(j) holds the transposes of
  % the blocks held in u.
  parts = cell (numel (ns), 1);
  offset = 0;
  for k = 1:numel (ns)
    t = reshape (1:ns(k)^2, ns(k), ns(k))';
    parts{k} = offset + t(:);
    offset = offset + ns(k)^2;
  end
  j = vertcat (zeros (0, 1), parts{:});
end

function U = block_of (u, B, k)
  % Block k of the semidefinite part u as a matrix.
  U = reshape (u(B.first(k):B.last(k)), B.n(k), B.n(k));
end

function [F, L] = factor_normal (L, A, S, shift)
  % Factors A*W^2*A' (with the free columns weighted by gf); F is empty when
  % the matrix is not numerically positive definite, F.weak is true when
  % a pivot is nearly zero.
  C = L.C;
  if (nargin < 4)
    shift = 0;
  end
  gf = L.gf;
  F = struct ('R', [], 'P', [], 'V', [], 'SV', [], 'cap', [], 'weak', false);
  if (strcmp (L.kind, 'dense'))
    M = gf * L.AFF + L.AL * (S.d .* L.AL');
    if (C.p > 0)
      if (L.useneq)
        M = M + neqmat (L.AQ, L.AAT, S.rho2(C.bid) .* S.wb, C.jsg .* S.wb, C.blk);
      else
        r2 = S.rho2(C.bid);
        U = L.AQ * sparse (1:C.n, C.bid, sqrt (2 * r2) .* S.wb, C.n, C.p);
        M = M + L.AQ * ((-r2 .* C.jsg) .* L.AQ') + U * U';
      end
    end
    if (L.S.p > 0)
      M = M + sdp_normal (L.sdp, S.sd);
    end
    M = (M + M') / 2;
    if (shift > 0)
      M = M + (shift * max (diag (M))) * eye (L.m);
    end
    [R, fail] = chol (M);
    dM = diag (M);
  else
    r2 = S.rho2(C.bid);
    % expanded cones: rho^2*(2*w*w' - J); big cones: rho^2*I here and
    % their rank-two terms by the Woodbury formula
    dq = -r2 .* C.jsg;
    dq(L.inbig) = r2(L.inbig);
    d = [gf * ones(numel (L.iF), 1); S.d; dq(~L.inbig); dq(L.inbig)];
    M = L.Aall * spdiag (d) * L.Aall';
    if (any (~L.big))
      wE = sqrt (2 * r2(~L.inbig)) .* S.wb(~L.inbig);
      U = L.AE * spdiag (wE) * L.sumE';
      M = M + U * U';
    end
    M = (M + M') / 2;
    if (shift > 0)
      M = M + (shift * max (diag (M))) * speye (L.m);
    end
    p = L.order;
    M = M(p, p);
    [R, fail] = chol (M);
    dM = full (diag (M));
    F.P = p;
    if (~fail && L.nbig > 0)
      % rank two per big cone: 2*rho^2*(A_k*w)(A_k*w)' - 2*rho^2*a_k0*a_k0'
      wB = sqrt (2 * r2(L.inbig)) .* S.wb(L.inbig);
      V = [L.AB * spdiag(wB) * L.sumB', ...
           L.AQ(:, L.headbig) * spdiag(sqrt (2) * S.rho(L.big))];
      V = full (V);
      sig = [ones(L.nbig, 1); -ones(L.nbig, 1)];
      SV = V;
      SV(p, :) = R \ (R' \ V(p, :));
      F.V = V;
      F.SV = SV;
      F.cap = diag (sig) + V' * SV;
    end
  end
  if (fail)
    F = [];
    return;
  end
  F.R = R;
  F.weak = min (full (diag (R)) .^ 2 ./ dM) <= 1e-13;
end

function P = sdp_pattern (AS, B)
  % What the semidefinite blocks' part of the normal matrix needs of A,
  % once per solve (sdp_normal): per block the entries of the rows with
  % few of them on and above the diagonal (the rows are symmetric), each
  % weighted for its pair (half on the diagonal, which is its own pair),
  % and the rows with many.
  m = size (AS, 1);
  P = cell (1, B.p);
  for k = 1:B.p
    n = B.n(k);
    Ak = AS(:, B.first(k):B.last(k));
    [ie, col, ae] = find (Ak);
    ie = ie(:);
    col = col(:);
    ae = ae(:);
    pe = mod (col - 1, n) + 1;
    qe = (col - pe) / n + 1;
    count = accumarray (ie, 1, [m, 1]);
    E = numel (ie);
    % by entries when E*k_j is below the products' n^3 + n*k_j
    many = count * E > n^3 + n * count & count > 0;
    Pk.m = m;
    Pk.n = n;
    Pk.rows = find (many);
    Pk.few = ~many;
    Pk.Arows = [];
    Pk.Ab = [];
    if (~isempty (Pk.rows))
      Pk.Arows = full (Ak(Pk.rows, :))';
      Pk.Ab = Ak;
      if (issparse (Ak) && nnz (Ak) > 0.02 * numel (Ak))
        % Octave's sparse-times-full product runs well below BLAS speed
        Pk.Ab = full (Ak);
      end
    end
    e = find (~many(ie) & pe <= qe);
    we = ae(e);
    diagonal = pe(e) == qe(e);
    we(diagonal) = we(diagonal) / 2;
    Pk.Se = sparse (ie(e), 1:numel (e), we, m, numel (e));
    Pk.pf = pe(e);
    Pk.qf = qe(e);
    P{k} = Pk;
  end
end

function M = sdp_normal (P, D)
  % The semidefinite blocks' part of the normal matrix, the sum over
  % blocks of M(i, j) = trace(A_i*G*A_j*G), G = R*R' the block's scaling
  % point and A_i the block of row i. Rows with many entries: G*A_j*G by
  % two products with G for all of them at once, then the products with
  % every row. Rows with few: A_i = sum of w_e*(E_pq + E_qp) over its
  % entries e at (p_e, q_e) with p_e <= q_e (w_e = a_e, a_e/2 on the
  % diagonal), so with Se(i, e) = w_e, Se*T*Se' for
  % T(e, f) = 2*(G(q_e, p_f)*G(p_e, q_f) + G(q_e, q_f)*G(p_e, p_f)) (G is
  % symmetric), in chunks of columns of T.
  M = [];
  for k = 1:numel (P)
    Pk = P{k};
    m = Pk.m;
    n = Pk.n;
    if (isempty (M))
      M = zeros (m, m);
    end
    G = D.G{k};
    rows = Pk.rows;
    if (~isempty (rows))
      r = numel (rows);
      T = G * reshape (Pk.Arows, n, n * r);
      T = reshape (permute (reshape (T, n, n, r), [2, 1, 3]), n, n * r);
      T = reshape (G * T, n * n, r);
      Q = Pk.Ab * T;
      M(:, rows) = M(:, rows) + Q;
      % their rows by symmetry, but for the columns just added
      M(rows, Pk.few) = M(rows, Pk.few) + Q(Pk.few, :)';
    end
    ne = numel (Pk.pf);
    chunk = max (1, floor (4e6 / max (ne, 1)));
    for f0 = 1:chunk:ne
      f = f0:min (ne, f0 + chunk - 1);
      T = 2 * (G(Pk.qf, Pk.pf(f)) .* G(Pk.pf, Pk.qf(f)) + G(Pk.qf, Pk.qf(f)) .* G(Pk.pf, Pk.pf(f)));
      M = M + (Pk.Se * T) * Pk.Se(:, f)';
    end
  end
end

function u = normal_solve (F, r)
  if (isempty (F.P))
    u = F.R \ (F.R' \ r);
  else
    u = zeros (size (r));
    u(F.P) = F.R \ (F.R' \ r(F.P));
  end
  if (~isempty (F.V))
    u = u - F.SV * (F.cap \ (F.V' * u));
  end
end

function [keep, cert] = independent_rows (A, b, tol)
  % Rows of A that are combinations of the others, by a QR factorization
  % of A' with column pivoting. keep marks a largest independent set;
  % cert is empty when b agrees with the dependent rows, otherwise a y
  % with A'*y = 0 and b'*y = 1.
  [m, n] = size (A);
  if (issparse (A))
    [~, R, E] = qr (A', sparse (n, 1), 0);
    if (isvector (E) && numel (E) == m)
      order = E(:);
    else
      % a permutation matrix (Octave): column j of R is row E(:, j) of A
      [ir, jr] = find (E);
      order = zeros (m, 1);
      order(jr) = ir;
    end
  else
    [~, R, order] = qr (A', 0);
    order = order(:);
  end
  k = min (size (R));
  dg = [abs(full (diag (R(1:k, 1:k)))); zeros(m - k, 1)];
  indep = dg > 1e-10 * max ([dg; 1]);
  keep = false (m, 1);
  keep(order(indep)) = true;
  cert = [];
  if (all (keep))
    return;
  end
  % r = b_D - A_D*A_I'*(A_I*A_I')\b_I: what b leaves unexplained.
  AI = A(keep, :);
  AD = A(~keep, :);
  G = AI * AI';
  t = G \ b(keep);
  r = b(~keep) - AD * (AI' * t);
  if (norm (r) <= tol * max (1, norm (b)))
    return;
  end
  y = zeros (m, 1);
  y(~keep) = r;
  y(keep) = -(G \ (AI * (AD' * r)));
  cert = y / (b' * y);
end

function u = jrefl (u, C)
  % J*u: the tail of every block negated.
  u = C.jsg .* u;
end

function lmin = soc_eig (u, C)
  % Smallest eigenvalue u0 - norm(u1) per block.
  lmin = u(C.start, :) - sqrt (C.tail * (u .^ 2));
end

function u = shift_interior (u, N)
  % The cone part of u plus (1 + t)*e, t the shift to the boundary, unless
  % it is well inside.
  jc = N.nf + 1:numel (u);
  uc = u(jc);
  t = -min ([Inf; uc(N.iL)]);
  if (N.C.p > 0)
    t = max (t, -min (soc_eig (uc(N.iQ), N.C)));
  end
  us = uc(N.iS);
  for k = 1:N.S.p
    U = block_of (us, N.S, k);
    t = max (t, -min (eig ((U + U') / 2)));
  end
  if (t >= -1e-8 * max (norm (uc), 1))
    u(jc) = uc + (1 + t) * N.e;
  end
end

function S = nt_scaling (x, z, N)
  % Nesterov-Todd scaling W with W*z = W\x of the cone parts x, z:
  % diagonal sqrt(x./z) on linear variables; on a cone W = rho*(2*v*v' - J),
  % v = wb^(1/2), where W^2 = rho^2*(2*wb*wb' - J), det(wb) = 1.
  C = N.C;
  S.d = x(N.iL) ./ z(N.iL);
  S.wl = sqrt (S.d);
  S.wb = zeros (0, 1);
  S.rho2 = S.wb;
  S.rho = S.wb;
  if (C.p > 0)
    xq = x(N.iQ);
    zq = z(N.iQ);
    dxz = C.sum * (C.jsg .* [xq, zq] .^ 2);
    dx = dxz(:, 1);
    dz = dxz(:, 2);
    if (~all (dxz(:) > 0))
      S = [];
      return;
    end
    xb = xq ./ sqrt (dx(C.bid));
    zb = zq ./ sqrt (dz(C.bid));
    gam = sqrt ((1 + C.sum * (xb .* zb)) / 2);
    S.wb = (xb + jrefl (zb, C)) ./ (2 * gam(C.bid));
    S.rho2 = sqrt (dx ./ dz);
    S.rho = sqrt (S.rho2);
    w0 = S.wb(C.start);
    S.v = S.wb;
    S.v(C.start) = w0 + 1;
    S.v = S.v ./ sqrt (2 * (w0(C.bid) + 1));
    S.jv = jrefl (S.v, C);
  end
  if (~all (isfinite (S.d)) || (C.p > 0 && ~all (isfinite (S.wb))))
    S = [];
    return;
  end
  if (N.S.p > 0)
    S.sd = sdp_scaling (x(N.iS), z(N.iS), N.S);
    if (isempty (S.sd))
      S = [];
    end
  end
end

function D = sdp_scaling (x, z, B)
  % Nesterov-Todd scaling of each semidefinite block: with X = Lx*Lx',
  % Z = Lz*Lz' and the SVD Lz'*Lx = U*diag(lam)*V', R = Lx*V*diag(lam)^(-1/2)
  % and Rti = inv(R)' = Lz*U*diag(lam)^(-1/2), so that R'*Z*R =
  % inv(R)*X*inv(R)' = diag(lam); W maps U to R'*U*R. The SVD is backward
  % stable also where lam spreads (the eigenvalues of Lx'*Z*Lx are lam.^2)
  % and, by divide and conquer where the host offers it, about twice as
  % fast as that eigendecomposition. Lx and Lz are kept for the steps.
  % Empty when a block is not positive definite.
  D = struct ('R', {cell(1, B.p)}, 'Rti', {cell(1, B.p)}, 'G', {cell(1, B.p)}, ...
              'lam', {cell(1, B.p)}, 'Lx', {cell(1, B.p)}, 'Lz', {cell(1, B.p)}, ...
              'lamvec', []);
  for k = 1:B.p
    X = block_of (x, B, k);
    Z = block_of (z, B, k);
    [Lx, fx] = chol ((X + X') / 2, 'lower');
    [Lz, fz] = chol ((Z + Z') / 2, 'lower');
    if (fx || fz)
      D = [];
      return;
    end
    [U, Sg, V] = svd (Lz' * Lx);
    lam = diag (Sg);
    if (~all (lam > 0 & isfinite (lam)))
      D = [];
      return;
    end
    h = 1 ./ sqrt (lam);
    D.R{k} = Lx * (V .* h');
    D.Rti{k} = Lz * (U .* h');
    D.G{k} = D.R{k} * D.R{k}';
    D.lam{k} = lam;
    D.Lx{k} = Lx;
    D.Lz{k} = Lz;
  end
  D.lamvec = lambda_vector (D.lam, B);
end

function u = scale (S, u, how, N)
  % W*u, W'*u, W'\u or W'*W*u on a cone-part vector ('W', 'Wt', 'Wi',
  % 'W2'); W is symmetric but on the semidefinite blocks.
  if (N.S.p > 0)
    u(N.iS) = sdp_scale (S.sd, u(N.iS), how, N.S);
  end
  if (strcmp (how, 'Wt'))
    how = 'W';
  end
  if (isfield (S, 'W'))
    switch (how)
      case 'W'
        u = S.W * u;
      case 'Wi'
        u = S.Wi * u;
      case 'W2'
        u = S.W * (S.W * u);
    end
    return;
  end
  C = N.C;
  iL = N.iL;
  switch (how)
    case 'W'
      u(iL) = S.wl .* u(iL);
    case 'Wi'
      u(iL) = u(iL) ./ S.wl;
    case 'W2'
      u(iL) = S.d .* u(iL);
  end
  if (C.p > 0)
    iQ = N.iQ;
    uq = u(iQ);
    switch (how)
      case 'W'
        uq = S.rho(C.bid) .* (2 * S.v .* (C.sum' * (C.sum * (S.v .* uq))) - jrefl (uq, C));
      case 'Wi'
        uq = (2 * S.jv .* (C.sum' * (C.sum * (S.jv .* uq))) - jrefl (uq, C)) ./ S.rho(C.bid);
      case 'W2'
        uq = S.rho2(C.bid) .* (2 * S.wb .* (C.sum' * (C.sum * (S.wb .* uq))) - jrefl (uq, C));
    end
    u(iQ) = uq;
  end
end

function u = sdp_scale (D, u, how, B)
  % On each semidefinite block U: R'*U*R, R*U*R', Rti'*U*Rti or G*U*G.
  for k = 1:B.p
    j = B.first(k):B.last(k);
    U = reshape (u(j), B.n(k), B.n(k));
    switch (how)
      case 'W'
        V = D.R{k}' * U * D.R{k};
      case 'Wt'
        V = D.R{k} * U * D.R{k}';
      case 'Wi'
        V = D.Rti{k}' * U * D.Rti{k};
      case 'W2'
        V = D.G{k} * U * D.G{k};
    end
    u(j) = V(:);
  end
end

function u = scale_all (S, u, how, N)
  % W^2*u on a whole vector: the free entries weighted by gf.
  nf = N.nf;
  u = [N.gf * u(1:nf); scale(S, u(nf + 1:end), how, N)];
end

function w = jordan (u, v, N, how)
  % Jordan product u o v ('prod'; 'lam' the same for u the scaled point
  % lam, diagonal on the semidefinite blocks), or the quotient solving
  % u o w = v for such a u ('quot'), on cone parts.
  C = N.C;
  iL = N.iL;
  w = zeros (size (u));
  if (~strcmp (how, 'quot'))
    w(iL) = u(iL) .* v(iL);
    if (C.p > 0)
      w(N.iQ) = jprod (u(N.iQ), v(N.iQ), C.blk);
    end
  else
    w(iL) = v(iL) ./ u(iL);
    if (C.p > 0)
      w(N.iQ) = jquot (u(N.iQ), v(N.iQ), C.blk);
    end
  end
  B = N.S;
  for k = 1:B.p
    j = N.iS(B.first(k):B.last(k));
    U = reshape (u(j), B.n(k), B.n(k));
    V = reshape (v(j), B.n(k), B.n(k));
    if (strcmp (how, 'prod'))
      % (U*V + V*U)/2
      P = U * V;
      W = (P + P') / 2;
    elseif (strcmp (how, 'lam'))
      % the same for U = diag(lam), entry by entry
      P = diag (U) .* V;
      W = (P + P') / 2;
    else
      % U = diag(lam), the scaled point: the Lyapunov equation
      % (diag(lam)*W + W*diag(lam))/2 = V is an elementwise quotient
      lam = diag (U);
      W = hquot ((V + V') / 2, (lam + lam') / 2, B.n(k));
    end
    w(j) = W(:);
  end
end

function D = spdiag (d)
  D = spdiags (d, 0, numel (d), numel (d));
end

function [dx, dy, dz, dtau, dkappa, wx, wz] = newton (sys, r1, r2, r3, rc, rk)
  % The direction, and where the solve has them, W'\dx and W*dz on the
  % cone part (else empty).
  wx = [];
  wz = [];
  if (isfield (sys.F, 'LU'))
    [dx, dy, dz, dtau, dkappa] = kkt_full_solve (sys, r1, r2, r3, rc, rk);
  else
    [dx, dy, dz, dtau, dkappa, wx, wz] = refined_solve (sys, r1, r2, r3, rc, rk);
  end
end

function T = kkt_template (A, b, c, N)
  % The constant part of the Newton system in (dx, dy, dz, dtau, dkappa):
  %   A*dx - b*dtau = r1, A'*dy + dz - c*dtau = r2,
  %   c'*dx - b'*dy + dkappa = r3, dz_free = 0,
  %   W\dx + W*dz = lam\rc on the cone part, kappa*dtau + tau*dkappa = rk,
  % and the positions of the blocks that change.
  [m, n] = size (A);
  nf = N.nf;
  ix = 1:n;
  iy = n + 1:n + m;
  iz = n + m + 1:2 * n + m;
  it = 2 * n + m + 1;
  ik = it + 1;
  K = zeros (ik);
  K(1:m, ix) = full (A);
  K(1:m, it) = -b;
  K(m + 1:m + n, iy) = full (A');
  K(m + 1:m + n, iz) = eye (n);
  K(m + 1:m + n, it) = -c;
  K(m + n + 1, ix) = c';
  K(m + n + 1, iy) = -b';
  K(m + n + 1, ik) = 1;
  r4 = m + n + 1 + (1:n);
  K(r4(1:nf), iz(1:nf)) = eye (nf);
  T.K = K;
  % dz_free + dx_free/gf = 0 in the factored matrix: free variables that
  % the constraints do not determine leave it regular; the refinement on
  % the exact matrix removes the change
  T.reg = (ix(1:nf) - 1) * ik + r4(1:nf);
  T.gf = N.gf;
  T.rows = r4(nf + 1:n);
  T.colx = ix(nf + 1:n);
  T.colz = iz(nf + 1:n);
  T.it = it;
  T.ik = ik;
  T.m = m;
  T.n = n;
end

function F = kkt_factor (T, S, tau, kappa)
  K = T.K;
  K(T.rows, T.colx) = S.Wi;
  K(T.rows, T.colz) = S.W;
  K(T.ik, T.it) = kappa;
  K(T.ik, T.ik) = tau;
  if (isempty (T.reg))
    [Lf, Uf, p] = lu (K, 'vector');
  else
    Kr = K;
    Kr(T.reg) = 1 / T.gf;
    [Lf, Uf, p] = lu (Kr, 'vector');
  end
  F = struct ('LU', {{Lf, Uf, p}}, 'K', K);
  if (~all (isfinite (diag (Uf))) || any (diag (Uf) == 0))
    F = [];
  end
end

function [dx, dy, dz, dtau, dkappa] = kkt_full_solve (sys, r1, r2, r3, rc, rk)
  % One solve with the LU factors and refinement on the exact matrix: up to
  % five steps, while each at least halves the residual.
  N = sys.N;
  m = numel (r1);
  n = numel (r2);
  r = [r1; r2; r3; zeros(N.nf, 1); jordan(sys.lam, rc, N, 'quot'); rk];
  Lf = sys.F.LU{1};
  Uf = sys.F.LU{2};
  p = sys.F.LU{3};
  d = Uf \ (Lf \ r(p));
  small = 1e-10 * norm (r);
  res = Inf;
  for k = 1:6
    e = r - sys.F.K * d;
    was = res;
    res = norm (e);
    if (~(res > small) || ~(res < was / 2))
      break;
    end
    d = d + Uf \ (Lf \ e(p));
  end
  dx = d(1:n);
  dy = d(n + 1:n + m);
  dz = d(n + m + 1:2 * n + m);
  dtau = d(2 * n + m + 1);
  dkappa = d(2 * n + m + 2);
end

function S = explicit_scaling (S, N)
  % W and W\ as matrices of the cone part: diag(wl) on linear variables,
  % rho*(2*v*v' - J) and (2*(J*v)*(J*v)' - J)/rho on each cone.
  C = N.C;
  nl = N.nl;
  nc = nl + C.n;
  W = zeros (nc);
  Wi = W;
  dl = (1:nl)' * (nc + 1) - nc;
  W(dl) = S.wl;
  Wi(dl) = 1 ./ S.wl;
  if (C.p > 0)
    ii = N.pairs(:, 1);
    jj = N.pairs(:, 2);
    at = N.pairs(:, 3);
    r = S.rho(C.bid(ii));
    W(at) = 2 * r .* S.v(ii) .* S.v(jj);
    Wi(at) = 2 * S.jv(ii) .* S.jv(jj) ./ r;
    dq = (nl + (1:C.n)') * (nc + 1) - nc;
    W(dq) = W(dq) - S.rho(C.bid) .* C.jsg;
    Wi(dq) = Wi(dq) - C.jsg ./ S.rho(C.bid);
  end
  S.W = W;
  S.Wi = Wi;
end

function [dx, dy, dz, dtau, dkappa] = kkt_solve (sys, r1, r2, r3, rc, rk)
  % Solves  A*dx - b*dtau = r1,  A'*dy + dz - c*dtau = r2 (dz = 0 on the
  % free variables), c'*dx - b'*dy + dkappa = r3,
  % lam o (W\dx + W*dz) = rc on the cone part, kappa*dtau + tau*dkappa = rk;
  % the free variables regularized (see cone_data).
  S = sys.S;
  N = sys.N;
  nf = N.nf;
  Wq = [zeros(nf, 1); scale(S, jordan (sys.lam, rc, N, 'quot'), 'Wt', N)];
  dy = normal_solve (sys.F, r1 - sys.A * Wq + sys.A * scale_all (S, r2, 'W2', N));
  dz = r2 - sys.A' * dy;
  dx = Wq - scale_all (S, dz, 'W2', N);
  dz(1:nf) = 0;
  dtau = (rk - sys.tau * (r3 - sys.c' * dx + sys.b' * dy)) ...
         / (sys.kappa + sys.tau * (sys.b' * sys.dy1 - sys.c' * sys.dx1));
  dx = dx + dtau * sys.dx1;
  dy = dy + dtau * sys.dy1;
  dz = dz + dtau * sys.dz1;
  dkappa = r3 - sys.c' * dx + sys.b' * dy;
end

function [dx, dy, dz, dtau, dkappa, wx, wz] = refined_solve (sys, r1, r2, r3, rc, rk)
  % kkt_solve and iterative refinement on the whole system: up to four
  % steps, until the residual is 1e-10 of the right side or a step fails
  % to halve it; wx, wz: W'\dx and W*dz of the direction returned.
  [dx, dy, dz, dtau, dkappa] = kkt_solve (sys, r1, r2, r3, rc, rk);
  [e1, e2, e3, ec, ek, wx, wz] = kkt_residual (sys, dx, dy, dz, dtau, dkappa, r1, r2, r3, rc, rk);
  res = norm ([e1; e2; e3; ec; ek]);
  small = 1e-10 * norm ([r1; r2; r3; rc; rk]);
  for k = 1:4
    if (res <= small)
      break;
    end
    [cx, cy, cz, ct, ck] = kkt_solve (sys, e1, e2, e3, ec, ek);
    cx = dx + cx;
    cy = dy + cy;
    cz = dz + cz;
    ct = dtau + ct;
    ck = dkappa + ck;
    [e1, e2, e3, ec, ek, cwx, cwz] = kkt_residual (sys, cx, cy, cz, ct, ck, r1, r2, r3, rc, rk);
    was = res;
    res = norm ([e1; e2; e3; ec; ek]);
    if (~(res < was))
      break;
    end
    dx = cx;
    dy = cy;
    dz = cz;
    dtau = ct;
    dkappa = ck;
    wx = cwx;
    wz = cwz;
    if (res > was / 2)
      break;
    end
  end
end

function [e1, e2, e3, ec, ek, wx, wz] = kkt_residual (sys, dx, dy, dz, dtau, dkappa, r1, r2, r3, rc, rk)
  % What (dx, dy, dz, dtau, dkappa) leaves of the right side of kkt_solve;
  % wx, wz: W'\dx and W*dz on the cone part, which it needs on the way.
  N = sys.N;
  jc = N.nf + 1:numel (dx);
  e1 = r1 - sys.A * dx + sys.b * dtau;
  e2 = r2 - sys.A' * dy - dz + sys.c * dtau;
  e3 = r3 - sys.c' * dx + sys.b' * dy - dkappa;
  if (N.S.p > 0)
    % On a block kkt_solve makes W'\dx + W*dz equal lam\rc (the tau
    % column's part included), so that sum is taken as lam\rc there and
    % the products of W are left out: the block's residual is what
    % rounding leaves of lam o (lam\rc); wx and wz hold dx and dz there.
    Nc = N;
    Nc.S.p = 0;
    wx = scale (sys.S, dx(jc), 'Wi', Nc);
    wz = scale (sys.S, dz(jc), 'W', Nc);
    u = wx + wz;
    Ns = N;
    Ns.iL = [];
    Ns.C.p = 0;
    q = jordan (sys.lam, rc, Ns, 'quot');
    u(N.iS) = q(N.iS);
    ec = rc - jordan (sys.lam, u, N, 'lam');
  else
    wx = scale (sys.S, dx(jc), 'Wi', N);
    wz = scale (sys.S, dz(jc), 'W', N);
    ec = rc - jordan (sys.lam, wx + wz, N, 'prod');
  end
  ek = rk - sys.kappa * dtau - sys.tau * dkappa;
end

function a = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, N, S)
  % Largest a with x + a*dx, z + a*dz in K and tau, kappa >= 0 (Inf if none);
  % S is the scaling of x and z, whose Cholesky factors of the blocks serve.
  iL = N.nf + N.iL;
  u = [x(iL); z(iL); tau; kappa];
  du = [dx(iL); dz(iL); dtau; dkappa];
  neg = du < 0;
  a = min ([Inf; -u(neg) ./ du(neg)]);
  if (N.C.p > 0)
    iQ = N.nf + N.iQ;
    a = min (a, cone_step ([x(iQ), z(iQ)], [dx(iQ), dz(iQ)], N.C));
  end
  iS = N.nf + N.iS;
  for k = 1:N.S.p
    a = min ([a, sdp_step(S.sd.Lx{k}, dx(iS), N.S, k), sdp_step(S.sd.Lz{k}, dz(iS), N.S, k)]);
  end
end

function a = sdp_step (Lu, du, B, k)
  % The largest a with U + a*dU positive semidefinite on block k, for
  % U = Lu*Lu': 1/max(-eig(Lu\dU/Lu')), Inf if none. From order 200 on the
  % least eigenvalue by Lanczos iterations (eigs, from a fixed start, so
  % that a solve gives the same bits each time), several times faster than
  % the whole spectrum there; the whole spectrum when they do not
  % converge.
  dU = block_of (du, B, k);
  T = Lu \ ((dU + dU') / 2) / Lu';
  T = (T + T') / 2;
  n = size (T, 1);
  e = NaN;
  if (n >= 200)
    opts = struct ('issym', true, 'tol', eps, 'v0', ones (n, 1));
    [~, e, flag] = eigs (T, 1, 'sa', opts);
    if (flag ~= 0 || ~isfinite (e))
      e = NaN;
    end
  end
  if (isnan (e))
    e = min (eig (T));
  end
  a = Inf;
  if (e < 0)
    a = -1 / e;
  end
end

function a = cone_step (u, du, C)
  % u + a*du leaves a cone where det(u + a*du) = c + 2*b*a + q*a^2 falls to
  % 0, with c = det u > 0, b = u'*J*du and q = du'*J*du per block: at the
  % smaller positive root a = c/(s - b), s = sqrt(b^2 - q*c) (its stable
  % form), which exists when q < 0, or when b < 0 and b^2 >= q*c; else
  % never. Each column of u and du is a vector of cones.
  k = size (u, 2);
  P = C.sum * [C.jsg .* u .* u, C.jsg .* u .* du, C.jsg .* du .* du];
  c = P(:, 1:k);
  b = P(:, k + 1:2 * k);
  q = P(:, 2 * k + 1:3 * k);
  s2 = b .^ 2 - q .* c;
  hit = q < 0 | (b < 0 & s2 >= 0);
  r = c(hit) ./ (sqrt (s2(hit)) - b(hit));
  a = min ([Inf; r(:)]);
end

%!test  # the example of the help text
%! quiet = struct ('verbose', false);
%! [x, y, info] = socpsolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), quiet);
%! assert (info.status, 'solved');
%! assert (x, [sqrt(2); 1; 1], 1e-7);
%! assert (y, 1 / sqrt (2), 1e-7);
%!test  # a free variable: min t with t >= |u - 3|, u free, as x = [u; t; r], r = u - 3
%! [x, y, info] = socpsolve ([-1 0 1], -3, [0; 1; 0], struct ('f', 1, 'q', 2), struct ('verbose', false));
%! assert (info.status, 'solved');
%! assert (x(1), 3, 1e-6);
%! assert (info.pobj, 0, 1e-7);
%!test  # unbounded with a free variable: min -u with u = x1 >= 0
%! [x, y, info] = socpsolve ([1 -1], 0, [-1; 0], struct ('f', 1, 'l', 1), struct ('verbose', false));
%! assert (info.status, 'dual infeasible');
%! assert ([1 -1] * x, 0, 1e-7);  # to the tolerance of the certificate
%! assert ([-1 0] * x, -1, 1e-9);
%! assert (x(2) >= 0);
%!test  # a redundant row is removed (its y is 0); a contradicting one is infeasible
%! A = [0 1 1; 0 2 2];  c = [1; 0; 0];  K = struct ('q', 3);  quiet = struct ('verbose', false);
%! [x, y, info] = socpsolve (A, [2; 4], c, K, quiet);
%! assert (info.status, 'solved');
%! assert (numel (info.dependent), 1);
%! assert (y(info.dependent), 0);
%! assert (x, [sqrt(2); 1; 1], 1e-7);
%! [x, y, info] = socpsolve (A, [2; 5], c, K, quiet);
%! assert (info.status, 'primal infeasible');
%! assert ([2 5] * y, 1, 1e-12);
%! assert (norm (A' * y), 0, 1e-12);
%!error <K.f \+ K.l \+ sum\(K.q\) \+ sum\(K.r\) \+ sum\(K.s.\^2\) must equal size\(A, 2\)> socpsolve ([1 1], 1, [1; 1], struct ('f', 1, 'q', 2))
%!error <opts.normal 'dual' needs> socpsolve ([0 1 1], 2, [1; 0; 0], struct ('q', 3), struct ('normal', 'dual'))
