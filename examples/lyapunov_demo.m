% LYAPUNOV_DEMO  Block-diagonal Lyapunov equation  X*Z + Z*X = A.
%
% X is sparse, symmetric and block diagonal with blocks X_k = Q_k*diag(lam)*Q_k'.
% Then Z_k = Q_k*((Q_k'*A_k*Q_k) ./ E_k)*Q_k' with E_k(i,j) = lam_i + lam_j,
% computed by congquot.  The result is checked by its residual, against
% hquot applied to Q'*A*Q, and against lyap from the control package.
%
% Run from the project root:  octave-cli --no-gui -q examples/lyapunov_demo.m

here = fileparts(mfilename('fullpath'));
if isempty(which('jprod'))   % the default build, unless one is on the path
  addpath(fullfile(here, '..', 'build', 'octave'));
end

tol = 1e-12;
randn('seed', 17); rand('seed', 17);

blk = [5 8 1 3 6 4];                       % block sizes
nsym = 2;                                  % this block of A is not symmetric
p = numel(blk); n = sum(blk); last = cumsum(blk); first = last - blk + 1;

Xb = cell(1, p); Ab = Xb; Qb = Xb; Eb = Xb;
for k = 1:p
  B = randn(blk(k));
  Xb{k} = B*B' + blk(k)*eye(blk(k));      % symmetric positive definite
  Ab{k} = randn(blk(k));
  if k ~= nsym
    Ab{k} = Ab{k} + Ab{k}';
  end
  [Qk, Dk] = eig(Xb{k});
  lam = diag(Dk);
  Qb{k} = Qk;
  Eb{k} = repmat(lam, 1, blk(k)) + repmat(lam', blk(k), 1);
end
X = sparse(blkdiag(Xb{:}));
A = sparse(blkdiag(Ab{:}));
Q = sparse(blkdiag(Qb{:}));
Evsum = sparse(blkdiag(Eb{:}));            % lam_i + lam_j > 0: full block pattern
if nnz(Evsum) ~= sum(blk.^2)
  error('lyapunov_demo: Evsum does not store every block entry');
end

fprintf('X: %d x %d, %d blocks (sizes %s), nnz %d; block %d of A is not symmetric\n', ...
        n, n, p, mat2str(blk), nnz(X), nsym);

Z = congquot(A, Q, Evsum, blk);
res = norm(full(X*Z + Z*X - A), 'fro') / norm(full(A), 'fro');
fprintf('congquot: relative residual ||X*Z + Z*X - A||_F / ||A||_F = %.3e\n', res);

% Same solve in the eigenbasis: W = (Q'*A*Q) ./ E on the block pattern.
% Masking with the pattern of Evsum keeps only block entries; every one of
% them is stored, so hquot divides each of them.
Bq = (Q'*A*Q) .* spones(Evsum);
if nnz(Bq) ~= nnz(Evsum)
  error('lyapunov_demo: Q''*A*Q misses block entries');
end
W = hquot(Bq, Evsum, blk);
Zh = Q*W*Q';
dh = norm(full(Zh - Z), 'fro') / norm(full(Z), 'fro');
fprintf('hquot:    relative difference to congquot = %.3e\n', dh);

% Dense single-block hquot returns the symmetric matrix from the lower triangle
df = 0;
for k = 1:p
  r = first(k):last(k);
  Wk = full(W(r, r));
  Fk = hquot(full(Bq(r, r)), full(Evsum(r, r)), blk(k));
  df = max(df, norm(Fk - (tril(Wk) + tril(Wk, -1)'), 'fro') / norm(Wk, 'fro'));
end
fprintf('hquot:    dense per-block, max relative difference = %.3e\n', df);

% Independent solver: lyap(X, X, C) solves X*Z + Z*X + C = 0.  The two-argument
% Lyapunov form assumes a symmetric right side, so the Sylvester form is used.
try
  pkg load control
catch
end
have_lyap = exist('lyap') > 0;
if have_lyap
  Zl = lyap(full(X), full(X), -full(A));
  dl = norm(Zl - full(Z), 'fro') / norm(Zl, 'fro');
  fprintf('lyap:     relative difference to congquot = %.3e\n', dl);
end

% Z keeps the block pattern: nothing stored outside the diagonal blocks
outside = nnz(Z - Z .* spones(Evsum));

tag = {'FAIL', 'PASS'};
ok = [issparse(Z) && outside == 0, res <= tol, dh <= tol, df <= tol];
fprintf('\n%s  congquot result is sparse with nothing outside the blocks\n', tag{ok(1) + 1});
fprintf('%s  congquot residual below %.0e\n', tag{ok(2) + 1}, tol);
fprintf('%s  hquot on Q''*A*Q reproduces congquot\n', tag{ok(3) + 1});
fprintf('%s  dense single-block hquot matches the lower triangle\n', tag{ok(4) + 1});
if have_lyap
  ok(end+1) = dl <= 1e-10;
  fprintf('%s  lyap agrees with congquot\n', tag{ok(end) + 1});
else
  fprintf('skipped  lyap comparison (control package not available)\n');
end
if ~all(ok)
  error('lyapunov_demo: %d check(s) failed', sum(~ok));
end
