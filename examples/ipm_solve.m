function [x, y, z, info] = ipm_solve (A, b, c, K)
% IPM_SOLVE  A plain primal-dual interior-point method on the commands.
%
%   [x, y, z, info] = ipm_solve(A, b, c, K)
%
%   Solves   minimize c'*x  subject to  A*x = b, x in K
%   and      maximize b'*y  subject to  z = c - A'*y in K,
%   for K the product of K.l nonnegative variables, second-order cones of
%   sizes K.q (at least 2 entries in all, as jprod takes) and semidefinite
%   blocks of orders K.s, in this order in x, a block held as its matrix in
%   column order. There are no free variables in x: y is free, so a model
%   with free variables is posed as the dual. A must have full row rank.
%   info: status ('solved' or 'iteration limit'), iter, pobj = c'*x,
%   dobj = b'*y and the relative residuals pres, dres and gap.
%
%   The method. Each cone has a Jordan product a o b with identity e:
%   a.*b on the linear variables, (a'*b; a0*b1 + b0*a1) = L(a)*b on a
%   second-order cone (jprod; L(a) is the arrow matrix) and (A*B + B*A)/2
%   on a semidefinite block. The central path is
%      A*x = b,   A'*y + z = c,   x o z = mu*e,   x, z in K,
%   and as mu falls to 0 it leads to the optimum. The Nesterov-Todd
%   scaling W maps x and z to one point lambda, W*z = W^-T*x = lambda, so
%   that x o z = mu*e reads lambda o lambda = mu*e. Newton's equations for
%   a step towards the path, with the residuals rp = b - A*x and
%   rd = c - A'*y - z (the start need not be feasible), are
%      A*dx = rp,   A'*dy + dz = rd,   lambda o (W^-T*dx + W*dz) = rc.
%   Let s = lambda \o rc, the Jordan quotient: jquot on a cone, and on a
%   block, where lambda is diagonal, the Lyapunov equation
%   (Lambda*S + S*Lambda)/2 = Rc, which hquot solves. Then with G = W'*W
%      dx = W'*s - G*dz,   dz = rd - A'*dy,
%      (A*G*A')*dy = rp - A*(W'*s) + A*G*rd,
%   the normal equations (the cones' part of A*G*A' by neqmat). Each
%   iteration is Mehrotra's predictor-corrector: the affine step
%   (rc = -lambda o lambda) shows how far the cone lets mu fall, which sets
%   the centring sigma = (mu_aff/mu)^3, and the corrector aims at
%   sigma*mu*e with the affine step's second-order term taken off; both
%   solve with one Cholesky factor of A*G*A'. x and (y, z) take the same
%   step, 0.99 of the way to the boundary (at most 1). The start:
%   least-norm x and least-squares z, shifted into the cone.
  tol = 1e-8; maxit = 60;
  if (~isfield (K, 'l') || isempty (K.l)), K.l = 0; end
  if (~isfield (K, 'q')), K.q = []; end
  if (~isfield (K, 's')), K.s = []; end
  C = cone_layout (K);
  m = size (A, 1);
  b = b(:); c = c(:);
  for k = 1:numel (C.s)     % only the symmetric part of a block counts
    A(:, C.is{k}) = (A(:, C.is{k}) + A(:, C.is{k}(C.tr{k}))) / 2;
    c(C.is{k}) = (c(C.is{k}) + c(C.is{k}(C.tr{k}))) / 2;
  end
  AAT = zeros (m, 0);       % the blocks A_k*A_k' that neqmat takes
  for k = 1:numel (C.q)
    Ak = A(:, C.iq(C.blk == k));
    AAT = [AAT, full(Ak * Ak')];
  end
  e = C.ident;
  nu = K.l + numel (C.q) + sum (C.s);   % the cone's rank: x'*z = nu*mu on the path
  AA = full (A * A');
  x = A' * (AA \ b); y = AA \ (A * c); z = c - A' * y;
  x = x + max (0, 1 - min_eig (C, x)) * e;
  z = z + max (0, 1 - min_eig (C, z)) * e;
  info.status = 'iteration limit';
  for it = 0:maxit
    % the residuals, and the stopping test on them and on the gap
    rp = b - A * x; rd = c - A' * y - z; mu = (x' * z) / nu;
    info.iter = it; info.pobj = c' * x; info.dobj = b' * y;
    info.pres = norm (rp) / (1 + norm (b));
    info.dres = norm (rd) / (1 + norm (c));
    info.gap = abs (info.pobj - info.dobj) / (1 + abs (info.pobj));
    if (max ([info.pres, info.dres, info.gap]) <= tol)
      info.status = 'solved';
      break;
    end
    if (it == maxit), break; end
    % the scaling at (x, z), and the normal matrix A*G*A' cone by cone
    W = nt_scaling (C, x, z);
    M = full (A(:, C.il) * diag (W.d .^ 2) * A(:, C.il)');   % the linear variables
    if (~isempty (C.q))   % the cones: W^2 = L(J*w)^-1 * L(det(w)*w)
      M = M + neqmat (A(:, C.iq), AAT, W.detw(C.blk) .* W.w, C.J .* W.w, C.q);
    end
    for k = 1:numel (C.s) % the blocks: trace(A_i*P*A_j*P), P = R*R'
      Ak = A(:, C.is{k}); P = W.R{k} * W.R{k}';
      for i = 1:m
        T = P * reshape (full (Ak(i, :)), C.s(k), C.s(k)) * P;
        M(:, i) = M(:, i) + Ak * T(:);
      end
    end
    [R, fail] = chol ((M + M') / 2);
    if (fail), error ('ipm_solve: the normal matrix is not positive definite.'); end
    % predictor: the affine step, and how far along it the cone lets us go
    lam = W.lam;
    [dx, dy, dz] = newton (C, W, A, R, rp, rd, -jordan_prod (C, lam, lam));
    a = min ([1, max_step(C, x, dx), max_step(C, z, dz)]);
    sigma = ((x + a * dx)' * (z + a * dz) / nu / mu) ^ 3;
    % corrector: centre at sigma*mu, less the affine step's second-order term
    rc = sigma * mu * e - jordan_prod (C, lam, lam) ...
         - jordan_prod (C, scale (C, W, dx, 'Wit'), scale (C, W, dz, 'W'));
    [dx, dy, dz] = newton (C, W, A, R, rp, rd, rc);
    a = min ([1, 0.99 * max_step(C, x, dx), 0.99 * max_step(C, z, dz)]);
    x = x + a * dx; y = y + a * dy; z = z + a * dz;
  end
end

function [dx, dy, dz] = newton (C, W, A, R, rp, rd, rc)
  % One Newton step, with R'*R = A*G*A' factored once for both solves.
  s = jordan_quot (C, W.lam, rc);
  Ws = scale (C, W, s, 'Wt');
  dy = R \ (R' \ (rp - A * Ws + A * scale (C, W, rd, 'G')));
  dz = rd - A' * dy;
  dx = Ws - scale (C, W, dz, 'G');
end

function C = cone_layout (K)
  % Where each cone lies in x; for the second-order cones, the block of
  % each entry, the head entries x0 (e) and J = diag(1, -1, ..., -1); for
  % the semidefinite blocks, the entries of the transpose (tr).
  C.il = (1:K.l)'; C.q = K.q(:)'; C.s = K.s(:)';
  nq = sum (C.q); p = numel (C.q);
  C.iq = K.l + (1:nq);
  head = cumsum ([1, C.q(1:end-1)]); C.head = head(1:p)';
  C.e = zeros (nq, 1); C.e(C.head) = 1;
  C.blk = cumsum (C.e);
  C.J = 2 * C.e - 1;
  C.sum = sparse (C.blk, 1:nq, 1, p, nq);   % sums each block's entries
  C.ident = [ones(K.l, 1); C.e];            % the identity e of the cone
  o = K.l + nq;
  for k = 1:numel (C.s)
    C.is{k} = o + (1:C.s(k)^2); o = o + C.s(k)^2;
    C.tr{k} = reshape (reshape (1:C.s(k)^2, C.s(k), C.s(k))', [], 1);
    C.ident = [C.ident; reshape(eye(C.s(k)), [], 1)];
  end
end

function d = soc_det (C, v)
  % det(v) = v0^2 - ||v1||^2, one value per cone
  d = C.sum * (v .* (C.J .* v));
end

function [r, dr] = soc_sqrt (C, v)
  % The square root r o r = v in the interior of each cone, and det(r).
  dr = sqrt (soc_det (C, v));
  scl = sqrt (2 * (v(C.head) + dr));
  r = (v + dr(C.blk) .* C.e) ./ scl(C.blk);
end

function t = quad_rep (C, u, v)
  % The quadratic representation P(u)*v = 2*u o (u o v) - (u o u) o v.
  t = 2 * jprod (u, jprod (u, v, C.q), C.q) - jprod (jprod (u, u, C.q), v, C.q);
end

function W = nt_scaling (C, x, z)
  % The Nesterov-Todd scaling: W*z = W^-T*x = lambda.
  xl = x(C.il); zl = z(C.il);
  W.d = sqrt (xl ./ zl);                    % linear: W = diag(d)
  W.lam = sqrt (xl .* zl);
  if (~isempty (C.q))
    % cones: W = P(w^(1/2)), for the point w with P(w)*z = x, which is
    % w = (det(x)/det(z))^(1/4)*(xb + J*zb)/(2*gam) with xb, zb of det 1
    xq = x(C.iq); zq = z(C.iq);
    dx = soc_det (C, xq); dz = soc_det (C, zq);
    xb = xq ./ sqrt (dx(C.blk)); zb = zq ./ sqrt (dz(C.blk));
    gam = sqrt ((1 + C.sum * (xb .* zb)) / 2);
    scl = (dx ./ dz) .^ 0.25 ./ (2 * gam);
    W.w = scl(C.blk) .* (xb + C.J .* zb);
    W.detw = sqrt (dx ./ dz);
    [W.u, du] = soc_sqrt (C, W.w);
    W.uinv = C.J .* W.u ./ du(C.blk);       % u^-1 = J*u/det(u)
    W.lam = [W.lam; quad_rep(C, W.u, zq)];
  end
  for k = 1:numel (C.s)
    % blocks: from X = Lx*Lx', Z = Lz*Lz' and Lz'*Lx = U*Lambda*V',
    % R = Lx*V*Lambda^(-1/2), W*Z = R'*Z*R = Lambda = R^-1*X*R^-T
    Lx = chol (sym_block (x, C, k), 'lower'); Lz = chol (sym_block (z, C, k), 'lower');
    [U, S, V] = svd (Lz' * Lx);
    lam = diag (S);
    W.R{k} = Lx * V * diag (1 ./ sqrt (lam));
    W.Ri{k} = diag (1 ./ sqrt (lam)) * U' * Lz';
    W.lam = [W.lam; reshape(diag(lam), [], 1)];   % lambda: a diagonal block
  end
end

function X = sym_block (v, C, k)
  X = reshape (v(C.is{k}), C.s(k), C.s(k)); X = (X + X') / 2;
end

function t = scale (C, W, v, op)
  % W*v, W'*v, W^-T*v or G*v = W'*W*v, cone by cone.
  t = v; l = C.il;
  switch op
    case {'W', 'Wt'}, t(l) = W.d .* v(l);
    case 'Wit',       t(l) = v(l) ./ W.d;
    case 'G',         t(l) = W.d .^ 2 .* v(l);
  end
  if (~isempty (C.q))
    vq = v(C.iq);
    switch op
      case {'W', 'Wt'}, t(C.iq) = quad_rep (C, W.u, vq);
      case 'Wit',       t(C.iq) = quad_rep (C, W.uinv, vq);
      case 'G'          % G = P(w) = L(J*w)^-1*L(det(w)*w), as in neqmat
        t(C.iq) = jquot (C.J .* W.w, W.detw(C.blk) .* jprod (W.w, vq, C.q), C.q);
    end
  end
  for k = 1:numel (C.s)
    V = reshape (v(C.is{k}), C.s(k), C.s(k)); R = W.R{k};
    switch op
      case 'W',   T = R' * V * R;
      case 'Wt',  T = R * V * R';
      case 'Wit', T = W.Ri{k} * V * W.Ri{k}';
      case 'G',   T = R * (R' * V * R) * R';
    end
    t(C.is{k}) = T(:);
  end
end

function t = jordan_prod (C, a, v)
  % a o v, cone by cone.
  t = a .* v;
  if (~isempty (C.q)), t(C.iq) = jprod (a(C.iq), v(C.iq), C.q); end
  for k = 1:numel (C.s)
    n = C.s(k); P = reshape (a(C.is{k}), n, n) * reshape (v(C.is{k}), n, n);
    t(C.is{k}) = reshape ((P + P') / 2, [], 1);
  end
end

function s = jordan_quot (C, lam, r)
  % s with lam o s = r; on a block lam is diagonal, so that s = r./E with
  % E(i,j) = (lam_i + lam_j)/2 (hquot divides by E).
  s = r; s(C.il) = r(C.il) ./ lam(C.il);
  if (~isempty (C.q)), s(C.iq) = jquot (lam(C.iq), r(C.iq), C.q); end
  for k = 1:numel (C.s)
    n = C.s(k); l = diag (reshape (lam(C.is{k}), n, n));
    S = hquot (reshape (r(C.is{k}), n, n), (l + l') / 2, n);
    s(C.is{k}) = S(:);
  end
end

function t = min_eig (C, v)
  % The smallest eigenvalue of v over all cones: v itself on the linear
  % variables, v0 - ||v1|| on a cone, eig on a block.
  t = min ([Inf; v(C.il)]);
  if (~isempty (C.q))
    vq = v(C.iq);
    t = min ([t; vq(C.head) - sqrt(C.sum * ((1 - C.e) .* vq .^ 2))]);
  end
  for k = 1:numel (C.s)
    t = min (t, min (eig (sym_block (v, C, k))));
  end
end

function a = max_step (C, v, dv)
  % The largest a with v + a*dv in the cone, for v inside it. The map T
  % that takes v to e (dv./v on the linear variables, P(v^(-1/2)) on a
  % cone, dV -> L^-1*dV*L^-T for V = L*L' on a block) keeps the cone, so
  % v + a*dv is in it while e + a*T(dv) is: while 1 + a*lmin(T(dv)) >= 0.
  t = dv; t(C.il) = dv(C.il) ./ v(C.il);
  if (~isempty (C.q))
    [r, dr] = soc_sqrt (C, v(C.iq));
    t(C.iq) = quad_rep (C, C.J .* r ./ dr(C.blk), dv(C.iq));   % r^-1 = J*r/det(r)
  end
  for k = 1:numel (C.s)
    L = chol (sym_block (v, C, k), 'lower');
    T = L \ reshape (dv(C.is{k}), C.s(k), C.s(k)) / L';
    t(C.is{k}) = T(:);
  end
  a = Inf; lmin = min_eig (C, t);
  if (lmin < 0), a = -1 / lmin; end
end
