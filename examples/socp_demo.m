% SOCP_DEMO  socpsolve on a group-wise least-squares fit and on a fit that
% cannot exist.
%
% 1. minimize  sum_j ||F_j*u_j - g_j||_2  subject to  u_j >= 0  for some j.
%    The groups are independent, so the optimum is known from backslash
%    (free groups) and lsqnonneg (nonnegative groups). It is posed as the
%    dual of a standard-form program, y = [t; u], with the slack
%    z = c - A'*y made of u_i >= 0 (the linear variables, first) and the
%    cones (t_j; F_j*u_j - g_j); maximizing b'*y = -sum(t).
% 2. The nonnegative groups again, now asking for residual norms of at most
%    0.9 times the least ones: x = [u; t_1; r_1; ...] with u >= 0,
%    t_j = 0.9*rho_j and r_j - F_j*u_j = -g_j, (t_j; r_j) in a cone. No such
%    u exists; socpsolve must say 'primal infeasible' and return y with
%    b'*y = 1 and -A'*y in K, which proves it.
%
% Run from the project root:  octave-cli --no-gui -q examples/socp_demo.m

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end
addpath(fullfile(here, '..', 'toolbox'), '-end');
addpath(here);   % report_checks

rtol = 1e-6; utol = 1e-4;
randn('state', 2024); rand('state', 2024);

rows   = [12 30 8 25 18];                  % residual length per group
cols   = [4 9 3 7 5];                      % unknowns per group
nonneg = logical([0 1 1 0 1]);             % groups with u_j >= 0
q = numel(rows); nu = sum(cols); m = q + nu;
ucol = q + [0, cumsum(cols)];              % u_j is y(ucol(j)+1 : ucol(j+1))
F = cell(1, q); g = cell(1, q);
for j = 1:q
  F{j} = randn(rows(j), cols(j));
  g{j} = randn(rows(j), 1);
end

% Problem 1: rows of A' for the linear variables first, then one cone a group.
lin = []; Atc = {}; cc = {};
for j = 1:q
  uj = ucol(j)+1 : ucol(j+1);
  Ats = sparse(rows(j) + 1, m);
  Ats(1, j) = -1;
  Ats(2:end, uj) = -F{j};
  Atc{end+1} = Ats; cc{end+1} = [0; -g{j}];
  if nonneg(j)
    lin = [lin, uj];
  end
end
nl = numel(lin);
A = [sparse(1:nl, lin, -1, nl, m); vertcat(Atc{:})]';
c = [zeros(nl, 1); vertcat(cc{:})];
b = [-ones(q, 1); zeros(nu, 1)];
K = struct('l', nl, 'q', rows + 1);

uref = cell(1, q); rho = zeros(1, q);
for j = 1:q
  if nonneg(j)
    uref{j} = lsqnonneg(F{j}, g{j});
  else
    uref{j} = F{j} \ g{j};
  end
  rho(j) = norm(F{j}*uref{j} - g{j});
end
fprintf('Problem 1: group fit, m = %d, n = %d, K.l = %d, K.q = %s\n', m, numel(c), nl, mat2str(K.q));
fprintf('reference: sum of residual norms %.12g\n\n', sum(rho));
[x, y, info] = socpsolve(A, b, c, K);

u = cell(1, q); fit = 0;
for j = 1:q
  u{j} = y(ucol(j)+1 : ucol(j+1));
  fit = fit + norm(F{j}*u{j} - g{j});
end
relerr = @(a, r) norm(a - r) / max(norm(r), eps);
free = find(~nonneg); pos = find(nonneg);

% Problem 2: the nonnegative groups with residual norms 0.9*rho_j.
rows2 = rows(pos); cols2 = cols(pos); q2 = numel(pos);
nu2 = sum(cols2); n2 = nu2 + sum(rows2 + 1); m2 = sum(rows2 + 1);
A2 = sparse(m2, n2); b2 = zeros(m2, 1);
r0 = 0; u0 = 0; x0 = nu2;
for k = 1:q2
  j = pos(k);
  A2(r0+1, x0+1) = 1;                                   % t_j = 0.9*rho_j
  b2(r0+1) = 0.9 * rho(j);
  A2(r0+2:r0+rows(j)+1, x0+2:x0+rows(j)+1) = speye(rows(j));
  A2(r0+2:r0+rows(j)+1, u0+1:u0+cols(j)) = -F{j};      % r_j - F_j*u_j = -g_j
  b2(r0+2:r0+rows(j)+1) = -g{j};
  r0 = r0 + rows(j) + 1; u0 = u0 + cols(j); x0 = x0 + rows(j) + 1;
end
c2 = zeros(n2, 1);
K2 = struct('l', nu2, 'q', rows2 + 1);
fprintf('\nProblem 2: residual norms 0.9 times the least ones, m = %d, n = %d\n\n', m2, n2);
[x2, y2, info2] = socpsolve(A2, b2, c2, K2);
zc = -A2' * y2;                                         % must lie in K2
depth = min(zc(1:nu2));
o = nu2;
for k = 1:q2
  depth = min(depth, zc(o+1) - norm(zc(o+2:o+rows2(k)+1)));
  o = o + rows2(k) + 1;
end

names = {sprintf('problem 1 solved (%d iterations)', info.iter), ...
         'dual objective -b''*y matches reference fit', ...
         'primal objective -c''*x matches reference fit', ...
         'sum of norms at u matches reference fit', ...
         'free groups match backslash', ...
         'nonnegative groups match lsqnonneg', ...
         sprintf('problem 2 primal infeasible (%d iterations)', info2.iter), ...
         'certificate: b''*y = 1', ...
         'certificate: -A''*y in K (violation relative to its norm)'};
errs = [NaN, relerr(-b'*y, sum(rho)), relerr(-c'*x, sum(rho)), relerr(fit, sum(rho)), ...
        relerr(vertcat(u{free}), vertcat(uref{free})), ...
        relerr(vertcat(u{pos}), vertcat(uref{pos})), NaN, abs(b2'*y2 - 1), ...
        max(0, -depth) / norm(zc)];
% The objectives to rtol; u only to utol: the fit is flat near its optimum,
% so u is known to about the square root of the final gap.
ok = [strcmp(info.status, 'solved'), errs(2:4) <= rtol, errs(5:6) <= utol, ...
      strcmp(info2.status, 'primal infeasible'), errs(8) <= 1e-10, errs(9) <= 1e-7];

report_checks('socp_demo', names, errs, ok);
