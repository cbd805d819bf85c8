% BATCH_DEMO  conesolve_batch on a parameter sweep: the efficient frontier
% of a long-only portfolio, one second-order cone program per risk
% aversion gamma, solved across worker processes and one after another.
%
%   maximize  mu'*w - gamma*norm(R*w)  subject to  sum(w) = 1,  w >= 0
%
% with R'*R the covariance of the returns, as a standard-form program in
% x = [w; t; u]: w >= 0, (t; u) in a second-order cone, u - R*w = 0,
% sum(w) = 1, minimizing -mu'*w + gamma*t. Along the sweep the optimal
% risk norm(R*w) and return mu'*w fall as gamma grows. The batch's results
% must be the serial ones to the bit; its speed-up over the serial loop is
% printed, as fast as the machine lets it be (medians of interleaved runs).
%
% Run from the project root:  octave-cli --no-gui -q examples/batch_demo.m
% (BATCH_WORKERS=N for N workers; default: the processors, at most 8)

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end
addpath(fullfile(here, '..', 'toolbox'), '-end');
addpath(here);   % report_checks

randn('state', 7); rand('state', 7);
n = 400;                                   % assets
F = randn(n, 10) / 10;                     % a factor model of the covariance
R = chol(F*F' + diag(0.01 + 0.04*rand(n, 1)));
mu = 0.05 + 0.1*rand(n, 1);
gammas = logspace(-2, 1, 32);

A = [-R, zeros(n, 1), eye(n); ones(1, n), 0, zeros(1, n)];
b = [zeros(n, 1); 1];
K = struct('l', n, 'q', n + 1);
P = struct('A', {}, 'b', {}, 'c', {}, 'K', {});
for k = 1:numel(gammas)
  P(k) = struct('A', A, 'b', b, 'c', [-mu; gammas(k); zeros(n, 1)], 'K', K);
end

workers = str2double(getenv('BATCH_WORKERS'));
if isnan(workers)
  if exist('OCTAVE_VERSION', 'builtin')
    workers = min(nproc(), 8);
  else
    workers = min(feature('numcores'), 8);
  end
end
fprintf('Efficient frontier: %d problems, %d assets (A %d x %d), %d workers\n', ...
        numel(P), n, size(A, 1), size(A, 2), workers);

% interleaved rounds: the serial loop, then the batch
rounds = 3; ts = zeros(1, rounds); tb = zeros(1, rounds);
for r = 1:rounds
  t0 = tic; [xs, ys, is] = conesolve_batch(P, struct(), 1); ts(r) = toc(t0);
  t0 = tic; [xb, yb, ib, engine] = conesolve_batch(P, struct(), workers); tb(r) = toc(t0);
end
fprintf('serial loop %.3f s, batch (%s) %.3f s: speed-up %.2f (medians of %d interleaved rounds)\n', ...
        median(ts), engine, median(tb), median(ts) / median(tb), rounds);

risk = zeros(1, numel(P)); ret = zeros(1, numel(P));
solved = true; same = true;
for k = 1:numel(P)
  w = xb{k}(1:n);
  risk(k) = norm(R*w); ret(k) = mu'*w;
  solved = solved && strcmp(ib{k}.status, 'solved');
  same = same && isequal(typecast(xb{k}, 'uint64'), typecast(xs{k}, 'uint64')) && ...
         isequal(typecast(yb{k}, 'uint64'), typecast(ys{k}, 'uint64')) && ...
         strcmp(ib{k}.status, is{k}.status) && ib{k}.iter == is{k}.iter;
end
fprintf('\n   gamma     risk   return\n');
for k = 1:4:numel(P)
  fprintf('%8.4f %8.5f %8.5f\n', gammas(k), risk(k), ret(k));
end

% the frontier falls along the sweep, up to the solver's tolerance
slack = 1e-6;
names = {'every problem solved', ...
         'the batch''s x, y and statuses are the serial loop''s to the bit', ...
         'risk falls as gamma grows', ...
         'return falls as gamma grows'};
errs = [NaN, NaN, max([0, diff(risk)]), max([0, diff(ret)])];
ok = [solved, same, errs(3) <= slack, errs(4) <= slack];
report_checks('batch_demo', names, errs, ok);
