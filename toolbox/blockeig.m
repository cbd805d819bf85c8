function [Q, Evsum, lam] = blockeig (X, blk)
% BLOCKEIG  Eigendecomposition of a symmetric block-diagonal matrix, block by block.
%
%   [Q, Evsum, lam] = blockeig(X, blk)
%
%   X     real n-by-n block-diagonal matrix (full or sparse) with the
%         diagonal blocks X_k listed by blk; only the symmetric part of
%         each block is used, and nothing outside the blocks is read.
%   blk   the sizes n_k of the diagonal blocks (positive integers adding up
%         to n), a row or a column.
%   Q     sparse block-diagonal matrix of orthonormal eigenvectors:
%         X_k = Q_k*diag(lam_k)*Q_k'.
%   Evsum sparse block-diagonal matrix with E_k(i, j) = lam_k(i) + lam_k(j)
%         on the blocks: the sums that hquot and congquot divide by. A sum
%         that is exactly 0 is not stored (a sparse matrix stores no
%         zeros), and those commands then refuse Evsum, as the Lyapunov
%         equation has no unique solution there.
%   lam   the eigenvalues, block after block, each block's in ascending
%         order.
%
%   With them congquot(A, Q, Evsum, blk) solves X*Z + Z*X = A blockwise
%   (two blocks or more), and hquot(Q'*A*Q, Evsum, blk) gives that Z in
%   the eigenbasis.
%
%   Example: the Lyapunov equation X*Z + Z*X = A for X = blkdiag([2 1; 1 2], 3)
%     X = blkdiag([2 1; 1 2], 3);  A = sparse(blkdiag([6 3; 3 6], 6));
%     [Q, Evsum, lam] = blockeig(X, [2 1]);
%     lam = lam'                             % lam = [1 3 3]
%     Z = full(congquot(A, Q, Evsum, [2 1])) % Z = diag([1.5 1.5 1])
%
%   See also BLOCKMAT, BLOCKVEC, CONGQUOT, HQUOT.
  if (nargin ~= 2)
    error ('blockeig: X and blk are required.');
  end
  if (~isnumeric (blk) || ~isreal (blk) || ~isvector (blk) || any (blk < 1) ...
      || any (blk ~= fix (blk)))
    error ('blockeig: blk must be a vector of positive integers.');
  end
  blk = double (blk(:));
  n = sum (blk);
  if (~isnumeric (X) || ~isreal (X) || ~ndims (X) == 2 || any (size (X) ~= [n, n]))
    error ('blockeig: X must be a real square matrix of order sum(blk).');
  end
  p = numel (blk);
  Qs = cell (p, 1);
  Es = cell (p, 1);
  ls = cell (p, 1);
  first = cumsum ([1; blk(1:end-1)]);
  for k = 1:p
    j = first(k):first(k) + blk(k) - 1;
    B = full (X(j, j));
    if (~all (isfinite (B(:))))
      error ('blockeig: X must be finite on its blocks.');
    end
    [V, D] = eig ((B + B') / 2);
    [d, order] = sort (diag (D));
    Qs{k} = V(:, order);
    Es{k} = d + d';
    ls{k} = d;
  end
  Q = sparse (blkdiag (Qs{:}));
  Evsum = block_sparse (Es, blk);
  lam = vertcat (ls{:});
end

function S = block_sparse (parts, blk)
  % The blocks as one sparse matrix that stores every entry of them.
  n = sum (blk);
  first = cumsum ([1; blk(1:end-1)]);
  i = cell (numel (blk), 1);
  j = i;
  v = i;
  for k = 1:numel (blk)
    [jj, ii] = meshgrid (1:blk(k));
    i{k} = first(k) - 1 + ii(:);
    j{k} = first(k) - 1 + jj(:);
    v{k} = parts{k}(:);
  end
  S = sparse (vertcat (i{:}), vertcat (j{:}), vertcat (v{:}), n, n);
end

%!test  # three blocks: X*Z + Z*X = A by congquot, and one block by hquot in the eigenbasis
%! randn ('state', 1);
%! blk = [3 1 4];
%! B = cell (1, 3);  C = B;
%! for k = 1:3
%!   R = randn (blk(k));  B{k} = R * R' + eye (blk(k));
%!   R = randn (blk(k));  C{k} = R + R';
%! end
%! X = blkdiag (B{:});  A = sparse (blkdiag (C{:}));
%! [Q, Evsum, lam] = blockeig (sparse (X), blk);
%! assert (full (Q' * Q), eye (8), 1e-12);
%! assert (full (Q * diag (lam) * Q'), X, 1e-12);
%! Z = congquot (A, Q, Evsum, blk);
%! assert (full (X * Z + Z * X), full (A), 1e-12);
%! [Q1, E1] = blockeig (B{3}, 4);
%! Z1 = Q1 * hquot (full (Q1' * C{3} * Q1), full (E1), 4) * Q1';
%! assert (B{3} * Z1 + Z1 * B{3}, C{3}, 1e-12);
%!error <blk must be a vector of positive integers> blockeig (eye (2), [1 0 1])
%!error <X must be a real square matrix of order sum\(blk\)> blockeig (eye (3), [1 1])
