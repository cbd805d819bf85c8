% IPM_DEMO  A primal-dual interior-point method written in m-code on the
% commands (examples/ipm_solve.m: Nesterov-Todd scaling, Mehrotra's
% predictor-corrector; jprod, jquot and neqmat for the second-order cones,
% hquot for the semidefinite blocks), checked against conesolve.
%
% 1. Robust least squares: minimize the worst-case residual
%    max ||(F + D)*u - g|| over ||D||_2 <= rho, which is
%    ||F*u - g|| + rho*||u||, with u >= 0. Posed as the dual of a
%    standard-form program, y = [t1; t2; u] free, z = c - A'*y made of
%    u >= 0 (linear variables), the cones (t1; F*u - g) and (t2; rho*u);
%    maximizing b'*y = -t1 - t2.
% 2. The Lovasz theta number of the 9-cycle: maximize sum(X(:)) subject to
%    trace(X) = 1, X_ij = 0 on the edges, X positive semidefinite; for an
%    odd cycle it is n*cos(pi/n)/(1 + cos(pi/n)).
%
% Each is solved by ipm_solve and by conesolve: the objectives must agree
% to 1e-6 (relative), x must satisfy A*x = b and lie in K, and c - A'*y
% must lie in K.
%
% Run from the project root:  octave-cli --no-gui -q examples/ipm_demo.m

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end
addpath(fullfile(here, '..', 'toolbox'), '-end');
addpath(here);   % ipm_solve, report_checks

% conesolve as the reference, to a tighter tolerance than ipm_solve's
quiet = struct('verbose', false, 'tol', 1e-10);
rtol = 1e-6;     % objectives: ipm_solve against conesolve and the reference
ftol = 1e-8;     % feasibility, relative
relerr = @(a, r) abs(a - r) / max(abs(r), eps);
soc_lmin = @(v) v(1) - norm(v(2:end));   % smallest eigenvalue on a cone
% Solved, and in at most 30 iterations: a wrong Newton direction (a wrong
% Jordan quotient, say) still reaches the optimum, only much more slowly.
solved = @(info) strcmp(info.status, 'solved') && info.iter <= 30;
names = {}; errs = []; ok = [];

% Problem 1: rows of A' for u >= 0 first, then the two cones.
randn('state', 11);
rows = 40; nu = 12; rho = 2;
F = randn(rows, nu); g = F * randn(nu, 1) + 0.5 * randn(rows, 1);
m = 2 + nu;
At = [zeros(nu, 2), -eye(nu);                      % z = u
      -1, 0, zeros(1, nu); zeros(rows, 2), -F;      % z = (t1; F*u - g)
      0, -1, zeros(1, nu); zeros(nu, 2), -rho * eye(nu)];   % z = (t2; rho*u)
A = sparse(At');
c = [zeros(nu, 1); 0; -g; zeros(nu + 1, 1)];
b = [-1; -1; zeros(nu, 1)];
K = struct('l', nu, 'q', [rows + 1, nu + 1]);
fprintf('Problem 1: robust least squares, F %d x %d, rho = %g: m = %d, n = %d, K.l = %d, K.q = %s\n', ...
        rows, nu, rho, m, numel(c), K.l, mat2str(K.q));
t0 = tic; [x, y, z, info] = ipm_solve(A, b, c, K); t_ipm = toc(t0);
t0 = tic; [x2, y2, info2] = conesolve(A, b, c, K, quiet); t_cs = toc(t0);
u = y(3:end); u2 = y2(3:end);
cost = norm(F * u - g) + rho * norm(u);
fprintf('  ipm_solve: worst-case residual %.10f in %2d iterations, %6.1f ms\n', -b' * y, info.iter, 1000 * t_ipm);
fprintf('  conesolve: worst-case residual %.10f in %2d iterations, %6.1f ms (%s path)\n', ...
        -info2.dobj, info2.iter, 1000 * t_cs, info2.path);
fprintf('  u has %d of %d entries at 0 (below 1e-6)\n', sum(u < 1e-6), nu);
zc = c - A' * y;
o = nu;
lmin_x = min(x(1:nu)); lmin_z = min(zc(1:nu));
for k = 1:numel(K.q)
  lmin_x = min(lmin_x, soc_lmin(x(o + 1:o + K.q(k))));
  lmin_z = min(lmin_z, soc_lmin(zc(o + 1:o + K.q(k))));
  o = o + K.q(k);
end
names = [names, {sprintf('robust LS: ipm_solve solved in %d <= 30 iterations', info.iter), ...
                 'robust LS: b''*y matches conesolve', 'robust LS: c''*x matches conesolve', ...
                 'robust LS: ||F*u - g|| + rho*||u|| at u matches -b''*y', ...
                 'robust LS: u matches conesolve''s u', ...
                 'robust LS: A*x = b and x in K', 'robust LS: c - A''*y in K'}];
e = [NaN, relerr(b' * y, info2.dobj), relerr(c' * x, info2.pobj), relerr(cost, -b' * y), ...
     norm(u - u2) / norm(u2), ...
     max(norm(A * x - b) / (1 + norm(b)), max(0, -lmin_x) / norm(x)), max(0, -lmin_z) / norm(zc)];
errs = [errs, e];
% u only to 1e-4: the cost is flat near its optimum, so u is known to
% about the square root of the final gap.
ok = [ok, solved(info), e(2:4) <= rtol, e(5) <= 1e-4, e(6:7) <= ftol];

% Problem 2: x = X(:), A's rows the trace and one row per edge (X_ij + X_ji = 0).
n = 9;
E = [(1:n)', [2:n, 1]'];
I = eye(n);
A = sparse(1, find(I(:))', 1, 1 + n, n^2);
for k = 1:n
  A(1 + k, sub2ind([n n], E(k, 1), E(k, 2))) = 1;
  A(1 + k, sub2ind([n n], E(k, 2), E(k, 1))) = 1;
end
b = [1; zeros(n, 1)];
c = -ones(n^2, 1);
K = struct('s', n);
theta = n * cos(pi / n) / (1 + cos(pi / n));
fprintf('\nProblem 2: Lovasz theta of the %d-cycle: m = %d, n = %d, K.s = %d\n', n, size(A, 1), n^2, n);
fprintf('  reference: n*cos(pi/n)/(1 + cos(pi/n)) = %.10f\n', theta);
t0 = tic; [x, y, z, info] = ipm_solve(A, b, c, K); t_ipm = toc(t0);
t0 = tic; [x2, y2, info2] = conesolve(A, b, c, K, quiet); t_cs = toc(t0);
fprintf('  ipm_solve: theta %.10f in %2d iterations, %6.1f ms\n', -c' * x, info.iter, 1000 * t_ipm);
fprintf('  conesolve: theta %.10f in %2d iterations, %6.1f ms (%s path)\n', ...
        -info2.pobj, info2.iter, 1000 * t_cs, info2.path);
X = reshape(x, n, n); Zc = reshape(c - A' * y, n, n);
lmin_x = min(eig((X + X') / 2)); lmin_z = min(eig((Zc + Zc') / 2));
names = [names, {sprintf('theta: ipm_solve solved in %d <= 30 iterations', info.iter), ...
                 'theta: c''*x matches conesolve', 'theta: b''*y matches conesolve', ...
                 'theta: c''*x matches n*cos(pi/n)/(1 + cos(pi/n))', ...
                 'theta: A*x = b and X positive semidefinite', ...
                 'theta: C - sum_i y_i*A_i positive semidefinite'}];
e = [NaN, relerr(c' * x, info2.pobj), relerr(b' * y, info2.dobj), relerr(-c' * x, theta), ...
     max(norm(A * x - b) / (1 + norm(b)), max(0, -lmin_x) / norm(X, 'fro')), ...
     max(0, -lmin_z) / norm(Zc, 'fro')];
errs = [errs, e];
ok = [ok, solved(info), e(2:4) <= rtol, e(5:6) <= ftol];

report_checks('ipm_demo', names, errs, ok);
