function M = socp_models (group)
  % Application models for socpsolve's tests and benchmark, in CVXOPT's
  % form: minimize c'*x s.t. G*x + s = h, A*x = b, x free, s in the cone
  % dims (dims.l linear rows first, then cones of sizes dims.q).
  %   M = socp_models ('small')   rows of the standard form about 10-300
  %   M = socp_models ('large')   up to about 3000 rows, at most 1500 x
  %   M = socp_models ('all')     both
  % Fields: name, kind, G, h, A, b, c, dims, status (the expected one).
  % socp_standard_form turns a model into socpsolve's (A, b, c, K).
  if (nargin < 1)
    group = 'small';
  end
  switch (group)
    case 'small'
      M = models (false);
    case 'large'
      M = models (true);
    case 'all'
      M = [models(false), models(true)];
    otherwise
      error ('socp_models: unknown group ''%s''.', group);
  end
end

function M = models (big)
  M = [robust_lp(big, 'solved'), robust_lp(big, 'infeasible'), robust_lp(big, 'unbounded'), ...
       chebyshev(big, 'solved'), chebyshev(big, 'infeasible'), chebyshev(big, 'inconsistent'), ...
       enclosing_ball(big), huber(big), l1_regression(big), ...
       l2_regression(big, 'solved'), l2_regression(big, 'redundant'), ...
       tv_1d(big), tv_2d(big), group_lasso(big), fir_lowpass(big), antenna(big), ...
       portfolio(big, 'solved'), portfolio(big, 'unbounded'), facility(big), qp(big)];
end

function M = model (name, big, status, c, lin, cones, eq)
  % lin = {G, h} for the linear rows; cones = {G, h, q; ...}, each row a
  % block of cones of sizes q in order; eq = {A, b} or {}.
  n = numel (c);
  G = sparse (lin{1});
  h = lin{2}(:);
  if (isempty (G))
    G = sparse (0, n);
  end
  q = zeros (1, 0);
  for k = 1:size (cones, 1)
    G = [G; sparse(cones{k, 1})];
    h = [h; cones{k, 2}(:)];
    q = [q, cones{k, 3}(:)'];
  end
  if (isempty (eq))
    eq = {sparse(0, n), zeros(0, 1)};
  end
  sizes = {'small', 'large'};
  M = struct ('name', [name '_' sizes{big + 1}], 'kind', name, 'G', G, 'h', full (h), ...
              'A', sparse (eq{1}), 'b', full (eq{2}(:)), 'c', full (c(:)), ...
              'dims', struct ('l', size (lin{1}, 1), 'q', q), 'status', status);
end

function [G, h, q] = interleave (blocks, hs)
  % Cones of size numel(blocks): cone i has row i of each block in turn.
  p = numel (blocks);
  r = size (blocks{1}, 1);
  G = vertcat (blocks{:});
  h = vertcat (hs{:});
  order = reshape (reshape (1:p * r, r, p)', [], 1);
  G = G(order, :);
  h = h(order);
  q = p * ones (1, r);
end

function reset_random (s)
  randn ('state', s);
  rand ('state', s);
end

function k = variant_seed (big, variant, variants)
  k = 100 * big + find (strcmp (variant, variants));
end

function M = robust_lp (big, variant)
  % minimize c'*x s.t. (a_i + P_i*u)'*x <= b_i for all norm(u) <= 1, i.e.
  % a_i'*x + norm(P_i'*x) <= b_i, and |x_j| <= 1.
  if (big)
    n = 120; m = 400; k = 4;
  else
    n = 8; m = 20; k = 3;
  end
  reset_random (variant_seed (big, variant, {'solved', 'infeasible', 'unbounded'}));
  a = randn (m, n);
  P = 0.3 * randn (n, k, m) / sqrt (k);
  b = 0.5 + rand (m, 1);
  c = randn (n, 1);
  lin = {[speye(n); -speye(n)], ones(2 * n, 1)};
  status = 'solved';
  switch (variant)
    case 'infeasible'
      % a'*x + |P'*x| <= -1 and -a'*x + |P'*x| <= -1 add up to |P'*x| <= -1
      a = [a; a(1, :); -a(1, :)];
      P = cat (3, P, P(:, :, 1), P(:, :, 1));
      b = [b; -1; -1];
      m = m + 2;
      status = 'primal infeasible';
    case 'unbounded'
      % no box, and along d: a_i'*d <= 0, P_i'*d = 0, c'*d = -1
      d = randn (n, 1);
      d = d / norm (d);
      a = a - 2 * max (a * d, 0) * d';
      for i = 1:m
        P(:, :, i) = P(:, :, i) - d * (d' * P(:, :, i));
      end
      c = c - (c' * d) * d - d;
      lin = {sparse(0, n), zeros(0, 1)};
      status = 'dual infeasible';
  end
  % cone i: [b_i - a_i'*x; -P_i'*x]
  Gi = cell (m, 1);
  for i = 1:m
    Gi{i} = [a(i, :); P(:, :, i)'];
  end
  h = reshape ([b'; zeros(k, m)], [], 1);
  name = 'robust_lp';
  if (~strcmp (variant, 'solved'))
    name = [name '_' variant];
  end
  M = model (name, big, status, c, lin, {vertcat(Gi{:}), h, (k + 1) * ones(1, m)}, {});
end

function M = chebyshev (big, variant)
  % The largest ball {x + r*u : norm(u) <= 1} in {a_i'*x <= b_i, |x_j| <= 1}:
  % maximize r s.t. a_i'*x + r*norm(a_i) <= b_i, r >= 0.
  if (big)
    n = 300; m = 1500; p = 8;
  else
    n = 5; m = 40; p = 2;
  end
  reset_random (10 + variant_seed (big, variant, {'solved', 'infeasible', 'inconsistent'}));
  % about 8 entries in each of the m normals
  a = randn (m, n) .* (rand (m, n) < min (1, 8 / n));
  a = [a(any (a, 2), :); eye(n); -eye(n)];
  m = size (a, 1) - 2 * n;
  b = [0.2 + rand(m, 1); ones(2 * n, 1)];
  eq = {};
  status = 'solved';
  switch (variant)
    case 'infeasible'
      % a'*x + r*|a| <= -1 and -a'*x + r*|a| <= -1 want r < 0
      a = [a; a(1, :); -a(1, :)];
      b = [b; -1; -1];
      status = 'primal infeasible';
    case 'inconsistent'
      % on the subspace E*x = 0, with one more row, the sum of the first two, = 1
      E = randn (p, n);
      eq = {[E, zeros(p, 1); E(1, :) + E(2, :), 0], [zeros(p, 1); 1]};
      status = 'primal infeasible';
  end
  G = [a, sqrt(sum (a .^ 2, 2)); zeros(1, n), -1];
  name = 'chebyshev';
  if (~strcmp (variant, 'solved'))
    name = [name '_' variant];
  end
  M = model (name, big, status, [zeros(n, 1); -1], {G, [b; 0]}, {}, eq);
end

function M = enclosing_ball (big)
  % The smallest ball holding N points: minimize r s.t. norm(x - p_i) <= r.
  if (big)
    d = 10; N = 250;
  else
    d = 3; N = 30;
  end
  reset_random (20 + 100 * big);
  pts = randn (d, N) .* repmat (1 + 2 * rand (d, 1), 1, N);
  % cone i: [r; x - p_i] with the variables [r; x]
  Gi = -speye (d + 1);
  M = model ('enclosing_ball', big, 'solved', [1; zeros(d, 1)], {[], []}, ...
             {kron(ones(N, 1), Gi), reshape([zeros(1, N); -pts], [], 1), (d + 1) * ones(1, N)}, {});
end

function M = huber (big)
  % minimize sum_i huber(F_i*u - g_i) with threshold 1, where
  % huber(e) = min_v v^2 + 2*|e - v|: variables [u; v; t; q],
  % |F*u - g - v| <= t, norm(v)^2 <= q as norm([2*v; q - 1]) <= q + 1.
  if (big)
    m = 500; k = 30;
  else
    m = 40; k = 5;
  end
  reset_random (30 + 100 * big);
  F = randn (m, k);
  g = F * randn (k, 1) + 0.3 * randn (m, 1);
  out = rand (m, 1) < 0.1;
  g(out) = g(out) + 5 * randn (nnz (out), 1);
  I = speye (m);
  z = sparse (m, 1);
  lin = {[F, -I, -I, z; -F, I, -I, z], [g; -g]};
  Gc = [sparse(1, k + 2 * m), -1; sparse(m, k), -2 * I, sparse(m, m + 1); sparse(1, k + 2 * m), -1];
  c = [zeros(k + m, 1); 2 * ones(m, 1); 1];
  M = model ('huber', big, 'solved', c, lin, {Gc, [1; zeros(m, 1); -1], m + 2}, {});
end

function M = l1_regression (big)
  % minimize sum |F*u - g|: variables [u; t], -t <= F*u - g <= t.
  if (big)
    m = 800; k = 50;
  else
    m = 50; k = 8;
  end
  reset_random (40 + 100 * big);
  F = randn (m, k);
  g = F * randn (k, 1) + randn (m, 1) .^ 3;
  I = speye (m);
  M = model ('l1_regression', big, 'solved', [zeros(k, 1); ones(m, 1)], ...
             {[F, -I; -F, -I], [g; -g]}, {}, {});
end

function M = l2_regression (big, variant)
  % minimize norm(F*u - g) s.t. C*u = d: variables [t; u], cone
  % [t; g - F*u]. The redundant variant repeats C(1,:) - 2*C(2,:) as a row.
  if (big)
    m = 2500; k = 250; p = 10;
  else
    m = 60; k = 10; p = 3;
  end
  reset_random (50 + variant_seed (big, variant, {'solved', 'redundant'}));
  F = randn (m, k);
  g = F * randn (k, 1) + randn (m, 1);
  C = randn (p, k);
  d = C * randn (k, 1);
  if (strcmp (variant, 'redundant'))
    C = [C; C(1, :) - 2 * C(2, :)];
    d = [d; d(1) - 2 * d(2)];
  end
  Gc = [-1, sparse(1, k); sparse(m, 1), sparse(F)];
  name = 'l2_regression';
  if (~strcmp (variant, 'solved'))
    name = [name '_' variant];
  end
  M = model (name, big, 'solved', [1; zeros(k, 1)], {[], []}, {Gc, [0; g], m + 1}, ...
             {[zeros(size (C, 1), 1), C], d});
end

function M = tv_1d (big)
  % Total-variation denoising: minimize norm(u - y) + lambda*sum|D*u|,
  % variables [u; t; r], -t <= D*u <= t, cone [r; y - u].
  if (big)
    n = 600;
  else
    n = 100;
  end
  reset_random (60 + 100 * big);
  y = kron (randn (5, 1), ones (n / 5, 1)) + 0.3 * randn (n, 1);
  D = spdiags ([-ones(n, 1), ones(n, 1)], [0, 1], n - 1, n);
  I = speye (n - 1);
  z = sparse (n - 1, 1);
  lin = {[D, -I, z; -D, -I, z], zeros(2 * (n - 1), 1)};
  Gc = [sparse(1, 2 * n - 1), -1; speye(n), sparse(n, n)];
  c = [zeros(n, 1); ones(n - 1, 1) / sqrt(n); 1];
  M = model ('tv_1d', big, 'solved', c, lin, {Gc, [0; y], n + 1}, {});
end

function M = tv_2d (big)
  % Isotropic total variation of a p-by-p image: minimize
  % norm(u - y) + lambda*sum_ij norm([Dx*u; Dy*u]_ij), variables [u; t; r],
  % a cone [t_ij; (Dx*u)_ij; (Dy*u)_ij] for each pixel but the last row
  % and column, and [r; y - u].
  if (big)
    p = 24;
  else
    p = 8;
  end
  reset_random (70 + 100 * big);
  y = kron (randn (4, 4), ones (p / 4)) + 0.3 * randn (p);
  D1 = spdiags ([-ones(p, 1), ones(p, 1)], [0, 1], p - 1, p);
  S = speye (p - 1, p);
  Dx = kron (S, D1);
  Dy = kron (D1, S);
  N = (p - 1) ^ 2;
  n = p ^ 2;
  z = sparse (N, 1);
  zs = zeros (N, 1);
  [Gt, ht, qt] = interleave ({[sparse(N, n), -speye(N), z], [-Dx, sparse(N, N + 1)], ...
                              [-Dy, sparse(N, N + 1)]}, {zs, zs, zs});
  Gr = [sparse(1, n + N), -1; speye(n), sparse(n, N + 1)];
  c = [zeros(n, 1); ones(N, 1) / p; 1];
  M = model ('tv_2d', big, 'solved', c, {[], []}, {Gt, ht, qt; Gr, [0; y(:)], n + 1}, {});
end

function M = group_lasso (big)
  % Sparse group lasso: minimize norm(F*u - g) + l1*sum|u| + l2*sum_j
  % norm(u_j) over groups of gs entries: variables [u; t; w; r], -t <= u
  % <= t, cones [w_j; u_j] and [r; g - F*u].
  if (big)
    m = 500; k = 400; gs = 10;
  else
    m = 30; k = 20; gs = 4;
  end
  reset_random (80 + 100 * big);
  ng = k / gs;
  u0 = zeros (k, 1);
  u0(1:gs) = randn (gs, 1);
  u0(2 * gs + (1:2:gs)) = randn (numel (1:2:gs), 1);
  F = randn (m, k) / sqrt (m);
  g = F * u0 + 0.1 * randn (m, 1);
  lmax = norm (F' * g, Inf) / norm (g);
  I = speye (k);
  lin = {[I, -I, sparse(k, ng + 1); -I, -I, sparse(k, ng + 1)], zeros(2 * k, 1)};
  % group j: the row -e_j of w above the rows of -u_j
  rowsw = (0:ng - 1) * (gs + 1) + 1;
  rowsu = setdiff (1:ng * (gs + 1), rowsw);
  Gg = sparse ([rowsw, rowsu], [2 * k + (1:ng), 1:k], -1, ng * (gs + 1), 2 * k + ng + 1);
  Gr = [sparse(1, 2 * k + ng), -1; sparse(F), sparse(m, k + ng + 1)];
  c = [zeros(k, 1); 0.1 * lmax * ones(k, 1); 0.2 * lmax * ones(ng, 1); 1];
  M = model ('group_lasso', big, 'solved', c, lin, ...
             {Gg, zeros(ng * (gs + 1), 1), (gs + 1) * ones(1, ng); Gr, [0; g], m + 1}, {});
end

function M = fir_lowpass (big)
  % A lowpass FIR filter h of N taps: minimize the largest stopband
  % magnitude t s.t. |H(w) - exp(-1i*w*D)| <= delta in the passband,
  % H(w) = sum_k h_k exp(-1i*w*k): variables [h; t], one cone of size 3
  % (the real and imaginary parts) per frequency.
  if (big)
    N = 50; np = 300; ns = 600; wp = 0.3; ws = 0.4; delta = 0.05;
  else
    N = 12; np = 15; ns = 25; wp = 0.3; ws = 0.5; delta = 0.1;
  end
  D = (N - 1) / 2;
  w = linspace (0, wp * pi, np)';
  Cp = cos (w * (0:N - 1));
  Sp = sin (w * (0:N - 1));
  % [delta; cos(w*D) - Cp*h; Sp*h - sin(w*D)]
  [Gp, hp, qp] = interleave ({zeros(np, N + 1), [Cp, zeros(np, 1)], [-Sp, zeros(np, 1)]}, ...
                             {delta * ones(np, 1), cos(w * D), -sin(w * D)});
  w = linspace (ws * pi, pi, ns)';
  Cs = cos (w * (0:N - 1));
  Ss = sin (w * (0:N - 1));
  % [t; Cs*h; Ss*h]
  [Gs, hs, qs] = interleave ({[zeros(ns, N), -ones(ns, 1)], [-Cs, zeros(ns, 1)], [-Ss, zeros(ns, 1)]}, ...
                             {zeros(ns, 1), zeros(ns, 1), zeros(ns, 1)});
  M = model ('fir_lowpass', big, 'solved', [zeros(N, 1); 1], {[], []}, ...
             {Gp, hp, qp; Gs, hs, qs}, {});
end

function M = antenna (big)
  % A linear array of n elements at about half a wavelength apart, complex
  % weights wr + 1i*wi: response 1 towards 60 degrees, minimize the largest
  % magnitude t of the response outside the main beam: variables
  % [wr; wi; t], a cone [t; real; imag] per angle.
  if (big)
    n = 40; na = 1000;
  else
    n = 8; na = 60;
  end
  reset_random (90 + 100 * big);
  pos = 0.5 * (0:n - 1)' + 0.05 * randn (n, 1);
  u0 = cos (pi / 3);
  u = cos (linspace (0, pi, na)');
  u = u(abs (u - u0) > 3 / n);
  Cu = cos (2 * pi * u * pos');
  Su = sin (2 * pi * u * pos');
  r = numel (u);
  [Gc, hc, qc] = interleave ({[zeros(r, 2 * n), -ones(r, 1)], [-Cu, Su, zeros(r, 1)], ...
                              [-Su, -Cu, zeros(r, 1)]}, {zeros(r, 1), zeros(r, 1), zeros(r, 1)});
  c0 = cos (2 * pi * u0 * pos');
  s0 = sin (2 * pi * u0 * pos');
  M = model ('antenna', big, 'solved', [zeros(2 * n, 1); 1], {[], []}, {Gc, hc, qc}, ...
             {[c0, -s0, 0; s0, c0, 0], [1; 0]});
end

function M = portfolio (big, variant)
  % Largest expected return mu'*w of a long-only portfolio, sum(w) = 1,
  % with risk norm([f; d.*w]) <= sigma under the factor model f = F'*w:
  % variables [w; f]. The unbounded variant is long-short, w = wp - wm,
  % and counts only the factor risk: variables [wp; wm; f].
  if (big && strcmp (variant, 'solved'))
    n = 800; k = 20;
  elseif (big)
    n = 600; k = 20;
  else
    n = 30; k = 3;
  end
  reset_random (110 + variant_seed (big, variant, {'solved', 'unbounded'}));
  F = 0.2 * randn (n, k);
  d = 0.05 + 0.2 * rand (n, 1);
  mu = 0.02 + 0.1 * rand (n, 1);
  weq = ones (n, 1) / n;
  sigma = 1.5 * norm ([F' * weq; d .* weq]);
  if (strcmp (variant, 'solved'))
    lin = {[-speye(n), sparse(n, k)], zeros(n, 1)};
    Gc = [sparse(1, n + k); sparse(k, n), -speye(k); -spdiags(d, 0, n, n), sparse(n, k)];
    M = model ('portfolio', big, 'solved', [-mu; zeros(k, 1)], lin, ...
               {Gc, [sigma; zeros(k + n, 1)], 1 + k + n}, ...
               {[sparse(F'), -speye(k); ones(1, n), sparse(1, k)], [zeros(k, 1); 1]});
  else
    lin = {[-speye(2 * n), sparse(2 * n, k)], zeros(2 * n, 1)};
    Gc = [sparse(1, 2 * n + k); sparse(k, 2 * n), -speye(k)];
    M = model ('portfolio_unbounded', big, 'dual infeasible', [-mu; mu; zeros(k, 1)], lin, ...
               {Gc, [sigma; zeros(k, 1)], 1 + k}, ...
               {[sparse(F'), -sparse(F'), -speye(k); ones(1, n), -ones(1, n), sparse(1, k)], ...
                [zeros(k, 1); 1]});
  end
end

function M = facility (big)
  % nf facilities x_j in the plane, each serving the customers p_i
  % assigned to it, and linked in a chain: minimize the weighted sum of
  % the distances customer-facility and facility-facility. Variables
  % [x; t], a cone [t; x_j - p_i] per customer and [t; x_j - x_j+1] per link.
  if (big)
    nf = 20; N = 800;
  else
    nf = 3; N = 30;
  end
  reset_random (120 + 100 * big);
  centre = 3 * randn (2, nf);
  assign = mod (0:N - 1, nf) + 1;
  pts = centre(:, assign) + randn (2, N);
  nt = N + nf - 1;
  n = 2 * nf + nt;
  % customer i: rows 3i-2 (t_i), 3i-1 and 3i (x_a(i))
  i = 1:N;
  rows = [3 * i - 2, 3 * i - 1, 3 * i];
  cols = [2 * nf + i, 2 * assign - 1, 2 * assign];
  Gp = sparse (rows, cols, -1, 3 * N, n);
  hp = reshape ([zeros(1, N); -pts], [], 1);
  j = 1:nf - 1;
  rows = [3 * j - 2, 3 * j - 1, 3 * j, 3 * j - 1, 3 * j];
  cols = [2 * nf + N + j, 2 * j - 1, 2 * j, 2 * j + 1, 2 * j + 2];
  Gl = sparse (rows, cols, [-ones(1, 3 * (nf - 1)), ones(1, 2 * (nf - 1))], 3 * (nf - 1), n);
  c = [zeros(2 * nf, 1); 0.5 + rand(N, 1); 2 * ones(nf - 1, 1)];
  M = model ('facility', big, 'solved', c, {[], []}, ...
             {Gp, hp, 3 * ones(1, N); Gl, zeros(3 * (nf - 1), 1), 3 * ones(1, nf - 1)}, {});
end

function M = qp (big)
  % minimize 0.5*u'*Q*u + q'*u s.t. C*u <= e with Q = R'*R, as an SOCP:
  % variables [u; tau], 0.5*norm(R*u)^2 <= tau as the cone
  % [tau + 1; sqrt(2)*R*u; tau - 1].
  if (big)
    k = 600; mc = 1500; r = 20;
  else
    k = 10; mc = 20; r = 3;
  end
  reset_random (130 + 100 * big);
  R = [spdiags(0.5 + rand(k, 1), 0, k, k); sparse(randn (r, k) / sqrt (r))];
  q = randn (k, 1);
  C = randn (mc, k) .* (rand (mc, k) < min (1, 10 / k));
  e = 0.5 + rand (mc, 1);
  Gc = [sparse(1, k), -1; -sqrt(2) * R, sparse(k + r, 1); sparse(1, k), -1];
  M = model ('qp', big, 'solved', [q; 1], {[sparse(C), sparse(mc, 1)], e}, ...
             {Gc, [1; zeros(k + r, 1); -1], k + r + 2}, {});
end
