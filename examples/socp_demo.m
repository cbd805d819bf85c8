% SOCP_DEMO  Group-wise least-squares fitting as a second-order-cone program.
%
%   minimize  sum_j ||F_j*u_j - g_j||_2   subject to  u_j >= 0  for some groups j
%
% The groups are independent, so the optimum is known from backslash (free
% groups) and lsqnonneg (nonnegative groups).  The problem is posed as the
% dual of a standard-form SOCP with y = [t; u] and slack z = c - A'*y in
%   (t_j; F_j*u_j - g_j) in SOC(rows_j + 1)   and   u_i >= 0 (size-1 cones),
% maximizing b'*y = -sum(t), and solved by socp_ipm.m (neqmat, jprod, jquot).
%
% Run from the project root:  octave-cli --no-gui -q examples/socp_demo.m

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end
addpath(here);

tol = 1e-8; maxit = 40; rtol = 1e-6;
randn('seed', 2024); rand('seed', 2024);

rows   = [12 30 8 25 18];                  % residual length per group
cols   = [4 9 3 7 5];                      % unknowns per group
nonneg = logical([0 1 1 0 1]);             % groups with u_j >= 0
q = numel(rows); nu = sum(cols); m = q + nu;
ucol = q + [0, cumsum(cols)];              % u_j is y(ucol(j)+1 : ucol(j+1))

% Cone blocks of z = c - A'*y, stacked group by group
Atb = {}; cb = {}; blk = [];
F = cell(1, q); g = cell(1, q);
for j = 1:q
  F{j} = randn(rows(j), cols(j));
  g{j} = randn(rows(j), 1);
  uj = ucol(j)+1 : ucol(j+1);
  % second-order cone (t_j; F_j*u_j - g_j)
  Ats = sparse(rows(j) + 1, m);
  Ats(1, j) = -1;
  Ats(2:end, uj) = -F{j};
  Atb{end+1} = Ats; cb{end+1} = [0; -g{j}]; blk = [blk, rows(j) + 1];
  if nonneg(j)
    % one ray per unknown: u_i >= 0
    Atr = sparse(cols(j), m);
    Atr(:, uj) = -speye(cols(j));
    Atb{end+1} = Atr; cb{end+1} = zeros(cols(j), 1); blk = [blk, ones(1, cols(j))];
  end
end
A = vertcat(Atb{:})';
c = vertcat(cb{:});
b = [-ones(q, 1); zeros(nu, 1)];

fprintf('SOCP: m = %d constraints, n = %d variables, %d cones (sizes %s)\n', ...
        m, numel(c), numel(blk), mat2str(unique(blk)));

% Independent answer, group by group
uref = cell(1, q); fitref = 0; nact = 0;
for j = 1:q
  if nonneg(j)
    uref{j} = lsqnonneg(F{j}, g{j});
    nact = nact + sum(uref{j} == 0);
  else
    uref{j} = F{j} \ g{j};
  end
  fitref = fitref + norm(F{j}*uref{j} - g{j});
end
fprintf('reference: sum of residual norms %.12g, %d of %d bounds active\n\n', ...
        fitref, nact, sum(cols(nonneg)));

[x, y, z, info] = socp_ipm(A, b, c, blk, tol, maxit);

% Read the fit back from the dual variables
u = cell(1, q); fit = 0;
for j = 1:q
  u{j} = y(ucol(j)+1 : ucol(j+1));
  fit = fit + norm(F{j}*u{j} - g{j});
end
relerr = @(a, r) norm(a - r) / max(norm(r), eps);
free = find(~nonneg); pos = find(nonneg);

names = {sprintf('converged within %d iterations (%d used)', maxit, info.iter), ...
         'dual objective -b''*y matches reference fit', ...
         'primal objective -c''*x matches reference fit', ...
         'sum of norms at u matches reference fit', ...
         'free groups match backslash', ...
         'nonnegative groups match lsqnonneg'};
errs = [NaN, relerr(-b'*y, fitref), relerr(-c'*x, fitref), relerr(fit, fitref), ...
        relerr(vertcat(u{free}), vertcat(uref{free})), ...
        relerr(vertcat(u{pos}), vertcat(uref{pos}))];
ok = [info.converged, errs(2:end) <= rtol];

tag = {'FAIL', 'PASS'};
fprintf('\n');
for i = 1:numel(names)
  if i == 1
    fprintf('%s  %s\n', tag{ok(i) + 1}, names{i});
  else
    fprintf('%s  %s (rel. error %.2e)\n', tag{ok(i) + 1}, names{i}, errs(i));
  end
end
if ~all(ok)
  error('socp_demo: %d check(s) failed', sum(~ok));
end
