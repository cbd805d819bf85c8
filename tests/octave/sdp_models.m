function M = sdp_models (group)
  % Semidefinite models for the solver's tests and benchmark, in CVXOPT's
  % form: minimize c'*u s.t. G*u + s = h, A*u = b, u free, s in the cone
  % dims: dims.l linear rows first, then second-order cones of sizes
  % dims.q, then semidefinite blocks of orders dims.s, each block's rows
  % the n_k^2 entries of its matrix in column order (both triangles, the
  % columns of G and h symmetric).
  %   M = sdp_models ('small')   each solved by CVXOPT in well under a second
  %   M = sdp_models ('large')   blocks up to order 500, up to 2000 columns of G
  %   M = sdp_models ('all')     both
  %   M = sdp_models ('huge')    a max-cut relaxation of order 2000 and a
  %                              theta problem with 7000 constraints, for
  %                              bench/sdp_large.m (minutes each)
  % Fields: name, kind ('maxcut', 'theta', 'partition', 'lyapunov' or
  % 'blockdiag'), G, h, A, b, c, dims, status (the expected one:
  % 'solved', 'primal infeasible' or 'dual infeasible', as for
  % socp_models). socp_standard_form turns a model into the solver's
  % (A, b, c, K), K.s beside K.f, K.l and K.q.
  % The random data come from a generator of this file (a multiplicative
  % congruential one), so that every host makes the same models.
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
    case 'huge'
      M = [maxcut(2000, 0.01, 31), theta_random(1000, 6999, 32)];
    otherwise
      error ('sdp_models: unknown group ''%s''.', group);
  end
end

function M = models (big)
  if (big)
    M = [maxcut(100, 0.1, 1), maxcut(200, 0.05, 2), maxcut(500, 0.02, 3), ...
         theta_random(100, 1999, 4), theta_random(50, 400, 5), ...
         partition(124, 0.05, 6), partition(250, 0.03, 7), ...
         lyapunov(30, 'solved', 8), blockdiag([60, 40, 30, 20, 10], 120, 'solved', 9)];
  else
    M = [maxcut(20, 0.3, 11), maxcut(50, 0.2, 12), ...
         theta_petersen(), theta_c5(), theta_random(24, 144, 13), ...
         partition(30, 0.2, 14), ...
         lyapunov(6, 'solved', 15), lyapunov(6, 'infeasible', 16), lyapunov(6, 'unbounded', 17), ...
         blockdiag([8, 5, 3], 10, 'solved', 18), blockdiag([8, 5, 3], 10, 'infeasible', 19), ...
         blockdiag([8, 5, 3], 10, 'unbounded', 20)];
  end
end

function M = model (name, kind, status, c, lin, cones, blocks, eq)
  % lin = {G, h} for the linear rows; cones = {G, h, q; ...}, each row a
  % block of second-order cones of sizes q; blocks = {G, h, order; ...},
  % one semidefinite block a row; eq = {A, b} or {}.
  n = numel (c);
  G = sparse (0, n);
  h = zeros (0, 1);
  if (~isempty (lin))
    G = sparse (lin{1});
    h = lin{2}(:);
  end
  nl = size (G, 1);
  q = zeros (1, 0);
  for k = 1:size (cones, 1)
    G = [G; sparse(cones{k, 1})];
    h = [h; cones{k, 2}(:)];
    q = [q, cones{k, 3}(:)'];
  end
  s = zeros (1, 0);
  for k = 1:size (blocks, 1)
    G = [G; sparse(blocks{k, 1})];
    h = [h; full(blocks{k, 2}(:))];
    s = [s, blocks{k, 3}];
  end
  if (isempty (eq))
    eq = {sparse(0, n), zeros(0, 1)};
  end
  M = struct ('name', name, 'kind', kind, 'G', G, 'h', full (h), 'A', sparse (eq{1}), ...
              'b', full (eq{2}(:)), 'c', full (c(:)), 'dims', struct ('l', nl, 'q', q, 's', s), ...
              'status', status);
end

function u = uniform (seed, count)
  % count numbers in (0, 1) from the stream of seed: x <- 16807*x mod
  % (2^31 - 1), each product exact in doubles (one factor cut into 16-bit
  % halves), a block of up to 4096 at a time.
  p = 2147483647;
  x = mod (seed * 7919 + 12345, p - 1) + 1;
  block = min (count, 4096);
  powers = zeros (block, 1);
  powers(1) = 16807;
  for k = 2:block
    powers(k) = mulmod (powers(k - 1), 16807, p);
  end
  u = zeros (count, 1);
  for first = 1:block:count
    take = min (block, count - first + 1);
    v = mulmod (powers(1:take), x, p);
    u(first:first + take - 1) = v / p;
    x = v(end);
  end
end

function r = mulmod (a, x, p)
  % a.*x mod p for integers a (a vector) and x (a scalar) below p < 2^31.
  hi = floor (x / 65536);
  lo = x - 65536 * hi;
  r = mod (mod (a * hi, p) * 65536 + a * lo, p);
end

function g = gaussian (seed, rows, cols)
  % Normal numbers by the Box-Muller transform of the stream of seed.
  count = rows * cols;
  u = uniform (seed, 2 * ceil (count / 2));
  half = numel (u) / 2;
  r = sqrt (-2 * log (u(1:half)));
  g = [r .* cos(2 * pi * u(half + 1:end)); r .* sin(2 * pi * u(half + 1:end))];
  g = reshape (g(1:count), rows, cols);
end

function [i, j] = random_graph (n, p, seed)
  % The edges i > j of a graph on n nodes, each present with chance p.
  [i, j] = lower_pairs (n);
  keep = uniform (seed, numel (i)) < p;
  i = i(keep);
  j = j(keep);
end

function [i, j] = lower_pairs (n)
  % Every pair i > j, column by column.
  [I, J] = ndgrid (1:n, 1:n);
  low = I > J;
  i = I(low);
  j = J(low);
end

function L = laplacian (n, i, j)
  W = sparse ([i; j], [j; i], 1, n, n);
  L = spdiags (full (sum (W, 2)), 0, n, n) - W;
end

function S = offdiag_columns (n, i, j)
  % The columns vec(e_i*e_j' + e_j*e_i') for the pairs (i(k), j(k)), i ~= j.
  k = (1:numel (i))';
  S = sparse ([i + n * (j - 1); j + n * (i - 1)], [k; k], 1, n * n, numel (i));
end

function S = diag_columns (n)
  % The columns vec(e_i*e_i'), i = 1..n.
  S = sparse ((1:n)' + n * (0:n - 1)', (1:n)', 1, n * n, n);
end

function S = sym_basis (n)
  % A basis of the symmetric n-by-n matrices as columns of vec: e_i*e_i',
  % then e_i*e_j' + e_j*e_i' for i > j.
  [i, j] = lower_pairs (n);
  S = [diag_columns(n), offdiag_columns(n, i, j)];
end

function M = maxcut (n, p, seed)
  % The max-cut relaxation of a random graph with Laplacian L: the
  % smallest sum(y) with Diag(y) - L/4 psd, the dual of maximize <L/4, X>
  % s.t. diag(X) = 1, X psd. Variables y, one block of order n.
  [i, j] = random_graph (n, p, 1000 + seed);
  L = laplacian (n, i, j);
  M = model (sprintf ('maxcut_%d', n), 'maxcut', 'solved', ones (n, 1), {}, {}, ...
             {-diag_columns(n), reshape(-L / 4, [], 1), n}, {});
end

function M = theta (name, n, i, j)
  % The Lovasz theta number of the graph with edges (i, j): the smallest t
  % with t*I - J - sum_ij y_ij*(e_i*e_j' + e_j*e_i') psd, the dual of
  % maximize <J, X> s.t. trace(X) = 1, X_ij = 0 on the edges, X psd.
  % Variables [t; y], one block of order n.
  G = [-reshape(speye (n), [], 1), offdiag_columns(n, i, j)];
  M = model (name, 'theta', 'solved', [1; zeros(numel (i), 1)], {}, {}, ...
             {G, -ones(n * n, 1), n}, {});
end

function M = theta_petersen ()
  % theta = 4: the outer 5-cycle, the inner pentagram and the spokes.
  outer = [1:5; 2:5, 1];
  inner = [6:10; 8, 9, 10, 6, 7];
  spokes = [1:5; 6:10];
  e = [outer, inner, spokes];
  M = theta ('theta_petersen', 10, max (e)', min (e)');
end

function M = theta_c5 ()
  % theta = sqrt(5).
  M = theta ('theta_c5', 5, [2; 3; 4; 5; 5], [1; 2; 3; 4; 1]);
end

function M = theta_random (n, edges, seed)
  % A random graph on n nodes with the given number of edges (the first
  % ones in a random order of all pairs): edges + 1 variables.
  [i, j] = lower_pairs (n);
  [~, order] = sort (uniform (2000 + seed, numel (i)));
  pick = sort (order(1:edges));
  M = theta (sprintf ('theta_random_%d', edges + 1), n, i(pick), j(pick));
end

function M = partition (n, p, seed)
  % Graph bisection of a random graph (n even) into sides of n/2 - 1 and
  % n/2 + 1 nodes: minimize <L/4, X> s.t. diag(X) = 1, <e*e', X> = 4, X
  % psd, as its dual: the smallest -sum(y) - 4*w with L/4 - Diag(y) -
  % w*e*e' psd. Variables [y; w], one block of order n. (With equal sides,
  % <e*e', X> = 0, X has no interior, X*e = 0, and w runs off to -Inf
  % near the optimum: CVXOPT stops there without a result.)
  [i, j] = random_graph (n, p, 3000 + seed);
  L = laplacian (n, i, j);
  G = [diag_columns(n), sparse(ones (n * n, 1))];
  M = model (sprintf ('partition_%d', n), 'partition', 'solved', [-ones(n, 1); -4], {}, {}, ...
             {G, reshape(L / 4, [], 1), n}, {});
end

function A = system_matrix (n, seed, rightmost)
  % U*T*U' with U orthogonal and T upper triangular: the eigenvalues are
  % diag(T), below -0.2 but for rightmost (when not empty) as the last;
  % the entries above the diagonal of order 1/sqrt(n), so that A is not
  % far from normal and the margins below are of order 1.
  [U, ~] = qr (gaussian (seed, n, n));
  T = triu (gaussian (seed + 1, n, n) / sqrt (n), 1);
  d = -(0.2 + uniform (seed + 2, n));
  if (~isempty (rightmost))
    d(end) = rightmost;
  end
  A = U * (T + diag (d)) * U';
end

function M = lyapunov (n, variant, seed)
  % Stability margins of x' = A*x with P = sum_k u_k*E_k over a basis of
  % the symmetric matrices: two blocks of order n.
  %   solved:     maximize t s.t. P - t*I psd, -(A'*P + P*A) - t*I psd,
  %               trace(P) <= n (a linear row); variables [u; t]
  %   infeasible: minimize trace(P) s.t. P - I psd, -(A'*P + P*A) psd
  %               for an A with the eigenvalue 0.3: no such P
  %   unbounded:  maximize t s.t. P - I psd, -(A'*P + P*A) - t*I psd:
  %               2*t*P0 with A'*P0 + P0*A = -I goes along the ray
  rightmost = [];
  if (strcmp (variant, 'infeasible'))
    rightmost = 0.3;
  end
  A = system_matrix (n, 4000 + seed, rightmost);
  S = sym_basis (n);
  nb = size (S, 2);
  I = reshape (speye (n), [], 1);
  Lyap = sparse (kron (eye (n), A') + kron (A', eye (n))) * S;
  trace_row = [ones(1, n), zeros(1, nb - n)];
  name = sprintf ('lyapunov_%d', n);
  switch (variant)
    case 'solved'
      blocks = {[-S, I], zeros(n * n, 1), n; [Lyap, I], zeros(n * n, 1), n};
      M = model (name, 'lyapunov', 'solved', [zeros(nb, 1); -1], ...
                 {[trace_row, 0], n}, {}, blocks, {});
    case 'infeasible'
      blocks = {-S, -I, n; Lyap, zeros(n * n, 1), n};
      M = model (sprintf ('lyapunov_infeasible_%d', n), 'lyapunov', 'primal infeasible', ...
                 trace_row', {}, {}, blocks, {});
    case 'unbounded'
      blocks = {[-S, sparse(n * n, 1)], -I, n; [Lyap, I], zeros(n * n, 1), n};
      M = model (sprintf ('lyapunov_unbounded_%d', n), 'lyapunov', 'dual infeasible', ...
                 [zeros(nb, 1); -1], {}, {}, blocks, {});
  end
end

function M = blockdiag (orders, k, variant, seed)
  % Several semidefinite blocks beside linear rows, a second-order cone
  % and an equality: minimize sum(t) + r/2 s.t. t_j*I - F_j(u) psd for
  % each block j, F_j(u) = F_j0 + sum_i u_i*F_ji, norm(u) <= r, u >= -1 and
  % a'*u = beta. Variables [u; t; r].
  %   solved:     the F_ji (i >= 1) traceless, so that sum(t) >= sum_j
  %               trace(F_j0)/n_j
  %   infeasible: as solved, and the linear row t_1 <= trace(F_10)/n_1 - 1
  %   unbounded:  sum_i d_i*F_ji = -I for a d > 0 with a'*d = 0 and no
  %               cost on r: u = s*d, t = -s/2 goes along the ray
  p = numel (orders);
  nv = k + p + 1;
  d = 0.5 + uniform (5000 + seed, k);
  blocks = cell (p, 3);
  lower_t1 = 0;
  for jb = 1:p
    n = orders(jb);
    F = gaussian (5100 + 10 * seed + jb, n * n, k + 1);
    for i = 1:k + 1
      Fi = reshape (F(:, i), n, n);
      Fi = (Fi + Fi') / 2;
      if (i > 1 && ~strcmp (variant, 'unbounded'))
        Fi = Fi - trace (Fi) / n * eye (n);
      end
      F(:, i) = Fi(:);
    end
    if (strcmp (variant, 'unbounded'))
      % the last F_ji makes sum_i d_i*F_ji = -I
      I = eye (n);
      F(:, end) = (-I(:) - F(:, 2:k) * d(1:k - 1)) / d(k);
    end
    if (jb == 1)
      lower_t1 = trace (reshape (F(:, 1), n, n)) / n;
    end
    It = zeros (n * n, p);
    I = eye (n);
    It(:, jb) = -I(:);
    blocks(jb, :) = {[F(:, 2:end), It, zeros(n * n, 1)], -F(:, 1), n};
  end
  a = gaussian (5200 + seed, k, 1);
  cost_r = 0.5;
  if (strcmp (variant, 'unbounded'))
    a = a - (a' * d) / (d' * d) * d;
    cost_r = 0;
  end
  beta = a' * (uniform (5300 + seed, k) - 0.5);
  Glin = [-speye(k), sparse(k, p + 1)];
  hlin = ones (k, 1);
  status = 'solved';
  name = sprintf ('blockdiag_%d', sum (orders));
  switch (variant)
    case 'infeasible'
      Glin = [Glin; sparse(1, k), 1, sparse(1, p)];
      hlin = [hlin; lower_t1 - 1];
      status = 'primal infeasible';
      name = sprintf ('blockdiag_infeasible_%d', sum (orders));
    case 'unbounded'
      status = 'dual infeasible';
      name = sprintf ('blockdiag_unbounded_%d', sum (orders));
  end
  cone = {[sparse(1, nv - 1), -1; -speye(k), sparse(k, p + 1)], zeros(k + 1, 1), k + 1};
  c = [zeros(k, 1); ones(p, 1); cost_r];
  M = model (name, 'blockdiag', status, c, {Glin, hlin}, cone, blocks, ...
             {[a', zeros(1, p + 1)], beta});
end
