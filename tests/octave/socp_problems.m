function P = socp_problems (set)
  % The socpsolve problem set: set 'test' (the sizes of the test) or 'bench'
  % (the benchmark: the test problems and larger instances). Each element
  % has name, A, b, c, K, the expected status, value (the optimal value
  % c'*x from a closed form, NaN where there is none) and check, a
  % function of (x, y) giving a relative error that a closed form or an
  % optimality condition says is 0 (empty where there is none).
  if (nargin < 1)
    set = 'test';
  end
  switch (set)
    case 'test'
      P = [minimum_norm(150, 600, 1), robust_ls(200, 100, 2), ...
           group_ls(8, 40, 10, 3), portfolio(400, 10, 4), ...
           portfolio(1000, 20, 5), infeasible(100, 400, 6), unbounded(300, 8, 7)];
    case 'bench'
      P = [minimum_norm(150, 600, 1), minimum_norm(500, 2000, 11), ...
           robust_ls(200, 100, 2), robust_ls(800, 400, 12), ...
           group_ls(8, 40, 10, 3), group_ls(30, 60, 15, 13), ...
           portfolio(400, 10, 4), portfolio(1000, 20, 5), ...
           infeasible(100, 400, 6), infeasible(400, 1500, 16), ...
           unbounded(300, 8, 7), unbounded(1000, 20, 17), ...
           facility(100, 8), facility(500, 18)];
    otherwise
      error ('socp_problems: unknown set ''%s''.', set);
  end
end

function P = problem (name, A, b, c, K, status, value, check)
  P = struct ('name', name, 'A', A, 'b', b, 'c', c, 'K', K, 'status', status, ...
              'value', value, 'check', {check});
end

function reset_random (s)
  randn ('state', s);
  rand ('state', s);
end

function P = minimum_norm (m, k, s)
  % minimize norm(u) s.t. F*u = g: x = [t; u] in one cone, min t.
  % Closed form u = F'*((F*F')\g).
  reset_random (s);
  F = randn (m, k);
  g = randn (m, 1);
  u = F' * ((F * F') \ g);
  A = [zeros(m, 1), F];
  c = [1; zeros(k, 1)];
  check = @(x, y) norm (x(2:end) - u) / norm (u);
  P = problem (sprintf ('minimum norm %dx%d', m, k), A, g, c, struct ('l', 0, 'q', k + 1), ...
               'solved', norm (u), check);
end

function P = robust_ls (m, k, s)
  % minimize norm(F*u - g) + rho*norm(u): x = [t1; r; t2; u], cones
  % (t1; r) and (t2; u), r - F*u = -g. At the optimum
  % F'*r/norm(r) + rho*u/norm(u) = 0.
  reset_random (s);
  F = randn (m, k);
  g = F * randn (k, 1) + 2 * randn (m, 1);
  rho = 0.3 * norm (F' * g) / norm (g);
  A = [zeros(m, 1), eye(m), zeros(m, 1), -F];
  c = [1; zeros(m, 1); rho; zeros(k, 1)];
  r = @(x) x(2:m+1);
  u = @(x) x(m+3:end);
  check = @(x, y) norm (F' * r(x) / norm (r(x)) + rho * u(x) / norm (u(x))) / norm (F' * r(x) / norm (r(x)));
  P = problem (sprintf ('robust least squares %dx%d', m, k), A, -g, c, ...
               struct ('l', 0, 'q', [m + 1, k + 1]), 'solved', NaN, check);
end

function P = group_ls (q, rows, cols, s)
  % maximize -sum_j t_j s.t. t_j >= norm(F_j*u_j - g_j), u_j >= 0 for
  % every other group: the dual of a standard-form problem with
  % y = [t; u]; the nonnegative u_j are the linear variables. The groups
  % are independent: lsqnonneg and backslash give the optimum.
  reset_random (s);
  m = q + q * cols;
  ucol = q + (0:q) * cols;
  nonneg = mod (1:q, 2) == 0;
  lin = []; coneA = {}; conec = {};
  fit = 0;
  uref = zeros (q * cols, 1);
  for j = 1:q
    F = randn (rows, cols);
    g = randn (rows, 1);
    uj = ucol(j)+1:ucol(j+1);
    Aj = sparse (rows + 1, m);
    Aj(1, j) = -1;
    Aj(2:end, uj) = -F;
    coneA{end+1} = Aj;
    conec{end+1} = [0; -g];
    if (nonneg(j))
      lin = [lin, uj];
      uref(uj - q) = lsqnonneg (F, g);
    else
      uref(uj - q) = F \ g;
    end
    fit = fit + norm (F * uref(uj - q) - g);
  end
  nl = numel (lin);
  At = [sparse(1:nl, lin, -1, nl, m); vertcat(coneA{:})];
  c = [zeros(nl, 1); vertcat(conec{:})];
  b = [-ones(q, 1); zeros(q * cols, 1)];
  check = @(x, y) norm (y(q+1:end) - uref) / norm (uref);
  P = problem (sprintf ('group least squares %dx%dx%d', q, rows, cols), At', b, c, ...
               struct ('l', nl, 'q', (rows + 1) * ones (1, q)), 'solved', -fit, check);
end

function P = portfolio (N, k, s)
  % minimize -mu'*w + gamma*sqrt(w'*(V*V' + D^2)*w) s.t. sum(w) = 1,
  % w >= 0: x = [w; t; v1; v2], the N weights linear, the cone (t; v1; v2)
  % with v1 = V'*w and v2 = d.*w.
  reset_random (s);
  V = randn (N, k) / sqrt (k);
  d = 0.5 + rand (N, 1);
  mu = 0.1 * randn (N, 1);
  gamma = 0.5;
  A = [sparse(ones (1, N)), sparse(1, 1 + k + N);
       -sparse(V'), sparse(k, 1), speye(k), sparse(k, N);
       -spdiags(d, 0, N, N), sparse(N, 1 + k), speye(N)];
  b = [1; zeros(k + N, 1)];
  c = [-mu; gamma; zeros(k + N, 1)];
  P = problem (sprintf ('portfolio %d assets', N), A, b, c, struct ('l', N, 'q', 1 + k + N), ...
               'solved', NaN, []);
end

function P = facility (p, s)
  % The point u in the plane with the least sum of distances to p points
  % a_i: maximize -sum(t) s.t. (t_i; u - a_i) in a cone of size 3, the dual
  % of a standard-form problem with y = [t; u]: p cones, m = p + 2.
  reset_random (s);
  a = randn (2, p) .* [1; 3];
  rowsA = [1:p, p + 1 + zeros(1, p), p + 2 + zeros(1, p)];
  cols = [3 * (0:p-1) + 1, 3 * (0:p-1) + 2, 3 * (0:p-1) + 3];
  A = sparse (rowsA, cols, -1, p + 2, 3 * p);
  c = reshape ([zeros(1, p); -a], [], 1);
  b = [-ones(p, 1); 0; 0];
  P = problem (sprintf ('facility location %d points', p), A, b, c, ...
               struct ('l', 0, 'q', 3 * ones (1, p)), 'solved', NaN, []);
end

function P = infeasible (m, k, s)
  % t = 1 and F*u = g with norm(pinv(F)*g) = 2 > t: no [t; u] in the cone.
  reset_random (s);
  F = randn (m, k);
  g = randn (m, 1);
  g = 2 * g / norm (F' * ((F * F') \ g));
  A = [1, zeros(1, k); zeros(m, 1), F];
  c = [0; randn(k, 1)];
  P = problem (sprintf ('infeasible %dx%d', m, k), A, [1; g], c, struct ('l', 0, 'q', k + 1), ...
               'primal infeasible', NaN, []);
end

function P = unbounded (N, k, s)
  % The portfolio without a budget: minimize -mu'*w + t s.t.
  % t >= sqrt(w'*(V*V' + D^2)*w), w >= 0; some assets return more than
  % their risk, so the cost falls without bound along w = e_i.
  reset_random (s);
  V = randn (N, k) / sqrt (k);
  d = 0.5 + rand (N, 1);
  mu = 0.5 * randn (N, 1);
  mu(1:5) = 3 * sqrt (sum (V(1:5, :) .^ 2, 2) + d(1:5) .^ 2);
  A = [-sparse(V'), sparse(k, 1), speye(k), sparse(k, N);
       -spdiags(d, 0, N, N), sparse(N, 1 + k), speye(N)];
  b = zeros (k + N, 1);
  c = [-mu; 1; zeros(k + N, 1)];
  P = problem (sprintf ('unbounded %d assets', N), A, b, c, struct ('l', N, 'q', 1 + k + N), ...
               'dual infeasible', NaN, []);
end
