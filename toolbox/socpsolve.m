function [x, y, info] = socpsolve (A, b, c, K, opts)
% SOCPSOLVE  Solve a second-order-cone program by an interior-point method.
%
%   [x, y, info] = socpsolve(A, b, c, K)
%   [x, y, info] = socpsolve(A, b, c, K, opts)
%
%   Solves the primal-dual pair
%     minimize   c'*x  subject to  A*x = b,  x in K
%     maximize   b'*y  subject to  z = c - A'*y in K
%   where K is a product of nonnegative variables and second-order cones.
%
%   A     real m-by-n matrix, full or sparse, m >= 1.
%   b, c  real vectors of lengths m and n.
%   K     struct describing the cone: K.l, the number of linear
%         (nonnegative) variables, which come first in x, and K.q, the
%         sizes of the second-order cones that follow them, in order. A cone
%         of size n_k is the block [x0; x1] of n_k entries with x0 >= norm(x1).
%         A missing field counts as none; K.l + sum(K.q) must be n.
%   opts  optional struct, any field may be missing:
%           tol      tolerance on the relative residuals and gap (1e-8)
%           maxit    largest number of iterations (100)
%           verbose  print an iteration table (true)
%
%   x, y  the solution; info.z is the dual slack c - A'*y.
%   info  struct with fields
%           status   'solved', 'primal infeasible', 'dual infeasible',
%                    'iteration limit' or 'numerical problems'
%           iter     iterations taken
%           pobj, dobj   c'*x and b'*y (+Inf both when primal infeasible,
%                    -Inf both when dual infeasible)
%           pres     norm(A*x - b) / max(1, norm(b))
%           dres     norm(A'*y + z - c) / max(1, norm(c))
%           gap, relgap  x'*z and x'*z relative to the objectives
%           pinfres, dinfres  residuals of the infeasibility certificates
%           time     seconds spent
%           z        dual slack
%
%   When the status is 'primal infeasible', y and info.z are a certificate:
%   b'*y = 1, info.z = -A'*y in K (up to info.pinfres), and x is NaN. When
%   it is 'dual infeasible' (the primal is unbounded), x is a certificate:
%   A*x = 0 (up to info.dinfres), c'*x = -1, x in K, and y and info.z are
%   NaN. With 'iteration limit' and 'numerical problems' x, y and info.z are
%   the last iterate.
%
%   The method is a primal-dual path-following method on the homogeneous
%   self-dual embedding with Nesterov-Todd scaling and Mehrotra's
%   predictor-corrector, on the problem with its rows and columns
%   equilibrated. It needs the commands neqmat, jprod and jquot.
%
%   Example: the least x(1) >= norm(x(2:3)) with x(2) + x(3) = 2
%     A = [0 1 1];  b = 2;  c = [1; 0; 0];  K.q = 3;
%     [x, y, info] = socpsolve(A, b, c, K, struct('verbose', false));
%     status = info.status                   % status = 'solved'
%     err = norm(x - [sqrt(2); 1; 1]) < 1e-6    % err = 1
%
%   See also NEQMAT, JPROD, JQUOT.

  t0 = tic;
  if (nargin < 4)
    error ('socpsolve: A, b, c and K are required.');
  end
  if (nargin < 5)
    opts = struct ();
  end
  [A, b, c, nl, q] = check_problem (A, b, c, K);
  dense = ~issparse (A);
  [tol, maxit, verbose] = check_options (opts);
  [m, n] = size (A);

  % Linear variables (and cones of size 1) are scaled as one diagonal; the
  % second-order cones of size 2 or more go to neqmat, jprod and jquot.
  qpos = nl + [0; cumsum(q(:))];
  lin = false (n, 1);
  lin(1:nl) = true;
  lin(qpos(q == 1) + 1) = true;
  C = cone_data (q(q >= 2));
  for k = find (q(:)' >= 2)
    C.idx = [C.idx; (qpos(k)+1 : qpos(k+1))'];
  end
  e = zeros (n, 1);
  e(lin) = 1;
  e(C.idx(C.isfirst)) = 1;

  nrmb = max (1, norm (b));
  nrmc = max (1, norm (c));
  % Equilibration: the iterations run on diag(dr)*A*diag(ds) with ds one
  % number per cone; residuals are measured in the given units.
  [dr, ds] = equilibrate (A, lin, C);
  A = spdiag (dr) * A * spdiag (ds);
  if (dense)
    A = full (A);
  end
  b0 = b;
  c0 = c;
  b = dr .* b;
  c = ds .* c;
  Al = A(:, lin);
  Aq = A(:, C.idx);
  if (C.p > 0)
    AAT = cell (1, C.p);
    for k = 1:C.p
      Ak = Aq(:, C.start(k):C.start(k) + C.blk(k) - 1);
      AAT{k} = Ak * Ak';
    end
    AAT = [AAT{:}];
  else
    AAT = [];
  end
  info = struct ('status', 'numerical problems', 'iter', 0, 'pobj', NaN, ...
                 'dobj', NaN, 'pres', NaN, 'dres', NaN, 'gap', NaN, ...
                 'relgap', NaN, 'pinfres', NaN, 'dinfres', NaN, 'time', 0, ...
                 'z', []);
  % Starting point: the least-norm x with A*x = b and the least-norm z with
  % z = c - A'*y, each shifted into the interior of K.
  AA = A * A';
  F = factor_normal (AA);
  if (isempty (F) || min (abs (diag (F.R))) ^ 2 <= 1e-14 * max (diag (AA)))
    error ('socpsolve: A must have full row rank.');
  end
  if (verbose)
    fprintf ('socpsolve: m = %d, n = %d, %d linear, %d cones', m, n, nnz (lin), C.p);
    if (C.p > 0)
      fprintf (' (largest %d)', max (C.blk));
    end
    fprintf ('\n');
  end

  x = A' * normal_solve (F, b);
  y = normal_solve (F, A * c);
  z = c - A' * y;
  x = shift_interior (x, e, lin, C);
  z = shift_interior (z, e, lin, C);
  tau = 1;
  kappa = 1;

  if (verbose)
    fprintf ('%4s %14s %14s %9s %9s %9s %9s %7s\n', 'iter', 'pobj', 'dobj', ...
             'gap', 'pres', 'dres', 'k/t', 'step');
  end
  step = NaN;
  for it = 0:maxit
    rp = A * x - b * tau;
    hd = A' * y + z;
    rd = hd - c * tau;
    cx = c' * x;
    by = b' * y;
    rg = kappa + cx - by;
    gap = (x' * z) / tau^2;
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
      fprintf ('%4d %14.7e %14.7e %9.2e %9.2e %9.2e %9.2e %7.4f\n', it, pobj, ...
               dobj, gap, pres, dres, kappa / tau, step);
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
    S = nt_scaling (x, z, lin, C);
    if (isempty (S))
      info.status = 'numerical problems';
      break;
    end
    M = Al * spdiag (S.d) * Al';
    if (C.p > 0)
      M = M + neqmat (Aq, AAT, S.rho2(C.bid) .* S.wb, jrefl (S.wb, C), C.blk);
    end
    M = (M + M') / 2;
    F = factor_normal (M);
    if (isempty (F))
      % Nearly singular: a small shift of the diagonal, which the
      % refinement on the unshifted system makes up for.
      F = factor_normal (M + (1e-13 * max (diag (M))) * speye (m));
    end
    if (isempty (F))
      info.status = 'numerical problems';
      break;
    end
    lam = scale (S, z, 'W', lin, C);
    lamsq = jordan (lam, lam, lin, C, 'prod');
    sys = struct ('A', A, 'b', b, 'c', c, 'F', F, 'S', S, 'lam', lam, ...
                  'tau', tau, 'kappa', kappa, 'lin', lin, 'C', C);
    [sys.dy1, sys.dx1] = tau_column (sys);
    % The centre aimed at: mean complementarity over the n + 1 entries.
    mu = (x' * z + tau * kappa) / (n + 1);

    % Predictor: the affine direction; its step sets the centring sigma.
    [dx, dy, dz, dtau, dkappa] = refined_solve (sys, -rp, -rd, -rg, -lamsq, -tau * kappa);
    alpha = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, lin, C);
    sigma = (1 - min (1, alpha))^3;

    % Corrector: centring plus the second-order term of the predictor.
    corr = jordan (scale (S, dx, 'Wi', lin, C), scale (S, dz, 'W', lin, C), lin, C, 'prod');
    rc = -lamsq + sigma * mu * e - corr;
    rk = -tau * kappa + sigma * mu - dtau * dkappa;
    f = 1 - sigma;
    [dx, dy, dz, dtau, dkappa] = refined_solve (sys, -f * rp, -f * rd, -f * rg, rc, rk);
    alpha = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, lin, C);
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
  switch (info.status)
    case 'primal infeasible'
      y = dr .* y / by;
      info.z = z ./ ds / by;
      x = NaN (n, 1);
      info.pobj = Inf;
      info.dobj = Inf;
    case 'dual infeasible'
      x = ds .* x / -cx;
      y = NaN (m, 1);
      info.z = NaN (n, 1);
      info.pobj = -Inf;
      info.dobj = -Inf;
    otherwise
      x = ds .* x / tau;
      y = dr .* y / tau;
      info.z = z ./ ds / tau;
      info.pobj = c0' * x;
      info.dobj = b0' * y;
  end
  info.time = toc (t0);
  if (verbose)
    fprintf ('socpsolve: %s after %d iterations, %.3g s\n', info.status, ...
             info.iter, info.time);
  end
end

function [A, b, c, nl, q] = check_problem (A, b, c, K)
  if (~(isnumeric (A) || islogical (A)) || ~isreal (A) || ndims (A) ~= 2)
    error ('socpsolve: A must be a real matrix.');
  end
  [m, n] = size (A);
  if (m < 1 || n < 1)
    error ('socpsolve: A must have at least one row and one column.');
  end
  if (~(isnumeric (b) || islogical (b)) || ~isreal (b) || ~isvector (b) || numel (b) ~= m)
    error ('socpsolve: b must be a real vector of length size(A, 1).');
  end
  if (~(isnumeric (c) || islogical (c)) || ~isreal (c) || ~isvector (c) || numel (c) ~= n)
    error ('socpsolve: c must be a real vector of length size(A, 2).');
  end
  if (issparse (A))
    A = sparse (double (A));
  else
    A = double (A);
  end
  b = full (double (b(:)));
  c = full (double (c(:)));
  if (~all (isfinite (nonzeros (A))) || ~all (isfinite (b)) || ~all (isfinite (c)))
    error ('socpsolve: A, b and c must be finite.');
  end
  if (~isstruct (K) || numel (K) ~= 1)
    error ('socpsolve: K must be a struct with fields l and q.');
  end
  extra = setdiff (fieldnames (K), {'l', 'q'});
  for k = 1:numel (extra)
    if (~isempty (K.(extra{k})) && any (K.(extra{k})(:) ~= 0))
      error ('socpsolve: K may have only the fields l and q.');
    end
  end
  nl = 0;
  q = zeros (0, 1);
  if (isfield (K, 'l') && ~isempty (K.l))
    nl = K.l;
    if (~isnumeric (nl) || ~isscalar (nl) || ~isreal (nl) || nl < 0 || nl ~= fix (nl))
      error ('socpsolve: K.l must be a nonnegative integer.');
    end
    nl = double (nl);
  end
  if (isfield (K, 'q') && ~isempty (K.q))
    q = K.q;
    if (~isnumeric (q) || ~isvector (q) || ~isreal (q) || any (q < 1) || any (q ~= fix (q)))
      error ('socpsolve: K.q must be a vector of positive integers.');
    end
    q = double (q(:));
  end
  if (nl + sum (q) ~= n)
    error ('socpsolve: K.l + sum(K.q) must equal size(A, 2).');
  end
end

function [tol, maxit, verbose] = check_options (opts)
  tol = 1e-8;
  maxit = 100;
  verbose = true;
  if (isempty (opts))
    return;
  end
  if (~isstruct (opts) || numel (opts) ~= 1)
    error ('socpsolve: opts must be a struct.');
  end
  names = fieldnames (opts);
  for k = 1:numel (names)
    v = opts.(names{k});
    switch (names{k})
      case 'tol'
        if (~isnumeric (v) || ~isscalar (v) || ~isreal (v) || ~(v > 0) || ~(v < 1))
          error ('socpsolve: opts.tol must be a number between 0 and 1.');
        end
        tol = double (v);
      case 'maxit'
        if (~isnumeric (v) || ~isscalar (v) || ~isreal (v) || ~(v >= 0) || v ~= fix (v))
          error ('socpsolve: opts.maxit must be a nonnegative integer.');
        end
        maxit = double (v);
      case 'verbose'
        if (~(islogical (v) || isnumeric (v)) || ~isscalar (v) || ~any (v == [0 1]))
          error ('socpsolve: opts.verbose must be true or false.');
        end
        verbose = logical (v);
      otherwise
        error ('socpsolve: unknown option ''%s''.', names{k});
    end
  end
end

function C = cone_data (blk)
  % Index tables of the second-order cones: block of each entry, first
  % entries, and sparse block-sum matrices over whole blocks and over tails.
  C.blk = blk(:)';
  C.p = numel (blk);
  C.n = sum (blk);
  C.start = cumsum ([1, C.blk(1:end-1)]);
  C.start = C.start(1:C.p);
  C.bid = zeros (C.n, 1);
  C.bid(C.start) = 1;
  C.bid = cumsum (C.bid);
  C.isfirst = false (C.n, 1);
  C.isfirst(C.start) = true;
  C.sum = sparse (C.bid, 1:C.n, 1, C.p, C.n);
  C.tail = sparse (C.bid(~C.isfirst), find (~C.isfirst), 1, C.p, C.n);
  C.jsg = ones (C.n, 1) - 2 * ~C.isfirst;
  C.start = C.start(:);
  C.idx = zeros (0, 1);
end

function [dr, ds] = equilibrate (A, lin, C)
  % Row and column scales that bring the largest entry of every row and
  % column of diag(dr)*A*diag(ds) near 1 (a few passes of Ruiz's method);
  % the columns of a cone share one scale, so that K stays K.
  [m, n] = size (A);
  dr = ones (m, 1);
  ds = ones (n, 1);
  B = abs (A);
  for pass = 1:10
    rmax = full (max (B, [], 2));
    cmax = full (max (B, [], 1))';
    if (C.p > 0)
      bmax = accumarray (C.bid, cmax(C.idx), [C.p, 1], @max);
      cmax(C.idx) = bmax(C.bid);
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

function u = jrefl (u, C)
  % J*u: the tail of every block negated.
  u = C.jsg .* u;
end

function [lmin, nt] = soc_eig (u, C)
  % Smallest eigenvalue u0 - norm(u1) and norm of the tail, per block.
  nt = sqrt (C.tail * (u .^ 2));
  lmin = u(C.start) - nt;
end

function d = soc_det (u, C)
  [lmin, nt] = soc_eig (u, C);
  d = lmin .* (u(C.start) + nt);
end

function u = shift_interior (u, e, lin, C)
  % u + (1 + t)*e, t the shift to the boundary, unless u is well inside.
  t = -min ([u(lin); soc_eig(u(C.idx), C)]);
  if (t >= -1e-8 * max (norm (u), 1))
    u = u + (1 + t) * e;
  end
end

function S = nt_scaling (x, z, lin, C)
  % Nesterov-Todd scaling W with W*z = W\x: diagonal sqrt(x./z) on linear
  % variables; on a cone W = rho*(2*v*v' - J), v = wb^(1/2), where
  % W^2 = rho^2*(2*wb*wb' - J), det(wb) = 1.
  S.d = x(lin) ./ z(lin);
  S.wl = sqrt (S.d);
  if (C.p > 0)
    xq = x(C.idx);
    zq = z(C.idx);
    dx = soc_det (xq, C);
    dz = soc_det (zq, C);
    if (~all (dx > 0) || ~all (dz > 0))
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
  end
end

function u = scale (S, u, how, lin, C)
  % W*u, W\u or W^2*u.
  switch (how)
    case 'W'
      u(lin) = S.wl .* u(lin);
    case 'Wi'
      u(lin) = u(lin) ./ S.wl;
    case 'W2'
      u(lin) = S.d .* u(lin);
  end
  if (C.p > 0)
    uq = u(C.idx);
    switch (how)
      case 'W'
        uq = S.rho(C.bid) .* (2 * S.v .* (C.sum' * (C.sum * (S.v .* uq))) - jrefl (uq, C));
      case 'Wi'
        uq = (2 * S.jv .* (C.sum' * (C.sum * (S.jv .* uq))) - jrefl (uq, C)) ./ S.rho(C.bid);
      case 'W2'
        uq = S.rho2(C.bid) .* (2 * S.wb .* (C.sum' * (C.sum * (S.wb .* uq))) - jrefl (uq, C));
    end
    u(C.idx) = uq;
  end
end

function w = jordan (u, v, lin, C, how)
  % Jordan product u o v, or the quotient solving u o w = v.
  w = zeros (size (u));
  if (strcmp (how, 'prod'))
    w(lin) = u(lin) .* v(lin);
    if (C.p > 0)
      w(C.idx) = jprod (u(C.idx), v(C.idx), C.blk);
    end
  else
    w(lin) = v(lin) ./ u(lin);
    if (C.p > 0)
      w(C.idx) = jquot (u(C.idx), v(C.idx), C.blk);
    end
  end
end

function D = spdiag (d)
  D = spdiags (d, 0, numel (d), numel (d));
end

function F = factor_normal (M)
  % Cholesky factor of M (with a fill-reducing order when M is sparse);
  % empty when M is not numerically positive definite.
  if (issparse (M))
    [R, fail, P] = chol (M, 'vector');
  else
    [R, fail] = chol (M);
    P = [];
  end
  if (fail)
    F = [];
  else
    F = struct ('R', R, 'P', P);
  end
end

function u = normal_solve (F, r)
  if (isempty (F.P))
    u = F.R \ (F.R' \ r);
  else
    u = zeros (size (r));
    u(F.P) = F.R \ (F.R' \ r(F.P));
  end
end

function [dy, dx] = tau_column (sys)
  % A*dx = b, A'*dy + dz = c, W\dx + W*dz = 0.
  W2c = scale (sys.S, sys.c, 'W2', sys.lin, sys.C);
  dy = normal_solve (sys.F, sys.b + sys.A * W2c);
  dx = -scale (sys.S, sys.c - sys.A' * dy, 'W2', sys.lin, sys.C);
end

function [dx, dy, dz, dtau, dkappa] = kkt_solve (sys, r1, r2, r3, rc, rk)
  % Solves  A*dx - b*dtau = r1,  A'*dy + dz - c*dtau = r2,
  %         c'*dx - b'*dy + dkappa = r3,  lam o (W\dx + W*dz) = rc,
  %         kappa*dtau + tau*dkappa = rk.
  S = sys.S;
  lin = sys.lin;
  C = sys.C;
  Wq = scale (S, jordan (sys.lam, rc, lin, C, 'quot'), 'W', lin, C);
  dy = normal_solve (sys.F, r1 - sys.A * Wq + sys.A * scale (S, r2, 'W2', lin, C));
  dz = r2 - sys.A' * dy;
  dx = Wq - scale (S, dz, 'W2', lin, C);
  dtau = (rk - sys.tau * (r3 - sys.c' * dx + sys.b' * dy)) ...
         / (sys.kappa + sys.tau * (sys.b' * sys.dy1 - sys.c' * sys.dx1));
  dx = dx + dtau * sys.dx1;
  dy = dy + dtau * sys.dy1;
  dz = sys.c * dtau - sys.A' * sys.dy1 * dtau + dz;
  dkappa = r3 - sys.c' * dx + sys.b' * dy;
end

function [dx, dy, dz, dtau, dkappa] = refined_solve (sys, r1, r2, r3, rc, rk)
  % kkt_solve and iterative refinement on the whole system: up to four
  % steps, until the residual is 1e-10 of the right side or a step fails
  % to halve it.
  d = cell (1, 5);
  [d{:}] = kkt_solve (sys, r1, r2, r3, rc, rk);
  e = cell (1, 5);
  [e{:}] = kkt_residual (sys, d{:}, r1, r2, r3, rc, rk);
  res = norm (vertcat (e{:}));
  small = 1e-10 * norm ([r1; r2; r3; rc; rk]);
  for k = 1:4
    if (res <= small)
      break;
    end
    c = cell (1, 5);
    [c{:}] = kkt_solve (sys, e{:});
    c = cellfun (@plus, d, c, 'UniformOutput', false);
    [e{:}] = kkt_residual (sys, c{:}, r1, r2, r3, rc, rk);
    was = res;
    res = norm (vertcat (e{:}));
    if (~(res < was))
      break;
    end
    d = c;
    if (res > was / 2)
      break;
    end
  end
  [dx, dy, dz, dtau, dkappa] = d{:};
end

function [e1, e2, e3, ec, ek] = kkt_residual (sys, dx, dy, dz, dtau, dkappa, r1, r2, r3, rc, rk)
  % What (dx, dy, dz, dtau, dkappa) leaves of the right side of kkt_solve.
  e1 = r1 - sys.A * dx + sys.b * dtau;
  e2 = r2 - sys.A' * dy - dz + sys.c * dtau;
  e3 = r3 - sys.c' * dx + sys.b' * dy - dkappa;
  ec = rc - jordan (sys.lam, scale (sys.S, dx, 'Wi', sys.lin, sys.C) ...
                    + scale (sys.S, dz, 'W', sys.lin, sys.C), sys.lin, sys.C, 'prod');
  ek = rk - sys.kappa * dtau - sys.tau * dkappa;
end

function a = max_step (x, dx, z, dz, tau, dtau, kappa, dkappa, lin, C)
  % Largest a with x + a*dx, z + a*dz in K and tau, kappa >= 0 (Inf if none).
  a = min ([Inf; ray_step(x(lin), dx(lin)); ray_step(z(lin), dz(lin)); ...
            ray_step(tau, dtau); ray_step(kappa, dkappa)]);
  if (C.p > 0)
    a = min ([a; cone_step(x(C.idx), dx(C.idx), C); cone_step(z(C.idx), dz(C.idx), C)]);
  end
end

function a = ray_step (u, du)
  neg = du < 0;
  a = min ([Inf; -u(neg) ./ du(neg)]);
end

function a = cone_step (u, du, C)
  % With v = (u/sqrt(det u))^(1/2), P(v^-1)*du/sqrt(det u) is du seen from
  % u = e; u + a*du leaves the cone where 1 + a*lmin of that vector is 0.
  d = soc_det (u, C);
  ub = u ./ sqrt (d(C.bid));
  v = ub;
  v(C.start) = ub(C.start) + 1;
  v = jrefl (v ./ sqrt (2 * (ub(C.start(C.bid)) + 1)), C);
  t = (2 * v .* (C.sum' * (C.sum * (v .* du))) - jrefl (du, C)) ./ sqrt (d(C.bid));
  lmin = soc_eig (t, C);
  a = min ([Inf; -1 ./ lmin(lmin < 0)]);
end
