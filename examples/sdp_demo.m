% SDP_DEMO  conesolve on semidefinite programs whose answers can be checked.
%
% 1. The Lovasz theta number of the 5-cycle and of the Petersen graph:
%    maximize sum(X(:)) subject to trace(X) = 1, X_ij = 0 on the edges,
%    X positive semidefinite. It is sqrt(5) for the 5-cycle and 4 for the
%    Petersen graph.
% 2. The max-cut relaxation of a random graph with 60 nodes: maximize
%    trace(L*X)/4 subject to diag(X) = 1, X positive semidefinite, for the
%    graph's Laplacian L. Its value lies between the weight of every cut
%    (here the best of 50 cuts rounded from X by random hyperplanes) and
%    n*lambda_max(L)/4; x and y close the gap, X is positive semidefinite
%    and its diagonal is 1.
%
% Run from the project root:  octave-cli --no-gui -q examples/sdp_demo.m

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end
addpath(fullfile(here, '..', 'toolbox'), '-end');
addpath(here);   % report_checks

quiet = struct('verbose', false);
names = {}; ok = []; errs = [];

% Problem 1: x = X(:) of one block of order n, A's rows the trace and one
% row per edge (X_ij + X_ji = 0).
graphs = {'5-cycle', [1 2; 2 3; 3 4; 4 5; 5 1], sqrt(5);
          'Petersen graph', [1 2; 2 3; 3 4; 4 5; 5 1; 1 6; 2 7; 3 8; 4 9; 5 10; ...
                             6 8; 8 10; 10 7; 7 9; 9 6], 4};
for g = 1:size(graphs, 1)
  E = graphs{g, 2};
  n = max(E(:));
  me = size(E, 1);
  I = eye(n);
  A = sparse(1, find(I(:))', 1, 1 + me, n^2);
  for e = 1:me
    A(1 + e, sub2ind([n n], E(e, 1), E(e, 2))) = 1;
    A(1 + e, sub2ind([n n], E(e, 2), E(e, 1))) = 1;
  end
  b = [1; zeros(me, 1)];
  c = -ones(n^2, 1);
  t0 = tic;
  [x, y, info] = conesolve(A, b, c, struct('s', n), quiet);
  fprintf('theta of the %s: %.10f in %d iterations, %.1f ms (%s path)\n', graphs{g, 1}, ...
          -info.pobj, info.iter, 1000 * toc(t0), info.path);
  names{end + 1} = sprintf('theta of the %s', graphs{g, 1});
  errs(end + 1) = abs(-info.pobj - graphs{g, 3}) / graphs{g, 3};
  ok(end + 1) = strcmp(info.status, 'solved') && errs(end) <= 1e-7;
end

% Problem 2: a random graph (edge probability 0.2).
rand('seed', 7);
n = 60;
W = triu(rand(n) < 0.2, 1);
W = W + W';
L = diag(sum(W, 2)) - W;
I = eye(n);
A = sparse(1:n, find(I(:))', 1, n, n^2);
b = ones(n, 1);
c = -L(:) / 4;
t0 = tic;
[x, y, info] = conesolve(A, b, c, struct('s', n), quiet);
X = reshape(x, n, n);
value = -info.pobj;
fprintf('max-cut relaxation of a %d-node graph with %d edges: %.8f in %d iterations, %.1f ms (%s path)\n', ...
        n, nnz(W) / 2, value, info.iter, 1000 * toc(t0), info.path);
% cuts by random hyperplanes through the factor of X
[V, D] = eig((X + X') / 2);
F = V * sqrt(max(D, 0));
randn('seed', 7);
best = 0;
for k = 1:50
  s = sign(F * randn(n, 1));
  s(s == 0) = 1;
  best = max(best, (s' * L * s) / 4);
end
bound = n * max(eig(L)) / 4;
fprintf('  best rounded cut %g <= %.6f <= %.6f = n*lambda_max(L)/4\n', best, value, bound);
names = [names, {'max-cut: solved', 'max-cut: a cut <= the relaxation <= the eigenvalue bound', ...
                 'max-cut: diag(X) = 1', 'max-cut: X positive semidefinite', ...
                 'max-cut: c''*x and b''*y agree'}];
e_diag = max(abs(diag(X) - 1));
e_psd = max(0, -min(eig((X + X') / 2))) / norm(X, 'fro');
e_gap = abs(info.pobj - info.dobj) / abs(info.pobj);
errs = [errs, NaN, NaN, e_diag, e_psd, e_gap];
ok = [ok, strcmp(info.status, 'solved'), best <= value + 1e-9 && value <= bound + 1e-9, ...
      e_diag <= 1e-7, e_psd <= 1e-9, e_gap <= 1e-7];

report_checks('sdp_demo', names, errs, ok);
